#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QSaveFile>
#include <QString>

// The one way files are written: beside the target under a temporary name,
// every write checked, flushed and synced, then renamed into place. A write
// that fails leaves the earlier file as it was and says why in the interface
// language.
//
// QSaveFile alone is not enough: with Qt 6.4 a buffered write that fails
// (a document under 16 KiB on a full disk) or a short direct write still
// lets commit() report success over a cut file.
namespace SafeWrite {

// The reason of a failed file operation from its errno, in the interface
// language: "disque plein" / "disk full" for ENOSPC, EDQUOT and EFBIG, and so
// on; `fallback` (the system's text) for the rest.
QString reason(int error, const QString &fallback = {});
// The same words in the language asked; empty for an errno they do not cover.
QString knownReason(int error, bool french);
// knownReason(), else the system's text (English whatever the locale when
// `french` is false; its code name in French).
QString systemReason(int error, bool french);
// Whether ENOSPC at `path` means that the disk takes no more files (no inode
// left) while it still has room: deleting files, not freeing space, helps.
bool outOfFiles(int error, const QString &path);
// What such a disk is told with.
QString outOfFilesReason(bool french);
// systemReason(), telling a disk out of files from a full one.
QString reasonAt(int error, const QString &path, bool french);

// A file being written in parts (a PDF, a copied model). Unbuffered: each
// write reaches the file system at once and a short write is a failure.
// After the first failure every write fails; commit() then discards the
// temporary file. Destroyed without commit(), nothing is published.
class File : public QIODevice
{
    Q_OBJECT
public:
    explicit File(const QString &path, QObject *parent = nullptr);
    ~File() override;

    // Creates the temporary file (always write-only); false with error() set.
    bool open(OpenMode mode = WriteOnly) override;
    // Publishes the file when every write succeeded; false with error() set,
    // the earlier file untouched and the temporary file gone.
    bool commit();
    // Drops what was written.
    void cancel();
    bool hasFailed() const { return !m_error.isEmpty(); }
    // The reason of the first failure, in the interface language.
    QString error() const { return m_error; }

    bool seek(qint64 position) override;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 length) override;

private:
    void fail(int error);
    void discard();

    QSaveFile m_file;
    QString m_error;
};

// Writes `bytes` as `path`. Empty on success, else the reason.
QString writeFile(const QString &path, const QByteArray &bytes);

} // namespace SafeWrite
