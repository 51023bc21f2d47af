/*
 * Shared pieces of the import dialogs: layout, label and key helpers, and four custom-painted
 * widgets. RoundedPanel paints a rounded fill, whose alpha is scaled by an opacity factor, and an
 * optional outline that setOutline changes. TrackRow builds on RoundedPanel to show one track
 * candidate: its label, codec and level text, a LevelBar and a listen button. It reports clicks as
 * chosen or listenClicked signals carrying the choice id. The row's owner calls setState to switch
 * the radio symbol, outline and button text together, and the row keeps no playing flag of its
 * own. IconTile and BusyIndicator paint fixed-size symbols, and BusyIndicator is redrawn by its
 * own timer.
 */
#include "ui/importer/ImportWidgets.h"

#include "base/L.h"
#include "pipeline/CodecNames.h"
#include "pipeline/TrackAnalyzer.h"
#include "ui/importer/LevelBar.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Kit.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/SymbolView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

QVBoxLayout *stack(QWidget *owner, int spacing)
{
    auto *column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

void setLabelColor(QLabel *label, const ThemeColor &color)
{
    Kit::setTextColor(label, color());
}

QLabel *themedLabel(const QString &text, qreal size, const ThemeColor &color, QWidget *parent, QFont::Weight weight)
{
    QLabel *l = Kit::plainLabel(text, parent);
    l->setFont(Font::lato(size, weight));
    setLabelColor(l, color);
    return l;
}

// For Escape, Return and keypad Enter this runs the matching callback and accepts the event. Any
// other key returns false without accepting, so the caller can pass it on to its base class.
bool handleDialogKey(QKeyEvent *event, const std::function<void()> &escape, const std::function<void()> &enter)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        escape();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        enter();
        break;
    default:
        return false;
    }
    event->accept();
    return true;
}

// --- RoundedPanel -------------------------------------------------------------

RoundedPanel::RoundedPanel(const ThemeColor &fill, qreal fillOpacity, int padding, QWidget *parent)
    : QWidget(parent), m_fill(fill), m_fillOpacity(fillOpacity)
{
    setContentsMargins(padding, padding, padding, padding);
}

void RoundedPanel::setOutline(const ThemeColor &color, qreal width)
{
    m_outline = color;
    m_outlineWidth = width;
    update();
}

void RoundedPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    constexpr qreal radius = 8;
    QColor fill = m_fill();
    // The theme colour's own alpha is scaled, not replaced: an opaque fill with opacity 0.5 ends
    // at alpha 0.5, and an opacity of 0.0 (as TrackRow uses) skips the fill altogether.
    fill.setAlphaF(fill.alphaF() * m_fillOpacity);
    if (fill.alpha() > 0) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), radius, radius);
        p.fillPath(shape, fill);
    }
    if (m_outlineWidth > 0) {
        // A stroke is centred on its path, so the path is inset by half the pen width to keep the
        // whole line inside the widget. For width 2 the inset is 1 and the radius 7, so the outer
        // edge still follows the 8-pixel rounding.
        const qreal inset = m_outlineWidth / 2;
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
        p.strokePath(outline, QPen(m_outline(), m_outlineWidth));
    }
}

// --- IconTile -----------------------------------------------------------------

IconTile::IconTile(QWidget *parent) : QWidget(parent), m_symbol(QStringLiteral("film"))
{
    setFixedSize(44, 44);
}

void IconTile::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    update();
}

void IconTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = Theme::primary();
    fill.setAlphaF(0.10);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(shape, fill);
    Icons::paint(p, QRectF(rect()), m_symbol, 18, Theme::primary());
}

// --- BusyIndicator ------------------------------------------------------------

