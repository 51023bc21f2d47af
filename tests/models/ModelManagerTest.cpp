/*
 * Tests ModelManager's catalogue and the static helpers that choose, list and locate models. It
 * also tests an instance's install, installFromFile, remove and selection handling, all on files
 * in a temporary folder. A file counts as a model only when it begins with the lmgg header and is
 * larger than half its catalogue row's size. The cases check this rule for the folder scan, for
 * copies in the application folder and for picked files alike. The fixture's make builds a manager
 * from offlineModelOptions plus an application copy folder. The last two tests set PL_ROOT,
 * XDG_DATA_HOME and PL_MODEL_BASE_URL to check the default folder and download address.
 */
#include "OfflineModels.h"
#include "ModelTestSupport.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kBase = QStringLiteral("ggml-base.bin");
const QString kMedium = QStringLiteral("ggml-medium-q5_0.bin");
const QString kTurboQ5 = QStringLiteral("ggml-large-v3-turbo-q5_0.bin");
const QString kLargeQ5 = QStringLiteral("ggml-large-v3-q5_0.bin");
const QString kTurbo = QStringLiteral("ggml-large-v3-turbo.bin");

// Dereferences catalogRow without a check. catalogRow returns nullptr for ids outside the
// catalogue, so pass only catalogue ids.
const WhisperModelInfo &row(const QString &id)
{
    return *ModelManager::catalogRow(id);
}

struct ModelManagerTest : ::testing::Test {
    LanguageGuard english{QStringLiteral("en")};
    QTemporaryDir dir;
    Settings settings{dir.filePath(QStringLiteral("settings.conf"))};

    QString models() const { return dir.filePath(QStringLiteral("Models")); }
    QString copies() const { return dir.filePath(QStringLiteral("app")); }
    QString model(const QString &id) const { return QDir(models()).filePath(id); }

    // Defaults to the real catalogue. Tests that write small files pass tinyCatalog so those files
    // can count as whole models.
    std::unique_ptr<ModelManager> make(QList<WhisperModelInfo> catalog = ModelManager::catalog())
    {
        ModelManager::Options options = offlineModelOptions(models(), &settings, std::move(catalog));
        options.copyFolders = {copies()};
        return std::make_unique<ModelManager>(options);
    }
};

TEST(ModelCatalog, SevenRowsWithOneRecommendedDefault)
{
    const auto &rows = ModelManager::catalog();
    ASSERT_EQ(rows.size(), 7);
    EXPECT_EQ(rows.first().id, kTiny);
    EXPECT_EQ(rows.last().id, kTurbo);
    int recommended = 0;
    for (const WhisperModelInfo &r : rows)
        recommended += r.recommended ? 1 : 0;
    EXPECT_EQ(recommended, 1);
    EXPECT_TRUE(row(kTurboQ5).recommended);
    // Sizes are exact byte counts, checked here for the recommended row.
    EXPECT_EQ(row(kTurboQ5).bytes, 574041195);
    // The full and quantised turbo rows share one dtw preset.
    EXPECT_EQ(row(kTurbo).dtw, row(kTurboQ5).dtw);
    // An unknown id gives nullptr rather than a row.
    EXPECT_EQ(ModelManager::catalogRow(QStringLiteral("ggml-huge.bin")), nullptr);
}

struct ActiveCase {
    const char *name;
    QStringList installed;       // files in the models folder
    QStringList copied;          // files among the application's copies
    std::optional<QString> preferred;
    std::optional<QString> setting; // "whisperModel"
    std::optional<QString> expected;
    QString dtw;
    bool fromCopy = false;
};

