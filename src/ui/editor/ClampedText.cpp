/*
 * Wraps the text at a given width with QTextLayout, keeping at most maxLines lines and eliding the
 * last. heightForWidth and paintEvent both go through lines(), so the height a layout reserves
 * always matches what is drawn.
 */
#include "ui/editor/ClampedText.h"

#include "ui/kit/Kit.h"

#include <QPainter>
#include <QTextLayout>

ClampedText::ClampedText(const QString &text, const Look &look, QWidget *parent)
    : QWidget(parent), m_text(text), m_look(look)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes layouts ask heightForWidth at the real width instead of using sizeHint's height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QStringList ClampedText::lines(int width) const
{
    // Keeps the wrap width at least 1. With width 30 and padding 20, the result would be -10; it
    // becomes 1.
    const int room = std::max(1, width - 2 * m_look.padding);
    QTextLayout layout(m_text, m_look.font);
    QTextOption option;
    // A word longer than the room is broken mid-word rather than overflowing.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList out;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(room);
        // With maxLines 3, the third line (out.size() == 2) takes all remaining text.
        if (out.size() == m_look.maxLines - 1) {
            // The last line takes the rest, shortened when it does not fit.
            const QString rest = m_text.mid(line.textStart()).simplified();
            out.append(Kit::elide(m_look.font, rest, room));
            break;
        }
        out.append(m_text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return out;
}

int ClampedText::heightForWidth(int width) const
{
    // Empty text still reserves one line.
    const qsizetype count = std::max<qsizetype>(1, lines(width).size());
    return int(count) * QFontMetrics(m_look.font).lineSpacing();
}

QSize ClampedText::sizeHint() const
{
    return {200, heightForWidth(200)};
}

QSize ClampedText::minimumSizeHint() const
{
    return {40, QFontMetrics(m_look.font).lineSpacing()};
}

void ClampedText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QFontMetrics metrics(m_look.font);
    const QStringList shown = lines(width());
    if (m_look.fill) {
        // The colour is read at paint time, so theme changes show. Its alpha is scaled: 0.8 ×
        // fillOpacity 0.5 gives 0.4.
        QColor fill = (*m_look.fill)();
        fill.setAlphaF(fill.alphaF() * m_look.fillOpacity);
        // Behind the text only, as far as its longest line reaches.
        int widest = 0;
        for (const QString &line : shown)
            widest = std::max(widest, Kit::textWidth(m_look.font, line));
        p.fillRect(QRect(0, 0, std::min(width(), widest + 2 * m_look.padding), int(shown.size()) * metrics.lineSpacing()),
                   fill);
    }
    p.setFont(m_look.font);
    int y = 0;
    for (const QString &line : shown) {
        const QRect box(m_look.padding, y, width() - 2 * m_look.padding, metrics.lineSpacing());
        p.setPen(m_look.color());
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, line);
        if (m_look.struck) {
            // Half the line spacing plus one pixel, a little below the line's centre.
            const int mid = y + metrics.lineSpacing() / 2 + 1;
            p.setPen(QPen(Theme::muted(), 1));
            p.drawLine(box.left(), mid, box.left() + Kit::textWidth(m_look.font, line), mid);
        }
        y += metrics.lineSpacing();
    }
}
