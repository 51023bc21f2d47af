/*
 * Replaces a text document's picture handler with one that draws each picture smoothly resampled
 * to the device pixels it covers, while the original handler still gives the sizes. drawObject
 * takes the picture from the document's resources and keeps one scaled copy per name until the
 * source or target size changes. Rotated painting and unreadable pictures go to the original
 * handler.
 */
#include "ui/windows/SmoothPictures.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPixmap>
#include <QTextDocument>
#include <QTextFormat>
#include <QUrl>

namespace {

// The picture as the document holds it (its own handler loaded it while
// laying the page out).
QImage pictureOf(QTextDocument *doc, const QString &name)
{
    const QVariant data = doc->resource(QTextDocument::ImageResource, QUrl(name));
    switch (data.userType()) {
    case QMetaType::QImage:
        return data.value<QImage>();
    case QMetaType::QPixmap:
        return data.value<QPixmap>().toImage();
    case QMetaType::QByteArray: {
        // Read once: kept decoded, as the document's own handler keeps it.
        const QImage image = QImage::fromData(data.toByteArray());
        if (!image.isNull())
            doc->addResource(QTextDocument::ImageResource, QUrl(name), image);
        return image;
    }
    default:
        return {};
    }
}

} // namespace

void SmoothPictures::install(QTextDocument &document)
{
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    QTextObjectInterface *plain = layout->handlerForObject(QTextFormat::ImageObject);
    auto *plainObject = dynamic_cast<QObject *>(plain);
    if (!plainObject || qobject_cast<SmoothPictures *>(plainObject))
        return; // nothing to wrap, or already done
    // The new handler is parented to the layout, so it lives as long as the layout; the original
    // one is held only through a QPointer.
    layout->registerHandler(QTextFormat::ImageObject, new SmoothPictures(plainObject, plain, layout));
}

SmoothPictures::SmoothPictures(QObject *plainHandler, QTextObjectInterface *plain, QObject *parent)
    : QObject(parent), m_plainObject(plainHandler), m_plain(plain)
{
}

QSizeF SmoothPictures::intrinsicSize(QTextDocument *doc, int posInDocument, const QTextFormat &format)
{
    // Once the original handler is destroyed, the QPointer is null and the size is empty rather
    // than a call through a dangling pointer.
    return m_plainObject ? m_plain->intrinsicSize(doc, posInDocument, format) : QSizeF();
}

void SmoothPictures::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int posInDocument,
                                const QTextFormat &format)
{
    const QString name = format.toImageFormat().name();
    const QImage source = pictureOf(doc, name);
    const QTransform transform = painter->combinedTransform();
    if (source.isNull() || transform.isRotating()) {
        if (m_plainObject)
            m_plain->drawObject(painter, rect, doc, posInDocument, format);
        return;
    }
    // The device pixels the picture covers, high-density screens included.
    const QSize pixels = (transform.mapRect(rect).size() * painter->device()->devicePixelRatioF()).toSize();
    if (pixels.isEmpty())
        return;
    Scaled &scaled = m_scaled[name];
    // A replaced picture under the same name carries a different cacheKey, so it is rescaled even
    // when the size is unchanged.
    if (scaled.source != source.cacheKey() || scaled.image.size() != pixels) {
        scaled.source = source.cacheKey();
        scaled.image = source.size() == pixels
                           ? source
                           : source.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    painter->drawImage(rect, scaled.image); // one picture pixel to one device pixel
}