TEST_F(ModelManagerTest, ActiveModelTriesTheWantedOneThenTheLargestInstalled)
{
    const QString custom = QStringLiteral("custom.bin");
    // The wanted model is the preferred argument, else the whisperModel setting, and it is used
    // when installed in the folder. Otherwise the installed model nearest the catalogue's end
    // wins, as large-v3-q5 does over tiny. Only when the folder holds nothing is the application
    // copy of the wanted model used; copies of other models never are. A model outside the
    // catalogue is accepted by name with an empty dtw, while a value containing a path finds
    // nothing.
    const QList<ActiveCase> cases{
        {"nothing anywhere", {}, {}, std::nullopt, std::nullopt, std::nullopt, {}},
        {"setting missing, only base", {kBase}, {}, std::nullopt, std::nullopt, kBase, QStringLiteral("base")},
        {"wanted not installed: last rows first", {kTiny, kLargeQ5}, {}, kMedium, {}, kLargeQ5,
         QStringLiteral("large.v3")},
        {"the setting is the wanted one", {kTiny, kTurbo}, {}, std::nullopt, kTiny, kTiny, QStringLiteral("tiny")},
        {"the argument wins over the setting", {kTiny, kBase}, {}, kBase, kTiny, kBase, QStringLiteral("base")},
        {"outside the catalogue: no preset", {kTiny, custom}, {}, custom, {}, custom, {}},
        {"application copy of the wanted one", {}, {kBase}, kBase, {}, kBase, QStringLiteral("base"), true},
        {"installed beats application copy", {kTiny}, {kBase}, kBase, {}, kTiny, QStringLiteral("tiny")},
        {"copies of other models are not used", {}, {kBase}, kTiny, {}, std::nullopt, {}},
        {"a path is no model id", {}, {}, QStringLiteral("../secret.bin"), {}, std::nullopt, {}},
    };
    writeFile(dir.filePath(QStringLiteral("secret.bin")), "not a model");
    int index = 0;
    for (const ActiveCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets fresh folders; index advances on the second line so both folders share
        // one number.
        const QString folder = dir.filePath(QStringLiteral("active%1/Models").arg(index));
        const QString copyFolder = dir.filePath(QStringLiteral("active%1/app").arg(index++));
        QDir().mkpath(folder);
        for (const QString &id : c.installed)
            writeModel(QDir(folder).filePath(id));
        for (const QString &id : c.copied)
            writeModel(QDir(copyFolder).filePath(id));
        // The setting is written or removed in every case, so no case's value carries into the
        // next.
        if (c.setting)
            settings.setValue(QStringLiteral("whisperModel"), *c.setting);
        else
            settings.remove(QStringLiteral("whisperModel"));

        const auto active = ModelManager::activeModel(c.preferred, folder, {copyFolder}, &settings);
        if (!c.expected) {
            EXPECT_FALSE(active.has_value());
            continue;
        }
        ASSERT_TRUE(active.has_value());
        // The expected path shows which folder the model was taken from.
        EXPECT_EQ(active->path, QDir(c.fromCopy ? copyFolder : folder).filePath(*c.expected));
        EXPECT_EQ(active->dtw, c.dtw);
    }
}

TEST_F(ModelManagerTest, InstalledIDsListTheFolderThenTheApplicationsCopies)
{
    // Empty before any file has been written.
    EXPECT_TRUE(ModelManager::installedIDs(models(), {copies()}).isEmpty());
    writeModel(model(kLargeQ5));
    writeModel(model(kTiny));
    writeFile(model(QStringLiteral("notes.txt")), "ignored");
    writeModel(QDir(copies()).filePath(kMedium));
    writeModel(QDir(copies()).filePath(kTiny));
    // Folder entries come in catalogue order: tiny precedes large-v3-q5 although it sorts after it
    // by name. Copies not already listed follow, so medium appears but tiny is not repeated.
    // notes.txt is skipped.
    EXPECT_EQ(ModelManager::installedIDs(models(), {copies()}), (QStringList{kTiny, kLargeQ5, kMedium}));
}

