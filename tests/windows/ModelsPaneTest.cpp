/*
 * Tests the models pane against a model manager built over a models folder in the fixture's
 * temporary directory. Each test writes model files with install(), builds the manager and pane
 * with open(), then reads rows, badges, buttons, the space line and the error line, or drives them
 * with clicks. The fixture's settings, the `waiting` count and the `opened` folder list are shared
 * between the test, the manager and the pane. Files written before open() are what the pane starts
 * from; later changes to the folder reach it only through its own watching, which is why those
 * tests wait.
 */
#include "OfflineModels.h"
#include "WindowsFixture.h"

#include "pipeline/ModelManager.h"
#include "pipeline/Pipeline.h"
#include "base/ByteText.h"
#include "ui/shell/Sidebar.h"
#include "ui/shell/TextLabel.h"
#include "ui/windows/ModelsPane.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Catalogue ids used throughout; with nothing installed, kTurboQ5 is the selected model and the
// only row with the recommended badge.
const QString kTiny = QStringLiteral("ggml-tiny.bin");
const QString kBase = QStringLiteral("ggml-base.bin");
const QString kTurboQ5 = QStringLiteral("ggml-large-v3-turbo-q5_0.bin");

struct ModelsPaneTest : WindowsFixture {
    // Members are destroyed in reverse order, so the pane, which is built over *manager, goes
    // before the manager at the end of a test.
    std::unique_ptr<ModelManager> manager;
    std::unique_ptr<ModelsPane> pane;
    // The callback given to each pane returns this for any model id, so setting it after the pane
    // is made still changes what the next uninstall reports.
    int waiting = 0;

    QString models() const { return dir.filePath(QStringLiteral("Models")); }

    // A model file of its catalogue size, as a hole that takes no room.
    void install(const QString &id, qint64 bytes = -1)
    {
        // mkpath first, so install() also works after a test has removed the whole folder.
        QDir().mkpath(models());
        QFile file(QDir(models()).filePath(id));
        // Truncate so a second install of the same id starts from these leading bytes again; a
        // file of only zeros at catalogue size is not installed (see the last test).
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write("lmgg");
        // With the default -1 the catalogue row is dereferenced, so `id` must be in the catalogue;
        // 0 leaves just the four bytes, and any other size cuts or extends the file to that
        // length.
        file.resize(bytes >= 0 ? bytes : ModelManager::catalogRow(id)->bytes);
    }

    // The catalogue is taken by value so a test can change a row's size before the manager sees
    // it; `app` is where the application's own copies are looked for.
    void open(QList<WhisperModelInfo> catalog = ModelManager::catalog())
    {
        ModelManager::Options options = offlineModelOptions(models(), settings.get(), std::move(catalog));
        options.copyFolders = {dir.filePath(QStringLiteral("app"))};
        manager = std::make_unique<ModelManager>(options);
        // The id the pane asks about is ignored: every model gets the same `waiting` count.
        pane = std::make_unique<ModelsPane>(*manager, [this](const QString &) { return waiting; });
        pane->show();
    }

    ModelRow *row(const QString &id) { return pane->row(id); }
};

} // namespace

// With an empty folder every row is absent and offers a download, and nothing changes the default
// selection.
TEST_F(ModelsPaneTest, NothingInstalled)
{
    open();
    for (const WhisperModelInfo &m : ModelManager::catalog()) {
        EXPECT_EQ(row(m.id)->state(), ModelRow::State::Absent);
        EXPECT_EQ(row(m.id)->radioSymbol(), QStringLiteral("circle"));
        EXPECT_FALSE(row(m.id)->hasInUseBadge());
        EXPECT_EQ(row(m.id)->hasRecommendedBadge(), m.id == kTurboQ5);
        EXPECT_EQ(row(m.id)->button(QStringLiteral("install"))->text(), QStringLiteral("Download"));
    }
    // The expected text is built with ByteText::format so it follows that function's wording for
    // zero.
    EXPECT_EQ(pane->spaceText(), QStringLiteral("Space used: ") + ByteText::format(0));
    // A click on a row whose model is absent chooses nothing.
    QTest::mouseClick(row(kTiny), Qt::LeftButton);
    EXPECT_EQ(manager->selectedID(), kTurboQ5);
}

