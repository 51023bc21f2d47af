#pragma once

#include "ui/kit/Theme.h"

#include <QWidget>

// The content of a secondary window: a plain area in one theme colour that
// follows the appearance.
class Surface : public QWidget
{
public:
    explicit Surface(const ThemeColor &color, QWidget *parent = nullptr) : QWidget(parent), m_color(color) {}

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ThemeColor m_color;
};
