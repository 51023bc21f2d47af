/*
 * A custom-painted QAbstractButton in three styles. metrics() gives each style's font and padding,
 * and sizeHint, textRoom and paintEvent all build on it and on symbolWidth, so size, elision and
 * drawing agree on the content width. Setters that change the content size call updateGeometry as
 * well as update. The focus-in reason decides whether the focus ring is drawn. The tooltip handler
 * in event() shows the whole label exactly when paintEvent has to shorten it. Subclasses may
 * replace drawSymbol.
 */
#include "ui/kit/KitButton.h"

#include "ui/kit/Icons.h"
#include "ui/kit/Kit.h"
#include "ui/kit/Theme.h"

#include <QFocusEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace {

// A doubled "&&" gives one "&" and a lone "&" is dropped: "Save && &Quit" becomes "Save & Quit". A
// trailing lone "&" is dropped too.
QString stripMnemonics(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&')) {
                out += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        out += text.at(i);
    }
    return out;
}

} // namespace

KitButton::KitButton(ButtonStyle style, const QString &text, const QString &symbol, QWidget *parent)
    : QAbstractButton(parent), m_style(style), m_symbol(symbol)
{
    setText(text);
    // Tab focus only: a mouse click does not take focus from another widget.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// updateShadow runs first because the glow depends on this flag; the pill's shape and colour come
// from paintEvent.
void KitButton::setGradient(bool gradient)
{
    m_gradient = gradient;
    updateShadow();
    updateGeometry();
    update();
}

void KitButton::setActive(bool active)
{
    m_active = active;
    update();
}

void KitButton::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

void KitButton::setSymbolTrailing(bool trailing)
{
    m_symbolTrailing = trailing;
    update();
}

void KitButton::setSpacing(int spacing)
{
    m_spacing = spacing;
    updateGeometry();
    update();
}

QString KitButton::displayText() const
{
    return stripMnemonics(text());
}

KitButton::Metrics KitButton::metrics() const
{
    switch (m_style) {
    case ButtonStyle::Primary:
        return {Font::lato(14, QFont::Bold), 18, 9};
    case ButtonStyle::Secondary:
        return {Font::lato(14, QFont::Bold), 16, 8};
    case ButtonStyle::Ghost:
        break;
    }
    // Ghost breaks out of the switch and lands here; it uses a smaller font and the tightest
    // padding.
    return {Font::lato(13, QFont::Bold), 10, 6};
}

int KitButton::symbolWidth() const
{
    if (m_symbol.isEmpty())
        return 0;
    // The symbol gets a square box whose side is emFor of the label's font pixel size, so the
    // glyph matches the text.
    return Icons::emFor(metrics().font.pixelSize());
}

QSize KitButton::sizeHint() const
{
    const Metrics m = metrics();
    const QFontMetrics fm(m.font);
    const QString label = displayText();
    // For example, a Primary button with a 60 px label, a 16 px symbol and spacing 6 needs 60 + 16
    // + 6 = 82 px of content, and its hint is 82 + 2 × 18 = 118 px wide.
    int w = label.isEmpty() ? 0 : Kit::textWidth(m.font, label);
    const int sym = symbolWidth();
    if (sym > 0)
        w += sym + (label.isEmpty() ? 0 : m_spacing);
    const int h = std::max(fm.height(), sym);
    return {w + 2 * m.padH, h + 2 * m.padV};
}

int KitButton::textRoom() const
{
    const int sym = symbolWidth();
    // The gap counts only when both a symbol and some text are present.
    const int gap = (sym > 0 && !displayText().isEmpty()) ? m_spacing : 0;
    // On a Primary button 100 px wide, with a 16 px symbol and a gap of 6, the text gets 100 − 36
    // − 16 − 6 = 42 px. A narrower button clamps this at 0.
    return std::max(0, width() - 2 * metrics().padH - sym - gap);
}

bool KitButton::event(QEvent *event)
{
    // Only a button with no tooltip set by its owner is handled here. Returning true consumes the
    // event; otherwise the base class treats it as usual.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const QString full = displayText();
        if (!full.isEmpty() && Kit::textWidth(metrics().font, full) > textRoom()) {
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), full, this);
            return true;
        }
    }
    return QAbstractButton::event(event);
}

QSize KitButton::minimumSizeHint() const
{
    const Metrics m = metrics();
    // The width is the padding plus the larger of the symbol and 24 px, so a squeezed label keeps
    // some room to elide into. The height matches sizeHint.
    return {2 * m.padH + std::max(symbolWidth(), 24), sizeHint().height()};
}

