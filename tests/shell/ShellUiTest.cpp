/*
 * Drives the shell's pieces on the fixture's store and model. It covers the menu bar's titles and
 * shortcuts in French and English and its rebuilding, the new-project and import dialogs, rename
 * and delete confirmations, the command-line switches for headless runs, and the window registry.
 * Effects that do not happen at once are awaited with waitFor instead of checked immediately. Each
 * test builds its own WindowRegistry or DialogPresenter, with a plain QWidget as the parent window
 * where one is needed.
 */
#include "ShellFixture.h"
#include "LanguageGuard.h"

#include "app/ClipExportState.h"
#include "editor/EditorController.h"
#include "editor/PlayerController.h"
#include "selftest/SelfTest.h"
#include "ui/shell/Application.h"
#include "ui/shell/DialogPresenter.h"
#include "ui/shell/MenuBar.h"
#include "ui/shell/NewProjectDialog.h"
#include "ui/shell/RootView.h"
#include "ui/shell/WindowRegistry.h"
#include "ui/windows/ManualExport.h"

#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

namespace {

using ShellUiTest = ShellFixture;

TEST_F(ShellUiTest, MenuShortcutsInBothLanguages)
{
    // One menu item: its French and English titles and the shortcut expected in both. An empty
    // QKeySequence means the item must have none, as with Play / Pause, whose key is only written
    // in its title.
    struct Row {
        const char *fr;
        const char *en;
        QKeySequence shortcut;
    };
    const Row rows[] = {
        {"Nouveau projet…", "New Project…", QKeySequence(QStringLiteral("Ctrl+N"))},
        {"Importer des fichiers audio/vidéo…", "Import Audio/Video Files…", QKeySequence(QStringLiteral("Ctrl+I"))},
        {"Ouvrir un projet…", "Open Project…", QKeySequence(QStringLiteral("Ctrl+O"))},
        {"Fermer le projet", "Close Project", QKeySequence(QStringLiteral("Ctrl+Shift+W"))},
        {"Afficher le projet dans le gestionnaire de fichiers", "Show Project in File Manager", QKeySequence()},
        {"Exporter la transcription / les highlights…", "Export Transcript / Highlights…",
         QKeySequence(QStringLiteral("Ctrl+Shift+E"))},
        {"Exporter le segment vidéo sélectionné…", "Export Selected Video Segment…",
         QKeySequence(QStringLiteral("Ctrl+Alt+E"))},
        {"Préférences…", "Preferences…", QKeySequence(QStringLiteral("Ctrl+,"))},
        {"Quitter", "Quit", QKeySequence(QStringLiteral("Ctrl+Q"))},
        {"Rechercher dans la transcription", "Search the Transcript", QKeySequence(QStringLiteral("Ctrl+F"))},
        {"Résultat précédent", "Previous Result", QKeySequence(QStringLiteral("Ctrl+Shift+G"))},
        {"Mot incertain suivant", "Next Uncertain Word", QKeySequence(QStringLiteral("Ctrl+Alt+U"))},
        {"Copier avec timecode", "Copy with Timecode", QKeySequence(QStringLiteral("Ctrl+Shift+C"))},
        {"Traduire la transcription…", "Translate Transcript…", QKeySequence(QStringLiteral("Ctrl+Shift+T"))},
        {"Mode édition du texte", "Text Edit Mode", QKeySequence(QStringLiteral("Ctrl+E"))},
        {"Lecture / Pause    (Espace)", "Play / Pause    (Space)", QKeySequence()},
        {"Reculer de 5 secondes", "Back 5 Seconds", QKeySequence(QStringLiteral("Alt+Left"))},
        {"Avancer de 5 secondes", "Forward 5 Seconds", QKeySequence(QStringLiteral("Alt+Right"))},
        {"Manuel de Palomet", "Palomet Manual", QKeySequence(QStringLiteral("F1"))},
        {"À propos de Palomet", "About Palomet", QKeySequence()},
    };
    WindowRegistry windows;
    // The bar is built anew for each language with the same registry, so every title looked up
    // below must come from that language.
    for (const bool french : {true, false}) {
        LanguageGuard lang(french ? "fr" : "en");
        QMenuBar bar;
        MenuBar::build(&bar, *model, windows);
        const QList<MenuBar::Entry> entries = MenuBar::entries(&bar);
        for (const Row &row : rows) {
            const QString title = QString::fromUtf8(french ? row.fr : row.en);
            const auto it = std::find_if(entries.begin(), entries.end(),
                                         [&](const MenuBar::Entry &e) { return e.title == title; });
            // ASSERT stops the test at the first missing title, so the shortcut check never
            // dereferences end().
            ASSERT_NE(it, entries.end()) << title.toStdString();
            EXPECT_EQ(it->shortcut, row.shortcut) << title.toStdString();
        }
        // No two items share a shortcut.
        QSet<QString> seen;
        // Runs over every entry of the bar, not only the rows above. Items without a shortcut are
        // skipped, so several may have none. Sequences are compared through their text form.
        for (const MenuBar::Entry &e : entries)
            if (!e.shortcut.isEmpty()) {
                EXPECT_FALSE(seen.contains(e.shortcut.toString())) << e.title.toStdString();
                seen.insert(e.shortcut.toString());
            }
    }
}

TEST_F(ShellUiTest, MenuBarStaysTheSameSizeAcrossEditModeToggles)
{
    LanguageGuard lang("fr");
    WindowRegistry windows;
    QMenuBar bar;
    MenuBar::build(&bar, *model, windows);
    // Flushes pending deferred deletions, so any object a rebuild has scheduled with deleteLater
    // is gone before the counts are compared.
    const auto settle = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); };
    // findChildren searches recursively, so these count every menu and action under the bar after
    // the first build.
    const qsizetype menus = bar.findChildren<QMenu *>().size();
    const qsizetype actions = bar.findChildren<QAction *>().size();
    // The item is found by its Ctrl+E shortcut because its title changes with the mode.
    const auto editModeTitle = [&] {
        for (const MenuBar::Entry &e : MenuBar::entries(&bar))
            if (e.shortcut == QKeySequence(QStringLiteral("Ctrl+E")))
                return e.title;
        return QString();
    };
    for (int i = 0; i < 10; ++i) {
        model->editor().setEditMode(i % 2 == 0);
        // Checked before the rebuild below, so the title must follow the mode on its own. An even
        // i turns edit mode on, which gives the title for leaving it.
        EXPECT_EQ(editModeTitle(), i % 2 == 0 ? QStringLiteral("Quitter le mode édition")
                                               : QStringLiteral("Mode édition du texte"));
        MenuBar::build(&bar, *model, windows); // as a change of language does
        settle();
    }
    EXPECT_EQ(bar.findChildren<QMenu *>().size(), menus);
    EXPECT_EQ(bar.findChildren<QAction *>().size(), actions);
    // After ten rebuilds the bar still holds exactly the four top-level menus, and the recursive
    // counts match the first build.
    EXPECT_EQ(bar.actions().size(), 4); // File, Edit, Playback, Help
}

