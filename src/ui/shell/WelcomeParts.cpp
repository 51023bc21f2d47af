/*
 * Paints the welcome screen's custom widgets by hand with QPainter: gradient-filled text or icon
 * glyphs, a two-line headline that shrinks to fit, a feature strip that switches between a row and
 * a stack, a capsule button and a glowing backdrop. Text meant for the headline gradient is first
 * turned into a QPainterPath, so that the gradient can be fitted to that path's own bounding box.
 * The headline and the feature strip answer heightForWidth, so their column reserves the right
 * height in the same layout pass. The strip then changes its box directions in resizeEvent, using
 * the same width test as its height answer. Sizes come from Kit::textWidth and font metrics, not
 * from child layouts.
 */
#include "ui/shell/WelcomeParts.h"

#include "ui/kit/Icons.h"
#include "ui/kit/Kit.h"
#include "ui/kit/Theme.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

GradientText::GradientText(const QString &text, const QFont &font, QWidget *parent)
    : QWidget(parent), m_text(text), m_font(font)
{
    // Fixed vertically: the height is the single line height given by sizeHint, so layouts never
    // stretch it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text);
}

GradientText *GradientText::symbol(const QString &symbol, qreal size, QWidget *parent)
{
    const char32_t cp = Icons::codepoint(symbol);
    // The named symbol becomes a single code point drawn in the icon font at the em size
    // Icons::emFor picks for the size; the accessible name is then set back to the symbol's name
    // rather than that one character.
    auto *g = new GradientText(QString::fromUcs4(&cp, 1), Icons::font(Icons::emFor(size)), parent);
    g->m_isSymbol = true;
    g->setAccessibleName(symbol);
    g->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return g;
}

QSize GradientText::sizeHint() const
{
    const QFontMetrics fm(m_font);
    // A symbol takes a square of the font's pixel size; text is as wide as Kit::textWidth measures
    // it and one font line high.
    if (m_isSymbol)
        return {m_font.pixelSize(), m_font.pixelSize()};
    return {Kit::textWidth(m_font, m_text), fm.height()};
}

void GradientText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    if (m_isSymbol) {
        // Glyphs of the icon font stand on the baseline of their em square.
        const int em = m_font.pixelSize();
        // Centres the em square in the widget. For example, in a 40 × 40 widget with em 24 the
        // baseline point is (8, 32), so the glyph spans 8 to 32 on both axes.
        path.addText(QPointF((width() - em) / 2.0, (height() + em) / 2.0), m_font, m_text);
    } else {
        path.addText(QPointF(0, QFontMetricsF(m_font).ascent()), m_font, m_text);
    }
    // The gradient is fitted to the glyphs' own bounds, so each text or symbol shows the whole
    // gradient whatever its place in the widget.
    const QRectF box = path.boundingRect();
    p.fillPath(path, Theme::headline(box));
}

namespace {
constexpr qreal kHeadlineSize = 64;
constexpr qreal kHeadlineKerning = -1.5;
constexpr qreal kHeadlineSmallest = 28;

QFont headlineFont(qreal size)
{
    QFont font = Font::lato(size, QFont::Black);
    // Kerning scales with the size: -1.5 px at 64 px, so -0.75 px at 32 px.
    font.setLetterSpacing(QFont::AbsoluteSpacing, kHeadlineKerning * size / kHeadlineSize);
    return font;
}
} // namespace

WelcomeHeadline::WelcomeHeadline(const QString &first, const QString &second, QWidget *parent)
    : QWidget(parent), m_first(first), m_second(second)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(first + QLatin1Char(' ') + second);
}

void WelcomeHeadline::setSecond(const QString &second)
{
    if (second == m_second)
        return;
    m_second = second;
    setAccessibleName(text());
    updateGeometry();
    update();
}

