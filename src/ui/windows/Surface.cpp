#include "ui/windows/Surface.h"

#include <QPainter>
#include <QShortcut>

void Surface::closeWindowOnEscape()
{
    // A window shortcut: it works wherever the focus is in the window, and
    // not while one of its own dialogs is in front.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (window() != this)
            window()->close();
    });
}

void Surface::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), m_color());
}