TEST(MenuBarRules, ForwardDoublesUpToEight)
{
    // Starting at -2, a negative rate goes to 1, then each step doubles up to 8 and stays there:
    // -2, 1, 2, 4, 8, 8. NaN and 0 also give 1.
    QList<float> rates;
    float r = -2;
    for (int i = 0; i < 5; ++i)
        rates << (r = PlayerController::forwardRate(r));
    EXPECT_EQ(rates, (QList<float>{1, 2, 4, 8, 8}));
    EXPECT_EQ(PlayerController::forwardRate(std::nanf("")), 1.0f);
    EXPECT_EQ(PlayerController::forwardRate(0), 1.0f);
}

TEST_F(ShellUiTest, ReturnInTheNameFieldCreatesOneProject)
{
    NewProjectDialog dialog(*store, *model);
    dialog.show();
    dialog.nameField()->setText(QStringLiteral("  Série A  "));
    // One Return must create exactly one project, and the name is trimmed: "  Série A  " is stored
    // as "Série A". Rename, further down, keeps spaces instead.
    QTest::keyClick(dialog.nameField(), Qt::Key_Return);
    ASSERT_EQ(store->projects().size(), 1);
    EXPECT_EQ(store->projects().first().name, QStringLiteral("Série A"));
}

TEST_F(ShellUiTest, NewProjectProposesTheFirstDroppedFile)
{
    // Only the first queued file names the project, with its last suffix dropped: "Interview
    // 03.final.mov" gives "Interview 03.final". A name without a dot, such as "noext", stays
    // whole.
    model->enqueueImports({file(QStringLiteral("Interview 03.final.mov")), file(QStringLiteral("B.wav"))});
    NewProjectDialog dialog(*store, *model);
    EXPECT_EQ(dialog.nameField()->text(), QStringLiteral("Interview 03.final"));
    dialog.create();
    // Creating the project leaves both queued files in the import queue.
    ASSERT_TRUE(waitFor([&] { return model->importQueue().size() == 2; }));
    EXPECT_EQ(NewProjectDialog::proposedName(file(QStringLiteral("noext"))), QStringLiteral("noext"));
}

