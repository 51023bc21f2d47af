#pragma once

#include <QTimer>
#include <QWidget>

// An indeterminate progress mark: an arc turning in the muted colour. It
// turns only while it is visible.
class Spinner : public QWidget
{
    Q_OBJECT
public:
    explicit Spinner(int side, QWidget *parent = nullptr);
    bool isTurning() const { return m_timer.isActive(); }

    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_side;
    int m_angle = 0;
    QTimer m_timer;
};

// A thin determinate bar: a fraction from 0 to 1 in the primary colour on a
// track in the border colour.
class ProgressLine : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressLine(QWidget *parent = nullptr);
    void setValue(double fraction);
    double value() const { return m_value; }

    QSize sizeHint() const override { return {120, 6}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_value = 0;
};
