// A retranscription or a speaker detection asked for in the file's properties
// while another project's file is processed: the toast says it waits, the
// transcript stays in the editor until its turn, what was typed there last is
// stored before the job reads it, and the processing card then lists the
// stages of that kind of run only.

#include "JobFixture.h"
#include "LanguageGuard.h"
#include "TestMedia.h"
#include "WaitFor.h"
#include "WidgetParts.h"
#include "app/AppModel.h"
#include "app/ClipExportState.h"
#include "app/SourceAvailability.h"
#include "ui/editor/EditorScreen.h"
#include "ui/shell/ProcessingScreen.h"
#include "ui/shell/RootView.h"
#include "ui/shell/StageView.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

class QueuedRerun : public JobFixture
{
};

namespace {

// The titles of the stages the processing card shows, in order.
QStringList shownStages(const ProcessingScreen &card)
{
    QStringList titles;
    for (int n = 1; n <= stageCount; ++n)
        if (!card.stage(n)->isHidden())
            titles.append(card.stage(n)->titleText());
    return titles;
}

} // namespace

TEST_F(QueuedRerun, TheFileStaysInTheEditorUntilItsTurnAndTheCardListsItsOwnStages)
{
    script(heard(kHello));
    const QUuid file = addProcessed();
    ASSERT_EQ(item(file).status, MediaStatus::Ready);
    ASSERT_TRUE(item(file).transcript);

    // The main window's content, its editor and processing screens on this store and queue.
    AppModel app(*store, *toasts);
    ClipExportState clip;
    RootView::Screens screens;
    screens.editor = [&](const QUuid &p, const QUuid &m) -> QWidget * {
        return new EditorScreen(EditorContext{*store, app, app.editor(), SourceAvailability::shared(), *settings, p, m});
    };
    screens.processing = [&](const QUuid &p, const QUuid &m) -> QWidget * {
        return new ProcessingScreen(*store, pipeline, p, m, &app);
    };
    RootView content(*store, app, *toasts, clip, screens);
    // The last key typed as the job starts: connected before the window's own
    // handler, as a keystroke that comes just before the turn.
    bool typeAtStart = false;
    QObject::connect(&pipeline, &Pipeline::currentJobChanged, &content, [&] {
        if (!typeAtStart || !pipeline.current() || pipeline.current()->media != file)
            return;
        typeAtStart = false;
        app.editor().setEditMode(true);
        app.editor().beginUserInput();
        QTextCursor(app.editor().document()).insertText(QStringLiteral("Typedlast "));
        app.editor().endUserInput();
    });
    content.followQueue(pipeline);
    content.resize(1400, 850);
    content.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&content));

    // Every list of stages the card shows for the file while its run goes on.
    QList<QStringList> cards;
    const auto noteCard = [&] {
        if (auto *card = qobject_cast<ProcessingScreen *>(content.currentWidget()); card && card->nameText() == item(file).name)
            if (cards.isEmpty() || cards.last() != shownStages(*card))
                cards.append(shownStages(*card));
    };
    QObject::connect(store.get(), &ProjectStore::mediaChanged, &content, noteCard);
    QObject::connect(&pipeline, &Pipeline::currentJobChanged, &content, noteCard);

    const struct {
        const char *language;
        const char *button;
        const char *toast;
        QStringList stages;
    } cases[] = {
        {"en", "detectSpeakers", "Speaker detection queued",
         {QStringLiteral("Preparing the audio (from the proxy)"), QStringLiteral("Automatic speaker detection")}},
        {"fr", "retranscribe", "Retranscription en attente",
         {QStringLiteral("Préparation de l'audio (à partir du proxy)"),
          QStringLiteral("Transcription Whisper (sur cet ordinateur)"),
          QStringLiteral("Détection automatique des locuteurs")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        LanguageGuard language(QString::fromLatin1(c.language));
        // Another project's file is processed, held at its proxy.
        HeldProxy held;
        ASSERT_TRUE(held.install(root->path()));
        const QUuid mine = projectId;
        projectId = store->createProject(QStringLiteral("Other %1").arg(QString::fromLatin1(c.language))).id;
        const QUuid other = addAudio(TestMedia::voice(mediaFolder()), 0, QStringLiteral("en"));
        projectId = mine;
        ASSERT_TRUE(waitFor([&] { return pipeline.current() && pipeline.current()->media == other; }, 180000));

        // The file open in the editor; its properties asked for there.
        store->setSelectedProjectID(projectId);
        store->setSelectedMediaID(file);
        ASSERT_EQ(content.currentScreen(), CentralScreen::Editor);
        const QString text = app.editor().document()->toRawText();
        PropertiesSheet sheet(projectId, file,
                              PropertiesModel::Services{*store, pipeline, app.editor(), *toasts, *settings,
                                                        [] { return QStringList{QStringLiteral("ggml-base.bin")}; }},
                              &content);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        if (QString::fromLatin1(c.button) == QLatin1String("retranscribe")) {
            ASSERT_TRUE(retranscribe(sheet));
            typeAtStart = true;
        } else {
            clickNamed(sheet, c.button);
        }
        ASSERT_TRUE(pipeline.isBusy(file));
        EXPECT_EQ(toasts->message(), std::optional<QString>(QString::fromUtf8(c.toast)));

        // Behind the other file, the transcript is still there to read.
        QCoreApplication::processEvents();
        ASSERT_TRUE(pipeline.current() && pipeline.current()->media == other);
        EXPECT_EQ(content.currentScreen(), CentralScreen::Editor);
        EXPECT_TRUE(qobject_cast<EditorScreen *>(content.currentWidget()));
        EXPECT_EQ(app.editor().mediaID(), file);
        EXPECT_EQ(app.editor().document()->toRawText(), text);
        QDir().mkpath(QStringLiteral(PALOMET_BINARY_DIR "/screens"));
        content.grab().save(QStringLiteral(PALOMET_BINARY_DIR "/screens/rerun-waits-%1.png").arg(QString::fromLatin1(c.language)));

        // Its turn: the card of its run, then the editor again.
        cards.clear();
        const QStringList backups = filesIn(file, QStringLiteral("transcript-before-"));
        held.open();
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(item(file).status, MediaStatus::Ready);
        ASSERT_FALSE(cards.isEmpty());
        for (const QStringList &shown : std::as_const(cards))
            EXPECT_EQ(shown, c.stages);
        EXPECT_EQ(content.currentScreen(), CentralScreen::Editor);

        if (QString::fromLatin1(c.button) == QLatin1String("retranscribe")) {
            // The backup of the replaced text holds the last word typed.
            QStringList made = filesIn(file, QStringLiteral("transcript-before-"));
            for (const QString &old : backups)
                made.removeAll(old);
            ASSERT_EQ(made.size(), 1) << made.join(u' ').toStdString();
            QFile backup(QDir(mediaDir(file)).filePath(made.first()));
            ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
            EXPECT_TRUE(backup.readAll().contains("Typedlast"));
        }
    }
}
