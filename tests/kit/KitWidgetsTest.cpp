/*
 * Renders kit widgets and checks their pixels, states and geometry: button fills for each style
 * and state, the tooltip of a squeezed button, a badge's tint, the logo's metrics, card padding,
 * text escaping, and the toast overlay's placement, timing and wrapping. Expected colours come
 * from over, which blends a colour at an opacity onto the background, and near, which allows 3 per
 * channel for antialiasing and 8-bit rounding. onBackground paints a widget over the window
 * colour, so translucent fills are compared as a screen shows them. Tests that apply an appearance
 * hold a PaletteGuard, so the next test sees the palette as it was.
 */
#include "KitShared.h"
#include "base/ToastCenter.h"
#include "ui/kit/Badge.h"
#include "ui/kit/Card.h"
#include "ui/kit/FieldLabel.h"
#include "ui/kit/Kit.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/LogoView.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ToastOverlay.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Returns true at the first pixel with any alpha and false when none has, including for an empty
// image.
bool hasInk(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

// Close enough after antialiasing and 8-bit blending.
bool near(const QColor &a, const QColor &b, int tolerance = 3)
{
    // Alpha is not compared; the images are filled with an opaque background first.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The colour of src at opacity over dst.
QColor over(const QColor &src, qreal opacity, const QColor &dst)
{
    // Example: red 200 at 0.85 over red 20 gives 170 + 3 = 173, rounded to the nearest whole
    // value.
    auto mix = [opacity](int s, int d) { return static_cast<int>(std::lround(s * opacity + d * (1 - opacity))); };
    return QColor(mix(src.red(), dst.red()), mix(src.green(), dst.green()), mix(src.blue(), dst.blue()));
}

// The button drawn on the window background, as a screen shows it.
QImage onBackground(QWidget &w)
{
    // Filled before rendering, so the widget draws over the window colour rather than over
    // transparency.
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Theme::background());
    // Empty offset and region draw the whole widget at the origin; DrawChildren alone leaves out
    // the widget's own background, so the fill shows through translucent parts.
    w.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

} // namespace

// Each widget is resized to its size hint first, so the grab has a real size; the class name in
// the message tells which one drew nothing.
TEST(KitWidgets, EveryBlockGrabsToAVisibleImage)
{
    Theme::registerFonts();
    KitButton primary(ButtonStyle::Primary, QStringLiteral("Exporter"), QStringLiteral("square.and.arrow.up"));
    KitButton gradient(ButtonStyle::Primary, QStringLiteral("Importer"));
    gradient.setGradient(true);
    KitButton secondary(ButtonStyle::Secondary, QStringLiteral("Nouveau projet"));
    KitButton ghost(ButtonStyle::Ghost, QStringLiteral("Préférences"), QStringLiteral("gearshape"));
    Card card(16);
    card.setContent(new QLabel(QStringLiteral("contenu")));
    Badge badge(QStringLiteral("BÊTA"), Theme::success);
    FieldLabel field(QStringLiteral("folder"), QStringLiteral("Nom du projet"));
    LogoView logo(20);
    for (QWidget *w : std::initializer_list<QWidget *>{&primary, &gradient, &secondary, &ghost, &card, &badge,
                                                        &field, &logo}) {
        w->resize(w->sizeHint());
        const QImage image = w->grab().toImage();
        EXPECT_FALSE(image.isNull()) << w->metaObject()->className();
        EXPECT_TRUE(hasInk(image)) << w->metaObject()->className();
    }
}

TEST(KitWidgets, PrimaryButtonStates)
{
    PaletteGuard guard;
    Theme::applyAppearance(QStringLiteral("light"));
    KitButton button(ButtonStyle::Primary, QStringLiteral("Exporter"));
    button.resize(button.sizeHint());
    // Sampled after the light appearance is applied, so Theme::primary() and the drawn fill are
    // the light values.
    const QPoint edge(4, button.height() / 2); // inside the fill, clear of the text
    EXPECT_TRUE(near(onBackground(button).pixelColor(edge), Theme::primary()));
    // Pressed: the strong accent at 0.85.
    button.setDown(true);
    // Pressed, the primary button draws the stronger accent and dims the whole button to 0.85.
    EXPECT_DOUBLE_EQ(button.stateOpacity(), 0.85);
    EXPECT_TRUE(near(onBackground(button).pixelColor(edge), over(Theme::primaryStrong(), 0.85, Theme::background())));
    button.setDown(false);
    // Gradient and disabled: the pill and its glow at 0.45; pressing changes no colour.
    button.setGradient(true);
    button.setEnabled(false);
    // Disabled with a gradient, the button is at 0.45 and carries a graphics effect for its glow;
    // turning the gradient off removes the effect.
    EXPECT_DOUBLE_EQ(button.stateOpacity(), 0.45);
    ASSERT_NE(button.graphicsEffect(), nullptr);
    button.setGradient(false);
    EXPECT_EQ(button.graphicsEffect(), nullptr);
}

TEST(KitWidgets, GhostButtonTintsOnlyWhenActiveOrPressed)
{
    PaletteGuard guard;
    Theme::applyAppearance(QStringLiteral("dark"));
    KitButton ghost(ButtonStyle::Ghost, QStringLiteral("Modifier le texte"), QStringLiteral("pencil"));
    ghost.resize(ghost.sizeHint());
    // x = 3 lies inside where a ghost fill would be.
    const QPoint edge(3, ghost.height() / 2);
    const QColor bg = Theme::background();
    // At rest a ghost button draws no fill, so the pixel is the bare background.
    EXPECT_TRUE(near(onBackground(ghost).pixelColor(edge), bg));
    ghost.setDown(true);
    EXPECT_DOUBLE_EQ(ghost.stateOpacity(), 1.0); // never dims while pressed
    // Pressing and being active give the same tint: the primary colour at 0.1 over the background.
    const QColor tinted = over(Theme::primary(), 0.1, bg);
    EXPECT_TRUE(near(onBackground(ghost).pixelColor(edge), tinted));
    ghost.setDown(false);
    ghost.setActive(true);
    EXPECT_TRUE(near(onBackground(ghost).pixelColor(edge), tinted));
    ghost.setEnabled(false);
    // A disabled ghost dims to 0.4, below the 0.45 of a disabled primary.
    EXPECT_DOUBLE_EQ(ghost.stateOpacity(), 0.4);
}

TEST(KitWidgets, ASqueezedButtonShowsItsWholeLabelOnHover)
{
    KitButton button(ButtonStyle::Primary, QStringLiteral("Exporter"), QStringLiteral("square.and.arrow.up"));
    button.resize(button.sizeHint());
    button.show();
    // Hides any tooltip first so a stale one is not read back, sends a ToolTip help event at (4,
    // 4) and returns the text shown, or an empty string when none shows.
    auto hover = [&] {
        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), button.mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(&button, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(hover(), QString()); // the label is read whole already
    // The minimum size hint is too narrow for the whole label, so the hover now shows it in full.
    button.resize(button.minimumSizeHint());
    EXPECT_EQ(hover(), QStringLiteral("Exporter"));
    button.setToolTip(QStringLiteral("Ctrl+E")); // a tooltip of its own wins
    EXPECT_EQ(hover(), QStringLiteral("Ctrl+E"));
    QToolTip::hideText();
}

TEST(KitWidgets, BadgeTintsItsOwnColour)
{
    PaletteGuard guard;
    Theme::applyAppearance(QStringLiteral("light"));
    // Row 1 at mid width lies in the badge's fill: the success colour at 0.12 over the background.
    Badge badge(QStringLiteral("OK"), Theme::success);
    badge.resize(badge.sizeHint());
    const QColor bg = Theme::background();
    EXPECT_TRUE(near(onBackground(badge).pixelColor(badge.width() / 2, 1), over(Theme::success(), 0.12, bg)));
    EXPECT_EQ(badge.color(), Theme::success());
    // Switching the appearance recolours it without a new value.
    Theme::applyAppearance(QStringLiteral("dark"));
    // The badge kept the member, so after the switch it answers the dark value without being given
    // a new colour.
    EXPECT_EQ(badge.color(), Theme::success.resolve(true));
}

TEST(KitWidgets, LogoMetricsFollowItsSize)
{
    LogoView logo(20);
    logo.resize(logo.sizeHint());
    // At size 20 the four bars are 3.2 wide with gaps of 2.8, heights 11, 20, 15 and 8, each
    // centred on the widget's middle; the title starts 8 after the last bar.
    const QList<QRectF> bars = logo.barRects();
    ASSERT_EQ(bars.size(), 4);
    const qreal heights[] = {11, 20, 15, 8};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(bars[i].width(), 3.2, 1e-9);
        EXPECT_NEAR(bars[i].height(), heights[i], 1e-9);
        EXPECT_NEAR(bars[i].center().y(), logo.height() / 2.0, 1e-9);
        if (i > 0) {
            EXPECT_NEAR(bars[i].left() - bars[i - 1].right(), 2.8, 1e-9);
        }
    }
    EXPECT_NEAR(logo.titleLeft() - bars[3].right(), 8, 1e-9);
    EXPECT_EQ(logo.titleFont().pixelSize(), 16); // 16.4 in whole pixels
}

TEST(KitWidgets, CardWithoutPaddingHoldsItsContentFlush)
{
    // Padding 0: the content must fill the card exactly.
    Card card(0);
    auto *content = new QWidget;
    content->setMinimumSize(120, 40);
    card.setContent(content);
    card.resize(card.sizeHint());
    card.show();
    EXPECT_EQ(content->geometry(), card.rect());
    card.setPadding(16);
    card.resize(card.sizeHint());
    // Lets the layout take the new margins in before the content's geometry is read.
    QApplication::processEvents();
    EXPECT_EQ(content->geometry(), card.rect().adjusted(16, 16, -16, -16));
}

TEST(KitWidgets, TextsAreShownAsTheyAre)
{
    // Each & is doubled so the button shows it as a character instead of taking it as a shortcut
    // marker; displayText gives the text as shown.
    EXPECT_EQ(Kit::plainButtonText(QStringLiteral("R&D & co")), QStringLiteral("R&&D && co"));
    KitButton button(ButtonStyle::Secondary, Kit::plainButtonText(QStringLiteral("Tom & Jerry")));
    EXPECT_EQ(button.displayText(), QStringLiteral("Tom & Jerry"));
    // The label shows its text as plain text, so the tags appear as written; it has no parent, so
    // the test deletes it.
    QLabel *label = Kit::plainLabel(QStringLiteral("<b>nom</b>"));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    delete label;
}

TEST(KitWidgets, ToastOverlayFollowsTheCentre)
{
    qint64 now = 0;
    // The centre reads its time from now, so the test moves the clock by assigning to it.
    ToastCenter center([&now] { return now; });
    QWidget host;
    host.resize(600, 400);
    ToastOverlay overlay(center, &host);
    host.show();
    EXPECT_FALSE(overlay.isVisible());

    center.show(QStringLiteral("Copié avec timecode"));
    EXPECT_TRUE(overlay.isVisible());
    overlay.finishAnimation();
    EXPECT_EQ(overlay.geometry(), overlay.restingGeometry());
    // QRect::bottom() is inclusive, hence the + 1: the toast's lower edge sits bottomMargin pixels
    // above the host's bottom.
    EXPECT_EQ(overlay.geometry().bottom() + 1, 400 - ToastOverlay::bottomMargin);
    EXPECT_EQ(overlay.geometry().center().x(), host.rect().center().x());

    now = 1000;
    center.show(QStringLiteral("Passage réinséré"));
    // A second message replaces the shown one at once.
    EXPECT_EQ(overlay.shownText(), QStringLiteral("Passage réinséré"));

    now = 3200;
    // At 3200, 2200 ms after the second message, clearIfDue finds it due and clears it; the
    // overlay then animates out to progress 0 and hides.
    center.clearIfDue();
    overlay.finishAnimation();
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_EQ(overlay.progress(), 0);
}

// A long message, such as a failed run's, wraps inside its host with the
// margins on both sides, every word drawn; past four lines the last is cut
// with an ellipsis, never the window's edge.
TEST(KitWidgets, ALongToastWrapsInsideItsHost)
{
    Theme::registerFonts();
    // No clock is given here; the test only looks at layout, not at expiry.
    ToastCenter center;
    QWidget host;
    host.resize(700, 500);
    ToastOverlay overlay(center, &host);
    host.show();
    const QString text = QStringLiteral(
        "Échec : Les locuteurs n'ont pas pu être détectés : la transcription et ses locuteurs restent tels quels. — "
        "sherpa-onnx-offline-speaker-diarization (0) : aucun tour de parole de la sortie du programme ne couvre un "
        "mot entendu");
    center.show(text);
    overlay.finishAnimation();
    const QRect r = overlay.geometry();
    // bottomMargin serves as the side margin as well.
    EXPECT_GE(r.left(), ToastOverlay::bottomMargin);
    EXPECT_LE(r.right(), host.width() - 1 - ToastOverlay::bottomMargin);
    EXPECT_EQ(r.bottom() + 1, host.height() - ToastOverlay::bottomMargin);
    const QStringList lines = overlay.shownLines();
    EXPECT_GE(lines.size(), 2);
    EXPECT_LE(lines.size(), ToastOverlay::maxLines);
    // Joining the lines with single spaces gives back the text, so lines break only at spaces and
    // no word is dropped.
    EXPECT_EQ(lines.join(u' '), text) << "every word, in order";
    // Each line is measured in the bold 14-pixel Lato face the overlay draws in.
    const QFontMetrics metrics(Font::lato(14, QFont::Bold));
    for (const QString &line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), r.width()) << line.toStdString();
    QDir().mkpath(QStringLiteral(PALOMET_BINARY_DIR "/screens"));
    host.grab().save(QStringLiteral(PALOMET_BINARY_DIR "/screens/toast-long.png"));

    // Far more than four lines: the fourth ends in an ellipsis.
    center.show(QString(text + QStringLiteral(" ")).repeated(6));
    overlay.finishAnimation();
    EXPECT_EQ(overlay.shownLines().size(), ToastOverlay::maxLines);
    // The last line ends in U+2026, the ellipsis character.
    EXPECT_TRUE(overlay.shownLines().constLast().endsWith(QChar(0x2026)));
    EXPECT_LE(overlay.geometry().right(), host.width() - 1 - ToastOverlay::bottomMargin);

    // A short one stays one capsule line, as wide as its text.
    center.show(QStringLiteral("Copié"));
    overlay.finishAnimation();
    EXPECT_EQ(overlay.shownLines(), QStringList{QStringLiteral("Copié")});
    // A one-line toast is sized to its text, well under the host's width.
    EXPECT_LT(overlay.geometry().width(), 200);
}
