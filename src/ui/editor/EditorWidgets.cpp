/*
 * Custom-painted buttons for the editor. Each one draws itself in paintEvent with Theme colours
 * and Icons symbols rather than a widget style. Size hints are built from font metrics and fixed
 * paddings, and painting reuses those same paddings so the text fits the room the hint reserved.
 * Every QAbstractButton-based class here sets Qt::NoFocus. BadgeButton and CardButton host child
 * widgets in a layout and make them transparent to the mouse, so the button itself gets every
 * press. They also pass size questions on to the badge or the layout.
 */
#include "ui/editor/EditorWidgets.h"

#include "ui/kit/Badge.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Kit.h"

#include "ui/kit/Theme.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QPainter>
#include <QPainterPath>

// Only forwards its arguments to Font::mono.
QFont EditorWidgets::mono(int pixelSize, QFont::Weight weight)
{
    return Font::mono(pixelSize, weight);
}

TransportButton::TransportButton(const QString &symbol, const QString &key, bool primary, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol), m_key(key), m_primary(primary)
{
    // The transport keys belong to the text: clicking here never takes its focus.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    // Fixed to its own hint: 50×50 for the primary button and 38×38 for the others. Layouts can
    // never stretch the circle into an ellipse.
    setFixedSize(sizeHint());
}

void TransportButton::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    // Only a repaint is needed, because the size is fixed and does not depend on the symbol.
    update();
}

QSize TransportButton::sizeHint() const
{
    return m_primary ? QSize(50, 50) : QSize(38, 38);
}

void TransportButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pressed button dims the whole drawing to 75% instead of changing colours.
    p.setOpacity(isDown() ? 0.75 : 1.0);
    p.setPen(Qt::NoPen);
    p.setBrush(m_primary ? Theme::primary() : Theme::surface2());
    p.drawEllipse(QRectF(rect()));
    // The primary button shows only its symbol, centred and white. Its key text is never drawn.
    if (m_primary) {
        Icons::paint(p, QRectF(rect()), m_symbol, 20, Qt::white);
        return;
    }
    const QFont letter = Font::lato(10, QFont::Bold);
    // Without a key the letter line takes no height, so the symbol alone is centred vertically.
    const int letterH = m_key.isEmpty() ? 0 : QFontMetrics(letter).height();
    const qreal symbolH = Icons::emFor(15);
    // The symbol and the key line are stacked with a 2px gap, and the stack is centred: top =
    // (height − symbol height − (key height + 2)) / 2.
    const qreal top = (height() - symbolH - (letterH ? letterH + 2 : 0)) / 2.0;
    Icons::paint(p, QRectF(0, top, width(), symbolH), m_symbol, 15, Theme::text());
    if (letterH) {
        p.setFont(letter);
        p.setPen(Theme::muted());
        // The key's box starts 2px below the symbol and is then raised 3px, so the letter sits
        // close under the symbol.
        p.drawText(QRectF(0, top + symbolH + 2 - 3, width(), letterH), Qt::AlignHCenter | Qt::AlignTop, m_key);
    }
}

SegmentButton::SegmentButton(const QString &text, QWidget *parent) : QAbstractButton(parent)
{
    setText(text);
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

namespace {
constexpr int segmentTextInset = 4; // each side of a segment's label, which is shortened within it
}

QSize SegmentButton::sizeHint() const
{
    // The natural size pads the label by 8px on each side, and the line height by 4px above and
    // below.
    return {Kit::textWidth(font(), text()) + 16, fontMetrics().height() + 8};
}

QSize SegmentButton::minimumSizeHint() const
{
    // Only segmentTextInset is kept on each side, which is the same margin paintEvent elides
    // within, so the label is drawn whole at this width.
    return {Kit::textWidth(font(), text()) + 2 * segmentTextInset, fontMetrics().height() + 8};
}

void SegmentButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isChecked()) {
        QPainterPath path;
        // Only the checked segment gets a backing. Its rounded rectangle is inset 1.5px so the 1px
        // stroke stays inside the widget.
        path.addRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
        p.fillPath(path, Theme::surface());
        p.strokePath(path, QPen(Theme::border(), 1));
    }
    p.setFont(font());
    p.setPen(isChecked() ? Theme::text() : Theme::text2());
    // Narrower than the minimum hint, the label is shortened to the width less the inset on both
    // sides.
    p.drawText(rect(), Qt::AlignCenter, Kit::elide(font(), text(), width() - 2 * segmentTextInset));
}

