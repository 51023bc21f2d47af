/*
 * Steps of a self-test automation that act on the shared editor, translation controller, project
 * store and app model. Each step sets state through those singletons and then awaits wait, so the
 * event loop runs and the interface catches up before the next step. Translation is started and
 * polled until the controller stops running, and the outcome line is built from whether a matching
 * finished signal arrived and from the controller's error.
 */
#include "selftest/AutomationSteps.h"

#include "app/AppModel.h"
#include "editor/EditorController.h"
#include "model/ProjectStore.h"
#include "selftest/SelfTest.h"
#include "translation/TranslationController.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTextDocument>

#include <QCoro/QCoroTimer>

namespace SnapshotAutomation {

namespace {

// A range of the open text, shortened to what the text holds.
TextRange clamped(qsizetype location, qsizetype length, const EditorController &editor)
{
    // characterCount includes the final paragraph separator: for 100 characters of text,
    // clamped(200, 40) gives {100, 0}.
    const qsizetype size = editor.document()->characterCount() - 1; // without the closing paragraph mark
    const qsizetype from = std::clamp<qsizetype>(location, 0, std::max<qsizetype>(size, 0));
    // The length is capped to what remains after the start.
    return {from, std::clamp<qsizetype>(length, 0, std::max<qsizetype>(size - from, 0))};
}

} // namespace

QCoro::Task<void> wait(int ms)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
}

void search(const QString &query)
{
    EditorController &editor = AppModel::shared().editor();
    editor.setSearchQuery(query);
    // The index is reset before applying, so the search starts at the first match.
    editor.setSearchIndex(0);
    editor.applySearch(true);
}

QString translationOutcome(bool finished, const std::optional<QString> &error)
{
    if (error)
        return QStringLiteral("TRANSLATION ERROR: ") + *error;
    if (!finished)
        return QStringLiteral("TRANSLATION ERROR: the translation ended without a result");
    return QStringLiteral("TRANSLATION OK");
}

QCoro::Task<QString> awaitTranslation(TranslationController &controller, QUuid project, QUuid media, QString target)
{
    bool finished = false;
    const QMetaObject::Connection connection = QObject::connect(
        &controller, &TranslationController::finished, &controller,
        [&finished, project, media](const QUuid &p, const QUuid &m) { finished = finished || (p == project && m == media); });
    controller.start(project, media, target);
    // A long transcript, a route through a third language or a busy machine
    // make a run slow; one that stops moving is ended by the controller.
    while (controller.isRunning())
        co_await wait(500);
    // The lambda holds a reference to the local flag, so it must be disconnected before this
    // coroutine ends.
    QObject::disconnect(connection);
    // An error outweighs a finished signal.
    co_return translationOutcome(finished, controller.error());
}

QCoro::Task<bool> translate(QString target)
{
    EditorController &editor = AppModel::shared().editor();
    const QString line =
        co_await awaitTranslation(TranslationController::shared(), *editor.projectID(), *editor.mediaID(), target);
    SelfTest::print(line);
    co_await wait(800);
    // Only the exact OK line counts as success.
    co_return line == QLatin1String("TRANSLATION OK");
}

QCoro::Task<void> selectPassage(bool copy)
{
    EditorController &editor = AppModel::shared().editor();
    // A first passage is highlighted only when there is none, so repeated runs add no further
    // highlights.
    if (editor.highlights().isEmpty()) {
        editor.selectText(clamped(0, 60, editor));
        editor.toggleHighlight();
    }
    editor.selectText(clamped(200, 40, editor));
    editor.selectionChanged();
    editor.player()->seek(9.4, true);
    co_await wait(800);
    if (!copy)
        co_return;
    editor.copyWithTimecode();
    SelfTest::print(QStringLiteral("CLIPBOARD:\n") + QGuiApplication::clipboard()->text());
}

QCoro::Task<void> openSheet(QString name)
{
    ProjectStore &store = ProjectStore::shared();
    AppModel &model = AppModel::shared();
    std::optional<Project> project = store.selectedProject();
    // Without a selected project, the first stored project is used.
    if (!project && !store.projects().isEmpty())
        project = store.projects().constFirst();
    if (!project || project->media.isEmpty())
        co_return;
    QUuid media = project->media.constFirst().id;
    // The item open in the editor is preferred when it belongs to this project; otherwise the
    // project's first item is used.
    if (const std::optional<QUuid> open = model.editor().mediaID())
        for (const MediaItem &item : std::as_const(project->media))
            if (item.id == *open)
                media = item.id;

    const MediaRef ref{project->id, media};
    // An unknown name requests no dialog but still waits 2.5 s.
    if (name == QLatin1String("translate"))
        model.setTranslateMedia(ref);
    if (name == QLatin1String("details"))
        model.setEditMedia(ref);
    if (name == QLatin1String("export"))
        model.setShowExport(true, false);
    co_await wait(2500);
}

} // namespace SnapshotAutomation