// A file in the models folder is a model only when it begins as a ggml model
// does and is of a size the install accepts for it: more than half its
// catalogue size. Empty, cut and zero-filled files are neither installed,
// chosen, nor used to transcribe.
TEST_F(ModelManagerTest, OnlyWholeFilesAreInstalledModels)
{
    struct Case {
        const char *what;
        qint64 bytes;
        bool installed;
        QByteArray start = "lmgg"; // what the file begins with
    };
    const qint64 base = row(kBase).bytes;
    // Against base's catalogue size, 0 bytes, 4 bytes and exactly half fail, while half plus one
    // byte passes. At full size the first bytes decide: zeros, an HTML page and the reversed
    // header all fail.
    const Case cases[] = {
        {"empty", 0, false},
        {"header only", 4, false},
        {"half", base / 2, false},
        {"zeros of the catalogue's size", base, false, QByteArray(4, '\0')},
        {"a page of the catalogue's size", base, false, "<!DOCTYPE html>"},
        {"the magic in the other byte order", base, false, "ggml"},
        {"more than half", base / 2 + 1, true},
        {"the catalogue's size", base, true},
        {"larger", base + 1000, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(models()).removeRecursively();
        // tiny is always a whole model, giving the selection and activeModel a fallback.
        writeModel(model(kTiny));
        writeModel(model(kBase), c.bytes);
        if (c.bytes > 0) {
            // ReadWrite keeps the file's size and overwrites only its first bytes with the case's
            // header.
            QFile file(model(kBase));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.write(c.start) == c.start.size());
        }
        settings.setValue(QStringLiteral("whisperModel"), kBase);
        auto manager = make();
        EXPECT_EQ(manager->isInstalled(kBase), c.installed);
        // When base is refused, selectedID falls back to tiny even though the setting names base.
        EXPECT_EQ(manager->selectedID(), c.installed ? kBase : kTiny);
        EXPECT_EQ(ModelManager::installedIDs(models(), {}),
                  c.installed ? QStringList({kTiny, kBase}) : QStringList{kTiny});
        EXPECT_EQ(ModelManager::activeModel(kBase, models(), {}, &settings)->path, model(c.installed ? kBase : kTiny));
    }
    // A file outside the catalogue counts when it holds something.
    writeFile(model(QStringLiteral("custom.bin")), QByteArray());
    // The empty custom.bin is passed over, and the choice falls back to base, left by the last
    // case at catalogue size plus 1000.
    EXPECT_EQ(ModelManager::activeModel(QStringLiteral("custom.bin"), models(), {}, &settings)->path, model(kBase));
}

// The application's copy replaces a cut file of the same name left in the
// folder (nothing else can be there: the row offers the install only when the
// model is not installed).
TEST_F(ModelManagerTest, InstallingTheApplicationsCopyReplacesACutFile)
{
    writeFile(QDir(copies()).filePath(kBase), "lmgg shipped base");
    // An empty file already sits at the destination, so isInstalled is false and the install is
    // offered.
    writeFile(model(kBase), QByteArray());
    auto manager = make(tinyCatalog(16));
    EXPECT_FALSE(manager->isInstalled(kBase));
    // install returns with the copy already in place, so the checks need no waiting.
    manager->install(row(kBase));
    EXPECT_EQ(manager->lastError(), QString());
    EXPECT_EQ(readFile(model(kBase)), QByteArray("lmgg shipped base"));
    EXPECT_TRUE(manager->isInstalled(kBase));
}

TEST_F(ModelManagerTest, RefreshRepairsTheSelectionAndRemovalMovesIt)
{
    writeModel(model(kBase));
    writeModel(model(kMedium));
    settings.setValue(QStringLiteral("whisperModel"), kTurboQ5);
    auto manager = make();
    EXPECT_EQ(manager->installed(), (QSet<QString>{kBase, kMedium}));
    EXPECT_EQ(manager->selectedID(), kBase); // first installed in catalogue order
    EXPECT_EQ(ModelManager::activeModel(std::nullopt, models(), {}, &settings)->dtw, QStringLiteral("base"));

    QSignalSpy selection(manager.get(), &ModelManager::selectedIDChanged);
    // Removing the selected model deletes its file, moves the selection to the next installed
    // model and emits selectedIDChanged once.
    manager->remove(row(kBase));
    EXPECT_FALSE(QFile::exists(model(kBase)));
    EXPECT_EQ(manager->selectedID(), kMedium);
    EXPECT_EQ(selection.count(), 1);

    manager->remove(row(kMedium));
    EXPECT_TRUE(manager->installed().isEmpty());
    EXPECT_EQ(manager->selectedID(), kMedium); // stays on the removed one
}

