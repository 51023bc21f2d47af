#include "ui/kit/ToastOverlay.h"

#include "base/ToastCenter.h"
#include "ui/kit/Kit.h"
#include "ui/kit/Theme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace {
constexpr int kPadH = 18;
constexpr int kPadV = 10;

QFont toastFont()
{
    return Font::lato(14, QFont::Bold);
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
    if (!isVisible() && target <= 0) {
        m_progress = 0;
        return;
    }
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(target);
    m_animation->start();
}

void ToastOverlay::finishAnimation()
{
    if (m_animation->state() == QAbstractAnimation::Running)
        m_animation->setCurrentTime(m_animation->duration());
}

QSize ToastOverlay::sizeHint() const
{
    const QFontMetrics fm(toastFont());
    int w = Kit::textWidth(toastFont(), m_text) + 2 * kPadH;
    if (m_host)
        w = std::min(w, std::max(2 * kPadH + 24, m_host->width() - 2 * bottomMargin));
    return {w, fm.height() + 2 * kPadV};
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
    const QRectF r = QRectF(rect());
    QPainterPath capsule;
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.fillPath(capsule, Theme::primary());
    const QFont font = toastFont();
    p.setFont(font);
    p.setPen(Qt::white);
    // The message is shown verbatim.
    const QString shown = Kit::elide(font, m_text, width() - 2 * kPadH);
    p.drawText(r.adjusted(kPadH, 0, -kPadH, 0), Qt::AlignCenter, shown);
}
