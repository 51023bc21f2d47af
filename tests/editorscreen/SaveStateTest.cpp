// What the editor's header and quality tab say of the open file's project:
// its own save state (never another project's), a failure that a later save
// made good left untold, and a source that could not be read whole.

#include "SettleLayouts.h"
#include "ScreenFixture.h"

#include "ui/editor/EditorScreen.h"
#include "ui/editor/QualityPanel.h"
#include "ui/shell/MenuBar.h"
#include "ui/shell/TextLabel.h"
#include "ui/shell/WindowRegistry.h"

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <QUrl>

namespace {

QAction *menuItem(QMenuBar *bar, const QString &title)
{
    for (QAction *action : bar->findChildren<QAction *>())
        if (action->text().remove(u'&') == title)
            return action;
    return nullptr;
}

// The header's save state is drawn whole: not cut, on as many lines as it
// takes, inside the window.
void expectShownWhole(EditorScreen &screen, QWidget &window)
{
    TextLabel *label = screen.savedText();
    // A longer text asks for more lines: the layouts take it in, level by
    // level, as the event loop gets to them.
    waitFor([&] {
        settleLayouts();
        return label->shownText() == label->text() && label->height() >= label->heightForWidth(label->width())
            && window.rect().contains(QRect(label->mapTo(&window, QPoint(0, 0)), label->size()));
    });
    EXPECT_EQ(label->shownText(), label->text());
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    const QRect inWindow(label->mapTo(&window, QPoint(0, 0)), label->size());
    EXPECT_TRUE(window.rect().contains(inWindow)) << inWindow.x() << "," << inWindow.y() << " " << inWindow.width()
                                                  << "×" << inWindow.height();
}

} // namespace

// The project's folder is moved away by hand while it is open: its saves
// fail and the header says so with the reason, whatever other projects
// save meanwhile; opening the moved folder writes the edits, and the header
// and the toasts say saved, not failed.
TEST_F(ScreenFixture, TheHeaderTellsThisProjectsSaveState)
{
    LanguageGuard english(QStringLiteral("en"));
    store->setToastCenter(&toasts);
    const QUuid other = store->createProject(QStringLiteral("Archives")).id;
    store->setSelectedProjectID(project);
    store->setSelectedMediaID(first);
    EditorController &appEditor = model->editor();
    QMainWindow window;
    WindowRegistry windows;
    MenuBar::build(window.menuBar(), *model, windows);
    auto *screen = new EditorScreen(0, {*store, *model, appEditor, *sources, *settings, project, first});
    window.setCentralWidget(screen);
    window.resize(1400, 800);
    window.show();
    ASSERT_TRUE(waitFor([&] { return screen->savedLabel()->isVisible(); }, 60000)); // written at creation
    EXPECT_TRUE(screen->savedText()->text().startsWith(QStringLiteral("Saved ")));

    ProjectStore::waitForSaves();
    const QString moved = dir.filePath(QStringLiteral("elsewhere/Entretiens"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("elsewhere"))));
    ASSERT_TRUE(QDir().rename(store->projectFolder(project), moved));

    // An edit: its save finds no folder.
    appEditor.setEditMode(true);
    appEditor.beginUserInput();
    QTextCursor(appEditor.document()).insertText(QStringLiteral("Alors "));
    appEditor.endUserInput();
    ASSERT_TRUE(waitFor([&] { return store->isUnsaved(project); }, 120000));
    const QString reason = store->unsavedReason(project);
    ASSERT_FALSE(reason.isEmpty());
    // From the first failed save on: where the folder was, and how to open it again.
    EXPECT_TRUE(reason.contains(QStringLiteral("was moved, renamed or deleted; open it again with “Open Project…”")))
        << reason.toStdString();
    const QString notSaved = QStringLiteral("Not saved: ") + reason;
    EXPECT_TRUE(waitFor([&] { return screen->savedText()->text() == notSaved; }, 60000));
    EXPECT_TRUE(screen->savedLabel()->isVisible());
    EXPECT_EQ(screen->savedLabel()->toolTip(), notSaved);
    expectShownWhole(*screen, window);
    ASSERT_TRUE(toasts.message());
    EXPECT_TRUE(toasts.message()->startsWith(QStringLiteral("Could not save the project “Entretiens”"))) << toasts.message()->toStdString();
    QDir().mkpath(QStringLiteral(PALOMET_BINARY_DIR "/screens"));
    window.grab().save(QStringLiteral(PALOMET_BINARY_DIR "/screens/editor-not-saved.png"));

    // Another project saves well: this one is still not saved.
    store->renameProject(other, QStringLiteral("Archives 2025"));
    ASSERT_TRUE(waitFor([&] { return store->lastSaved(other).has_value() && store->lastSaved() == store->lastSaved(other); }, 120000));
    EXPECT_EQ(screen->savedText()->text(), notSaved);

    // File ▸ Open Project… on the moved folder: the editor closes, its
    // edits go into that folder, and no toast says the save failed.
    model->setFolderPicker([&] { return std::optional<QUrl>(QUrl::fromLocalFile(moved)); });
    toasts.setMessage(std::nullopt);
    QAction *open = menuItem(window.menuBar(), QStringLiteral("Open Project…"));
    ASSERT_TRUE(open);
    open->trigger();
    ASSERT_TRUE(waitFor([&] { return !store->isUnsaved(project) && store->lastSaved(project).has_value(); }, 120000));
    store->saveAllAndWait(); // every outcome taken in
    QCoreApplication::processEvents();
    EXPECT_EQ(toasts.message(), std::nullopt) << toasts.message().value_or(QString()).toStdString();
    EXPECT_FALSE(store->isUnsaved(project));
    EXPECT_TRUE(screen->savedText()->text().startsWith(QStringLiteral("Saved "))) << screen->savedText()->text().toStdString();
    EXPECT_TRUE(screen->savedLabel()->toolTip().isEmpty());
    const std::optional<Project> onDisk = ProjectStore::readProject(moved);
    ASSERT_TRUE(onDisk);
    ASSERT_FALSE(onDisk->media.isEmpty());
    EXPECT_EQ(onDisk->media[0].transcript->paragraphs[0].words[0].text, QStringLiteral("Alors"));
}