TEST_F(ModelManagerTest, InstallCopiesTheApplicationsCopyWithoutDownloading)
{
    writeFile(QDir(copies()).filePath(kBase), "lmgg shipped base");
    auto manager = make(tinyCatalog(16));
    // localCopy finds the shipped file in the copy folder, which lets install copy instead of
    // download.
    EXPECT_EQ(manager->localCopy(kBase), QDir(copies()).filePath(kBase));
    QSignalSpy downloads(manager.get(), &ModelManager::downloadingChanged);
    manager->install(row(kBase));
    EXPECT_EQ(readFile(model(kBase)), QByteArray("lmgg shipped base"));
    // The application's file is copied, not moved.
    EXPECT_TRUE(QFile::exists(QDir(copies()).filePath(kBase)));
    EXPECT_TRUE(manager->isInstalled(kBase));
    // downloadingChanged never fires, so no download state was entered.
    EXPECT_EQ(downloads.count(), 0);
    EXPECT_EQ(manager->lastError(), QString());
}

TEST_F(ModelManagerTest, InstallFromFileChecksTheNameAndReplaces)
{
    auto manager = make(tinyCatalog(8));
    // The picked file sits outside the models folder, with a name that is no catalogue id.
    const QString picked = dir.filePath(QStringLiteral("downloads/whisper.bin"));
    writeFile(picked, "x");
    // The name is checked first, and whisper.bin is refused before anything is written.
    manager->installFromFile(picked);
    EXPECT_EQ(manager->lastError(), QStringLiteral("Unrecognised model name: whisper.bin"));
    EXPECT_TRUE(QDir(models()).entryList(QDir::Files).isEmpty());

    {
        LanguageGuard french{QStringLiteral("fr")};
        manager->installFromFile(picked);
        EXPECT_EQ(manager->lastError(), QStringLiteral("Nom de modèle non reconnu : whisper.bin"));
    }

    writeFile(model(kMedium), "lmgg old medium");
    const QString medium = dir.filePath(QStringLiteral("downloads/") + kMedium);
    writeFile(medium, "lmgg new medium");
    // A file of the same name already in the folder is replaced by the picked one.
    manager->installFromFile(medium);
    EXPECT_EQ(readFile(model(kMedium)), QByteArray("lmgg new medium"));
    EXPECT_EQ(readFile(medium), QByteArray("lmgg new medium")); // the picked file stays
    EXPECT_TRUE(manager->isInstalled(kMedium));
    EXPECT_EQ(manager->lastError(), QString());
}

// A file is installed only when it can be the model its name says: a ggml
// file of more than half the catalogue size, as for a download.
TEST_F(ModelManagerTest, InstallFromFileRefusesWhatCannotBeThatModel)
{
    const QByteArray header("lmgg");
    struct Case {
        const char *what;
        QByteArray content;
        QString error; // empty: installed
    };
    // With the real catalogue, a 5000-byte ggml file fails the size rule, and the message reports
    // both sizes rounded (5 kB against about 148 MB). Anything without the header, the marker text
    // and an empty file included, fails the format check instead.
    const Case cases[] = {
        {"ggml, 5 kB", header + QByteArray(5000 - 4, 'x'),
         QStringLiteral("“ggml-base.bin” is too small to be the Base model (5 kB instead of about 148 MB): it is "
                        "incomplete or damaged and was not installed.")},
        {"text", QByteArray("not a model at all"),
         QStringLiteral("“ggml-base.bin” is not a Whisper model (ggml format): it was not installed.")},
        {"marker", QByteArray("Palomet development stand-in model.\n"),
         QStringLiteral("“ggml-base.bin” is not a Whisper model (ggml format): it was not installed.")},
        {"empty", QByteArray(),
         QStringLiteral("“ggml-base.bin” is not a Whisper model (ggml format): it was not installed.")},
    };
    // The model already installed under that name must outlive every refusal.
    writeFile(model(kBase), "lmgg the good one");
    auto manager = make();
    const QString picked = dir.filePath(QStringLiteral("downloads/") + kBase);
    for (const Case &c : cases) {
        writeFile(picked, c.content);
        manager->installFromFile(picked);
        EXPECT_EQ(manager->lastError(), c.error) << c.what;
        EXPECT_EQ(readFile(model(kBase)), QByteArray("lmgg the good one")) << c.what; // kept
    }
    LanguageGuard french(QStringLiteral("fr"));
    writeFile(picked, header + QByteArray(5000 - 4, 'x'));
    manager->installFromFile(picked);
    // The French message uses French units and quotation marks as well as French words.
    EXPECT_EQ(manager->lastError(), QStringLiteral("« ggml-base.bin » est trop petit pour être le modèle Base (5 ko au "
                                                   "lieu d'environ 148 Mo) : il est incomplet ou abîmé et n'a pas été "
                                                   "installé."));
}

