/*
 * Tests how the project store copes with hostile disk contents and with writes that fail. Folders
 * whose document is empty, oversized, a pipe, a link to a device, a link loop, bad UTF-8 or too
 * deeply nested are each skipped with one start-up notice and left exactly as they were; the
 * listing helper compares the tree before and after. A project whose id-named folder is damaged is
 * written only where its readable copy lies. Failed saves raise saveFailed and a toast, are kept
 * and retried at the next change and at aboutToQuit, and a save still failing at quit is printed
 * to standard error in the interface language. A background load delivers projects in scan order
 * while the user already works.
 */
#include "StoreSupport.h"

#include "base/ToastCenter.h"

#include <QDirIterator>

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using HostileTest = StoreTest;
using SaveFailureTest = StoreTest;
using BackgroundLoadTest = StoreTest;

// Every entry below a folder with its size and modification time, links not
// followed: what "left untouched" means.
QStringList listing(const QString &folder)
{
    QStringList lines;
    // Hidden and system entries are included and subdirectories walked, so a stray dotfile or a
    // temporary file created anywhere would also show as a difference.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // lstat rather than stat describes a symbolic link itself, so the link to /dev/zero and
        // the self-link loop give the link's own size and time instead of the target's or an
        // error.
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        // Nanoseconds are kept so that a rewrite within the same second still changes the line.
        lines << QStringLiteral("%1 %2 %3 %4").arg(path).arg(st.st_size).arg(st.st_mtim.tv_sec).arg(st.st_mtim.tv_nsec);
    }
    // Sorted because the iterator's order is not fixed; the two listings are compared as whole
    // lists.
    lines.sort();
    return lines;
}