TEST_F(ShellUiTest, WindowsToOpenSplitsWithoutTrimming)
{
    // Splits on commas and drops empty parts, so "prefs,,help" gives two names. Parts are not
    // trimmed, so " help" stays as typed and is not a window the registry knows. An empty string
    // gives no names.
    EXPECT_EQ(RootView::windowsToOpen(QStringLiteral("prefs,,help")), (QStringList{QStringLiteral("prefs"), QStringLiteral("help")}));
    EXPECT_EQ(RootView::windowsToOpen(QStringLiteral(" help")), QStringList{QStringLiteral(" help")});
    EXPECT_FALSE(WindowRegistry::isKnown(QStringLiteral(" help")));
    EXPECT_TRUE(RootView::windowsToOpen(QString()).isEmpty());
}

TEST_F(ShellUiTest, DropsKeepLocalFilesOnly)
{
    const QList<QUrl> dropped{file(QStringLiteral("a.mov")), QUrl(QStringLiteral("https://example.org/b.mov")),
                              file(QStringLiteral("c.wav"))};
    // Only local-file URLs remain, in the order they were dropped; the web URL in the middle is
    // left out.
    EXPECT_EQ(RootView::localFiles(dropped), (QList<QUrl>{dropped[0], dropped[2]}));
}

TEST_F(ShellUiTest, ImportQueuePresentsOneDialogAtATime)
{
    // A project exists before the imports are queued.
    store->createProject(QStringLiteral("P"));
    QWidget window;
    DialogPresenter presenter(*store, *model, &window);
    model->enqueueImports({file(QStringLiteral("1.mov")), file(QStringLiteral("2.mov")), file(QStringLiteral("3.mov"))});
    ASSERT_TRUE(waitFor([&] { return presenter.importDialog() != nullptr; }));
    EXPECT_EQ(presenter.importFile(), file(QStringLiteral("1.mov")));
    // A QPointer turns null when its dialog is destroyed, which is how the test sees the skipped
    // dialog go away.
    QPointer<QDialog> first = presenter.importDialog();
    auto *skip = first->findChild<QPushButton *>(QStringLiteral("skipImport"));
    ASSERT_NE(skip, nullptr);
    QTest::mouseClick(skip, Qt::LeftButton); // the dialog's own Skip
    ASSERT_TRUE(waitFor([&] { return presenter.importFile() == file(QStringLiteral("2.mov")); }));
    EXPECT_TRUE(waitFor([&] { return first.isNull(); }));
    // The queue still counts the file being presented: after skipping 1.mov it holds 2.mov and
    // 3.mov.
    EXPECT_EQ(model->importQueue().size(), 2);
    // Escape dismisses the dialog without Skip, which empties the whole queue, 3.mov included.
    QTest::keyClick(presenter.importDialog(), Qt::Key_Escape); // dismissed otherwise: the rest is dropped
    EXPECT_TRUE(waitFor([&] { return model->importQueue().isEmpty(); }));
}

