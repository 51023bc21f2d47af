/*
 * Streams one HTTP GET into the ".part" file beside the destination and renames it into place only
 * after every check passes. start opens the part file and sends the request; onReadyRead appends
 * each chunk and, on the first write error, keeps its reason and aborts; onFinished drains what is
 * left, flushes, asks failure() for a verdict, then renames. Each end goes through finish() or
 * cancel(), which both set m_done, so finished is emitted at most once and never after cancel().
 */
#include "pipeline/ModelDownload.h"

#include "base/L.h"
#include "base/SafeWrite.h"
#include "pipeline/Engines.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cerrno>

ModelDownload::ModelDownload(QNetworkAccessManager &network, QUrl url, QString destination,
                             qint64 expectedBytes, QObject *parent)
    : QObject(parent)
    , m_network(network)
    , m_url(std::move(url))
    , m_destination(std::move(destination))
    , m_expectedBytes(expectedBytes)
{
}

ModelDownload::~ModelDownload()
{
    // A download dropped while running leaves no part file and no live reply behind.
    if (!m_done)
        cancel();
}

bool ModelDownload::isComplete(qint64 size, qint64 announced, qint64 catalogueBytes)
{
    // The server's length wins over the catalogue size. With no announced length (-1) and a
    // catalogue size of 1000, a 1000-byte body is complete; with neither known, any non-empty body
    // is.
    const qint64 expected = announced > 0 ? announced : catalogueBytes;
    if (expected <= 0)
        return size > 0;
    // An announced length far below the catalogue size is an error page or a
    // different file, not the model.
    const bool plausible = catalogueBytes <= 0 || size * 2 > catalogueBytes;
    // An announced 300 with a catalogue size of 1000 fails here even when all 300 bytes arrived,
    // since 600 is not above 1000.
    return size == expected && plausible;
}

void ModelDownload::start()
{
    m_part.setFileName(partPath());
    // Truncate discards a leftover from an earlier attempt; Unbuffered hands each write straight
    // to the file, so a full disk shows on the write that failed.
    if (!m_part.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        const QString error = L::tr(QStringLiteral("Impossible d'écrire le modèle : "),
                                    QStringLiteral("Could not write the model: "))
                              + m_part.errorString();
        // Reported from the event loop, so that the caller has finished
        // registering this download first.
        QMetaObject::invokeMethod(
            this, [this, error] {
                // cancel() may have run before the queued call arrives; then nothing is reported.
                if (!m_done)
                    finish(error);
            },
            Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(m_url);
    // Redirects are followed, except from HTTPS to plain HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // The body must be the file's own bytes so that its size can be checked
    // against the announced length.
    request.setRawHeader("Accept-Encoding", "identity");
    m_reply = m_network.get(request);
    connect(m_reply, &QIODevice::readyRead, this, &ModelDownload::onReadyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &ModelDownload::onProgress);
    connect(m_reply, &QNetworkReply::finished, this, &ModelDownload::onFinished);
}

void ModelDownload::cancel()
{
    if (m_done)
        return;
    m_done = true;
    if (m_reply) {
        // Disconnecting first keeps the abort's own finished signal from reaching onFinished.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    m_part.close();
    QFile::remove(partPath());
}

void ModelDownload::onReadyRead()
{
    const QByteArray data = m_reply->readAll();
    if (!m_writeError.isEmpty())
        return;
    // Cleared so that the errno SafeWrite::reason sees belongs to this write alone.
    errno = 0;
    if (m_part.write(data) != data.size()) {
        m_writeError = SafeWrite::reason(errno, m_part.errorString());
        // The abort ends the reply; onFinished then reports m_writeError before any network cause.
        m_reply->abort();
    }
}

void ModelDownload::onProgress(qint64 received, qint64 total)
{
    if (m_done)
        return;
    // Fraction of the server's total, else of the catalogue size, else of 1: with no total and a
    // catalogue size of 200, 50 bytes give 0.25; with neither, the raw byte count is emitted.
    double measure = 1;
    if (total > 0)
        measure = double(total);
    else if (m_expectedBytes > 0)
        measure = double(m_expectedBytes);
    emit progress(double(received) / measure);
}

QString ModelDownload::failure() const
{
    const QString failed = L::tr(QStringLiteral("Échec du téléchargement : "), QStringLiteral("Download failed: "));
    // Causes are tried from the most specific: a local write error, an HTTP status outside
    // 200–299, a network error, a short or implausible body, then a body that is not ggml.
    if (!m_writeError.isEmpty())
        return L::tr(QStringLiteral("Impossible d'écrire le modèle : "), QStringLiteral("Could not write the model: "))
               + m_writeError;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
        const QString reason = m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        return failed + QStringLiteral("HTTP %1 %2").arg(status.toInt()).arg(reason).trimmed();
    }
    if (m_reply->error() != QNetworkReply::NoError)
        return failed + m_reply->errorString();
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    const qint64 announced = length.isValid() ? length.toLongLong() : -1;
    if (!isComplete(QFileInfo(partPath()).size(), announced, m_expectedBytes))
        return L::tr(QStringLiteral("Téléchargement incomplet"), QStringLiteral("Incomplete download"));
    // A whole file that does not begin as a model does (a page of the right
    // size, zeros) would lie in the folder as no model at all.
    if (!Engines::isGgml(partPath()))
        return L::tr(QStringLiteral("Le fichier téléchargé n'est pas un modèle Whisper (format ggml)"),
                     QStringLiteral("The downloaded file is not a Whisper model (ggml format)"));
    return {};
}

void ModelDownload::onFinished()
{
    if (m_done)
        return;
    onReadyRead(); // whatever is still buffered
    errno = 0;
    // A write error already found is kept rather than replaced by the flush's.
    if (m_writeError.isEmpty() && !m_part.flush())
        m_writeError = SafeWrite::reason(errno, m_part.errorString());
    m_part.close();
    QString error = failure();
    if (error.isEmpty()) {
        // QFile::rename does not replace an existing file, so a model already at the destination
        // is removed first.
        QFile::remove(m_destination);
        QFile part(partPath());
        if (!part.rename(m_destination))
            error = L::tr(QStringLiteral("Impossible d'installer le modèle : "),
                          QStringLiteral("Could not install the model: "))
                    + part.errorString();
    }
    m_reply->deleteLater();
    finish(error);
}

void ModelDownload::finish(const QString &error)
{
    m_done = true;
    // A failed download leaves no part file; a successful one has already been renamed away.
    if (!error.isEmpty())
        QFile::remove(partPath());
    emit finished(error);
}
