#include "ui/shell/WelcomeParts.h"

#include "ui/kit/Icons.h"
#include "ui/kit/Kit.h"
#include "ui/kit/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

GradientText::GradientText(const QString &text, const QFont &font, QWidget *parent)
    : QWidget(parent), m_text(text), m_font(font)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text);
}

GradientText *GradientText::symbol(const QString &symbol, qreal size, QWidget *parent)
{
    const char32_t cp = Icons::codepoint(symbol);
    auto *g = new GradientText(QString::fromUcs4(&cp, 1), Icons::font(Icons::emFor(size)), parent);
    g->m_isSymbol = true;
    g->setAccessibleName(symbol);
    g->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return g;
}

QSize GradientText::sizeHint() const
{
    const QFontMetrics fm(m_font);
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
        path.addText(QPointF((width() - em) / 2.0, (height() + em) / 2.0), m_font, m_text);
    } else {
        path.addText(QPointF(0, QFontMetricsF(m_font).ascent()), m_font, m_text);
    }
    const QRectF box = path.boundingRect();
    p.fillPath(path, Theme::headline(box));
}

CapsuleButton::CapsuleButton(const QString &symbol, const QString &text, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol)
{
    setText(text);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(Font::lato(16));
}

QSize CapsuleButton::sizeHint() const
{
    const int sym = Icons::emFor(16);
    return {Kit::textWidth(font(), text()) + sym + 8 + 40, QFontMetrics(font()).height() + 30};
}

void CapsuleButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isDown() ? 0.7 : 1.0);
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
    const qreal left = (width() - total) / 2.0;
    Icons::paint(p, QRectF(left, (height() - sym) / 2.0, sym, sym), m_symbol, 16, Theme::text());
    p.setFont(font());
    p.setPen(Theme::text());
    p.drawText(QRectF(left + sym + 8, 0, textW + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

WelcomeBackdrop::WelcomeBackdrop(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void WelcomeBackdrop::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::background());
    auto glow = [&p, this](QRgb rgb, qreal opacity, QPointF centre, qreal radius) {
        QRadialGradient g(centre, radius);
        QColor c = QColor::fromRgb(rgb);
        c.setAlphaF(opacity);
        g.setColorAt(0, c);
        c.setAlphaF(0);
        g.setColorAt(1, c);
        p.fillRect(rect(), g);
    };
    glow(0x8B5CF6, 0.16, QPointF(0, 0), 700);
    glow(0xF43F5E, 0.08, QPointF(width() * 0.35, height() * 0.75), 500);
    glow(0x3B82F6, 0.10, QPointF(width(), height()), 600);
}