BadgeButton::BadgeButton(const QString &text, const ThemeColor &color, QWidget *parent)
    : QAbstractButton(parent), m_badge(new Badge(text, color, this))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // The badge ignores the mouse, so presses fall through to this button and it emits clicked.
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_badge);
    // Fixed at the badge's own hint in both directions.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize BadgeButton::sizeHint() const
{
    return m_badge->sizeHint();
}

HighlightButton::HighlightButton(const QString &text, QWidget *parent)
    : KitButton(ButtonStyle::Ghost, text, QStringLiteral("circle"), parent)
{
}

void HighlightButton::drawSymbol(QPainter &painter, const QRectF &box, int, const QColor &) const
{
    // A 14×14 rounded swatch is centred in the box. The pixel size and colour passed in are not
    // used.
    const QRectF swatch(box.center().x() - 7, box.center().y() - 7, 14, 14);
    QPainterPath path;
    path.addRoundedRect(swatch, 3, 3);
    painter.fillPath(path, Theme::highlight());
}

CardButton::CardButton(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    auto *column = new QVBoxLayout(this);
    // 12px of padding around the content and 6px between items keep children clear of the outline
    // painted on the card.
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Height-for-width lets wrapped text grow the card taller as the card gets narrower.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CardButton::addWidget(QWidget *widget)
{
    // Content is transparent to the mouse, so a press anywhere inside lands on the card.
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout()->addWidget(widget);
}

QSize CardButton::sizeHint() const
{
    return layout()->sizeHint();
}

QSize CardButton::minimumSizeHint() const
{
    return layout()->minimumSize();
}

bool CardButton::hasHeightForWidth() const
{
    return layout()->hasHeightForWidth();
}

int CardButton::heightForWidth(int width) const
{
    // Every size question goes to the layout. This one gives the full height, margins included,
    // for the given width.
    return layout()->totalHeightForWidth(width);
}

void CardButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The path is inset half a pixel so the 1px border falls on whole pixels.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    // While the card is pressed, a 6%-opaque wash of the primary colour fills it.
    if (isDown()) {
        QColor pressed = Theme::primary();
        pressed.setAlphaF(0.06);
        p.fillPath(path, pressed);
    }
    p.strokePath(path, QPen(Theme::border(), 1));
}

namespace {
QFont fileNameFont()
{
    return Font::lato(15, QFont::Bold);
}
int fileSymbolWidth()
{
    return Icons::emFor(15);
}
int chevronWidth()
{
    return Icons::emFor(10);
}
} // namespace

FileMenuButton::FileMenuButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // The button grows with the name up to 360px; past that the name is elided.
    setMaximumWidth(360);
}

void FileMenuButton::setItem(const QString &name, bool video)
{
    m_name = name;
    m_symbol = video ? QStringLiteral("film") : QStringLiteral("waveform");
    // The hint depends on the name, so the layout is asked to size the button again.
    updateGeometry();
    update();
}

QSize FileMenuButton::sizeHint() const
{
    // The width is symbol, 6px gap, name at full width, 6px gap, chevron. The height is the taller
    // of the text line and the symbol, plus 4.
    return {fileSymbolWidth() + 6 + Kit::textWidth(fileNameFont(), m_name) + 6 + chevronWidth(),
            std::max(QFontMetrics(fileNameFont()).height(), fileSymbolWidth()) + 4};
}

QSize FileMenuButton::minimumSizeHint() const
{
    // At least the symbol and the chevron, plus 60px shared by the name and its two 6px gaps.
    return {fileSymbolWidth() + chevronWidth() + 60, sizeHint().height()};
}

void FileMenuButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isDown() ? 0.7 : 1.0);
    const qreal h = height();
    Icons::paint(p, QRectF(0, 0, fileSymbolWidth(), h), m_symbol, 15, Theme::primary());
    const int nameX = fileSymbolWidth() + 6;
    // room is what lies between the gap after the symbol and the gap before the chevron. The name
    // is cut in the middle to fit it.
    const int room = width() - nameX - 6 - chevronWidth();
    p.setFont(fileNameFont());
    p.setPen(Theme::text());
    p.drawText(QRect(nameX, 0, room, int(h)), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(fileNameFont()).elidedText(m_name, Qt::ElideMiddle, room));
    // The chevron stays pinned to the right edge, whatever the length of the name.
    Icons::paint(p, QRectF(width() - chevronWidth(), 0, chevronWidth(), h), QStringLiteral("chevron.down"), 10,
                 Theme::text2());
}
