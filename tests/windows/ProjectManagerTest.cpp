/*
 * Tests for the project manager window: its rows, folder sizes and totals, and its delete, rename,
 * open, move and forget actions. Sizes stands in for folder measurement: each request gets a
 * pending promise, which the test fulfils with give(), so the test decides when sizes arrive and
 * in what order. The fixture builds the view with Services whose folder picker returns
 * destination, whose sizes come from Sizes and whose free space is fixed. Actions are triggered
 * through view->action(id, name), and their dialogs are found by object name.
 */
#include "WindowsFixture.h"

#include "ui/shell/RenamePrompt.h"
#include "base/ByteText.h"
#include "ui/kit/Kit.h"
#include "ui/windows/ProjectManagerView.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QPushButton>
#include <QPointer>
#include <QPromise>

namespace {

// Folder sizes that the test hands out when it pleases.
struct Sizes {
    // Keyed by folder; a second request for the same folder replaces the earlier promise, so only
    // the latest one can be given.
    QHash<QString, std::shared_ptr<QPromise<qint64>>> pending;
    // Counts every request, repeats included; tests compare counts to tell that a folder was
    // measured again.
    QHash<QString, int> asked; // measurements asked for, per folder

    QFuture<qint64> start(const QString &folder)
    {
        ++asked[folder];
        auto promise = std::make_shared<QPromise<qint64>>();
        // Started before the future is returned, so the view sees a running measurement, not a
        // finished one.
        promise->start();
        pending.insert(folder, promise);
        return promise->future();
    }
    void give(const QString &folder, qint64 bytes)
    {
        // take() removes the promise, so each measurement is answered once; a folder with nothing
        // pending fails the assertion, which returns only from give().
        auto promise = pending.take(folder);
        ASSERT_TRUE(promise) << folder.toStdString();
        // The result is added before finish(), so whoever watches the future finds a value when it
        // finishes.
        promise->addResult(bytes);
        promise->finish();
    }
};

struct ProjectManagerTest : WindowsFixture {
    Sizes sizes;
    // Left empty, it stands for a cancelled folder pick.
    std::optional<QString> destination;
    std::unique_ptr<ProjectManagerView> view;

