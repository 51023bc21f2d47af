#pragma once

#include <QWidget>

// The product mark (four rising bars) and the name "Palomet".
class LogoView : public QWidget
{
    Q_OBJECT
public:
    explicit LogoView(qreal size, QWidget *parent = nullptr);

    qreal logoSize() const { return m_size; }

    // The four bars, left to right, in this widget's coordinates.
    QList<QRectF> barRects() const;
    // Where the name's text box starts.
    qreal titleLeft() const;
    QFont titleFont() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal markWidth() const;

    qreal m_size;
};