TEST_F(HostileTest, UnreadableFoldersAreSkippedToldOnceWithTheirReasonAndLeftAlone)
{
    const Project good = sampleProject(QStringLiteral("Bon"));
    placeProject(standardFolder(good.id), good);
    // Makes a sibling folder of the good project under the projects root and returns the encoded
    // path of its project.json, ready for the POSIX calls below.
    auto document = [&](const char *name) {
        const QString folder = QDir(projectsRoot()).filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        return QFile::encodeName(QDir(folder).filePath(QStringLiteral("project.json")));
    };
    ASSERT_TRUE(writeFile(QString::fromUtf8(document("empty")), QByteArray()));
    {
        // Truncating to one byte past the limit makes a sparse file, so the size check is reached
        // without writing that much data.
        const int fd = ::open(document("huge").constData(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, ProjectFolders::kMaxDocumentBytes + 1), 0); // sparse
        ::close(fd);
    }
    // A named pipe: opening it for reading would wait for a writer, so it has to be refused by its
    // type, as the expected reason shows.
    ASSERT_EQ(::mkfifo(document("pipe").constData(), 0600), 0);
    // project.json points at /dev/zero, a device without end; like the pipe it is refused as not a
    // regular file.
    ASSERT_EQ(::symlink("/dev/zero", document("device").constData()), 0);
    // project.json links to itself, so opening it fails, and the loop error's text becomes part of
    // the reason.
    ASSERT_EQ(::symlink("project.json", document("loop").constData()), 0);
    // A valid document whose name is then replaced by bytes that are not valid UTF-8; the expected
    // reason gives the offset of the first of them.
    QByteArray badText = Json::writeProject(sampleProject(QStringLiteral("XXXX")));
    badText.replace("XXXX", "\xff\xfe\xc3\x28");
    ASSERT_TRUE(writeFile(QString::fromUtf8(document("utf8")), badText));
    // A hundred thousand opening brackets go past the parser's nesting limit.
    ASSERT_TRUE(writeFile(QString::fromUtf8(document("nested")),
                          "{\"id\": " + QByteArray(100000, '[') + QByteArray(100000, ']') + "}"));
    // A folder without any document is a stray folder, not a damaged project.
    QDir().mkpath(QDir(projectsRoot()).filePath(QStringLiteral("stray")));
    // Taken before any store exists, to compare with the tree after two stores have started and
    // quit.
    const QStringList before = listing(projectsRoot());

    LanguageGuard en(QStringLiteral("en"));
    ToastCenter toasts;
    auto store = makeStore();
    store->setToastCenter(&toasts);
    // Only the good project loads; the 7 are empty, huge, pipe, device, loop, utf8 and nested,
    // while stray counts as none.
    ASSERT_EQ(store->projects().size(), 1);
    EXPECT_EQ(store->projects().first(), good);
    EXPECT_EQ(store->unreadableFolders().size(), 7);
    // Each is told with the reason its document could not be read.
    QMap<QString, QString> reasons;
    // Keyed by folder name so the comparison does not depend on the order of the notices.
    for (const StartUpNotice &notice : store->startUpNotices()) {
        EXPECT_EQ(notice.kind, StartUpNotice::Kind::Unreadable);
        reasons.insert(QFileInfo(notice.folder).fileName(), notice.document.text());
    }
    const QMap<QString, QString> reasonsExpected{
        {QStringLiteral("device"), QStringLiteral("not a regular file")},
        {QStringLiteral("empty"), QStringLiteral("empty file")},
        {QStringLiteral("huge"), QStringLiteral("file larger than the 1 GiB limit")},
        {QStringLiteral("loop"), QStringLiteral("cannot be opened (the symbolic links of this path form a loop)")},
        {QStringLiteral("nested"), QStringLiteral("unreadable JSON: nesting too deep (byte 1030)")},
        {QStringLiteral("pipe"), QStringLiteral("not a regular file")},
        {QStringLiteral("utf8"), QStringLiteral("unreadable JSON: invalid UTF-8 text (byte %1)").arg(badText.indexOf('\xff'))},
    };
    EXPECT_EQ(reasons, reasonsExpected) << qPrintable(QStringList(reasons.values()).join(u'|'));
    EXPECT_FALSE(toasts.message()); // an alert, not a passing line
    // Read once, they are not told at the next start while they stay as they are.
    for (const StartUpNotice &notice : store->startUpNotices())
        store->startUpNoticeRead(notice);
    EXPECT_TRUE(store->startUpNotices().isEmpty());
    store.reset();
    store = makeStore();
    EXPECT_EQ(store->unreadableFolders().size(), 7);
    EXPECT_TRUE(store->startUpNotices().isEmpty());

    store.reset(); // the quit flush included
    QStringList after = listing(projectsRoot());
    // The good project's own entries are dropped from both listings, since its files may be
    // rewritten; only the damaged and stray folders must be identical.
    after.removeIf([&](const QString &line) { return line.contains(ProjectFolders::idText(good.id)); });
    QStringList expected = before;
    expected.removeIf([&](const QString &line) { return line.contains(ProjectFolders::idText(good.id)); });
    EXPECT_EQ(after, expected);
}

TEST_F(HostileTest, AProjectWhoseOwnFolderIsUnreadableIsNeverWrittenThere)
{
    // The folder named by the id is damaged; a copy elsewhere loads, and is
    // written where it was read.
    const Project p = sampleProject(QStringLiteral("Copie"));
    const QString damaged = standardFolder(p.id);
    // A truncated document in the folder named by the id makes that folder unreadable while the
    // copy elsewhere holds the same project.
    ASSERT_TRUE(writeFile(QDir(damaged).filePath(QStringLiteral("project.json")), "{\"id\": \"trunc"));
    const QString copy = QDir(projectsRoot()).filePath(QStringLiteral("copie"));
    placeProject(copy, p);
    // Only the damaged folder is listed, because the copy is expected to change.
    const QStringList before = listing(damaged);

    ToastCenter toasts;
    auto store = makeStore();
    store->setToastCenter(&toasts);
    ASSERT_EQ(store->projects().size(), 1);
    QSignalSpy failed(store.get(), &ProjectStore::saveFailed);
    store->renameProject(p.id, QStringLiteral("Renommé"));
    settleSaves();
    // No saveFailed and the new name in the copy: the store writes where it read the project, not
    // into the id-named folder.
    EXPECT_EQ(failed.count(), 0);
    EXPECT_EQ(ProjectStore::readProject(copy)->name, QStringLiteral("Renommé"));
    EXPECT_EQ(listing(damaged), before);
    // Deleting the project leaves the damaged folder untouched as well.
    finish(store->deleteProject(p.id));
    EXPECT_EQ(listing(damaged), before);
}

