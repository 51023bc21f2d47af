/*
 * Maps the program's symbol names to glyphs of an icon font and draws them. A hash built once from
 * the static table answers lookups. The font file is registered on first use and its family name
 * kept. paint centres the glyph in a rectangle, or draws a ring when the font is absent. pixmap
 * caches the rendered results in QPixmapCache, and icon pairs a normal pixmap with a
 * half-transparent disabled one.
 */
#include "ui/kit/Icons.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPixmapCache>

#include <cmath>

namespace Icons {

// Built once as a function-local static and never changed, so pointers to its entries stay valid
// for the index. Two symbols may share a glyph, as the pause pair does.
const std::vector<Entry> &table()
{
    // One Material glyph per symbol of the design; "folder" is the outlined
    // folder and "folder.fill" the filled one, as in the design.
    static const std::vector<Entry> entries = {
        {"airplane.departure", "flight_takeoff", 0xE905},
        {"arrow.clockwise", "refresh", 0xE5D5},
        {"arrow.down.circle", "arrow_circle_down", 0xF181},
        {"arrow.down.doc", "file_download", 0xE2C4},
        {"arrow.down.right.and.arrow.up.left", "fullscreen_exit", 0xE5D1},
        {"arrow.right", "arrow_forward", 0xE5C8},
        {"arrow.up.circle", "upload", 0xF09B},
        {"arrow.up.circle.fill", "arrow_circle_up", 0xF182},
        {"arrow.up.left.and.arrow.down.right", "fullscreen", 0xE5D0},
        {"backward.fill", "fast_rewind", 0xE020},
        {"bolt.fill", "bolt", 0xEA0B},
        {"book", "menu_book", 0xEA19},
        {"character.book.closed", "g_translate", 0xE927},
        {"character.bubble", "translate", 0xE8E2},
        {"character.cursor.ibeam", "text_fields", 0xE262},
        {"checkmark", "check", 0xE5CA},
        {"checkmark.circle", "check_circle_outline", 0xE92D},
        {"checkmark.icloud", "cloud_done", 0xE2BF},
        {"checkmark.seal.fill", "verified", 0xEF76},
        {"checkmark.shield", "verified_user", 0xE8E8},
        {"chevron.down", "expand_more", 0xE5CF},
        {"chevron.left", "chevron_left", 0xE5CB},
        {"chevron.up", "expand_less", 0xE5CE},
        {"circle", "radio_button_unchecked", 0xE836},
        {"circle.lefthalf.filled", "contrast", 0xEB37},
        {"clock", "schedule", 0xE8B5},
        {"doc.on.clipboard", "content_paste", 0xE14F},
        {"doc.text", "description", 0xE873},
        {"ellipsis.circle", "more_horiz", 0xE5D3},
        {"exclamationmark.triangle", "warning_amber", 0xF083},
        {"exclamationmark.triangle.fill", "warning", 0xE002},
        {"externaldrive.badge.xmark", "usb_off", 0xE4FA},
        {"film", "theaters", 0xE8DA},
        {"folder", "folder_open", 0xE2C8},
        {"folder.badge.gearshape", "drive_file_move", 0xE675},
        {"folder.badge.plus", "create_new_folder", 0xE2CC},
        {"folder.fill", "folder", 0xE2C7},
        {"forward.fill", "fast_forward", 0xE01F},
        {"gearshape", "settings", 0xE8B8},
        {"globe", "language", 0xE894},
        {"gobackward.5", "replay_5", 0xE05B},
        {"goforward.5", "forward_5", 0xE058},
        {"info.circle", "info_outline", 0xE88F},
        {"internaldrive", "storage", 0xE1DB},
        {"largecircle.fill.circle", "radio_button_checked", 0xE837},
        {"lock.shield", "security", 0xE32A},
        {"magnifyingglass", "search", 0xE8B6},
        {"movieclapper.fill", "movie_creation", 0xE404},
        {"pause", "pause", 0xE034},
        {"pause.fill", "pause", 0xE034},
        {"pencil", "edit", 0xE3C9},
        {"pencil.circle.fill", "edit_note", 0xE745},
        {"person.2", "people", 0xE7FB},
        {"person.2.wave.2", "record_voice_over", 0xE91F},
        {"play.fill", "play_arrow", 0xE037},
        {"plus", "add", 0xE145},
        {"scissors", "content_cut", 0xE14E},
        {"slider.horizontal.3", "tune", 0xE429},
        {"speaker.slash.fill", "volume_off", 0xE04F},
        {"speaker.wave.2.fill", "volume_up", 0xE050},
        {"square.and.arrow.down", "save_alt", 0xE171},
        {"square.and.arrow.down.on.square", "system_update_alt", 0xE8D7},
        {"square.and.arrow.up", "ios_share", 0xE6B8},
        {"stop.fill", "stop", 0xE047},
        {"text.alignleft", "format_align_left", 0xE236},
        {"textformat.size", "format_size", 0xE245},
        {"trash", "delete_outline", 0xE92E},
        {"waveform", "graphic_eq", 0xE1B8},
        {"waveform.badge.magnifyingglass", "troubleshoot", 0xE1D2},
        {"xmark.circle", "highlight_off", 0xE888},
        {"xmark.circle.fill", "cancel", 0xE5C9},
    };
    return entries;
}

namespace {

const QString kFamily = QStringLiteral("Material Icons");

// Keys are the symbol names and values point into the table; if a symbol were listed twice, insert
// would keep the later entry.
const QHash<QString, const Entry *> &index()
{
    static const QHash<QString, const Entry *> byName = [] {
        QHash<QString, const Entry *> h;
        for (const Entry &e : table())
            h.insert(QString::fromLatin1(e.symbol), &e);
        return h;
    }();
    return byName;
}

// The family name under which the font answers, empty when it is missing.
QString family()
{
    // Runs once per process. If registering the file fails, its id yields no families, and an
    // installed family of the expected name is looked for instead. When neither exists the name
    // stays empty and fontAvailable reports false.
    static const QString name = [] {
        const int id = QFontDatabase::addApplicationFont(fontPath());
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty())
            return families.first();
        return QFontDatabase::families().contains(kFamily) ? kFamily : QString();
    }();
    return name;
}

} // namespace