    ProjectManagerView::Services services()
    {
        ProjectManagerView::Services s;
        s.pickFolder = [this] { return destination; };
        s.folderSize = [this](const QString &folder) { return sizes.start(folder); };
        // 5,000,000,000 bytes, shown as "5 GB".
        s.freeSpace = [] { return std::optional<qint64>(5'000'000'000); };
        return s;
    }

    ProjectManagerView &open()
    {
        view = std::make_unique<ProjectManagerView>(*store, *model, services());
        view->resize(900, 560);
        view->show();
        return *view;
    }

    // Opens the selected project's item in the editor.
    QUuid openInEditor(const Project &p)
    {
        const MediaItem item = readyItem(QStringLiteral("a.wav"));
        store->addMedia(item, p.id);
        store->setSelectedProjectID(p.id);
        // The item's id is returned so a test can compare it with the editor's media.
        model->editor().open(p.id, item.id);
        return item.id;
    }

    void confirmDelete(const QUuid &project)
    {
        // The ASSERT inside this helper returns only from the helper; the test goes on.
        view->action(project, QStringLiteral("delete"))->trigger();
        QMessageBox *box = dialog(*view, QStringLiteral("confirmDelete"));
        ASSERT_NE(box, nullptr);
        click(box->findChild<QAbstractButton *>(QStringLiteral("delete")));
    }

    void rename(const QUuid &project, const QString &text)
    {
        view->action(project, QStringLiteral("rename"))->trigger();
        // selectAll lets the typed text replace the old name; an empty text presses Delete to
        // clear the field instead.
        auto *input = dialog<RenamePrompt>(*view, QStringLiteral("renameProject"));
        ASSERT_NE(input, nullptr);
        input->field()->selectAll();
        if (text.isEmpty())
            QTest::keyClick(input->field(), Qt::Key_Delete);
        else
            QTest::keyClicks(input->field(), text);
        // The screenshot is saved only when the file is absent, so only the first run writes it.
        if (!QFile::exists(QStringLiteral(PALOMET_BINARY_DIR "/windows/projects-rename.png")))
            input->grab().save(QStringLiteral(PALOMET_BINARY_DIR "/windows/projects-rename.png"));
        click(input->renameButton());
    }
};

} // namespace

TEST_F(ProjectManagerTest, RowsShowFilesAndTheFolderByTheStoresRule)
{
    const Project a = store->createProject(QStringLiteral("Alpha"));
    store->addMedia(readyItem(QStringLiteral("x.wav")), a.id);
    const Project b = store->createProject(QStringLiteral("Beta"));
    open();
    // The project folder is its id, uppercase and without braces, under the root; the detail joins
    // the file count and the native path with " · ".
    const QString folderA = QDir(store->root()).filePath(a.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(view->detailText(a.id), QStringLiteral("1 file · ") + QDir::toNativeSeparators(folderA));
    EXPECT_TRUE(view->detailText(b.id).startsWith(QStringLiteral("0 files · ")));
    // "…" stands until the size arrives.
    EXPECT_EQ(view->sizeText(a.id), QStringLiteral("…"));
    EXPECT_EQ(view->freeText(), QStringLiteral("Free disk space: 5 GB"));
    EXPECT_TRUE(sizes.pending.contains(folderA)); // sizes are asked for the same folders
}

TEST_F(ProjectManagerTest, TotalCountsOnlyTheSizesKnown)
{
    const Project a = store->createProject(QStringLiteral("Alpha"));
    const Project b = store->createProject(QStringLiteral("Beta"));
    open();
    // With no size known yet, the total is the format of 0.
    EXPECT_EQ(view->totalText(), QStringLiteral("All projects: ") + ByteText::format(0));
    sizes.give(store->projectFolder(a.id), 1'500'000);
    ASSERT_TRUE(waitFor([&] { return view->sizes().contains(a.id); }));
    EXPECT_EQ(view->sizeText(a.id), QStringLiteral("1.5 MB"));
    EXPECT_EQ(view->sizeText(b.id), QStringLiteral("…"));
    EXPECT_EQ(view->totalText(), QStringLiteral("All projects: 1.5 MB"));
    // total() sums the map it is given: 3 + 4 = 7.
    EXPECT_EQ(ProjectManagerView::total({{a.id, 3}, {b.id, 4}}), 7);
}

// A project that arrives while the window is open (the store still loading)
// is measured too, and every opening measures every project again.
TEST_F(ProjectManagerTest, EveryListedProjectGetsItsSizeAndReopeningMeasuresAgain)
{
    // The spy exists before the projects are created, so no write is missed.
    QSignalSpy written(store.get(), &ProjectStore::saved);
    const Project a = store->createProject(QStringLiteral("Alpha"));
    open();
    const Project late = store->createProject(QStringLiteral("Late"));
    // Both documents written (each write measures its project again).
    const auto savedOnce = [&](const QUuid &id) {
        for (const QList<QVariant> &call : written)
            if (call.at(0).toUuid() == id)
                return true;
        return false;
    };
    // Both writes are awaited because each write asks for a new measurement; the pending promises
    // are then the last ones asked for, and give() answers those.
    ASSERT_TRUE(waitFor([&] { return savedOnce(a.id) && savedOnce(late.id); }));
    ASSERT_TRUE(waitFor([&] { return sizes.pending.contains(store->projectFolder(late.id)); }));
    sizes.give(store->projectFolder(late.id), 2'000);
    // 2,000 + 868,000 = 870,000 bytes, shown as "870 kB".
    sizes.give(store->projectFolder(a.id), 868'000);
    ASSERT_TRUE(waitFor([&] { return view->sizes().size() == 2; }));
    EXPECT_EQ(view->sizeText(late.id), QStringLiteral("2 kB"));
    EXPECT_EQ(view->totalText(), QStringLiteral("All projects: 870 kB"));
    EXPECT_TRUE(sizes.pending.isEmpty()); // a project already measured is not asked again on a redraw

    view->hide();
    // Showing the window again asks for a fresh size for both folders.
    view->show(); // the window opened again, 50 MB later
    ASSERT_TRUE(sizes.pending.contains(store->projectFolder(a.id)));
    ASSERT_TRUE(sizes.pending.contains(store->projectFolder(late.id)));
    // Only Alpha is answered: 50,868,000 bytes reads 50.9 MB, and the total reads the same whether
    // or not Late's 2,000 still counts (50,870,000).
    sizes.give(store->projectFolder(a.id), 50'868'000);
    ASSERT_TRUE(waitFor([&] { return view->sizeText(a.id) == QStringLiteral("50.9 MB"); }));
    EXPECT_EQ(view->totalText(), QStringLiteral("All projects: 50.9 MB"));
}

TEST_F(ProjectManagerTest, ASizeArrivingAfterTheWindowClosedIsDropped)
{
    const Project a = store->createProject(QStringLiteral("Alpha"));
    open();
    // The view is destroyed while its measurement is still pending; the test passes if the later
    // answer and event processing do not crash.
    view.reset();
    sizes.give(store->projectFolder(a.id), 42);
    QCoreApplication::processEvents(); // nothing is left to receive it
    QCoreApplication::processEvents();
    SUCCEED();
}

TEST_F(ProjectManagerTest, DeletingTheSelectedProjectClosesTheEditorFirst)
{
    const Project other = store->createProject(QStringLiteral("Other"));
    const Project p = store->createProject(QStringLiteral("Open one"));
    openInEditor(p);
    open();
    // Sizes 10 and 20 make the total 30 bytes; deleting Other leaves 10 bytes.
    sizes.give(store->projectFolder(p.id), 10);
    sizes.give(store->projectFolder(other.id), 20);
    ASSERT_TRUE(waitFor([&] { return view->sizes().size() == 2; }));

    confirmDelete(other.id); // not the open one: the editor stays
    EXPECT_TRUE(model->editor().mediaID().has_value());
    EXPECT_FALSE(store->project(other.id));
    EXPECT_EQ(view->totalText(), QStringLiteral("All projects: 10 bytes"));

    confirmDelete(p.id);
    // Deleting the project open in the editor clears the editor's media, and the row disappears.
    EXPECT_FALSE(model->editor().mediaID().has_value());
    EXPECT_FALSE(store->project(p.id));
    EXPECT_EQ(view->projectRow(p.id), nullptr);
    // With both deleted, the total falls back to the format of 0.
    EXPECT_EQ(view->totalText(), QStringLiteral("All projects: ") + ByteText::format(0));
}

// Return and Escape cancel, even with the focus on the destructive button.
// A project created while the window is open is measured before its
// document exists; it is measured again once the document is written.
TEST_F(ProjectManagerTest, AProjectCreatedWhileOpenShowsItsSizeOnceWritten)
{
    open();
    QSignalSpy written(store.get(), &ProjectStore::saved);
    const Project p = store->createProject(QStringLiteral("Late"));
    const QString folder = store->projectFolder(p.id);
    // The first measurement comes at creation, before the document exists.
    ASSERT_TRUE(waitFor([&] { return sizes.asked.value(folder) >= 1; }));
    const int before = sizes.asked.value(folder);
    // count() > 0 covers a save that ended before wait() was called.
    ASSERT_TRUE(written.count() > 0 || written.wait(10000));
    ASSERT_TRUE(waitFor([&] { return sizes.asked.value(folder) > before; }))
        << "not measured again once its document was written";
    sizes.give(folder, 4'096);
    // 4,096 bytes reads "4.1 kB", so decimal units are used.
    ASSERT_TRUE(waitFor([&] { return view->sizeText(p.id) == QStringLiteral("4.1 kB"); })) << view->sizeText(p.id).toStdString();
}

// The delete alert is the main window's: the question in bold in its body,
// the application's name as its title, the explanation below.
TEST_F(ProjectManagerTest, TheDeleteAlertIsTheMainWindowsAlert)
{
    const Project p = store->createProject(QStringLiteral("Kept"));
    open();
    view->action(p.id, QStringLiteral("delete"))->trigger();
    QMessageBox *box = dialog(*view, QStringLiteral("confirmDelete"));
    ASSERT_NE(box, nullptr);
    const QString question = QStringLiteral("Are you really sure you want to delete this project?");
    EXPECT_EQ(box->text(), question);
    // The question sits in the body, not the title.
    EXPECT_NE(box->windowTitle(), question);
    auto *heading = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(heading, nullptr);
    EXPECT_TRUE(heading->font().bold());
    EXPECT_EQ(box->informativeText(),
              QStringLiteral("Transcripts, highlights, translations and proxies of this project will be permanently "
                             "removed. Original source files are never touched."));
    // A reference alert from Kit::questionBox supplies the title and icon that the delete alert
    // must match.
    const QMessageBox *main = Kit::questionBox(view.get(), question, QString());
    EXPECT_EQ(box->windowTitle(), main->windowTitle());
    EXPECT_EQ(box->icon(), main->icon());
    box->reject();
}

TEST_F(ProjectManagerTest, ReturnAndEscapeNeverDeleteAProject)
{
    const Project p = store->createProject(QStringLiteral("Kept"));
    open();
    // Four passes: each key, with the focus left where the alert put it and then on the Delete
    // button.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        for (const bool focusOnDelete : {false, true}) {
            view->action(p.id, QStringLiteral("delete"))->trigger();
            QMessageBox *box = dialog(*view, QStringLiteral("confirmDelete"));
            ASSERT_NE(box, nullptr);
            // The alert must be exposed so that key events reach a real window.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
            auto *erase = box->findChild<QPushButton *>(QStringLiteral("delete"));
            if (focusOnDelete)
                erase->setFocus();
            // QPointer turns null if the alert is deleted on close, so the wait copes with an
            // alert either deleted or hidden.
            QPointer<QMessageBox> alert(box);
            // Keys go to the focused widget, which is the Delete button in the second pass.
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, key);
            EXPECT_TRUE(waitFor([&] { return !alert || !alert->isVisible(); }));
            QCoreApplication::processEvents();
            EXPECT_TRUE(store->project(p.id).has_value()) << key << focusOnDelete;
        }
    }
}

TEST_F(ProjectManagerTest, RenameTakesTheNameAsTypedButNotAnEmptyOne)
{
    const Project p = store->createProject(QStringLiteral("Alpha"));
    open();
    // Three spaces are kept as typed, with no trimming; an empty name is then refused and the
    // spaces stay.
    rename(p.id, QStringLiteral("   "));
    EXPECT_EQ(store->project(p.id)->name, QStringLiteral("   "));
    rename(p.id, QString());
    EXPECT_EQ(store->project(p.id)->name, QStringLiteral("   "));
}

TEST_F(ProjectManagerTest, OpenSelectsWithoutClosingTheEditor)
{
    const Project a = store->createProject(QStringLiteral("Alpha"));
    const Project b = store->createProject(QStringLiteral("Beta"));
    const QUuid item = openInEditor(b);
    store->setSelectedMediaID(item);
    open();
    // Open selects project a and clears the selected media, but the editor keeps item b's item.
    view->action(a.id, QStringLiteral("open"))->trigger();
    EXPECT_EQ(store->selectedProjectID(), a.id);
    EXPECT_FALSE(store->selectedMediaID());
    EXPECT_EQ(model->editor().mediaID(), item);
}

TEST_F(ProjectManagerTest, MoveIntoItsOwnFolderIsRefusedAndTheErrorStays)
{
    const Project p = store->createProject(QStringLiteral("Alpha"));
    openInEditor(p);
    open();
    destination.reset();
    // An empty destination stands for a cancelled pick; the editor stays open.
    view->action(p.id, QStringLiteral("move"))->trigger(); // cancelled: nothing changes
    EXPECT_TRUE(model->editor().mediaID().has_value());

    // The destination lies inside the project's own folder.
    destination = QDir(store->projectFolder(p.id)).filePath(QStringLiteral("media"));
    view->action(p.id, QStringLiteral("move"))->trigger();
    EXPECT_FALSE(model->editor().mediaID().has_value()); // closed before the move starts
    EXPECT_EQ(store->selectedProjectID(), p.id);
    ASSERT_TRUE(waitFor([&] { return !view->errorText().isEmpty(); }));
    EXPECT_EQ(view->errorText(), QStringLiteral("A project cannot be moved into its own folder."));
    ProjectStore::waitForSaves(); // documents are written on the save thread
    // The refused move leaves the project's document in its old folder.
    EXPECT_TRUE(QFile::exists(QDir(store->projectFolder(p.id)).filePath(QStringLiteral("project.json"))));
}

TEST_F(ProjectManagerTest, MoveToAnotherDiskCopiesChecksAndDeletes)
{
    const Project p = store->createProject(QStringLiteral("Alpha"));
    const QString before = store->projectFolder(p.id);
    store->setCopyMoves(true); // the path taken between two file systems
    open();
    destination = QDir(store->projectFolder(p.id)).filePath(QStringLiteral("media"));
    view->action(p.id, QStringLiteral("move"))->trigger();
    // The first move, into its own folder, sets an error; the later move must clear it.
    ASSERT_TRUE(waitFor([&] { return !view->errorText().isEmpty(); }));

    const QString elsewhere = dir.filePath(QStringLiteral("other-disk"));
    QDir().mkpath(elsewhere);
    destination = elsewhere;
    view->action(p.id, QStringLiteral("move"))->trigger();
    EXPECT_EQ(view->busyText(), QStringLiteral("Moving project “Alpha”…")); // while the folder travels
    // Done once the error is cleared and the store shows no busy message.
    ASSERT_TRUE(waitFor([&] { return view->errorText().isEmpty() && !store->busyMessage(); }));
    const QString after = store->projectFolder(p.id);
    // The moved folder is named after the project with the .plproject suffix, and the old folder
    // is deleted after the copy.
    EXPECT_EQ(after, QDir(elsewhere).filePath(QStringLiteral("Alpha.plproject")));
    EXPECT_TRUE(QFile::exists(QDir(after).filePath(QStringLiteral("project.json"))));
    EXPECT_FALSE(QFile::exists(before));
    EXPECT_TRUE(sizes.pending.contains(after)); // sizes computed again after the move
    EXPECT_TRUE(view->detailText(p.id).endsWith(QDir::toNativeSeparators(after)));
    EXPECT_TRUE(view->busyText().isEmpty());
}

TEST_F(ProjectManagerTest, OfflineProjectsComeLastAndForgetRemovesThem)
{
    const QUuid gone = QUuid::createUuid();
    const QString path = dir.filePath(QStringLiteral("unplugged/Old.plproject"));
    // The settings list one project at a path that does not exist, so it is offline; the store and
    // model are rebuilt so that they read these settings.
    settings->setProjectLocations(dir.filePath(QStringLiteral("root/Projects")),
                                  {{gone.toString(QUuid::WithoutBraces), path}});
    store = std::make_unique<ProjectStore>(dir.filePath(QStringLiteral("root")), *settings);
    model = std::make_unique<AppModel>(*store, *toasts);
    const Project p = store->createProject(QStringLiteral("Alpha"));
    open();
    ASSERT_NE(view->offlineRow(gone), nullptr);
    EXPECT_NE(view->projectRow(p.id), nullptr);
    // The offline row lies below the online project's row.
    EXPECT_GT(view->offlineRow(gone)->y(), view->projectRow(p.id)->y());
    // Forget removes the row and empties the store's offline list.
    click(view->offlineRow(gone)->findChild<QAbstractButton *>(QStringLiteral("forget")));
    EXPECT_EQ(view->offlineRow(gone), nullptr);
    EXPECT_TRUE(store->offline().isEmpty());
}
