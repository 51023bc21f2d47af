/*
 * Builds one window holding every kit block in its states (logos, buttons of each style, symbols,
 * badges, a card of field labels and a grid of all icons) with a toast overlay over it, then grabs
 * it under the light and the dark appearance. row and iconStrip return unparented containers;
 * gallery adds them to its vertical layout, which reparents them, so the returned unique_ptr owns
 * the whole tree. The test checks that a corner pixel is the theme background and saves each grab
 * as a PNG under the build folder's screens directory, to be looked at.
 */
#include "base/ToastCenter.h"
#include "ui/kit/Badge.h"
#include "ui/kit/Card.h"
#include "ui/kit/FieldLabel.h"
#include "ui/kit/Icons.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/LogoView.h"
#include "ui/kit/SymbolView.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ToastOverlay.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Lays the widgets left to right and ends with a stretch, so each keeps its size hint instead of
// being spread across the window; the widgets become children of the returned widget as they are
// added.
QWidget *row(std::initializer_list<QWidget *> widgets)
{
    auto *w = new QWidget;
    auto *layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 12); // room for the glow under the buttons
    layout->setSpacing(12);
    for (QWidget *child : widgets)
        layout->addWidget(child);
    layout->addStretch();
    return w;
}

// Draws each entry of Icons::table() as a 16-pixel pixmap in the primary colour, its symbol name
// as tooltip, so a glyph that is missing or wrong stands out in the saved image.
QWidget *iconStrip()
{
    auto *w = new QWidget;
    auto *grid = new QGridLayout(w);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);
    int i = 0;
    for (const Icons::Entry &e : Icons::table()) {
        auto *l = new QLabel;
        l->setPixmap(Icons::pixmap(QString::fromLatin1(e.symbol), 16, Theme::primary()));
        l->setToolTip(QString::fromLatin1(e.symbol));
        // 23 columns per row: entry 0 lands at (0, 0), entry 22 at (0, 22) and entry 23 starts row
        // 1 at (1, 0).
        grid->addWidget(l, i / 23, i % 23);
        ++i;
    }
    return w;
}

