#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <vector>

class QPainter;
class QRectF;

// The design names its icons by SF Symbols names ("waveform", "folder.fill");
// here they are glyphs of the Material Icons font (fonts-material-design-icons-iconfont).
namespace Icons {

struct Entry
{
    const char *symbol;   // the design's name
    const char *material; // the Material Icons name
    char32_t codepoint;   // its glyph in the font
};

// Every symbol of the design, each once.
const std::vector<Entry> &table();
bool isKnown(const QString &symbol);
// The glyph of a symbol; an unknown name gives the fallback glyph.
char32_t codepoint(const QString &symbol);
QString materialName(const QString &symbol);
char32_t fallbackCodepoint();

QString fontPath();
// Whether the icon font could be loaded; without it a plain mark is drawn.
bool fontAvailable();
// The icon font at a pixel size.
QFont font(int pixelSize);

// Material glyphs sit smaller in their em than SF Symbols in a text of the
// same size; this is the em used for a symbol drawn "at size".
int emFor(qreal size);

// Draws a symbol centred in rect, at the size the design gives for it.
void paint(QPainter &painter, const QRectF &rect, const QString &symbol, qreal size, const QColor &color);
// A square pixmap (emFor(size) logical pixels), at the screen's pixel ratio.
QPixmap pixmap(const QString &symbol, qreal size, const QColor &color);
// An icon with the disabled form in half the colour's opacity.
QIcon icon(const QString &symbol, qreal size, const QColor &color);

} // namespace Icons
