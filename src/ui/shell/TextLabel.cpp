/*
 * A QLabel that keeps a theme colour and adds two ways of drawing: single-line elision drawn by
 * hand, and wrapped text with extra line spacing laid out through a QTextDocument. setElide turns
 * wrapping off and setLineSpacing turns it on; the size hints, heightForWidth and paintEvent check
 * line spacing first, then elision, and otherwise defer to QLabel. The colour is written into the
 * palette and written again whenever a palette change arrives. Divider and FillBox are small
 * painted shapes: a one-pixel border line and a rounded rectangle with an optional fill and
 * stroke.
 */
#include "ui/shell/TextLabel.h"

#include "ui/kit/Kit.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <optional>

TextLabel::TextLabel(const QString &text, const QFont &font, const ThemeColor &color, QWidget *parent)
    : QLabel(parent), m_color(color)
{
    // Plain text format makes markup characters in a name show as written instead of being
    // interpreted.
    setTextFormat(Qt::PlainText);
    // Inside a button the inherited role would be the button's text colour.
    setForegroundRole(QPalette::WindowText);
    setFont(font);
    setText(text);
    applyColor();
}

void TextLabel::setColor(const ThemeColor &color)
{
    m_color = color;
    applyColor();
}

void TextLabel::setElide(Qt::TextElideMode mode)
{
    m_elide = mode;
    // Elided text is always drawn on a single line, so wrapping is turned off; updateGeometry
    // makes layouts read the changed size hints again.
    setWordWrap(false);
    updateGeometry();
    update();
}

void TextLabel::setKerning(qreal pixels)
{
    QFont f = font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, pixels);
    setFont(f);
}

void TextLabel::setLineSpacing(qreal pixels)
{
    m_lineSpacing = pixels;
    setWordWrap(true);
    updateGeometry();
    update();
}

std::unique_ptr<QTextDocument> TextLabel::spacedDocument(int width) const
{
    // A fresh document is built on each call with no margin, and every block adds m_lineSpacing
    // pixels between its lines; the caller owns the result, and heightForWidth and paintEvent each
    // build their own.
    auto doc = std::make_unique<QTextDocument>();
    doc->setDefaultFont(font());
    doc->setDocumentMargin(0);
    doc->setPlainText(text());
    QTextCursor cursor(doc.get());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat block;
    block.setLineHeight(m_lineSpacing, QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(block);
    doc->setTextWidth(width);
    return doc;
}

bool TextLabel::hasHeightForWidth() const
{
    return m_lineSpacing > 0 || QLabel::hasHeightForWidth();
}

int TextLabel::heightForWidth(int width) const
{
    if (m_lineSpacing <= 0)
        return QLabel::heightForWidth(width);
    const QMargins m = contentsMargins();
    // The width passed in includes the margins, which are removed before layout and added back
    // after: a document 41.3 pixels high with top and bottom margins of 2 gives 42 + 4 = 46.
    return static_cast<int>(std::ceil(spacedDocument(width - m.left() - m.right())->size().height())) + m.top() + m.bottom();
}

void TextLabel::applyColor()
{
    // Setting the palette raises a palette change of our own: do not loop.
    m_applying = true;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, m_color());
    p.setColor(QPalette::Text, m_color());
    setPalette(p);
    m_applying = false;
}

void TextLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    // m_color is called again in applyColor, so a theme or palette change picks up the colour's
    // current value.
    if (!m_applying && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange))
        applyColor();
}

QString TextLabel::shownText() const
{
    if (m_elide == Qt::ElideNone)
        return text();
    const QRect r = contentsRect();
    // The full text is kept when it fits the contents width; only wider text is cut at that width.
    if (Kit::textWidth(font(), text()) <= r.width())
        return text();
    return fontMetrics().elidedText(text(), m_elide, r.width());
}

QSize TextLabel::sizeHint() const
{
    if (m_lineSpacing > 0) {
        // The wrapped width is QLabel's hint raised to at least 200 and capped at maximumWidth: a
        // hint of 120 with a maximum of 180 gives 180.
        const int w = std::min(maximumWidth(), std::max(QLabel::sizeHint().width(), 200));
        return {w, heightForWidth(w)};
    }
    const QMargins m = contentsMargins();
    if (m_elide == Qt::ElideNone) {
        // QLabel measures the ink of some fonts, which clips the accents of
        // capitals ("DURÉE"): never less than a full line.
        QSize s = QLabel::sizeHint();
        if (!wordWrap())
            s.setHeight(std::max(s.height(), fontMetrics().height() + m.top() + m.bottom()));
        return s;
    }
    // An elided label asks for its full text width and exactly one line of height.
    return {Kit::textWidth(font(), text()) + m.left() + m.right(), fontMetrics().height() + m.top() + m.bottom()};
}

QSize TextLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    if (m_elide == Qt::ElideNone) {
        QSize s = QLabel::minimumSizeHint();
        if (!wordWrap())
            s.setHeight(std::max(s.height(), fontMetrics().height() + m.top() + m.bottom()));
        return s;
    }
    // The elided minimum is three ellipsis widths plus margins, but never more than the full hint:
    // with an 8-pixel ellipsis and no margins that is 24 unless the text itself is narrower.
    const int ellipsis = Kit::textWidth(font(), QStringLiteral("\u2026"));
    return {std::min(sizeHint().width(), ellipsis * 3 + m.left() + m.right()), sizeHint().height()};
}

void TextLabel::paintEvent(QPaintEvent *event)
{
    if (m_lineSpacing > 0) {
        QPainter p(this);
        const QRect r = contentsRect();
        // The document is laid out at the contents width and painted from the contents' top-left,
        // with the label's colour passed through the palette's Text role.
        const std::unique_ptr<QTextDocument> doc = spacedDocument(r.width());
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = palette();
        context.palette.setColor(QPalette::Text, m_color());
        p.translate(r.topLeft());
        doc->documentLayout()->draw(&p, context);
        return;
    }
    if (m_elide == Qt::ElideNone) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    p.setFont(font());
    p.setPen(m_color());
    // TextSingleLine keeps any line break in the text from starting a second line inside the
    // single-line box.
    p.drawText(contentsRect(), static_cast<int>(alignment() | Qt::TextSingleLine), shownText());
}

Divider::Divider(Qt::Orientation orientation, QWidget *parent) : QWidget(parent)
{
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

void Divider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::border());
}

FillBox::FillBox(const Look &look, QWidget *parent) : QWidget(parent), m_look(look) {}

void FillBox::setLook(const Look &look)
{
    m_look = look;
    update();
}

void FillBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Insetting by half the stroke width keeps the whole stroke inside the widget: a 2-pixel
    // stroke gives a 1-pixel inset.
    const qreal inset = m_look.stroke ? m_look.strokeWidth / 2 : 0;
    const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // A negative radius means a pill shape: a 30-pixel-high box gets a radius of 15.
    const qreal radius = m_look.radius < 0 ? r.height() / 2 : m_look.radius;
    QPainterPath shape;
    shape.addRoundedRect(r, radius, radius);
    if (m_look.fill) {
        QColor c = (*m_look.fill)();
        // fillOpacity scales the colour's own alpha rather than replacing it.
        c.setAlphaF(c.alphaF() * m_look.fillOpacity);
        p.fillPath(shape, c);
    }
    if (m_look.stroke) {
        QPen pen((*m_look.stroke)(), m_look.strokeWidth);
        if (m_look.dash > 0)
            pen.setDashPattern({m_look.dash / m_look.strokeWidth, m_look.dash / m_look.strokeWidth});
        p.strokePath(shape, pen);
    }
}