TEST_F(SaveFailureTest, AFailedSaveIsToldKeptAndRetriedAtTheNextChangeAndAtQuit)
{
    LanguageGuard en(QStringLiteral("en"));
    ToastCenter toasts;
    auto store = makeStore();
    store->setToastCenter(&toasts);
    const Project p = store->createProject(QStringLiteral("Entretiens"));
    const MediaItem item = sampleMedia();
    store->addMedia(item, p.id);
    settleSaves();
    QSignalSpy failed(store.get(), &ProjectStore::saveFailed);
    QSignalSpy saved(store.get(), &ProjectStore::saved);

    // A value the document cannot hold: the write fails, the reason is named.
    store->mutateMedia(p.id, item.id, false, [](MediaItem &m) { m.progress = std::nan(""); });
    settleSaves();
    ASSERT_EQ(failed.count(), 1);
    ASSERT_TRUE(toasts.message());
    EXPECT_TRUE(toasts.message()->contains(QStringLiteral("“Entretiens”"))) << qPrintable(*toasts.message());
    EXPECT_TRUE(toasts.message()->contains(QStringLiteral("progress"))) << qPrintable(*toasts.message());
    // A failed write emits saveFailed only, never saved.
    EXPECT_EQ(saved.count(), 0);

    // The next change writes everything, the earlier change included.
    store->mutateMedia(p.id, item.id, false, [](MediaItem &m) {
        m.progress = 0.5;
        m.details = QStringLiteral("gardé");
    });
    settleSaves();
    // One saved for this change, and the check on details shows the project was written whole, so
    // the change kept from the failure is in it.
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(ProjectStore::readProject(standardFolder(p.id))->media.first().details, QStringLiteral("gardé"));

    // The folder's place taken by a file: the write fails, nothing is made
    // or written there; once the folder is back, the quit writes what was kept.
    const QString folder = standardFolder(p.id);
    // Replacing the folder with a plain file makes any write under it fail.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(writeFile(folder, "in the way"));
    store->renameProject(p.id, QStringLiteral("Entretiens 2"));
    settleSaves();
    ASSERT_EQ(failed.count(), 2);
    EXPECT_TRUE(toasts.message()->contains(QStringLiteral("“Entretiens 2”")));
    // The blocking file keeps its text: the store neither removed it nor wrote into it.
    EXPECT_EQ(readFile(folder), QByteArray("in the way"));
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().mkdir(folder));
    // aboutToQuit is invoked directly, and the project is read back with no wait, so the quit
    // flush writes the kept change before it returns.
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    EXPECT_EQ(ProjectStore::readProject(folder)->name, QStringLiteral("Entretiens 2"));
}