QFont WelcomeHeadline::fontFor(int width) const
{
    const QFont full = headlineFont(kHeadlineSize);
    const int needed = std::max(Kit::textWidth(full, m_first), Kit::textWidth(full, m_second));
    // The needed <= 0 test also covers two empty lines, which keeps the division below from
    // dividing by zero.
    if (needed <= width || needed <= 0)
        return full;
    // Text width grows with the size: one step down lands close, a few
    // more make sure of it.
    qreal size = std::max(kHeadlineSmallest, std::floor(kHeadlineSize * width / needed));
    QFont font = headlineFont(size);
    // For example, lines needing 800 px at 64 px in a 500 px width start at floor(64 × 500 / 800)
    // = 40 px; the loop then drops one pixel at a time while either line is still wider than 500,
    // and stops at 28 even if the text is still too wide.
    while (size > kHeadlineSmallest
           && std::max(Kit::textWidth(font, m_first), Kit::textWidth(font, m_second)) > width)
        font = headlineFont(--size);
    return font;
}

QSize WelcomeHeadline::sizeHint() const
{
    const QFont font = headlineFont(kHeadlineSize);
    // The preferred size is both lines at the full 64 px size, one line height each; the minimum
    // below uses the 28 px floor instead.
    return {std::max(Kit::textWidth(font, m_first), Kit::textWidth(font, m_second)), 2 * QFontMetrics(font).height()};
}

QSize WelcomeHeadline::minimumSizeHint() const
{
    const QFont font = headlineFont(kHeadlineSmallest);
    return {std::max(Kit::textWidth(font, m_first), Kit::textWidth(font, m_second)), 2 * QFontMetrics(font).height()};
}

int WelcomeHeadline::heightForWidth(int width) const
{
    // Uses the same fontFor as paintEvent, so the height reserved for a width is exactly the two
    // lines drawn at that width.
    return 2 * QFontMetrics(fontFor(width)).height();
}

void WelcomeHeadline::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = fontFor(width());
    const QFontMetricsF fm(font);
    p.setFont(font);
    p.setPen(Theme::text());
    p.drawText(QPointF(0, fm.ascent()), m_first);
    QPainterPath path;
    // The second line sits one line height below the first and becomes a path so that the gradient
    // is fitted to its bounds alone.
    path.addText(QPointF(0, fm.height() + fm.ascent()), font, m_second);
    p.fillPath(path, Theme::headline(path.boundingRect()));
}

namespace {
constexpr int kFeatureGap = 32;     // between features side by side
constexpr int kStackedGap = 12;     // between stacked features
constexpr int kCaptionGap = 10;     // between a symbol and its caption
} // namespace

FeatureStrip::FeatureStrip(QWidget *parent)
    : QWidget(parent)
{
    // Its width comes from the column; it arranges itself to fit.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The boxes live on an inner widget: a layout of the strip's own would
    // answer the height for a width in its place, without the stacking.
    m_body = new QWidget(this);
    m_strip = new QBoxLayout(QBoxLayout::LeftToRight, m_body);
    m_strip->setContentsMargins(0, 0, 0, 0);
    m_strip->setSpacing(kFeatureGap);
    // The trailing stretch keeps the features packed at the start; addFeature inserts before it,
    // at count() - 1, so that it always stays last.
    m_strip->addStretch();
}

void FeatureStrip::addFeature(QWidget *symbol, QWidget *caption)
{
    auto *feature = new QBoxLayout(QBoxLayout::TopToBottom);
    feature->setSpacing(kCaptionGap);
    feature->addWidget(symbol, 0, Qt::AlignLeft | Qt::AlignVCenter);
    feature->addWidget(caption, 0, Qt::AlignLeft | Qt::AlignVCenter);
    feature->addStretch();
    // Each feature is its own box: symbol above caption while side by side, turned sideways by
    // setStacked.
    m_strip->insertLayout(m_strip->count() - 1, feature);
    m_features.append({feature, symbol, caption});
}

int FeatureStrip::sideBySideWidth() const
{
    int width = 0;
    for (const Feature &f : m_features)
        width += std::max(f.symbol->sizeHint().width(), f.caption->sizeHint().width());
    return width + kFeatureGap * std::max<int>(0, int(m_features.size()) - 1);
}

QSize FeatureStrip::sizeHint() const
{
    return {sideBySideWidth(), heightForWidth(sideBySideWidth())};
}

