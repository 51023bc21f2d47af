/*
 * Runs the second series of self-test checks on one transcribed item, through the shared project
 * store, pipeline and editor. The steps run in order, each building on the state the previous one
 * left: a start timecode change, search in the editor, a speaker re-run, a retranscription with a
 * backup of the old text, a check that the proxy file kept its modification time, a move to a new
 * project and finally removal. Each outcome goes to check; missing data or a failed file query
 * throws ToolError, and the series ends by throwing SkipRest.
 */
#include "selftest/SelfTest.h"

#include "app/AppModel.h"
#include "editor/EditorController.h"
#include "model/Errors.h"
#include "model/FrameRate.h"
#include "model/ProjectStore.h"
#include "pipeline/Pipeline.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBoundaryFinder>

#include <filesystem>

namespace SelfTest {

namespace {

using ModTime = std::filesystem::file_time_type;

ModTime modificationTime(const QString &path)
{
    std::error_code error;
    // encodeName converts the path to the file system's byte encoding; a failure becomes a
    // ToolError naming the path.
    const ModTime time = std::filesystem::last_write_time(QFile::encodeName(path).toStdString(), error);
    if (error)
        throw ToolError(path + QStringLiteral(": ") + QString::fromLocal8Bit(error.message().c_str()));
    return time;
}

MediaItem read(const QUuid &project, const QUuid &media)
{
    // An item that is absent from the store throws ToolError("missing").
    const std::optional<MediaItem> item = ProjectStore::shared().media(project, media);
    if (!item)
        throw ToolError(QStringLiteral("missing"));
    return *item;
}

void edit(const QUuid &project, const QUuid &media, const std::function<void(MediaItem &)> &change)
{
    ProjectStore::shared().mutateMedia(project, media, false, change);
}

qsizetype search(EditorController &editor, const QString &query)
{
    editor.setSearchQuery(query);
    editor.setSearchIndex(0);
    editor.applySearch(true);
    // The count is taken after applying, so it reflects this query.
    return editor.searchMatches().size();
}

QCoro::Task<void> runJob(QUuid project, QUuid media, JobMode mode)
{
    Pipeline::shared().enqueue(project, media, mode);
    // The job is enqueued first, then the task waits until the item is ready again.
    co_await waitReady(project, media);
}

QStringList backups(const QString &folder)
{
    QStringList names;
    // Hidden and system entries are listed too, so backups are found whatever their attributes.
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QString &name : entries)
        if (name.startsWith(QLatin1String("transcript-before-")))
            names.append(name);
    return names;
}

bool exists(const QString &path)
{
    return QFileInfo::exists(path);
}

} // namespace

QString searchQuery(const QString &word)
{
    // Whole characters as the user sees them: an accent or an emoji is never cut.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    qsizetype end = 0;
    // At most four grapheme clusters are kept: "Bonjour" gives "Bonj", and a shorter word stays
    // whole.
    for (int count = 0; count < 4; ++count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return word.left(end);
}

QCoro::Task<void> v03Checks(QUuid project, QUuid media)
{
    ProjectStore &store = ProjectStore::shared();
    print(QStringLiteral("v0.3 checks:"));
    MediaItem item = read(project, media);
    const QString proxy = QDir(store.mediaDir(project, media)).filePath(item.proxyFileName);
    // Read before any job runs, to be compared once the retranscription is done.
    const ModTime d0 = modificationTime(proxy);
    // The search query is built from the first word, so a transcript without one cannot go on.
    if (!item.transcript || item.transcript->paragraphs.isEmpty()
        || item.transcript->paragraphs.constFirst().words.isEmpty())
        throw ToolError(QStringLiteral("the transcript has no words to search: the second series needs speech"));

    edit(project, media, [](MediaItem &m) {
        // 10:00:00:00 is turned into frames at the item's rate and back; text that does not parse
        // gives frame 0.
        m.startTimecode = Timecode::string(Timecode::frames(QStringLiteral("10:00:00:00"), m.rate).value_or(0), m.rate);
    });
    item = read(project, media);
    check(tc(item, 0).startsWith(QLatin1String("10:00:00")), QStringLiteral("start timecode changed \u2192 ") + tc(item, 0));

    EditorController &editor = AppModel::shared().editor();
    editor.open(project, media);
    const QString q = searchQuery(item.transcript->paragraphs.constFirst().words.constFirst().text);
    const qsizetype n = search(editor, q);
    check(n > 0, QStringLiteral("search finds \u201c%1\u201d (%2 %3)")
                     .arg(q)
                     .arg(n)
                     .arg(n == 1 ? QStringLiteral("result") : QStringLiteral("results")));
    check(search(editor, QStringLiteral("zzqqxx")) == 0, QStringLiteral("search with no result"));
    search(editor, QString());

    // The count before the speaker re-run, which must leave it unchanged.
    const qsizetype w0 = wordCount(read(project, media));
    edit(project, media, [](MediaItem &m) { m.speakerCount = 2; });
    // The editor is closed before the job runs on the item.
    editor.close();
    co_await runJob(project, media, JobMode::Speakers);
    item = read(project, media);
    // A failed re-run leaves the item ready with its earlier results: only
    // the absence of a message says that the job itself succeeded.
    check(!item.errorMessage && item.speakers.size() == 2 && wordCount(item) == w0,
          QStringLiteral("speaker detection afterwards: %1 speakers, words kept (%2)").arg(item.speakers.size()).arg(w0),
          item.errorMessage);

    edit(project, media, [](MediaItem &m) {
        m.requestedLanguage = QStringLiteral("fr");
        // With a count of -1, the check below expects exactly one speaker after the
        // retranscription.
        m.speakerCount = -1;
    });
    co_await runJob(project, media, JobMode::Retranscribe);
    // Backups are listed right after the run, before the item is moved.
    const QStringList kept = backups(store.mediaDir(project, media));

    item = read(project, media);
    check(!item.errorMessage && item.status == MediaStatus::Ready && item.transcript && item.qc,
          QStringLiteral("retranscription done (%1 words, quality report present)").arg(wordCount(item)),
          item.errorMessage);
    check(!kept.isEmpty(), QStringLiteral("previous text backed up (%1)").arg(kept.value(0, QStringLiteral("-"))));
    check(item.speakers.size() == 1,
          QStringLiteral("speakers \u2018later\u2019 honoured (%1 speaker)").arg(item.speakers.size()));
    // The timestamp must be exactly the one read at the start.
    check(modificationTime(proxy) == d0, QStringLiteral("proxy never modified"));

    const Project projectB = store.createProject(QStringLiteral("selftest B"));
    // After the move, the item and its folder must exist only under the new project.
    co_await store.moveMedia(media, project, projectB.id);
    const bool moved = store.media(projectB.id, media) && !store.media(project, media)
                       && exists(store.mediaDir(projectB.id, media)) && !exists(store.mediaDir(project, media));
    check(moved, QStringLiteral("file moved to another project with its proxy"));

    const QString source = read(projectB.id, media).sourcePath;
    const QString folderB = store.mediaDir(projectB.id, media);
    // Removal must delete the item's folder but leave its source file in place.
    co_await store.removeMedia(projectB.id, media);
    check(!store.media(projectB.id, media) && !exists(folderB), QStringLiteral("file taken out of the project"));
    check(exists(source), QStringLiteral("source file untouched"));
    // Thrown even when every check passed, so that nothing after this series runs.
    throw SkipRest{};
}

} // namespace SelfTest