BusyIndicator::BusyIndicator(QWidget *parent) : QWidget(parent), m_timer(new QTimer(this))
{
    setFixedSize(16, 16);
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Steps 30 degrees on each 50 ms tick, so a full turn takes 12 ticks (600 ms). The modulo
        // keeps the angle between 0 and 330.
        m_angle = (m_angle + 30) % 360;
        update();
    });
    m_timer->start();
}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 2-pixel inset keeps the 2-pixel pen wholly inside the 16 × 16 widget.
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    p.setPen(QPen(Theme::border(), 2));
    p.drawEllipse(r);
    p.setPen(QPen(Theme::text2(), 2, Qt::SolidLine, Qt::RoundCap));
    // Qt arcs are in sixteenths of a degree and positive angles turn counter-clockwise. Negating
    // the start makes the quarter arc move clockwise as m_angle grows.
    p.drawArc(r, -m_angle * 16, 90 * 16);
}

// --- TrackRow -----------------------------------------------------------------

TrackRow::TrackRow(const TrackCandidate &candidate, QWidget *parent)
    : RoundedPanel(Theme::surface, 0.0, 12, parent), m_id(candidate.choice.id())
{
    // Naming the row "track-" plus the choice id lets it be looked up by that id.
    setObjectName(QStringLiteral("track-") + m_id);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    m_radio = new SymbolView(QStringLiteral("circle"), 16, Theme::primary, this);
    row->addWidget(m_radio, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *label = Kit::plainLabel(TrackAnalyzer::label(candidate.choice), this);
    label->setFont(Font::lato(14, QFont::Bold));
    setLabelColor(label, Theme::text);
    texts->addWidget(label);
    // A level that is NaN or infinite shows "?". Any other level is rounded to a whole number, so
    // -23.6 shows as "-24 dBFS".
    QString detail = CodecNames::relabelled(candidate.choice.codec) + QStringLiteral(" · %1 dBFS").arg(std::isfinite(candidate.levelDB)
                                                                                 ? QString::number(std::round(candidate.levelDB), 'f', 0)
                                                                                 : QStringLiteral("?"));
    if (candidate.isSilent)
        detail += L::tr(QStringLiteral(" · silencieuse"), QStringLiteral(" · silent"));
    m_detail = Kit::plainLabel(detail, this);
    m_detail->setFont(Font::lato(12));
    setLabelColor(m_detail, Theme::muted);
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);

    auto *bar = new LevelBar(candidate.levelDB, this);
    bar->setFixedSize(80, 6);
    row->addWidget(bar, 0, Qt::AlignVCenter);

    m_listen = new KitButton(ButtonStyle::Secondary, QString(), QString(), this);
    m_listen->setObjectName(QStringLiteral("listen"));
    row->addWidget(m_listen, 0, Qt::AlignVCenter);
    // The button knows nothing of the track, so the lambda emits the row's stored id.
    connect(m_listen, &QAbstractButton::clicked, this, [this] { emit listenClicked(m_id); });
    // The button is created with no text, so this first call is what labels it. It also sets the
    // radio symbol and the 1-pixel border outline.
    setState(false, false);
}

QString TrackRow::detailText() const
{
    return m_detail->text();
}

void TrackRow::setState(bool selected, bool playing)
{
    m_selected = selected;
    m_radio->setSymbol(selected ? QStringLiteral("largecircle.fill.circle") : QStringLiteral("circle"));
    if (selected)
        setOutline(Theme::primary, 2);
    else
        setOutline(Theme::border, 1);
    m_listen->setText(playing ? L::tr(QStringLiteral("Arrêter"), QStringLiteral("Stop"))
                              : L::tr(QStringLiteral("Écouter"), QStringLiteral("Listen")));
    m_listen->setSymbol(playing ? QStringLiteral("stop.fill") : QStringLiteral("play.fill"));
    // The text and symbol differ in width between Listen and Stop, so the layout is asked to
    // recompute the button's size.
    m_listen->updateGeometry();
}

void TrackRow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit chosen(m_id);
    RoundedPanel::mousePressEvent(event);
}
