#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTextObjectInterface>

class QTextDocument;

// Draws a page's pictures scaled smoothly to the pixels they take on screen.
// A picture shown smaller than its file (the editor's, 1200 px wide, shown
// 480 px wide) is otherwise sampled pixel by pixel, and the text in it breaks
// up. Where and how large a picture stands is left to the document's own
// handler, so the layout does not change.
class SmoothPictures : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    // Takes over the drawing of the document's pictures.
    static void install(QTextDocument &document);

    QSizeF intrinsicSize(QTextDocument *doc, int posInDocument, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int posInDocument,
                    const QTextFormat &format) override;

private:
    SmoothPictures(QObject *plainHandler, QTextObjectInterface *plain, QObject *parent);

    QPointer<QObject> m_plainObject; // the document's own handler, kept for sizes
    QTextObjectInterface *m_plain;
    // Each picture at the size last drawn, by name.
    struct Scaled {
        qint64 source = 0;
        QImage image;
    };
    QHash<QString, Scaled> m_scaled;
};
