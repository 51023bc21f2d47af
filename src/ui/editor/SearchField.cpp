/*
 * Provides a search box: a magnifier, a frameless line edit on a transparent base, and a counter
 * with previous, next and clear buttons shown only while there is text. Typing emits queryChanged.
 * Return and the arrow buttons emit stepRequested with +1 or -1, and the owner reports results
 * back through setMatches, which formats the counter. The event filter on the line edit turns
 * Escape into clear-and-unfocus and repaints the rounded outline when focus changes. paintEvent
 * colours that outline primary while the edit has focus.
 */
#include "ui/editor/SearchField.h"

#include "base/L.h"
#include "ui/editor/EditorWidgets.h"
#include "ui/kit/Icons.h"
#include "ui/kit/SymbolView.h"
#include "ui/shell/TextLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {

// A bare symbol button, drawn at each paint in the colour of the appearance
// in force (a style sheet would keep it from hearing of a new palette).
class PlainButton : public QToolButton
{
public:
    PlainButton(const QString &symbol, const ThemeColor &color, QWidget *parent)
        : QToolButton(parent), m_symbol(symbol), m_color(color)
    {
        // The button never takes keyboard focus, so the line edit's focus and outline stay as they
        // are.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setIconSize(QSize(Icons::emFor(13), Icons::emFor(13)));
    }

    // Both hints equal the icon size, so the button takes no more room than its symbol.
    QSize sizeHint() const override { return iconSize(); }
    QSize minimumSizeHint() const override { return iconSize(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QRect r(QPoint(0, 0), iconSize());
        r.moveCenter(rect().center());
        // The colour is read at each paint, so a new appearance shows at the next repaint.
        Icons::icon(m_symbol, 13, m_color()).paint(&p, r);
    }

private:
    QString m_symbol;
    ThemeColor m_color;
};

QToolButton *plainButton(const QString &symbol, const ThemeColor &color, QWidget *parent)
{
    return new PlainButton(symbol, color, parent);
}

} // namespace

SearchField::SearchField(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(6);
    row->addWidget(new SymbolView(QStringLiteral("magnifyingglass"), 13, Theme::muted, this));
    m_edit = new QLineEdit(this);
    m_edit->setFrame(false);
    m_edit->setFixedWidth(150);
    m_edit->setPlaceholderText(L::tr(QStringLiteral("Rechercher…"), QStringLiteral("Search…")));
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    m_edit->setPalette(palette);
    // The filter sees the line edit's events before the line edit does, which lets Escape be taken
    // away from it.
    m_edit->installEventFilter(this);
    row->addWidget(m_edit);
    m_counter = new TextLabel(QString(), EditorWidgets::mono(11, QFont::Medium), Theme::text2, this);
    row->addWidget(m_counter);
    m_previous = plainButton(QStringLiteral("chevron.up"), Theme::text, this);
    m_next = plainButton(QStringLiteral("chevron.down"), Theme::text, this);
    m_clear = plainButton(QStringLiteral("xmark.circle.fill"), Theme::muted, this);
    row->addWidget(m_previous);
    row->addWidget(m_next);
    row->addWidget(m_clear);

    connect(m_edit, &QLineEdit::textChanged, this, &SearchField::onTextChanged);
    // Return steps forward (wired once: a line edit also has returnPressed).
    connect(m_edit, &QLineEdit::returnPressed, this, [this] { emit stepRequested(+1); });
    connect(m_previous, &QToolButton::clicked, this, [this] { emit stepRequested(-1); });
    connect(m_next, &QToolButton::clicked, this, [this] { emit stepRequested(+1); });
    connect(m_clear, &QToolButton::clicked, this, &SearchField::clear);
    // This direct call hides the counter and buttons for the empty start text; sender() is null
    // here, so no queryChanged goes out.
    onTextChanged(QString());
}

QString SearchField::text() const
{
    return m_edit->text();
}

void SearchField::clear()
{
    m_edit->clear();
}

void SearchField::takeFocus()
{
    m_edit->setFocus(Qt::ShortcutFocusReason);
}

void SearchField::setMatches(qsizetype count, qsizetype current)
{
    m_count = count;
    m_current = current;
    // current is zero-based: current 2 with count 5 shows "3/5". A count of 0 shows "0" in rose.
    m_counter->setText(count > 0 ? QString::number(current + 1) + QLatin1Char('/') + QString::number(count)
                                 : QStringLiteral("0"));
    m_counter->setColor(count > 0 ? Theme::text2 : Theme::rose);
}

// When typing or clear empties the text, textChanged comes from the line edit, so sender() is set
// and queryChanged("") still goes out.
void SearchField::onTextChanged(const QString &text)
{
    const bool shown = !text.isEmpty();
    for (QWidget *w : {static_cast<QWidget *>(m_counter), static_cast<QWidget *>(m_previous),
                       static_cast<QWidget *>(m_next), static_cast<QWidget *>(m_clear)})
        w->setVisible(shown);
    // Not for the empty text the field starts with.
    if (shown || sender())
        emit queryChanged(text);
}

bool SearchField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit) {
        // Returning true keeps Escape from the line edit. The clear still emits textChanged, which
        // leads to an empty queryChanged.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            m_edit->clear();
            m_edit->clearFocus();
            return true;
        }
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            update(); // the outline follows the focus
    }
    return QWidget::eventFilter(watched, event);
}

void SearchField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    // The half-pixel inset puts the 1-wide stroke on whole pixels inside the widget's edge.
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.strokePath(outline, QPen(m_edit->hasFocus() ? Theme::primary() : Theme::border(), 1));
}