bool isKnown(const QString &symbol)
{
    return index().contains(symbol);
}

char32_t fallbackCodepoint()
{
    return 0xE8FD; // help_outline: plainly a placeholder, never mistaken for an action
}

char32_t codepoint(const QString &symbol)
{
    const Entry *e = index().value(symbol);
    // Unknown symbols get the fallback glyph rather than nothing.
    return e ? e->codepoint : fallbackCodepoint();
}

QString materialName(const QString &symbol)
{
    const Entry *e = index().value(symbol);
    // Unknown symbols get the name that matches the fallback glyph.
    return e ? QString::fromLatin1(e->material) : QStringLiteral("help_outline");
}

QString fontPath()
{
    const QString own = QStringLiteral(PALOMET_INSTALL_DATADIR "/fonts/MaterialIcons-Regular.ttf");
    if (QFileInfo::exists(own))
        return own;
    // This path is returned without checking that it exists; family() copes with a failed
    // registration.
    return QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
}

bool fontAvailable()
{
    return !family().isEmpty();
}

QFont font(int pixelSize)
{
    QFont f(family());
    // Pixel sizes below 1 are raised to 1.
    f.setPixelSize(std::max(1, pixelSize));
    // A missing glyph must not be filled in from another font.
    f.setStyleStrategy(QFont::NoFontMerging);
    // With hinting off, the glyph keeps its exact outline size.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

int emFor(qreal size)
{
    // A size of 11 gives 13.2, rounded to 13; very small sizes still yield 1.
    return std::max(1, static_cast<int>(std::lround(size * 1.2)));
}

void paint(QPainter &painter, const QRectF &rect, const QString &symbol, qreal size, const QColor &color)
{
    const int em = emFor(size);
    // The save and restore on both return paths leave the caller's painter state unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (!fontAvailable()) {
        // No icon font: a small ring keeps the layout and tells nothing false.
        const qreal d = em * 0.6;
        painter.setPen(QPen(color, std::max<qreal>(1.0, em / 12.0)));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(rect.center().x() - d / 2, rect.center().y() - d / 2, d, d));
        painter.restore();
        return;
    }
    // The glyphs are drawn in an em square that stands on the baseline.
    const QFont f = font(em);
    const char32_t cp = codepoint(symbol);
    const QString glyph = QString::fromUcs4(&cp, 1);
    painter.setFont(f);
    painter.setPen(color);
    // The origin is the baseline at the square's bottom-left corner. For a 13 px rect at (0,0)
    // with an em of 13 it is (0, 13), so the square covers the rect.
    const QPointF origin(rect.center().x() - em / 2.0, rect.center().y() + em / 2.0);
    painter.drawText(origin, glyph);
    painter.restore();
}

QPixmap pixmap(const QString &symbol, qreal size, const QColor &color)
{
    const int em = emFor(size);
    // Without a QGuiApplication the ratio defaults to 1.
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // The key holds every input that changes the result, so another size, colour or ratio gets its
    // own entry; the colour is written as eight hex digits, alpha included.
    const QString key = QStringLiteral("palomet-icon:%1:%2:%3:%4")
                            .arg(symbol)
                            .arg(em)
                            .arg(color.rgba(), 8, 16, QLatin1Char('0'))
                            .arg(dpr);
    QPixmap pm;
    if (QPixmapCache::find(key, &pm))
        return pm;
    // An em of 13 at ratio 1.5 gives ceil(19.5) = 20 device pixels, while painting still uses
    // logical coordinates within the em square.
    const int side = static_cast<int>(std::ceil(em * dpr));
    pm = QPixmap(side, side);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        paint(p, QRectF(0, 0, em, em), symbol, size, color);
    }
    QPixmapCache::insert(key, pm);
    return pm;
}

// The disabled pixmap uses half the colour's alpha, so it is rendered and cached as a separate
// entry.
QIcon icon(const QString &symbol, qreal size, const QColor &color)
{
    QIcon result;
    result.addPixmap(pixmap(symbol, size, color), QIcon::Normal);
    QColor faded = color;
    faded.setAlphaF(color.alphaF() * 0.5);
    result.addPixmap(pixmap(symbol, size, faded), QIcon::Disabled);
    return result;
}

} // namespace Icons
