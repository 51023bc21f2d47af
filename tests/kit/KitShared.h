#pragma once

#include <QApplication>
#include <QPalette>

// Puts the application's palette back after a test that applies one.
struct PaletteGuard
{
    QPalette saved = QApplication::palette();
    ~PaletteGuard() { QApplication::setPalette(saved); }
};