// A source read short: the quality tab says how much was read, in the
// interface language, above the report.
TEST_F(ScreenFixture, TheQualityTabSaysHowMuchOfTheSourceWasRead)
{
    store->mutateMedia(project, first, false, [](MediaItem &m) { m.shortRead = ShortRead{18.6, 41.0, true}; });
    for (const auto &[language, said] :
         {std::pair{"fr", "Fichier incomplet : seules 18,6 s sur 41,0 s ont pu être lues."},
          std::pair{"en", "Incomplete file: only 18.6 s of 41.0 s could be read."}}) {
        LanguageGuard guard(QString::fromLatin1(language));
        QualityPanel panel(context());
        panel.resize(420, 700);
        panel.show();
        const QStringList shown = texts(&panel);
        EXPECT_TRUE(shown.contains(QString::fromUtf8(said))) << language << " " << shown.join(" | ").toStdString();
        EXPECT_TRUE(panel.findChild<QWidget *>(QStringLiteral("shortRead"))) << language;
    }
    store->mutateMedia(project, first, false, [](MediaItem &m) { m.shortRead.reset(); });
    QualityPanel whole(context());
    EXPECT_FALSE(whole.findChild<QWidget *>(QStringLiteral("shortRead")));
}

// In French too: the reason ends with what to do, and it is read whole.
TEST_F(ScreenFixture, TheMovedFolderIsToldWholeInFrench)
{
    LanguageGuard french(QStringLiteral("fr"));
    store->setSelectedProjectID(project);
    store->setSelectedMediaID(first);
    EditorController &appEditor = model->editor();
    QMainWindow window;
    auto *screen = new EditorScreen(0, {*store, *model, appEditor, *sources, *settings, project, first});
    window.setCentralWidget(screen);
    window.resize(1200, 800);
    window.show();
    ASSERT_TRUE(waitFor([&] { return screen->savedLabel()->isVisible(); }, 60000));
    ProjectStore::waitForSaves();
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("ailleurs"))));
    ASSERT_TRUE(QDir().rename(store->projectFolder(project), dir.filePath(QStringLiteral("ailleurs/Entretiens"))));
    appEditor.setEditMode(true);
    appEditor.beginUserInput();
    QTextCursor(appEditor.document()).insertText(QStringLiteral("Alors "));
    appEditor.endUserInput();
    ASSERT_TRUE(waitFor([&] { return store->isUnsaved(project); }, 120000));
    const QString notSaved = QStringLiteral("Non enregistré : ") + store->unsavedReason(project);
    EXPECT_TRUE(notSaved.endsWith(QStringLiteral(" ; rouvrez-le avec « Ouvrir un projet… »"))) << notSaved.toStdString();
    ASSERT_TRUE(waitFor([&] { return screen->savedText()->text() == notSaved; }, 60000));
    expectShownWhole(*screen, window);
    window.grab().save(QStringLiteral(PALOMET_BINARY_DIR "/screens/editor-not-saved-fr.png"));
}
