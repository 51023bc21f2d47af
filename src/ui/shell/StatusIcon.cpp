/*
 * Shows a media item's status as a 14-pixel square holding either one drawn symbol or a 12-pixel
 * spinner. setMedia maps the item through symbolFor, where an empty symbol means the spinner. The
 * spinner's visibility is set on every call, but a repaint is asked for only when the symbol
 * changes, and paintEvent draws nothing while the symbol is empty.
 */
#include "ui/shell/StatusIcon.h"

#include "ui/kit/Icons.h"
#include "ui/kit/Theme.h"
#include "ui/shell/Progress.h"

#include <QPainter>

namespace {
constexpr qreal kSymbolSize = 11;
constexpr int kSide = 14; // holds the 11-point symbol and the 12 × 12 spinner
} // namespace

StatusIcon::StatusIcon(const MediaItem &media, QWidget *parent) : QWidget(parent), m_spinner(new Spinner(12, this))
{
    setFixedSize(kSide, kSide);
    // (14 − 12) / 2 = 1 pixel on each side centres the 12-pixel spinner in the square.
    m_spinner->move((kSide - 12) / 2, (kSide - 12) / 2);
    setMedia(media);
}

QString StatusIcon::symbolFor(const MediaItem &media)
{
    // A ready item with a video codec gets the film symbol, otherwise the waveform; every status
    // other than Ready and Failed yields an empty symbol, which means the spinner.
    if (media.status == MediaStatus::Ready)
        return media.info.videoCodec ? QStringLiteral("film") : QStringLiteral("waveform");
    if (media.status == MediaStatus::Failed)
        return QStringLiteral("exclamationmark.triangle.fill");
    return {};
}

void StatusIcon::setMedia(const MediaItem &media)
{
    const QString symbol = symbolFor(media);
    m_spinner->setVisible(symbol.isEmpty());
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

bool StatusIcon::isSpinning() const
{
    return m_symbol.isEmpty();
}

QSize StatusIcon::sizeHint() const
{
    return {kSide, kSide};
}

void StatusIcon::paintEvent(QPaintEvent *)
{
    if (m_symbol.isEmpty())
        return;
    QPainter p(this);
    // Exclamation symbols are drawn in rose and every other symbol in the primary colour.
    const QColor color = m_symbol.startsWith(QLatin1String("exclamation")) ? Theme::rose() : Theme::primary();
    Icons::paint(p, QRectF(rect()), m_symbol, kSymbolSize, color);
}