TEST_F(ModelsPaneTest, ModelNamesAreInTheInterfaceLanguage)
{
    const QStringList ids{kTiny, kBase, QStringLiteral("ggml-small-q5_1.bin"), QStringLiteral("ggml-medium-q5_0.bin"),
                          kTurboQ5, QStringLiteral("ggml-large-v3-q5_0.bin"), QStringLiteral("ggml-large-v3-turbo.bin")};
    for (const char *language : {"fr", "en"}) {
        LanguageGuard guard(QString::fromLatin1(language));
        // Only the full Large v3 Turbo name changes with the language; every other name is the
        // same in both.
        const bool fr = QByteArray(language) == "fr";
        open();
        QStringList names;
        for (const QString &id : ids)
            names << row(id)->findChild<TextLabel *>(QStringLiteral("modelName"))->text();
        EXPECT_EQ(names, (QStringList{QStringLiteral("Tiny"), QStringLiteral("Base"), QStringLiteral("Small (q5)"),
                                      QStringLiteral("Medium (q5)"), QStringLiteral("Large v3 Turbo (q5)"),
                                      QStringLiteral("Large v3 (q5)"),
                                      fr ? QStringLiteral("Large v3 Turbo (complet)")
                                         : QStringLiteral("Large v3 Turbo (full)")}))
            << language;
    }
}

TEST_F(ModelsPaneTest, InstalledRowsChooseAndShowTheModelInUse)
{
    install(kTiny);
    install(kBase);
    // kTiny comes before kBase in the catalogue order used here, so it is the one chosen.
    open(); // the default model is absent: the first installed one is chosen
    EXPECT_EQ(manager->selectedID(), kTiny);
    EXPECT_TRUE(row(kTiny)->inUse());
    EXPECT_TRUE(row(kTiny)->hasInUseBadge());
    EXPECT_EQ(row(kTiny)->radioSymbol(), QStringLiteral("largecircle.fill.circle"));
    EXPECT_EQ(row(kTiny)->button(QStringLiteral("use")), nullptr);
    EXPECT_NE(row(kTiny)->button(QStringLiteral("uninstall")), nullptr);
    // The files are holes, yet the space counts them: it is the files' length, not their room on
    // disk. 77691713 + 147951465 = 225643178 bytes, shown as 226 MB, decimal megabytes rounded.
    EXPECT_EQ(pane->spaceText(), QStringLiteral("Space used: ") + ByteText::format(77691713 + 147951465));
    EXPECT_EQ(pane->spaceText(), QStringLiteral("Space used: 226 MB"));

    click(row(kBase)->button(QStringLiteral("use")));
    EXPECT_EQ(settings->whisperModel(), kBase);
    EXPECT_TRUE(row(kBase)->inUse());
    EXPECT_FALSE(row(kTiny)->inUse());
    // A click at (4, 4) lands on the row itself rather than one of its buttons, and on an
    // installed model it makes that model the one in use.
    QTest::mouseClick(row(kTiny), Qt::LeftButton, {}, QPoint(4, 4)); // the row's own margin
    EXPECT_EQ(settings->whisperModel(), kTiny);
}

