/*
 * Declares a badge whose text and colour can change after construction. A plain QColor is accepted
 * too, and color() resolves the ThemeColor when asked.
 */
#pragma once

#include "ui/kit/Theme.h"

#include <QWidget>

// A short coloured word on a capsule tinted with the same colour.
class Badge : public QWidget
{
    Q_OBJECT
public:
    Badge(const QString &text, const ThemeColor &color, QWidget *parent = nullptr);
    Badge(const QString &text, const QColor &color, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void setColor(const ThemeColor &color);
    QColor color() const { return m_color(); }

    QSize sizeHint() const override;
    // The minimum equals the preferred size, so layouts never squeeze the badge.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    ThemeColor m_color;
};