int FeatureStrip::heightForWidth(int width) const
{
    // The same test resizeEvent uses, so the height answered for a width matches the form the
    // strip takes at that width.
    const bool stacked = width < sideBySideWidth();
    int height = 0;
    for (const Feature &f : m_features) {
        const int symbol = f.symbol->sizeHint().height();
        const int caption = f.caption->sizeHint().height();
        // Side by side, the tallest symbol-gap-caption column sets the height; stacked, each row's
        // taller part is summed. With a 24 px symbol and 17 px caption in three features: 24 + 10
        // + 17 = 51 side by side, 3 × 24 + 2 × 12 = 96 stacked.
        height = stacked ? height + std::max(symbol, caption) : std::max(height, symbol + kCaptionGap + caption);
    }
    if (stacked)
        height += kStackedGap * std::max<int>(0, int(m_features.size()) - 1);
    return height;
}

void FeatureStrip::setStacked(bool stacked)
{
    if (stacked == m_stacked)
        return;
    m_stacked = stacked;
    // The directions are inverse: a vertical strip holds horizontal features, and a horizontal
    // strip holds vertical ones.
    m_strip->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_strip->setSpacing(stacked ? kStackedGap : kFeatureGap);
    for (const Feature &f : m_features)
        f.layout->setDirection(stacked ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void FeatureStrip::resizeEvent(QResizeEvent *event)
{
    // The direction is set before the body gets its size, so the body's layout arranges itself
    // once in the new form; the strip has no layout of its own, so the body is sized here by hand.
    setStacked(width() < sideBySideWidth());
    m_body->setGeometry(rect());
    QWidget::resizeEvent(event);
}

CapsuleButton::CapsuleButton(const QString &symbol, const QString &text, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol)
{
    setText(text);
    // Tab focus only: a click does not focus the button, so the focus tint and primary outline
    // show for keyboard use.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(Font::lato(16));
}

QSize CapsuleButton::sizeHint() const
{
    const int sym = Icons::emFor(16);
    // Text, symbol and the 8 px gap between them, plus 40 px of padding that paintEvent splits
    // evenly by centring; 30 px is added to the line height.
    return {Kit::textWidth(font(), text()) + sym + 8 + 40, QFontMetrics(font()).height() + 30};
}

void CapsuleButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isDown() ? 0.7 : 1.0);
    // The half-pixel inset puts the 1 px stroke on whole pixels inside the widget; a corner radius
    // of half the height makes the ends round.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    if (isDown() || hasFocus()) {
        QColor tint = Theme::primary();
        tint.setAlphaF(0.06);
        p.fillPath(capsule, tint);
    }
    p.strokePath(capsule, QPen(hasFocus() ? Theme::primary() : Theme::border(), 1));

    const int sym = Icons::emFor(16);
    const int textW = Kit::textWidth(font(), text());
    const qreal total = sym + 8 + textW;
    // Symbol, 8 px gap and text are centred as one group; the text rectangle is one pixel wider
    // than measured so it is not narrower than the text.
    const qreal left = (width() - total) / 2.0;
    Icons::paint(p, QRectF(left, (height() - sym) / 2.0, sym, sym), m_symbol, 16, Theme::text());
    p.setFont(font());
    p.setPen(Theme::text());
    p.drawText(QRectF(left + sym + 8, 0, textW + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

WelcomeBackdrop::WelcomeBackdrop(QWidget *parent) : QWidget(parent)
{
    // Clicks pass through it to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void WelcomeBackdrop::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::background());
    // Each glow is a radial gradient from the colour at the given opacity to fully transparent at
    // the radius, painted over the whole area; later glows lie over earlier ones.
    auto glow = [&p, this](QRgb rgb, qreal opacity, QPointF centre, qreal radius) {
        QRadialGradient g(centre, radius);
        QColor c = QColor::fromRgb(rgb);
        c.setAlphaF(opacity);
        g.setColorAt(0, c);
        c.setAlphaF(0);
        g.setColorAt(1, c);
        p.fillRect(rect(), g);
    };
    // Glows centred at the top-left corner, low in the left third, and the bottom-right corner.
    glow(0x8B5CF6, 0.16, QPointF(0, 0), 700);
    glow(0xF43F5E, 0.08, QPointF(width() * 0.35, height() * 0.75), 500);
    glow(0x3B82F6, 0.10, QPointF(width(), height()), 600);
}