// Models put into the models folder or taken out of it by hand while the
// pane is open (a file manager, a copy in a terminal): the pane follows the
// folder at once, as the sidebar does, even when the folder is made then.
TEST_F(ModelsPaneTest, FollowsModelsAddedOrRemovedByHandWhileOpen)
{
    open();
    // The folder is deleted after the pane opened, so the pane must notice it being made again by
    // install().
    ASSERT_TRUE(QDir(models()).removeRecursively()); // the folder made again by hand
    install(kBase);
    // The long timeout leaves room for the folder watching to react; the test fails, not hangs, if
    // it never does.
    EXPECT_TRUE(waitFor([&] { return row(kBase)->state() == ModelRow::State::Installed; }, 180000));
    EXPECT_TRUE(row(kBase)->inUse()); // the only model: in use
    EXPECT_EQ(pane->spaceText(), QStringLiteral("Space used: ") + ByteText::format(147951465));

    install(kTiny);
    EXPECT_TRUE(waitFor([&] { return row(kTiny)->state() == ModelRow::State::Installed; }, 180000));
    EXPECT_NE(row(kTiny)->button(QStringLiteral("use")), nullptr);
    EXPECT_EQ(pane->spaceText(), QStringLiteral("Space used: ") + ByteText::format(147951465 + 77691713));

    ASSERT_TRUE(QFile::remove(QDir(models()).filePath(kBase)));
    EXPECT_TRUE(waitFor([&] { return row(kBase)->state() == ModelRow::State::Absent; }, 180000));
    EXPECT_EQ(row(kBase)->button(QStringLiteral("install"))->text(), QStringLiteral("Download"));
    // Losing kBase, the model in use, moves the mark to kTiny, the only installed model left.
    EXPECT_TRUE(waitFor([&] { return row(kTiny)->inUse(); })); // the mark moves to the one left
    EXPECT_EQ(pane->spaceText(), QStringLiteral("Space used: ") + ByteText::format(77691713));
}

TEST_F(ModelsPaneTest, UninstallingTheModelInUseMovesTheMark)
{
    install(kTiny);
    install(kBase);
    // Set before open() so kBase, not the first installed model, is in use when the pane starts.
    settings->setValue(QStringLiteral("whisperModel"), kBase);
    open();
    click(row(kBase)->button(QStringLiteral("uninstall")));
    // Lets the pane take in what the uninstall changed before its rows are read.
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFile::exists(QDir(models()).filePath(kBase)));
    EXPECT_TRUE(row(kTiny)->inUse());
    click(row(kTiny)->button(QStringLiteral("uninstall")));
    QCoreApplication::processEvents();
    // After the last installed model goes, no row is in use, not even the recommended one.
    for (const WhisperModelInfo &m : ModelManager::catalog())
        EXPECT_FALSE(row(m.id)->inUse()) << m.id.toStdString();
}

