#pragma once

#include "model/Records.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// The disk side of the project store: reading and writing a project folder's
// documents, moving and deleting project folders, measuring them. Nothing
// here touches store state, so every function may run off the main thread.
namespace ProjectFolders {

inline const QString kDocument = QStringLiteral("project.json");
inline const QString kBackup = QStringLiteral("project.backup.json");
inline const QString kMedia = QStringLiteral("media");

// The largest document read: twice that of a 300-hour project (~500 MB).
inline constexpr qint64 kMaxDocumentBytes = qint64(1) << 30;

// Why a project document could not be read, kept for the user and the log.
struct ReadFailure {
    enum class Kind {
        None,
        Missing,     // no such file
        CannotOpen,  // `error` (errno) says why
        NotAFile,    // a folder, a device, a pipe…
        TooLarge,    // over kMaxDocumentBytes
        Empty,
        OutOfMemory,
        Form,        // not a project document: `member` and `detail`
    };
    Kind kind = Kind::None;
    int error = 0;
    // Form: where the reader stopped ("media[0].rate.den"; empty for a JSON
    // syntax error) and its words in both languages, so that the window and
    // the English log line give the same cause.
    QString member;
    QString frenchDetail;
    QString englishDetail;

    bool failed() const { return kind != Kind::None; }
    // A short reason in the interface language ("fréquence d’images invalide
    // (25/0), à « media[0].rate.den »").
    QString text() const;
    // The same in English, for standard error.
    QString englishText() const;
    bool operator==(const ReadFailure &) const = default;
};

// The bytes of a regular file of at most kMaxDocumentBytes; nothing for a
// missing or unreadable file, a device, a pipe, a folder or a larger file
// (`why`, when given, says which). Never blocks on a pipe and never throws.
std::optional<QByteArray> readDocument(const QString &path, ReadFailure *why = nullptr);

// Upper-case hexadecimal with hyphens, no braces: the form of folder names.
QString idText(const QUuid &id);

// Identity of a file on disk, to tell whether "project.json" is still the
// document we last read or wrote without reading it again.
struct FileStamp {
    qint64 device = -1;
    qint64 inode = -1;
    qint64 size = -1;
    qint64 modifiedNs = -1;
    bool isValid() const { return inode >= 0; }
    bool operator==(const FileStamp &) const = default;
};
FileStamp stamp(const QString &path);
// The identity of a folder on its disk ("<device>:<inode>"), empty when it is
// no folder. A renamed folder keeps it; a copy ("cp -a") has its own.
QString folderMark(const QString &folder);

// A project document decoded and checked: the records' form, and nothing that
// would later become a path outside the media folder.
// `shortened` counts the texts cut to the lengths the reader accepts; `why`
// says what made the bytes unreadable.
std::optional<Project> decode(const QByteArray &bytes, qsizetype *shortened = nullptr, ReadFailure *why = nullptr);

struct ReadResult {
    std::optional<Project> project;
    bool fromBackup = false;
    FileStamp current; // of "project.json" when the project came from it
    // Nothing read although a document or a backup is there: a damaged
    // project, not a stray folder.
    bool unreadable = false;
    qsizetype shortened = 0; // texts too long for any interview, cut as read
    // Read from the backup although "project.json" is there: its last
    // changes could not be read.
    bool currentUnreadable = false;
    // Where that unreadable "project.json" was set aside (see setAside), when
    // the reader moved it; empty otherwise.
    QString setAside;
    // Why "project.json" was not read (currentUnreadable, unreadable), and why
    // its backup was not either (unreadable).
    ReadFailure documentFailure;
    ReadFailure backupFailure;
    // unreadable: the project's name where the bytes still give one (even
    // when the JSON does not parse), so that the user knows which project it
    // is; empty otherwise.
    QString name;
};

// A document set aside beside the project (see setAside) and why it could
// not be read.
struct SetAsideDocument {
    QString path;
    ReadFailure failure;
    bool operator==(const SetAsideDocument &) const = default;
};
// Every "project.unreadable-*.json" of a folder, oldest first.
QList<SetAsideDocument> setAsideDocuments(const QString &folder);

// The top-level "name" of a project document, read leniently from its bytes:
// also from JSON that no longer parses (cut short, a byte that is not
// UTF-8). Empty when none can be read whole.
QString readableName(const QByteArray &bytes);
// "project.json", else "project.backup.json"; nothing when neither decodes.
ReadResult read(const QString &folder);

struct WriteResult {
    bool ok = false;
    FileStamp current; // of the new "project.json"
    QString error;     // the reason, in the interface language, when !ok
};
// Writes `bytes` as "project.json" atomically into the existing `folder`
// (never made here: a folder renamed or moved meanwhile is not made again
// under its old name), every byte checked: a write
// that does not reach the disk whole fails and leaves the earlier document.
// The current document becomes the backup first, but only when it decodes (a
// `knownGood` stamp that still matches spares reading it): a damaged document
// never replaces a good backup, and is set aside (setAside) rather than
// overwritten; when it cannot be set aside, nothing is written.
WriteResult write(const QString &folder, const QByteArray &bytes, const FileStamp &knownGood = {});

// Moves the folder's "project.json" aside under a name of its own beside it,
// "project.unreadable-<UTC time>.json" (then "-2", "-3" … before ".json"):
// never over an existing file, and never read as the project. The new path,
// or an empty text with `error` set to the reason in the interface language.
QString setAside(const QString &folder, QString *error = nullptr);

// Removes the temporary files ("project.json.XXXXXX",
// "project.backup.json.XXXXXX") that a write cut short by a crash left.
void removeLeftovers(const QString &folder);

// "<name with '/' and ':' replaced by '-'>.plproject", or "<…> <n>.plproject" from n = 2.
QString movedFolderName(const QString &projectName, int n);
// True when `candidate` is `folder` or lies inside it (symbolic links resolved).
bool isSameOrInside(const QString &folder, const QString &candidate);

struct MoveResult {
    bool ok = false;
    QString destination;
    QString error; // the system's reason when !ok
};
// Moves `source` into `parent` under the first free moved-folder name. A
// rename when both lie on one file system; otherwise copy, verify, then
// delete the original. On failure the original is untouched and no partial
// copy remains. `forceCopy` takes the copy path on one file system (tests).
MoveResult moveFolder(const QString &source, const QString &parent, const QString &projectName,
                      bool forceCopy = false);

// Moves the folder `source` to `destination`, which must not exist yet; the
// same rename-or-copy rule as moveFolder.
MoveResult moveTree(const QString &source, const QString &destination, bool forceCopy = false);

// Makes one folder, in a folder that must exist (an existing folder is
// fine): a project folder renamed or moved meanwhile is never made again
// under its old name. False, with `why` (the system's reason, in the
// interface language), on failure.
bool makeFolder(const QString &path, QString *why = nullptr);
// Makes "media/<ID>" inside an existing project folder, one level at a
// time. The media folder's path, or an empty text with `why`.
QString makeMediaFolder(const QString &projectFolder, const QUuid &media, QString *why = nullptr);

// Deletes a folder with everything in it; failures are ignored.
void removeFolder(const QString &path);

// Deletes what a project owns in its folder (its documents and the working
// folders of its media items), then the folder itself only when it is empty.
void deleteOwned(const QString &folder, const QList<QUuid> &media);

// Allocated bytes of everything below `folder` (hidden entries included,
// links not followed); 0 for a missing folder.
qint64 folderSize(const QString &folder);

} // namespace ProjectFolders
