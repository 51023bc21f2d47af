#include "selftest/AutomationSteps.h"

#include "app/AppModel.h"
#include "editor/EditorController.h"
#include "model/ProjectStore.h"
#include "selftest/SelfTest.h"
#include "translation/TranslationController.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTextDocument>

#include <QCoro/QCoroTimer>

namespace SnapshotAutomation {

namespace {

// A range of the open text, shortened to what the text holds.
TextRange clamped(qsizetype location, qsizetype length, const EditorController &editor)
{
    const qsizetype size = editor.document()->characterCount() - 1; // without the closing paragraph mark
    const qsizetype from = std::clamp<qsizetype>(location, 0, std::max<qsizetype>(size, 0));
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
    editor.setSearchIndex(0);
    editor.applySearch(true);
}

QString translationOutcome(bool finished, bool running, const std::optional<QString> &error,
                           std::chrono::milliseconds stall)
{
    if (error)
        return QStringLiteral("TRANSLATION ERROR: ") + *error;
    if (running)
        return QStringLiteral("TRANSLATION ERROR: the translation made no progress for %1 s")
            .arg(QString::number(double(stall.count()) / 1000));
    if (!finished)
        return QStringLiteral("TRANSLATION ERROR: the translation ended without a result");
    return QStringLiteral("TRANSLATION OK");
}

QCoro::Task<QString> awaitTranslation(TranslationController &controller, QUuid project, QUuid media, QString target,
                                      std::chrono::milliseconds stall)
{
    bool finished = false;
    const QMetaObject::Connection connection = QObject::connect(
        &controller, &TranslationController::finished, &controller,
        [&finished, project, media](const QUuid &p, const QUuid &m) { finished = finished || (p == project && m == media); });
    controller.start(project, media, target);
    // A long transcript, a route through a third language or a busy machine
    // make a run slow, not stuck: only a run that stops moving fails.
    quint64 seen = controller.activity();
    QElapsedTimer still;
    still.start();
    while (controller.isRunning() && still.elapsed() < stall.count()) {
        co_await wait(int(std::min<qint64>(500, stall.count())));
        if (controller.activity() != seen) {
            seen = controller.activity();
            still.restart();
        }
    }
    QObject::disconnect(connection);
    co_return translationOutcome(finished, controller.isRunning(), controller.error(), stall);
}

QCoro::Task<void> translate(QString target)
{
    EditorController &editor = AppModel::shared().editor();
    const QString line =
        co_await awaitTranslation(TranslationController::shared(), *editor.projectID(), *editor.mediaID(), target);
    SelfTest::print(line);
    co_await wait(800);
}

QCoro::Task<void> selectPassage(bool copy)
{
    EditorController &editor = AppModel::shared().editor();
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
    if (!project && !store.projects().isEmpty())
        project = store.projects().constFirst();
    if (!project || project->media.isEmpty())
        co_return;
    QUuid media = project->media.constFirst().id;
    if (const std::optional<QUuid> open = model.editor().mediaID())
        for (const MediaItem &item : std::as_const(project->media))
            if (item.id == *open)
                media = item.id;

    const MediaRef ref{project->id, media};
    if (name == QLatin1String("translate"))
        model.setTranslateMedia(ref);
    if (name == QLatin1String("details"))
        model.setEditMedia(ref);
    if (name == QLatin1String("export"))
        model.setShowExport(true, false);
    co_await wait(2500);
}

} // namespace SnapshotAutomation