TEST_F(ModelsPaneTest, UninstallingAModelThatWaitingFilesUseSaysWhatHappens)
{
    install(kTiny);
    install(kBase);
    open();
    // Any count above zero makes the uninstall ask first; the file stays until the box is
    // answered.
    waiting = 2;
    click(row(kTiny)->button(QStringLiteral("uninstall")));
    QMessageBox *box = dialog(*pane, QStringLiteral("confirmUninstall"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->informativeText().isEmpty());
    EXPECT_TRUE(box->text().startsWith(QStringLiteral("2 waiting files were to be transcribed with this model.")))
        << box->text().toStdString();
    EXPECT_TRUE(QFile::exists(QDir(models()).filePath(kTiny))); // nothing yet
    // One file is one, in both languages.
    for (const char *language : {"fr", "en"}) {
        LanguageGuard guard(QString::fromLatin1(language));
        waiting = 1;
        // A new pane is made under each language guard, so its dialog is built while that language
        // is set; a count of one must read in the singular.
        pane = std::make_unique<ModelsPane>(*manager, [this](const QString &) { return waiting; });
        pane->show();
        click(row(kTiny)->button(QStringLiteral("uninstall")));
        QMessageBox *one = dialog(*pane, QStringLiteral("confirmUninstall"));
        ASSERT_NE(one, nullptr);
        EXPECT_EQ(one->text(),
                  QByteArray(language) == "fr"
                      ? QStringLiteral("1 fichier en attente devait être transcrit avec ce modèle. Si vous le "
                                       "désinstallez, il le sera avec un autre modèle installé ; s'il n'en reste "
                                       "aucun, son traitement s'arrêtera avec un message.")
                      : QStringLiteral("1 waiting file was to be transcribed with this model. If you uninstall it, it "
                                       "will be transcribed with another installed model; if none is left, its "
                                       "processing will stop with a message."));
        // Closing the box without its uninstall button leaves the model in place for the next
        // round.
        one->close();
    }
    waiting = 2;
    pane = std::make_unique<ModelsPane>(*manager, [this](const QString &) { return waiting; });
    pane->show();
    click(row(kTiny)->button(QStringLiteral("uninstall")));
    box = dialog(*pane, QStringLiteral("confirmUninstall"));
    ASSERT_NE(box, nullptr);
    // Only the box's own uninstall button removes the file; the mark then moves to kBase.
    click(box->findChild<QAbstractButton *>(QStringLiteral("uninstall")));
    EXPECT_FALSE(QFile::exists(QDir(models()).filePath(kTiny)));
    EXPECT_TRUE(row(kBase)->inUse());
}

TEST_F(ModelsPaneTest, DownloadShowsProgressAndCancelReturnsTheRow)
{
    open();
    // The offline options make a download start but never finish, so the row can be seen in its
    // downloading state at 0 %.
    click(row(kTiny)->button(QStringLiteral("install")));
    EXPECT_EQ(row(kTiny)->state(), ModelRow::State::Downloading);
    EXPECT_EQ(row(kTiny)->percent(), QStringLiteral("0 %"));
    click(row(kTiny)->button(QStringLiteral("cancel")));
    EXPECT_EQ(row(kTiny)->state(), ModelRow::State::Absent);
    EXPECT_FALSE(manager->isDownloading(kTiny));
    // Cancelling queues events; delivering them shows that a cancelled download leaves the error
    // line empty.
    QCoreApplication::sendPostedEvents(); // what the cancelled request queued
    QCoreApplication::processEvents();
    EXPECT_TRUE(pane->errorText().isEmpty()); // a cancelled download reports nothing

    // Nothing answers the request, so this download fails and its row goes back to absent with an
    // error.
    click(row(kBase)->button(QStringLiteral("install"))); // nothing listens: it fails
    ASSERT_TRUE(waitFor([&] { return !manager->isDownloading(kBase); }));
    EXPECT_TRUE(pane->errorText().startsWith(QStringLiteral("Download failed: ")));
    EXPECT_EQ(row(kBase)->state(), ModelRow::State::Absent);
}

TEST_F(ModelsPaneTest, PercentIsCutToAWholeNumber)
{
    // The fraction is cut, not rounded, and capped: 0.999 gives 99 %, 1.7 gives 100 %.
    const QList<std::pair<double, const char *>> cases{{0, "0 %"}, {0.5, "50 %"}, {0.999, "99 %"}, {1.0, "100 %"},
                                                       {1.7, "100 %"}};
    for (const auto &[progress, text] : cases)
        EXPECT_EQ(ModelsPane::percentText(progress), QString::fromUtf8(text)) << progress;
}

TEST_F(ModelsPaneTest, ApplicationCopyInstallsAndAFileFromDiskNeedsACatalogueName)
{
    QDir().mkpath(dir.filePath(QStringLiteral("app")));
    // The application's own copy, found through the copyFolders set in open().
    QFile copy(dir.filePath(QStringLiteral("app/") + kTiny));
    copy.open(QIODevice::WriteOnly);
    copy.write("lmgg shipped");
    copy.close();
    QList<WhisperModelInfo> catalog = ModelManager::catalog();
    // The catalogue size is set to the copy's length, 12 bytes, so it counts as whole and the
    // button reads Install instead of Download.
    for (WhisperModelInfo &m : catalog)
        if (m.id == kTiny)
            m.bytes = copy.size();
    open(catalog);
    EXPECT_EQ(row(kTiny)->button(QStringLiteral("install"))->text(), QStringLiteral("Install"));
    click(row(kTiny)->button(QStringLiteral("install")));
    EXPECT_EQ(row(kTiny)->state(), ModelRow::State::Installed);

    // An empty file with a name outside the catalogue is refused by its name.
    const QString picked = dir.filePath(QStringLiteral("my-model.bin"));
    QFile(picked).open(QIODevice::WriteOnly);
    manager->setFilePicker([picked](const QString &) { return std::optional<QString>(picked); });
    click(pane->findChild<QAbstractButton *>(QStringLiteral("installFromFile")));
    EXPECT_EQ(pane->errorText(), QStringLiteral("Unrecognised model name: my-model.bin"));

    click(pane->findChild<QAbstractButton *>(QStringLiteral("showModelsFolder")));
    // The fixture records the folders the pane asks to open; only the models folder is asked for.
    EXPECT_EQ(opened, QStringList{models()});
}

// A broken file is refused with its reason; the next good install clears it.
// The stand-in's marker among the application's copies is offered nowhere.
TEST_F(ModelsPaneTest, ARefusedFileSaysWhyAndAGoodInstallClearsIt)
{
    const QString app = dir.filePath(QStringLiteral("app"));
    QDir().mkpath(app);
    // A copy holding this text rather than the leading model bytes is not offered: kTiny's button
    // still reads Download.
    QFile marker(QDir(app).filePath(kTiny));
    marker.open(QIODevice::WriteOnly);
    marker.write("Palomet development stand-in model.\n");
    marker.close();
    QList<WhisperModelInfo> catalog = ModelManager::catalog();
    // A 1000-byte catalogue size lets the test write files that are too small or whole.
    for (WhisperModelInfo &m : catalog)
        if (m.id == kBase)
            m.bytes = 1000;
    open(catalog);
    EXPECT_EQ(row(kTiny)->button(QStringLiteral("install"))->text(), QStringLiteral("Download"));

    const QString picked = dir.filePath(QStringLiteral("downloads/") + kBase);
    QDir().mkpath(QFileInfo(picked).absolutePath());
    const auto pick = [&](const QByteArray &content) {
        QFile file(picked);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(content);
        file.close();
        // The picker is set again on each call and always hands back the same path, whose content
        // was just rewritten.
        manager->setFilePicker([picked](const QString &) { return std::optional<QString>(picked); });
        click(pane->findChild<QAbstractButton *>(QStringLiteral("installFromFile")));
    };
    // 4 + 96 = 100 bytes against a catalogue size of 1000, so it is refused as too small.
    pick("lmgg" + QByteArray(96, 'x'));
    EXPECT_EQ(pane->errorText(), QStringLiteral("“ggml-base.bin” is too small to be the Base model (100 bytes instead "
                                                "of about 1 kB): it is incomplete or damaged and was not installed."));
    EXPECT_EQ(row(kBase)->state(), ModelRow::State::Absent);
    // 4 + 996 = 1000 bytes, the catalogue size: it installs, and the error is cleared and hidden.
    pick("lmgg" + QByteArray(996, 'x'));
    EXPECT_EQ(row(kBase)->state(), ModelRow::State::Installed);
    EXPECT_EQ(pane->errorText(), QString());
    EXPECT_TRUE(pane->findChild<QWidget *>(QStringLiteral("error"))->isHidden());
}

TEST_F(ModelsPaneTest, WaitingFilesCountForTheirRequestedModelElseTheSelectedOne)
{
    const Project p = store->createProject(QStringLiteral("P"));
    MediaItem plain = readyItem(QStringLiteral("a.wav"));
    MediaItem requested = readyItem(QStringLiteral("b.wav"));
    requested.requestedModel = kBase;
    // No requested model and a speakers-only job: it counts for no model.
    MediaItem speakers = readyItem(QStringLiteral("c.wav"));
    for (const MediaItem &m : {plain, requested, speakers})
        store->addMedia(m, p.id);
    // No body is given to the pipeline, so the enqueued jobs stay waiting and can be counted.
    Pipeline pipeline; // no body: the jobs only wait while the loop does not run
    pipeline.enqueue(p.id, plain.id, JobMode::Full);
    pipeline.enqueue(p.id, requested.id, JobMode::Retranscribe);
    pipeline.enqueue(p.id, speakers.id, JobMode::Speakers);
    // Read the third argument as the selected model and the fourth as the one asked about: the
    // plain job counts for the selected model, the requested one for kBase, the speakers job for
    // neither, so kBase selected and asked about gives 2.
    EXPECT_EQ(ModelsPane::waitingUses(pipeline, *store, kTiny, kTiny), 1);
    EXPECT_EQ(ModelsPane::waitingUses(pipeline, *store, kTiny, kBase), 1);
    EXPECT_EQ(ModelsPane::waitingUses(pipeline, *store, kBase, kBase), 2);
    EXPECT_EQ(ModelsPane::waitingUses(pipeline, *store, kTiny, kTurboQ5), 0);
    // Empties the project's queue at the end of the test.
    pipeline.cancelAll(p.id);
}

// Files left in the models folder that are not whole models (an empty file,
// a copy cut short, zeros of the catalogue's size) are not installed: never
// in use, never counted, never what the sidebar announces. The space used is
// what the installed files take. A cut copy that is then completed by hand
// becomes installed.
TEST_F(ModelsPaneTest, AnEmptyCutOrZeroFileIsNoInstalledModel)
{
    const qint64 medium = ModelManager::catalogRow(QStringLiteral("ggml-medium-q5_0.bin"))->bytes;
    const qint64 tiny = ModelManager::catalogRow(kTiny)->bytes;
    const QString small = QStringLiteral("ggml-small-q5_1.bin");
    {
        // The braces close the zero file before the manager looks at the folder.
        QDir().mkpath(models());
        QFile zeros(QDir(models()).filePath(small));
        // A file of catalogue size holding only zeros, without the leading bytes.
        ASSERT_TRUE(zeros.open(QIODevice::WriteOnly) && zeros.resize(ModelManager::catalogRow(small)->bytes));
    }
    settings->setValue(QStringLiteral("whisperModel"), small);
    open();
    EXPECT_EQ(row(small)->state(), ModelRow::State::Absent);
    EXPECT_FALSE(row(small)->inUse());
    EXPECT_EQ(pane->spaceText(), QStringLiteral("Space used: ") + ByteText::format(0));
    // Neither the sidebar nor the active model lookup accepts the zero file, even though the
    // settings name it.
    EXPECT_EQ(Sidebar::nextEngine({models(), {}}), Sidebar::Engine::NoModel);
    EXPECT_EQ(ModelManager::activeModel(small, models(), {}, settings.get()), std::nullopt);

    // Empty, cut to half, and a little larger than the catalogue: only the larger one counts as
    // whole.
    install(kBase, 0);
    install(kTiny, tiny / 2);
    install(QStringLiteral("ggml-medium-q5_0.bin"), medium + 12345); // a newer build of it, a little larger
    settings->setValue(QStringLiteral("whisperModel"), kBase);
    open();
    for (const QString &id : {kBase, kTiny, small}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(row(id)->state(), ModelRow::State::Absent);
        EXPECT_FALSE(row(id)->inUse());
        EXPECT_EQ(row(id)->radioSymbol(), QStringLiteral("circle"));
        EXPECT_NE(row(id)->button(QStringLiteral("install")), nullptr);
    }
    // kBase, chosen in the settings, is not whole, so medium, the only whole model, is selected.
    EXPECT_EQ(manager->selectedID(), QStringLiteral("ggml-medium-q5_0.bin"));
    EXPECT_TRUE(row(QStringLiteral("ggml-medium-q5_0.bin"))->inUse());
    // A click on an absent row does not change the model in use.
    QTest::mouseClick(row(kBase), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(settings->whisperModel(), QStringLiteral("ggml-medium-q5_0.bin"));
    EXPECT_EQ(pane->spaceText(), QStringLiteral("Space used: ") + ByteText::format(medium + 12345));
    // The job does not pick them either.
    EXPECT_EQ(ModelManager::activeModel(kBase, models(), {}, settings.get())->path,
              QDir(models()).filePath(QStringLiteral("ggml-medium-q5_0.bin")));

    // The cut copy finishes.
    QFile cut(QDir(models()).filePath(kTiny));
    // ReadWrite keeps the leading bytes; resize then brings the file to its full catalogue size.
    ASSERT_TRUE(cut.open(QIODevice::ReadWrite));
    ASSERT_TRUE(cut.resize(tiny));
    cut.close();
    // Completed in place, the cut copy becomes installed and its bytes join the space used.
    EXPECT_TRUE(waitFor([&] { return row(kTiny)->state() == ModelRow::State::Installed; }, 180000));
    EXPECT_EQ(pane->spaceText(), QStringLiteral("Space used: ") + ByteText::format(medium + 12345 + tiny));
}
