#pragma once

#include "app/StatusText.h"

#include <QWidget>

class ProgressLine;
class Spinner;
class StageIndicator;
class TextLabel;

// One stage of processing: its numbered circle (a check mark once done, a
// warning once failed), its title, while active the percentage and bar
// (a proxy, a transcription) or a turning mark (the audio taken from the
// proxy, speakers), and once failed its cause. Hidden past the last stage of
// the item's kind of run.
class StageView : public QWidget
{
    Q_OBJECT
public:
    explicit StageView(int number, QWidget *parent = nullptr);
    // The stage as it stands for `media`.
    void display(const MediaItem &media);
    void display(StageState state, double progress, const QString &note = {});

    StageState state() const { return m_state; }
    QString titleText() const;
    bool isTitleBold() const;
    // The cause under a failed stage's title, when shown.
    std::optional<QString> noteText() const;
    // The percentage, when shown.
    std::optional<QString> percentText() const;
    bool isBarShown() const;
    double barValue() const;
    bool isSpinnerShown() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitNote();

    int m_number;
    bool m_measured; // a percentage and a bar, else a turning mark
    StageState m_state = StageState::Pending;
    StageIndicator *m_indicator;
    TextLabel *m_title;
    TextLabel *m_note;
    TextLabel *m_percent;
    Spinner *m_spinner;
    QWidget *m_barRow;
    ProgressLine *m_bar;
};

// The 26 × 26 circle at the head of a stage: grey with its number, the
// accent while active, green with a check mark when done, amber with an
// exclamation mark when it failed.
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