TEST_F(ModelManagerTest, InstallFromFileTakesMoreThanHalfTheSizeAndClearsTheError)
{
    auto manager = make(tinyCatalog(1000));
    const QString picked = dir.filePath(QStringLiteral("downloads/") + kBase);
    // With a 1000-byte catalogue, 500 bytes is exactly half and is refused, while 501 below is
    // accepted.
    writeFile(picked, "lmgg" + QByteArray(500 - 4, 'x')); // exactly half: a cut file
    manager->installFromFile(picked);
    EXPECT_FALSE(manager->lastError().isEmpty());
    EXPECT_FALSE(manager->isInstalled(kBase));
    writeFile(picked, "lmgg" + QByteArray(501 - 4, 'x'));
    manager->installFromFile(picked);
    EXPECT_EQ(manager->lastError(), QString()); // the earlier refusal is gone
    EXPECT_TRUE(manager->isInstalled(kBase));
}

// The stand-in's marker lets development builds transcribe; it is never
// offered as a model to install, while a shipped ggml copy is.
TEST_F(ModelManagerTest, TheDevelopmentMarkerIsNoInstallableCopy)
{
    writeFile(QDir(copies()).filePath(kTiny), "Palomet development stand-in model.\n");
    writeFile(QDir(copies()).filePath(kBase), "lmgg shipped base");
    auto manager = make();
    // The instance's localCopy rejects the marker file, so no install from it is offered.
    EXPECT_EQ(manager->localCopy(kTiny), std::nullopt);
    EXPECT_EQ(manager->localCopy(kBase), QDir(copies()).filePath(kBase));
    // The stand-in still finds it to transcribe with.
    EXPECT_EQ(ModelManager::localCopy(kTiny, {copies()}), QDir(copies()).filePath(kTiny));
}

TEST_F(ModelManagerTest, PickingTheInstalledFileItselfLosesNothing)
{
    writeFile(model(kTiny), "lmgg the model");
    auto manager = make(tinyCatalog(8));
    // Source and destination are the same file, which must survive with its content.
    manager->installFromFile(model(kTiny));
    EXPECT_EQ(manager->lastError(), QString());
    EXPECT_EQ(readFile(model(kTiny)), QByteArray("lmgg the model"));
    EXPECT_TRUE(manager->isInstalled(kTiny));
}

TEST_F(ModelManagerTest, MissingPickedFileKeepsTheInstalledModel)
{
    writeFile(model(kTiny), "the model");
    auto manager = make();
    const QString gone = dir.filePath(QStringLiteral("gone/") + kTiny);
    // The picked path does not exist.
    manager->installFromFile(gone);
    QFile missing(gone);
    missing.open(QIODevice::ReadOnly);
    EXPECT_EQ(manager->lastError(), missing.errorString()); // the system's reason, nothing added
    EXPECT_EQ(readFile(model(kTiny)), QByteArray("the model"));
}

TEST_F(ModelManagerTest, InstallFromFileAsksWithTheModelPrompt)
{
    auto manager = make(tinyCatalog(8));
    manager->installFromFile(); // no picker installed: nothing happens
    EXPECT_TRUE(manager->installed().isEmpty());

    QStringList prompts;
    std::optional<QString> answer;
    // The picker receives the prompt and returns the chosen path, or nullopt when the choice is
    // cancelled.
    manager->setFilePicker([&](const QString &prompt) {
        prompts << prompt;
        return answer;
    });
    manager->installFromFile(); // cancelled
    EXPECT_TRUE(manager->installed().isEmpty());
    EXPECT_TRUE(manager->lastError().isEmpty());

    const QString picked = dir.filePath(QStringLiteral("downloads/") + kBase);
    writeFile(picked, "lmgg base model");
    answer = picked;
    manager->installFromFile();
    EXPECT_TRUE(manager->isInstalled(kBase));
    EXPECT_EQ(readFile(model(kBase)), QByteArray("lmgg base model"));
    // The two calls made with a picker each asked once with the same prompt; the call without a
    // picker asked nothing.
    EXPECT_EQ(prompts, QStringList(2, QStringLiteral("Choose a Whisper model file (ggml-….bin)")));
    LanguageGuard french(QStringLiteral("fr"));
    EXPECT_EQ(ModelManager::filePrompt(), QStringLiteral("Choisissez un fichier de modèle Whisper (ggml-….bin)"));
}

