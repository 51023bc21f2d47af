#pragma once

#include <QWidget>

// A small level meter: a grey capsule with an orange-to-rose capsule over it
// whose length shows the level from -60 dBFS (empty) to 0 dBFS (full).
class LevelBar : public QWidget
{
    Q_OBJECT
public:
    explicit LevelBar(double db = -120, QWidget *parent = nullptr);

    double db() const { return m_db; }
    void setDb(double db);

    // (db + 60) / 60 clamped to 0 … 1; a level that is not a number is full.
    static double fraction(double db);
    // The filled length for a fraction of a width: 0 … width, whatever the
    // fraction holds (NaN counts as full).
    static int fillWidth(double fraction, int width);

    QSize sizeHint() const override { return {80, 6}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_db;
};
