/*
 * Acts on PL_ environment variables at launch: it resumes interrupted processing, opens a screen,
 * runs a search or an import, and with PL_SNAPSHOT runs a timed script. That script waits, may
 * translate, select a passage or open a sheet, then saves the visible windows as PNG and exits
 * through finish. The ProjectStore and AppModel singletons carry the chosen project, media and
 * editor between these steps.
 */
#include "selftest/SnapshotAutomation.h"

#include "selftest/AutomationSteps.h"

#include "app/AppModel.h"
#include "editor/EditorController.h"
#include "model/ProjectStore.h"
#include "pipeline/ToolProcessGroups.h"
#include "ui/editor/EditorTexts.h"

#include <QApplication>
#include <QFileInfo>
#include <QPixmap>
#include <QTimer>
#include <QUrl>
#include <QWidget>


#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace SnapshotAutomation {

namespace {

// Tells an unset variable apart from one set to an empty text.
std::optional<QString> variable(const char *name)
{
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qEnvironmentVariable(name);
}

void navigate(const QString &screen)
{
    ProjectStore &store = ProjectStore::shared();
    AppModel &model = AppModel::shared();
    const QList<Project> projects = store.projects();
    if (projects.isEmpty())
        return;
    // A PL_PROJECT that doesn't parse or is out of range picks project 0.
    const Project chosen = projects.at(index(variable("PL_PROJECT"), projects.size()).value_or(0));
    // A PL_MEDIA that doesn't parse gives 0, and a value out of range opens no editor.
    const qint64 mediaIndex = EditorTexts::parseDecimal(variable("PL_MEDIA").value_or(QString())).value_or(0);

    if (screen == QLatin1String("editor") && mediaIndex >= 0 && mediaIndex < chosen.media.size()) {
        model.openMedia(chosen.id, chosen.media.at(mediaIndex).id);
        // The search is delayed by 2000 ms after the media opens.
        if (const std::optional<QString> query = variable("PL_SEARCH"))
            QTimer::singleShot(2000, qApp, [query = *query] { search(query); });
    }
    if (screen == QLatin1String("project"))
        store.setSelectedProjectID(chosen.id);
    if (const std::optional<QString> file = variable("PL_IMPORT")) {
        // The chosen project is selected before the file's absolute URL is queued.
        store.setSelectedProjectID(chosen.id);
        model.enqueueImports({QUrl::fromLocalFile(QFileInfo(*file).absoluteFilePath())});
    }
    if (screen == QLatin1String("welcome"))
        store.setSelectedProjectID(std::nullopt);
    // This runs after the import's selection, so "project" ends with the project selected and no
    // media.
    if (screen == QLatin1String("project"))
        store.setSelectedMediaID(std::nullopt); // the chosen project's screen, no item selected
}

[[noreturn]] void finish(int status)
{
    EditorController &editor = AppModel::shared().editor();
    // A pending editor rebuild is applied before the stores are flushed.
    if (editor.hasPendingRebuild())
        editor.flushPendingRebuild();
    ProjectStore::shared().flushAll();
    ProjectStore::waitForSaves();
    // No program of the run outlives it, nor what the program started.
    ProcessGroups::shared().endAllNow();
    // _exit skips stdio flushing and destructors.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

} // namespace

std::optional<qsizetype> index(const std::optional<QString> &text, qsizetype count)
{
    if (!text)
        return std::nullopt;
    const std::optional<qint64> n = EditorTexts::parseDecimal(*text);
    // "2" with count 3 gives 2; "3", "-1" or text that doesn't parse gives nullopt.
    if (!n || *n < 0 || *n >= count)
        return std::nullopt;
    return qsizetype(*n);
}

QString snapshotPath(const QString &path, int i)
{
    if (i == 0)
        return path;
    // Only the file's own suffix changes: a folder named "x.png" stays.
    const QString suffix = QStringLiteral(".png");
    if (!path.endsWith(suffix))
        return path;
    // "shot.png" with i = 2 gives "shot-2.png".
    return path.left(path.size() - suffix.size()) + QLatin1Char('-') + QString::number(i) + suffix;
}

QList<QWidget *> windowsToCapture(const QList<QWidget *> &topLevels)
{
    QList<QWidget *> kept;
    for (QWidget *window : topLevels)
        if (window && window->isVisible() && window->frameGeometry().width() > 300)
            kept.append(window);
    std::stable_sort(kept.begin(), kept.end(), [](QWidget *a, QWidget *b) {
        const QRect ra = a->frameGeometry(), rb = b->frameGeometry();
        // Areas are compared as 64-bit products; the stable sort keeps equal areas in their
        // original order.
        return qint64(ra.width()) * ra.height() > qint64(rb.width()) * rb.height();
    });
    return kept;
}

void capture(const QList<QWidget *> &windows, const QString &path)
{
    for (int i = 0; i < windows.size(); ++i) {
        const QPixmap image = windows.at(i)->grab();
        if (!image.isNull())
            image.save(snapshotPath(path, i), "PNG"); // a failed write is passed over
    }
}

void start()
{
    // The returned task is not kept; the coroutine goes on in the event loop.
    run();
}

QCoro::Task<void> run()
{
    ProjectStore::shared().resumeInterrupted();
    if (const std::optional<QString> screen = variable("PL_SCREEN"))
        navigate(*screen);

    const std::optional<QString> snapshot = variable("PL_SNAPSHOT");
    if (!snapshot)
        co_return;
    co_await wait(4000);

    EditorController &editor = AppModel::shared().editor();
    bool translated = true; // a failed translation makes the run fail, once captured
    // A translation runs only when the editor has both a project and a media item open.
    if (const std::optional<QString> target = variable("PL_TRANSLATE"); target && editor.projectID() && editor.mediaID())
        translated = co_await translate(*target);
    if (variable("PL_SELECT"))
        co_await selectPassage(variable("PL_COPY").has_value());
    if (const std::optional<QString> sheet = variable("PL_SHEET"))
        co_await openSheet(*sheet);

    capture(windowsToCapture(QApplication::topLevelWidgets()), *snapshot);
    // The exit status is 1 only when a translation failed.
    finish(translated ? 0 : 1);
}

} // namespace SnapshotAutomation