// Every block of the kit on one window background.
std::unique_ptr<QWidget> gallery(ToastCenter &toasts)
{
    auto window = std::make_unique<QWidget>();
    // The grab then shows the palette's window colour behind the blocks, which the test compares
    // with Theme::background() at pixel (2, 2).
    window->setAutoFillBackground(true);
    auto *v = new QVBoxLayout(window.get());
    // The wide bottom margin keeps the last blocks clear of the lower edge, where the toast
    // overlay is drawn.
    v->setContentsMargins(24, 24, 24, 80);
    v->setSpacing(8);
    v->addWidget(row({new LogoView(20), new LogoView(32)}));

    // Primary buttons: gradient with a leading symbol, gradient disabled, flat with a symbol, and
    // one held down with setDown so the pressed look shows without a mouse.
    auto *gradient = new KitButton(ButtonStyle::Primary, QStringLiteral("Importer des fichiers"),
                                   QStringLiteral("arrow.up.circle.fill"));
    gradient->setGradient(true);
    auto *gradientOff = new KitButton(ButtonStyle::Primary, QStringLiteral("Nouveau projet"));
    gradientOff->setGradient(true);
    gradientOff->setEnabled(false);
    auto *plain = new KitButton(ButtonStyle::Primary, QStringLiteral("Exporter"), QStringLiteral("square.and.arrow.up"));
    auto *pressed = new KitButton(ButtonStyle::Primary, QStringLiteral("Pressed"));
    pressed->setDown(true);
    v->addWidget(row({gradient, gradientOff, plain, pressed}));

    auto *secondary = new KitButton(ButtonStyle::Secondary, QStringLiteral("Nouveau projet"),
                                    QStringLiteral("folder.badge.plus"));
    auto *secondaryOff = new KitButton(ButtonStyle::Secondary, QStringLiteral("Suivant"));
    secondaryOff->setEnabled(false);
    auto *ghost = new KitButton(ButtonStyle::Ghost, QStringLiteral("Préférences"), QStringLiteral("gearshape"));
    auto *ghostActive = new KitButton(ButtonStyle::Ghost, QStringLiteral("Traduction"),
                                      QStringLiteral("character.bubble"));
    // An active ghost button draws the same light tint as a pressed one, as
    // GhostButtonTintsOnlyWhenActiveOrPressed checks.
    ghostActive->setActive(true);
    auto *arrow = new KitButton(ButtonStyle::Primary, QStringLiteral("Nouveau projet"), QStringLiteral("arrow.right"));
    arrow->setGradient(true);
    // The symbol goes after the text, 8 pixels from it.
    arrow->setSymbolTrailing(true);
    arrow->setSpacing(8);
    v->addWidget(row({secondary, secondaryOff, ghost, ghostActive, arrow}));

    // Symbols at 11, 18 and 40 pixels show the same drawing at small and large sizes.
    v->addWidget(row({new SymbolView(QStringLiteral("waveform"), 11, Theme::primary),
                      new SymbolView(QStringLiteral("film"), 18, Theme::primary),
                      new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 11, Theme::rose),
                      new SymbolView(QStringLiteral("square.and.arrow.down.on.square"), 40, Theme::primary)}));
    // Badges get the colour member itself, not its current value (Theme::primary, not
    // Theme::primary()); BadgeTintsItsOwnColour shows such a badge recolouring when the appearance
    // changes.
    v->addWidget(row({new Badge(QStringLiteral("BÊTA · LINUX"), Theme::primary), new Badge(QStringLiteral("Prêt"), Theme::success),
                      new Badge(QStringLiteral("Échec"), Theme::errorText), new Badge(QStringLiteral("S1"), Theme::speakerColor(1))}));

    // A card with 16 pixels of padding; the label with an unknown symbol name shows how FieldLabel
    // draws one, and the gradient button shows its glow inside the card.
    auto *card = new Card(16);
    auto *cardBody = new QWidget;
    auto *cv = new QVBoxLayout(cardBody);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->setSpacing(8);
    cv->addWidget(new FieldLabel(QStringLiteral("folder"), QStringLiteral("Nom du projet")));
    cv->addWidget(new FieldLabel(QStringLiteral("globe"), QStringLiteral("Langue parlée")));
    cv->addWidget(new FieldLabel(QStringLiteral("clock"), QStringLiteral("Timecode de début")));
    cv->addWidget(new FieldLabel(QStringLiteral("no.such.symbol"), QStringLiteral("Symbole inconnu")));
    auto *inCard = new KitButton(ButtonStyle::Primary, QStringLiteral("Dans la carte"));
    inCard->setGradient(true);
    cv->addWidget(row({inCard}));
    // The body is filled before it is handed to the card, which then holds it.
    card->setContent(cardBody);
    v->addWidget(row({card}));
    v->addWidget(iconStrip());
    v->addStretch();

    // Parented to the window, the overlay is deleted with it and drawn over its content; the test
    // finds it again with findChild.
    new ToastOverlay(toasts, window.get());
    return window;
}

} // namespace

// Lays the kit out in both appearances and keeps the images for a look.
TEST(KitGallery, DrawsInBothAppearances)
{
    // Fonts are registered before any widget measures text, so sizes and the images use the Lato
    // faces.
    Theme::registerFonts();
    // applyAppearance replaces the application palette; it is put back at the end so later tests
    // start from the same palette.
    const QPalette saved = QApplication::palette();
    const QString folder = QStringLiteral(PALOMET_BINARY_DIR "/screens");
    // The screens folder may not exist yet, and save would fail without it.
    QDir().mkpath(folder);
    for (const QString &appearance : {QStringLiteral("light"), QStringLiteral("dark")}) {
        Theme::applyAppearance(appearance);
        // The clock stays at 0, so the toast never comes due and is still there when the window is
        // grabbed.
        qint64 now = 0;
        ToastCenter toasts([&now] { return now; });
        std::unique_ptr<QWidget> window = gallery(toasts);
        window->resize(900, 700);
        window->show();
        toasts.show(QStringLiteral("Copié avec timecode & traduction"));
        auto *overlay = window->findChild<ToastOverlay *>();
        ASSERT_NE(overlay, nullptr);
        // Jumps the overlay to its resting place, so the grab shows the toast whole instead of
        // part way through its slide.
        overlay->finishAnimation();
        // Lets pending show, layout and paint events run before the grab.
        QApplication::processEvents();
        const QImage image = window->grab().toImage();
        ASSERT_FALSE(image.isNull());
        // Pixel (2, 2) lies inside the 24-pixel margin, where nothing but the window fill is
        // drawn.
        EXPECT_EQ(image.pixelColor(2, 2), Theme::background()) << appearance.toStdString();
        // Saved as kit-gallery-light.png and kit-gallery-dark.png.
        EXPECT_TRUE(image.save(folder + QStringLiteral("/kit-gallery-") + appearance + QStringLiteral(".png")));
    }
    QApplication::setPalette(saved);
}