// Standard error, captured for the life of the guard.
class StderrCapture
{
public:
    // A unique name in the temporary folder keeps separate runs from sharing a capture file.
    StderrCapture() : m_file(QDir::temp().filePath(QStringLiteral("palomet-stderr-%1").arg(QUuid::createUuid().toString(QUuid::Id128))))
    {
        // Flushed first so output buffered before the capture still reaches the real standard
        // error.
        std::fflush(stderr);
        // Descriptor 2 is kept in m_saved and then pointed at the file, so anything written to
        // standard error in this process lands there.
        m_saved = ::dup(2);
        const int fd = ::open(QFile::encodeName(m_file).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    // restore does nothing once m_saved is -1, so calling text before destruction restores only
    // once.
    ~StderrCapture() { restore(); QFile::remove(m_file); }
    QByteArray text()
    {
        // Restored before reading so the buffered output is flushed into the file and nothing
        // later is captured.
        restore();
        QFile f(m_file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        // Flushed while still redirected so the stream's buffer goes to the file, not to the
        // restored descriptor.
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
    }
    QString m_file;
    // -1 means standard error is already restored.
    int m_saved = -1;
};

TEST_F(SaveFailureTest, ASaveThatStillFailsAtQuitIsReportedOnStandardError)
{
    // Run in both languages; the expected lines differ in wording and punctuation.
    for (const char *language : {"fr", "en"}) {
        SCOPED_TRACE(language);
        LanguageGuard guard{QString::fromLatin1(language)};
        auto store = makeStore();
        const Project p = store->createProject(QStringLiteral("Dernier"));
        settleSaves();
        store->mutateMedia(p.id, QUuid(), true, [](MediaItem &) {}); // a coalesced save pending
        const QString folder = standardFolder(p.id);
        ASSERT_TRUE(QDir(folder).removeRecursively());
        // The folder is replaced by a file after the pending change, so the flush at quit fails.
        ASSERT_TRUE(writeFile(folder, "in the way"));
        StderrCapture err;
        QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
        const QString text = QString::fromUtf8(err.text());
        // One language from end to end, the reason's included: the interface's.
        const QString reason = store->unsavedReason(p.id);
        ASSERT_FALSE(reason.isEmpty());
        const QString line = QLatin1String(language) == "fr"
                                 ? QStringLiteral("Palomet : impossible d’enregistrer le projet « Dernier » dans %1 : "
                                                  "%2 ; ses dernières modifications sont perdues\n")
                                 : QStringLiteral("Palomet: could not save the project \"Dernier\" in %1: %2; its "
                                                  "last changes are lost\n");
        EXPECT_TRUE(text.contains(line.arg(folder, reason))) << text.toStdString();
        // Removes the blocking file so the next language's run leaves nothing behind.
        QFile::remove(folder);
    }
}

TEST_F(BackgroundLoadTest, ProjectsAppearAsTheyAreReadInTheOrderOfAScan)
{
    // Equal dates keep the scan order; the newest come first.
    const QDateTime base = nowSeconds().addSecs(-1000);
    QList<Project> placed;
    for (int i = 0; i < 24; ++i) {
        // i % 3 gives three modification times shared by 8 projects each, so within a date only
        // the scan decides the order.
        Project p = sampleProject(QStringLiteral("P%1").arg(i), base.addSecs(i % 3));
        p.media << sampleMedia(MediaStatus::Ready, true, 200);
        placeProject(standardFolder(p.id), p);
        placed << p;
    }
    // lastProject names placed[7], yet the project created during loading must end up selected.
    settings->setValue(QStringLiteral("lastProject"), ProjectFolders::idText(placed[7].id));
    // A store with default loading gives the reference order for the background load.
    const QList<Project> scanned = makeStore()->projects();
    ASSERT_EQ(scanned.size(), 24);

    auto store = std::make_unique<ProjectStore>(dataRoot(), *settings, ProjectStore::Loading::InBackground);
    QSignalSpy changed(store.get(), &ProjectStore::projectsChanged);
    QSignalSpy loaded(store.get(), &ProjectStore::loaded);
    // The user may already work while the projects come in.
    const Project mine = store->createProject(QStringLiteral("Nouveau"));
    bool ran = false;
    store->whenLoaded([&ran] { ran = true; });
    // Waits up to 180 seconds for the single loaded signal.
    ASSERT_TRUE(waitFor([&] { return loaded.count() == 1; }, 180000));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(store->isLoaded());
    // At least two changes: the projects arrive in more than one step, not all at the end.
    EXPECT_GE(changed.count(), 2);
    QList<Project> listed = store->projects();
    // The project made during loading comes first; the rest must match the reference scan exactly.
    EXPECT_EQ(listed.takeFirst().id, mine.id);
    EXPECT_EQ(listed, scanned);
    EXPECT_EQ(store->selectedProjectID(), mine.id); // the user's choice stands
}

} // namespace
