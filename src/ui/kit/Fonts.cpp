/*
 * Registers the Lato files once and picks fonts for the interface. Theme::font checks for the
 * exact Lato style each weight maps to. Font::lato checks only the regular style and caches that
 * answer in g_latoState. registerFonts clears the cache, so the next check sees the newly
 * registered files. When Lato is lacking, both fall back to the application font at the same pixel
 * size and weight.
 */
#include "ui/kit/Theme.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>

#include <cmath>

namespace {

const QString kLato = QStringLiteral("Lato");

// Where the Lato files are looked for, in order: our own data folder, then
// the files of the fonts-lato package.
QStringList fontFolders()
{
    const QString data = QStringLiteral(PALOMET_INSTALL_DATADIR);
    return {data + QStringLiteral("/Fonts"), data, QStringLiteral("/usr/share/fonts/truetype/lato")};
}

struct Face
{
    QString style;
    QFont::Weight weight;
};

// Any other name, Lato-Italic included, maps to the regular style and normal weight.
Face faceOf(const QString &face)
{
    if (face == QLatin1String("Lato-Bold"))
        return {QStringLiteral("Bold"), QFont::Bold};
    if (face == QLatin1String("Lato-Black"))
        return {QStringLiteral("Black"), QFont::Black};
    if (face == QLatin1String("Lato-Light"))
        return {QStringLiteral("Light"), QFont::Light};
    return {QStringLiteral("Regular"), QFont::Normal};
}

bool hasLatoStyle(const QString &style)
{
    return QFontDatabase::families().contains(kLato) && QFontDatabase::styles(kLato).contains(style);
}

// Sizes round to the nearest pixel and never drop below 1: 10.6 gives 11, 0.3 gives 1.
int pixels(qreal size)
{
    return std::max(1, static_cast<int>(std::lround(size)));
}

QFont systemFont(qreal size, QFont::Weight weight)
{
    QFont f = QGuiApplication::font();
    f.setPixelSize(pixels(size));
    f.setWeight(weight);
    return f;
}

QFont latoFont(const QString &face, qreal size)
{
    QFont f(kLato);
    f.setPixelSize(pixels(size));
    f.setWeight(faceOf(face).weight);
    f.setStyle(QFont::StyleNormal);
    return f;
}

// -1 unknown, 0 missing, 1 present; reset when fonts are registered.
int g_latoState = -1;

} // namespace

void Theme::registerFonts()
{
    // The static flag turns every later call into a no-op.
    static bool done = false;
    if (done)
        return;
    done = true;
    const QStringList faces = {QStringLiteral("Lato-Regular"), QStringLiteral("Lato-Bold"),
                               QStringLiteral("Lato-Black"), QStringLiteral("Lato-Light"),
                               QStringLiteral("Lato-Italic")};
    const QStringList folders = fontFolders();
    for (const QString &face : faces) {
        // The first folder holding the file wins, so a copy in the data folder shadows the system
        // one.
        for (const QString &folder : folders) {
            const QString path = QDir(folder).filePath(face + QStringLiteral(".ttf"));
            if (QFileInfo::exists(path)) {
                QFontDatabase::addApplicationFont(path); // a failure leaves the fallback
                break;
            }
        }
    }
    g_latoState = -1;
}

// DemiBold and ExtraBold share the bold face; weights not listed, such as Medium, use the regular
// face.
QString Theme::latoFace(QFont::Weight weight)
{
    if (weight == QFont::Bold || weight == QFont::DemiBold || weight == QFont::ExtraBold)
        return QStringLiteral("Lato-Bold");
    if (weight == QFont::Black)
        return QStringLiteral("Lato-Black");
    if (weight == QFont::Light || weight == QFont::Thin || weight == QFont::ExtraLight)
        return QStringLiteral("Lato-Light");
    return QStringLiteral("Lato-Regular");
}

QFont Theme::font(qreal size, QFont::Weight weight)
{
    const QString face = latoFace(weight);
    if (!hasLatoStyle(faceOf(face).style))
        return systemFont(size, weight);
    return latoFont(face, size);
}

bool Font::latoAvailable()
{
    if (g_latoState < 0)
        g_latoState = hasLatoStyle(QStringLiteral("Regular")) ? 1 : 0;
    return g_latoState == 1;
}

QFont Font::mono(int pixelSize, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// Only the regular style is checked here, so a bold request still gets the Lato family even when
// only regular was registered.
QFont Font::lato(qreal size, QFont::Weight weight)
{
    if (!latoAvailable())
        return systemFont(size, weight);
    return latoFont(Theme::latoFace(weight), size);
}
