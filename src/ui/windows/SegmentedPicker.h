#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

// A row of segments of which at most one is chosen, each standing for a
// value. A value that no segment has leaves none chosen.
class SegmentedPicker : public QWidget
{
    Q_OBJECT
public:
    struct Segment {
        QString label;
        QVariant value;
    };
    explicit SegmentedPicker(QList<Segment> segments, QWidget *parent = nullptr);

    // Shows the value; emits nothing.
    void setValue(const QVariant &value);
    QVariant value() const { return m_value; }
    // The chosen segment, -1 when none.
    int currentIndex() const;
    int count() const { return int(m_segments.size()); }
    QString label(int index) const { return m_segments.value(index).label; }
    QRect segmentRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user chose a segment (a click or the arrow keys).
    void activated(const QVariant &value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void choose(int index);

    QList<Segment> m_segments;
    QVariant m_value;
    bool m_keyboardFocus = false; // the ring shows only for focus reached by keys
};
