#pragma once

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// One model download: a plain GET streamed into "<destination>.part", which
// becomes the destination only when the whole file has arrived. Error pages
// and cut transfers never reach the destination.
class ModelDownload : public QObject
{
    Q_OBJECT
public:
    // `expectedBytes` is the catalogue size: the measure of progress when the
    // server announces no length, and the size a complete body must have.
    ModelDownload(QNetworkAccessManager &network, QUrl url, QString destination, qint64 expectedBytes,
                  QObject *parent = nullptr);
    ~ModelDownload() override;

    void start();
    // Stops the transfer and removes the partial file; nothing is reported.
    void cancel();

    QString partPath() const { return m_destination + QStringLiteral(".part"); }

    // Whether a body of `size` bytes is the whole file, given the length the
    // server announced (-1 when none) and the catalogue size (0 when unknown).
    static bool isComplete(qint64 size, qint64 announced, qint64 catalogueBytes);

signals:
    void progress(double fraction);
    // An empty error: the model now lies at the destination.
    void finished(const QString &error);

private:
    void onReadyRead();
    void onProgress(qint64 received, qint64 total);
    void onFinished();
    QString failure() const;
    void finish(const QString &error);

    QNetworkAccessManager &m_network;
    QUrl m_url;
    QString m_destination;
    qint64 m_expectedBytes;
    QFile m_part;
    QPointer<QNetworkReply> m_reply;
    QString m_writeError;
    bool m_done = false;
};