qreal KitButton::stateOpacity() const
{
    const bool pressed = isDown();
    switch (m_style) {
    case ButtonStyle::Primary:
        // A pressed Primary button draws at 0.85 and any disabled Primary button at 0.45, whether
        // pressed or not.
        return isEnabled() ? (pressed ? 0.85 : 1.0) : 0.45;
    case ButtonStyle::Secondary:
        return isEnabled() ? (pressed ? 0.7 : 1.0) : 0.45;
    case ButtonStyle::Ghost:
        break;
    }
    return isEnabled() ? 1.0 : 0.4;
}

QColor KitButton::labelColor() const
{
    switch (m_style) {
    case ButtonStyle::Primary:
        return Qt::white;
    case ButtonStyle::Secondary:
        return Theme::primary();
    case ButtonStyle::Ghost:
        break;
    }
    return m_active ? Theme::primary() : Theme::text2();
}

QColor KitButton::backgroundColor() const
{
    switch (m_style) {
    case ButtonStyle::Primary:
        return isDown() ? Theme::primaryStrong() : Theme::primary();
    case ButtonStyle::Secondary:
        return Theme::surface();
    case ButtonStyle::Ghost:
        break;
    }
    // A Ghost button has no background unless it is active or pressed; then it gets the accent at
    // 10% alpha.
    if (!m_active && !isDown())
        return Qt::transparent;
    QColor tint = Theme::primary();
    tint.setAlphaF(0.1);
    return tint;
}

void KitButton::updateShadow()
{
    // The glow is drawn only for the Primary pill. Any other case clears it, so turning the
    // gradient off removes the shadow.
    if (m_style == ButtonStyle::Primary && m_gradient)
        Kit::setShadow(this, QColor(0xF5, 0x9E, 0x0B, 77), 7, {0, 4}); // orange at 0.3
    else
        Kit::clearShadow(this);
}

void KitButton::focusInEvent(QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    // Tab, Backtab and shortcuts count as keyboard focus. Any other reason, such as a mouse press
    // or window activation, leaves the ring hidden.
    m_keyboardFocus = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                      reason == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
}

void KitButton::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

void KitButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The state opacity applies to everything painted after it: background, outline, ring and
    // label.
    p.setOpacity(stateOpacity());

    const QRectF r = QRectF(rect());
    const bool pill = m_style == ButtonStyle::Primary && m_gradient;
    // Half the height gives the pill round ends; every other shape has 8 px corners.
    const qreal radius = pill ? r.height() / 2 : 8;
    QPainterPath shape;
    shape.addRoundedRect(r, radius, radius);
    if (pill)
        p.fillPath(shape, Theme::cta(r));
    else
        p.fillPath(shape, backgroundColor());
    if (m_style == ButtonStyle::Secondary) {
        QPainterPath outline;
        // The half-pixel inset puts the 1 px stroke on pixel centres inside the widget, so it is
        // neither blurred nor clipped.
        outline.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
        p.strokePath(outline, QPen(Theme::primary(), 1));
    }
    if (hasFocus() && m_keyboardFocus) {
        QColor ring = Theme::primary();
        ring.setAlphaF(0.5);
        QPainterPath focus;
        // The 2 px ring is inset by 1 so all of it stays inside the widget's rectangle.
        focus.addRoundedRect(r.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
        p.strokePath(focus, QPen(ring, 2));
    }

    // The label: symbol and text, centred; the text is shortened when the
    // button is narrower than its content.
    const Metrics m = metrics();
    const int sym = symbolWidth();
    const QString full = displayText();
    const int gap = (sym > 0 && !full.isEmpty()) ? m_spacing : 0;
    // The text is elided to the same textRoom that event() tests, so the whole-label tooltip
    // appears exactly when the text is shortened.
    const QString label = Kit::elide(m.font, full, textRoom());
    const int textW = label.isEmpty() ? 0 : Kit::textWidth(m.font, label);
    const int contentW = textW + sym + gap;
    // With the 118 px button above and 82 px of content, x = 18, which is the padding: content
    // that fits sits centred.
    qreal x = (width() - contentW) / 2.0;
    const QColor color = labelColor();
    const QRectF textBox(0, 0, textW, height());
    auto symbolAt = [&](qreal left) { drawSymbol(p, QRectF(left, 0, sym, height()), m.font.pixelSize(), color); };
    if (sym > 0 && !m_symbolTrailing) {
        symbolAt(x);
        x += sym + gap;
    }
    if (!label.isEmpty()) {
        p.setFont(m.font);
        p.setPen(color);
        p.drawText(textBox.translated(x, 0), Qt::AlignLeft | Qt::AlignVCenter, label);
        // The gap is added after the text so that a trailing symbol follows it.
        x += textW + gap;
    }
    if (sym > 0 && m_symbolTrailing)
        symbolAt(x);
}

void KitButton::drawSymbol(QPainter &painter, const QRectF &box, int pixelSize, const QColor &color) const
{
    // The default draws the font glyph, sized by the label font's pixel size.
    Icons::paint(painter, box, m_symbol, pixelSize, color);
}
