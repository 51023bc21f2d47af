#pragma once

#include "ui/kit/Theme.h"

#include <QWidget>

// One symbol drawn at the design's size in a theme colour; unlike a pixmap in
// a label, it follows a change of appearance.
class SymbolView : public QWidget
{
    Q_OBJECT
public:
    SymbolView(const QString &symbol, qreal size, const ThemeColor &color, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    void setColor(const ThemeColor &color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    qreal m_size;
    ThemeColor m_color;
};
