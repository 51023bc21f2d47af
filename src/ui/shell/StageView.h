#pragma once

#include "app/StatusText.h"

#include <QWidget>

class ProgressLine;
class Spinner;
class StageIndicator;
class TextLabel;

// One stage of processing: its numbered circle (a check mark once done),
// its title, and while active the percentage and bar (stages 1 and 2) or a
// turning mark (stage 3).
class StageView : public QWidget
{
    Q_OBJECT
public:
    explicit StageView(int number, QWidget *parent = nullptr);
    void display(StageState state, double progress);

    StageState state() const { return m_state; }
    QString titleText() const;
    bool isTitleBold() const;
    // The percentage, when shown.
    std::optional<QString> percentText() const;
    bool isBarShown() const;
    double barValue() const;
    bool isSpinnerShown() const;

private:
    int m_number;
    StageState m_state = StageState::Pending;
    StageIndicator *m_indicator;
    TextLabel *m_title;
    TextLabel *m_percent;
    Spinner *m_spinner;
    QWidget *m_barRow;
    ProgressLine *m_bar;
};

// The 26 × 26 circle at the head of a stage.
class StageIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit StageIndicator(int number, QWidget *parent = nullptr);
    void setState(StageState state);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_number;
    StageState m_state = StageState::Pending;
};