TEST(ModelFolder, PlRootPresenceDecides)
{
    EnvGuard root("PL_ROOT");
    EnvGuard data("XDG_DATA_HOME");
    QTemporaryDir dir;
    const QString userData = dir.filePath(QStringLiteral("userdata"));
    // XDG_DATA_HOME moves GenericDataLocation into the temporary folder, so the default can be
    // checked without touching the user's data.
    data.set(userData.toLocal8Bit());

    // Unset PL_ROOT gives the application's folder under the per-user data location.
    root.unset();
    EXPECT_EQ(ModelManager::defaultFolder(),
              QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                  .filePath(QStringLiteral("Palomet/Models")));
    EXPECT_TRUE(ModelManager::defaultFolder().startsWith(userData));

    // PL_ROOT set but empty gives Models under the current directory, not the data location.
    root.set(QByteArray());
    EXPECT_EQ(ModelManager::defaultFolder(), QDir::current().absoluteFilePath(QStringLiteral("Models")));

    const QString plRoot = dir.filePath(QStringLiteral("root"));
    root.set(plRoot.toLocal8Bit());
    // PL_ROOT set gives Models directly under its value.
    EXPECT_EQ(ModelManager::defaultFolder(), QDir(plRoot).filePath(QStringLiteral("Models")));

    // Models are read from and written to PL_ROOT/Models only.
    Settings settings(dir.filePath(QStringLiteral("settings.conf")));
    // Options::standard() takes its folder from defaultFolder, so the manager follows PL_ROOT.
    ModelManager::Options options = ModelManager::Options::standard();
    options.copyFolders = {};
    options.settings = &settings;
    writeModel(QDir(plRoot).filePath(QStringLiteral("Models/") + kBase));
    ModelManager manager(options);
    EXPECT_EQ(manager.folder(), QDir(plRoot).filePath(QStringLiteral("Models")));
    EXPECT_TRUE(manager.isInstalled(kBase));
    // tiny is wanted but not installed, so activeModel falls back to base under PL_ROOT.
    EXPECT_EQ(ModelManager::activeModel(kTiny, ModelManager::defaultFolder(), {}, &settings)->path,
              QDir(plRoot).filePath(QStringLiteral("Models/") + kBase));
    // Nothing was created in the per-user data location.
    EXPECT_FALSE(QFileInfo::exists(userData + QStringLiteral("/Palomet")));
}

TEST(ModelRepository, BaseAddressIsHttpsUnlessATestServesItLocally)
{
    EnvGuard base("PL_MODEL_BASE_URL");
    base.unset();
    const QUrl standard = ModelManager::defaultBaseUrl();
    // Without the variable, the build's constant is used. It is https and ends with a slash, so a
    // model id can be appended directly.
    EXPECT_EQ(standard, QUrl(QStringLiteral(PALOMET_MODEL_BASE_URL)));
    EXPECT_EQ(standard.scheme(), QStringLiteral("https"));
    EXPECT_TRUE(standard.path().endsWith(QLatin1Char('/')));

    const struct {
        const char *value;
        QString expected; // empty: the build's address
    } cases[] = {
        {"http://127.0.0.1:8080/m", QStringLiteral("http://127.0.0.1:8080/m/")},
        {"http://localhost/models/", QStringLiteral("http://localhost/models/")},
        {"https://mirror.example.org/ggml/", QStringLiteral("https://mirror.example.org/ggml/")},
        {"http://mirror.example.org/ggml/", {}},
        {"ftp://127.0.0.1/", {}},
        {"not an address", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        base.set(c.value);
        EXPECT_EQ(ModelManager::defaultBaseUrl(), c.expected.isEmpty() ? standard : QUrl(c.expected));
    }
}

} // namespace
