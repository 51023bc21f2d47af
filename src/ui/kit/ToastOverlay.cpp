/*
 * Draws the toast capsule over a host widget and slides it in or out as the toast centre's message
 * changes. onMessageChanged reads the message and drives a single animation toward 1 or 0. Each
 * animation step stores m_progress, then place() moves the widget and the repaint fades it, since
 * position and opacity both derive from m_progress. sizeHint, restingGeometry and paintEvent all
 * rewrap m_text to textRoom(), so the text must be set before placing. A resize filter on the host
 * keeps the capsule centred.
 */
#include "ui/kit/ToastOverlay.h"

#include "base/ToastCenter.h"
#include "ui/kit/Kit.h"
#include "ui/kit/Theme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {
constexpr int kToastPadH = 18;
constexpr int kToastPadV = 10;

QFont toastFont()
{
    return Font::lato(14, QFont::Bold);
}

// The text cut into lines of at most `width`, at word boundaries where it can.
QStringList wrap(const QString &text, int width, int maxLines)
{
    const QFont font = toastFont();
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // With maxLines 4, three lines are kept as laid out and the fourth takes all remaining
        // text, simplified onto one line and elided to the width.
        if (lines.size() == maxLines - 1) {
            // The last line takes the rest, elided.
            lines.append(Kit::elide(font, text.mid(line.textStart()).simplified(), width));
            break;
        }
        // Trimming drops the space a word-boundary break leaves at a line's end.
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}
} // namespace

ToastOverlay::ToastOverlay(ToastCenter &center, QWidget *host)
    : QWidget(host), m_center(center), m_host(host), m_animation(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    Kit::setShadow(this, QColor(0, 0, 0, 51), 12, {0, 4}); // black at 0.2
    m_animation->setDuration(300);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toReal();
        place();
        update();
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        // Only an exit that reached 0 hides the widget; an entry ending at 1 leaves it shown.
        if (m_progress <= 0)
            hide();
    });
    connect(&m_center, &ToastCenter::changed, this, &ToastOverlay::onMessageChanged);
    host->installEventFilter(this);
    hide();
    onMessageChanged();
}

void ToastOverlay::onMessageChanged()
{
    const std::optional<QString> message = m_center.message();
    if (message) {
        // The text is set before updateGeometry and place(), which both size the capsule from it.
        m_text = *message; // a newer text replaces the one on screen at once
        updateGeometry();
        show();
        raise();
        place();
        animateTo(1);
    } else {
        animateTo(0);
    }
    update();
}

void ToastOverlay::animateTo(qreal target)
{
    m_animation->stop();
    // Clearing while already hidden skips the animation entirely, since there is nothing to slide
    // out.
    if (!isVisible() && target <= 0) {
        m_progress = 0;
        return;
    }
    // Starting from the current progress lets a reversal midway continue from where the capsule
    // stands instead of jumping.
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(target);
    m_animation->start();
}

void ToastOverlay::finishAnimation()
{
    if (m_animation->state() == QAbstractAnimation::Running)
        m_animation->setCurrentTime(m_animation->duration());
}

int ToastOverlay::textRoom() const
{
    // Inside the host with a margin on both sides, whatever the message.
    // A little room past the measured width: the line breaker rounds up.
    const int natural = Kit::textWidth(toastFont(), m_text) + 2;
    if (!m_host)
        return natural;
    // For a 400 px host the room is at most 400 - 48 - 36 = 316, so a longer message wraps there;
    // 24 is the floor for a very narrow host.
    return std::max(24, std::min(natural, m_host->width() - 2 * bottomMargin - 2 * kToastPadH));
}

QStringList ToastOverlay::shownLines() const
{
    return wrap(m_text, textRoom(), maxLines);
}

QSize ToastOverlay::sizeHint() const
{
    const QFontMetrics fm(toastFont());
    const qsizetype lines = std::max<qsizetype>(1, shownLines().size());
    const int w = textRoom() + 2 * kToastPadH;
    // Three lines with a line height of 18 and line spacing of 20 give 18 + 2 * 20 + 20 = 78 px.
    return {w, fm.height() + static_cast<int>(lines - 1) * fm.lineSpacing() + 2 * kToastPadV};
}

QRect ToastOverlay::restingGeometry() const
{
    const QSize s = sizeHint();
    if (!m_host)
        return QRect(QPoint(0, 0), s);
    return QRect((m_host->width() - s.width()) / 2, m_host->height() - bottomMargin - s.height(), s.width(),
                 s.height());
}

void ToastOverlay::place()
{
    // Slides up from below the host's bottom edge.
    QRect r = restingGeometry();
    const int travel = bottomMargin + r.height();
    // At progress 0 the shift of bottomMargin plus height puts the capsule's top at the host's
    // bottom edge, fully out of view. For a height of 40 the travel is 64, so progress 0.5 lowers
    // it by 32.
    r.translate(0, static_cast<int>(std::lround((1 - m_progress) * travel)));
    setGeometry(r);
}

bool ToastOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && event->type() == QEvent::Resize && isVisible())
        place();
    return QWidget::eventFilter(watched, event);
}

void ToastOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_progress);
    const QFont font = toastFont();
    const QFontMetrics fm(font);
    const QRectF r = QRectF(rect());
    // A capsule for one line; longer messages keep its rounded ends.
    const qreal radius = std::min(r.height(), qreal(fm.height() + 2 * kToastPadV)) / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(r, radius, radius);
    p.fillPath(capsule, Theme::primary());
    p.setFont(font);
    p.setPen(Qt::white);
    // The message is shown verbatim, wrapped to fit.
    const QStringList lines = shownLines();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRectF line(kToastPadH, kToastPadV + i * fm.lineSpacing(), width() - 2 * kToastPadH, fm.height());
        p.drawText(line, Qt::AlignCenter, lines[i]);
    }
}
