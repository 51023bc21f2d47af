/*
 * Paints a form caption: the icon in a column one em wide, a 6 px gap, then the bold title elided
 * to the width left. sizeHint and minimumSizeHint use the same measures, so layout and painting
 * agree.
 */
#include "ui/kit/FieldLabel.h"

#include "ui/kit/Icons.h"
#include "ui/kit/Kit.h"
#include "ui/kit/Theme.h"

#include <QPainter>

namespace {
constexpr qreal kIconSize = 11; // the symbol at 11 points
constexpr int kSpacing = 6;

QFont titleFont()
{
    return Font::lato(14, QFont::Bold);
}
} // namespace

FieldLabel::FieldLabel(const QString &icon, const QString &text, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_text(text)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void FieldLabel::setText(const QString &text)
{
    m_text = text;
    updateGeometry();
    update();
}

QSize FieldLabel::sizeHint() const
{
    const QFontMetrics fm(titleFont());
    const int icon = Icons::emFor(kIconSize);
    // emFor(11) gives 13 px, so the width is 19 px plus the title's width, and the height is the
    // taller of the font and the icon.
    return {icon + kSpacing + Kit::textWidth(titleFont(), m_text), std::max(fm.height(), icon)};
}

QSize FieldLabel::minimumSizeHint() const
{
    // The minimum keeps 24 px for the title before it starts eliding.
    return {Icons::emFor(kIconSize) + kSpacing + 24, sizeHint().height()};
}

void FieldLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int icon = Icons::emFor(kIconSize);
    Icons::paint(p, QRectF(0, 0, icon, height()), m_icon, kIconSize, Theme::muted());
    const QFont font = titleFont();
    const int left = icon + kSpacing;
    p.setFont(font);
    p.setPen(Theme::text2());
    p.drawText(QRect(left, 0, width() - left, height()), Qt::AlignLeft | Qt::AlignVCenter,
               Kit::elide(font, m_text, width() - left));
}