TEST_F(ShellUiTest, RenameIgnoresEmptyAndKeepsSpaces)
{
    const Project p = store->createProject(QStringLiteral("Old"));
    QWidget window;
    DialogPresenter presenter(*store, *model, &window);
    struct Case {
        QString typed;
        QString expected;
    };
    // An empty entry leaves the name "Old", while "  New  " is stored with its spaces. The pending
    // rename is set again each round because confirming clears it.
    for (const Case &c : {Case{QString(), QStringLiteral("Old")}, Case{QStringLiteral("  New  "), QStringLiteral("  New  ")}}) {
        model->setRenameProject(p.id);
        presenter.confirmRename(c.typed);
        EXPECT_EQ(store->project(p.id)->name, c.expected);
        EXPECT_FALSE(model->renameProject().has_value());
    }
}

TEST_F(ShellUiTest, DeleteConfirmationDeletesOnlyThatProject)
{
    const Project other = store->createProject(QStringLiteral("Other"));
    const Project selected = store->createProject(QStringLiteral("Selected"));
    QWidget window;
    DialogPresenter presenter(*store, *model, &window);
    model->setConfirmDelete(other.id);
    // The project to delete comes from the model's pending delete, not from which project was
    // created last. The deletion is awaited, and the other project must survive it.
    presenter.confirmDelete();
    EXPECT_TRUE(waitFor([&] { return !store->project(other.id).has_value(); }));
    EXPECT_TRUE(store->project(selected.id).has_value());
    EXPECT_FALSE(model->confirmDelete().has_value());
}

TEST_F(ShellUiTest, HeadlessSwitchesNeedTheirArguments)
{
    const QString exe = QStringLiteral("palomet");
    // --selftest needs two following arguments and --export-manual needs one output path; with
    // fewer, the switch does not count.
    EXPECT_TRUE(SelfTest::isRequested({exe, QStringLiteral("--selftest"), QStringLiteral("a.mov"), QStringLiteral("/tmp/w")}));
    EXPECT_FALSE(SelfTest::isRequested({exe, QStringLiteral("--selftest"), QStringLiteral("a.mov")}));
    EXPECT_TRUE(ManualExport::isRequested({exe, QStringLiteral("--export-manual"), QStringLiteral("m.pdf")}));
    EXPECT_FALSE(ManualExport::isRequested({exe, QStringLiteral("--export-manual")}));
    EXPECT_TRUE(Application::isHeadless({exe, QStringLiteral("--selftest"), QStringLiteral("a"), QStringLiteral("b"),
                                         QStringLiteral("--export-manual"), QStringLiteral("m.pdf")}));
    // With no switch the application is not headless.
    EXPECT_FALSE(Application::isHeadless({exe}));
}

TEST_F(ShellUiTest, LanguageSwitchRebuildsOpenWindows)
{
    WindowRegistry windows;
    int built = 0;
    // The factory counts how often content is built. It returns a bare widget, so the localized
    // window title checked below must come from the registry.
    windows.setContentFactory(QStringLiteral("about"), [&] {
        ++built;
        return new QWidget;
    });
    LanguageGuard lang("fr");
    // The first open builds the content once.
    QWidget *about = windows.open(QStringLiteral("about"));
    EXPECT_EQ(about->windowTitle(), QStringLiteral("À propos de Palomet"));
    Settings::shared().setValue(QStringLiteral("uiLanguage"), QStringLiteral("en"));
    windows.rebuildAll();
    // The factory runs again for the open window and the same widget is retitled, so the pointer
    // kept from the first open stays valid.
    EXPECT_EQ(built, 2);
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About Palomet"));
    // Opening a window that is already open returns it rather than a new one; an unknown name
    // gives null.
    EXPECT_EQ(windows.open(QStringLiteral("about")), about); // single instance
    EXPECT_EQ(windows.open(QStringLiteral("nope")), nullptr);
}

} // namespace
