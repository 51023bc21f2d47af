/*
 * Checks the icon table that maps symbol names to glyph code points in an icon font. One test
 * checks that each symbol appears once and that every name the design uses is known. Another
 * checks that each glyph exists in the font and, where the installed package's SCSS list can be
 * read, that its code point matches the one listed for its Material name. A third renders pixmaps
 * to confirm that they are drawn in the requested colour, that unknown names fall back to a drawn
 * glyph, and that different symbols give different images.
 */
#include "ui/kit/Icons.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Every symbol name the design uses, across all its screens.
const char *const kDesignSymbols[] = {
    "airplane.departure", "arrow.clockwise", "arrow.down.circle", "arrow.down.doc", "arrow.right",
    "arrow.up.circle", "arrow.up.circle.fill", "backward.fill", "bolt.fill", "book", "character.book.closed",
    "character.bubble", "character.cursor.ibeam", "checkmark", "checkmark.circle", "checkmark.icloud",
    "checkmark.seal.fill", "checkmark.shield", "chevron.down", "chevron.left", "chevron.up", "circle",
    "circle.lefthalf.filled", "clock", "doc.on.clipboard", "doc.text", "ellipsis.circle",
    "exclamationmark.triangle", "exclamationmark.triangle.fill", "externaldrive.badge.xmark", "film", "folder",
    "folder.badge.gearshape", "folder.badge.plus", "folder.fill", "forward.fill", "gearshape", "globe",
    "gobackward.5", "goforward.5", "info.circle", "internaldrive", "largecircle.fill.circle", "lock.shield",
    "magnifyingglass", "movieclapper.fill", "pause", "pause.fill", "pencil", "pencil.circle.fill", "person.2",
    "person.2.wave.2", "play.fill", "plus", "scissors", "slider.horizontal.3", "square.and.arrow.down",
    "square.and.arrow.down.on.square", "square.and.arrow.up", "stop.fill", "text.alignleft", "textformat.size",
    "trash", "waveform", "waveform.badge.magnifyingglass", "xmark.circle", "xmark.circle.fill"};

// The package's own list of Material names and their code points.
QHash<QString, char32_t> packageCodepoints()
{
    QHash<QString, char32_t> map;
    QFile f(QStringLiteral("/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss"));
    // When the package file cannot be read the map stays empty, and the name check in
    // EveryGlyphIsInTheFontUnderItsMaterialName is skipped.
    if (!f.open(QIODevice::ReadOnly))
        return map;
    // Matches lines such as "name": hex, taking the lowercase name and the hex code point; any
    // other line is ignored.
    static const QRegularExpression line(QStringLiteral("^\\s*\"([a-z0-9_]+)\":\\s*([0-9a-f]+),?\\s*$"));
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const auto m = line.match(QString::fromUtf8(raw));
        if (m.hasMatch())
            map.insert(m.captured(1), static_cast<char32_t>(m.captured(2).toUInt(nullptr, 16)));
    }
    return map;
}

// Counts pixels that are mostly opaque (alpha above 128) and whose RGB exactly equals the
// requested colour, with the alpha byte masked off both sides.
int inkPixels(const QImage &image, QRgb rgb)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 128 && (c.rgb() & 0xFFFFFF) == (rgb & 0xFFFFFF))
                ++n;
        }
    return n;
}

} // namespace

TEST(Icons, EveryDesignSymbolIsMappedOnce)
{
    QSet<QString> seen;
    for (const Icons::Entry &e : Icons::table())
        seen.insert(QString::fromLatin1(e.symbol));
    // A set keeps one copy of each name, so its size falls below the table size whenever a symbol
    // is listed twice.
    EXPECT_EQ(seen.size(), static_cast<qsizetype>(Icons::table().size())) << "a symbol is listed twice";
    for (const char *symbol : kDesignSymbols)
        EXPECT_TRUE(Icons::isKnown(QString::fromLatin1(symbol))) << symbol;
}

TEST(Icons, EveryGlyphIsInTheFontUnderItsMaterialName)
{
    ASSERT_TRUE(Icons::fontAvailable()) << Icons::fontPath().toStdString();
    // Opens the font file at pixel size 24.
    const QRawFont raw(Icons::fontPath(), 24);
    ASSERT_TRUE(raw.isValid());
    const QHash<QString, char32_t> names = packageCodepoints();
    for (const Icons::Entry &e : Icons::table()) {
        EXPECT_TRUE(raw.supportsCharacter(static_cast<uint>(e.codepoint))) << e.symbol;
        if (!names.isEmpty()) {
            // value() gives 0 for a Material name missing from the list, so such an entry fails
            // unless its code point is also 0.
            EXPECT_EQ(names.value(QString::fromLatin1(e.material)), e.codepoint) << e.symbol << " " << e.material;
        }
    }
    // The fallback glyph must also exist in the font, or unknown names would draw nothing.
    EXPECT_TRUE(raw.supportsCharacter(static_cast<uint>(Icons::fallbackCodepoint())));
}

TEST(Icons, DrawsInTheGivenColourAndFallsBackForUnknownNames)
{
    const QColor red(0xE0, 0x10, 0x10);
    const QImage wave = Icons::pixmap(QStringLiteral("waveform"), 20, red).toImage();
    EXPECT_EQ(wave.width(), Icons::emFor(20));
    // More than 20 pixels in exactly that red show that the glyph was drawn in the given colour
    // rather than left blank.
    EXPECT_GT(inkPixels(wave, red.rgb()), 20);

    EXPECT_EQ(Icons::codepoint(QStringLiteral("no.such.symbol")), Icons::fallbackCodepoint());
    const QImage unknown = Icons::pixmap(QStringLiteral("no.such.symbol"), 20, red).toImage();
    // An unknown name still draws the fallback glyph in the requested colour.
    EXPECT_GT(inkPixels(unknown, red.rgb()), 20);
    // Distinct symbols draw distinct glyphs.
    EXPECT_NE(Icons::pixmap(QStringLiteral("folder"), 20, red).toImage(),
              Icons::pixmap(QStringLiteral("folder.fill"), 20, red).toImage());

    const QIcon icon = Icons::icon(QStringLiteral("trash"), 16, red);
    // Building an icon from a known symbol must give a non-null QIcon.
    EXPECT_FALSE(icon.isNull());
}
