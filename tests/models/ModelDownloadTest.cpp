#include "LoopbackServer.h"
#include "ModelTestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct ModelDownloadTest : ::testing::Test {
    LanguageGuard english{QStringLiteral("en")};
    QTemporaryDir dir;
    // The settings file lives in the temporary folder, so every test gets its own.
    Settings settings{dir.filePath(QStringLiteral("settings.conf"))};
    LoopbackServer server;

    QString models(const QString &sub = QStringLiteral("Models")) const { return dir.filePath(sub); }

    // catalogueBytes is the size a download is held to when the server sends no Content-Length.
    std::unique_ptr<ModelManager> make(const QString &folder, qint64 catalogueBytes = 1000)
    {
        ModelManager::Options options;
        options.folder = folder;
        options.baseUrl = QUrl(QString::fromLatin1(server.base()));
        // Nothing in these tests writes to this copy folder, so install has no local copy to use
        // and must download.
        options.copyFolders = {dir.filePath(QStringLiteral("app"))};
        options.catalog = tinyCatalog(catalogueBytes);
        options.settings = &settings;
        return std::make_unique<ModelManager>(options, nullptr);
    }
};

TEST_F(ModelDownloadTest, CompleteBodyIsInstalledUnderItsIdAndSelected)
{
    server.response.body = body(1000);
    auto manager = make(models());
    manager->install(manager->models().first());
    EXPECT_TRUE(manager->isDownloading(kTiny));
    // install has started the download when it returns, and the progress fraction starts at 0.
    EXPECT_EQ(manager->downloading().value(kTiny, -1), 0.0);

    ASSERT_TRUE(waitFor([&] { return !manager->isDownloading(kTiny); }));
    // Exactly one request, for the base path followed by the model id.
    EXPECT_EQ(server.paths, QList<QByteArray>{"/models/ggml-tiny.bin"});
    EXPECT_EQ(readFile(QDir(models()).filePath(kTiny)), body(1000));
    // The body goes to a .part file while it arrives; after a successful install none stays
    // behind.
    EXPECT_FALSE(QFile::exists(QDir(models()).filePath(kTiny + QStringLiteral(".part"))));
    EXPECT_TRUE(manager->isInstalled(kTiny));
    EXPECT_TRUE(manager->downloading().isEmpty());
    EXPECT_EQ(manager->lastError(), QString());
    EXPECT_EQ(manager->selectedID(), kTiny); // the selected model was not installed
}

struct DownloadCase {
    const char *name;
    LoopbackServer::Response response;
    bool installs;
    QString error; // the whole message, or its start when `prefixOnly`
    bool prefixOnly = false;
};

TEST_F(ModelDownloadTest, OnlyAWholeFileWithASuccessStatusIsInstalled)
{
    using R = LoopbackServer::Response;
    const QString incomplete = QStringLiteral("Incomplete download");
    const QString failed = QStringLiteral("Download failed: ");
    // Against the 1000-byte catalogue, a body without Content-Length passes only at exactly 1000
    // bytes; 999 and 1001 fail. With a Content-Length, 900 announced and sent passes, while 500
    // fails because exactly half the catalogue size is not enough. A Content-Length of 1000
    // followed by 600 bytes and a close is a transfer error. An error status fails even when the
    // body has the right size.
    const QList<DownloadCase> cases{
        {"whole file, announced", R{200, "OK", body(1000), -2, -1}, true, {}},
        {"whole file, no length", R{200, "OK", body(1000), -1, -1}, true, {}},
        {"announced length rules over the catalogue", R{200, "OK", body(900), -2, -1}, true, {}},
        {"half body, honest length", R{200, "OK", body(500), -2, -1}, false, incomplete},
        {"one byte short, no length", R{200, "OK", body(999), -1, -1}, false, incomplete},
        {"one byte long, no length", R{200, "OK", body(1001), -1, -1}, false, incomplete},
        {"cut transfer", R{200, "OK", body(600), 1000, -1}, false, failed, true},
        {"error page of the right size", R{404, "Not Found", body(1000), -2, -1}, false,
         failed + QStringLiteral("HTTP 404 Not Found")},
        {"server error", R{500, "Internal Server Error", body(20), -2, -1}, false,
         failed + QStringLiteral("HTTP 500 Internal Server Error")},
        {"whole file of zeros", R{200, "OK", QByteArray(1000, '\0'), -2, -1}, false,
         QStringLiteral("The downloaded file is not a Whisper model (ggml format)")},
        {"page of the right size", R{200, "OK", QByteArray("<html>").leftJustified(1000, ' '), -1, -1}, false,
         QStringLiteral("The downloaded file is not a Whisper model (ggml format)")},
    };
    int index = 0;
    for (const DownloadCase &c : cases) {
        SCOPED_TRACE(c.name);
        server.response = c.response;
        // Each case gets its own folder, so a model installed by an earlier case cannot make a
        // later one look installed.
        const QString folder = models(QStringLiteral("case%1").arg(index++));
        auto manager = make(folder);
        manager->install(manager->models().first());
        ASSERT_TRUE(waitFor([&] { return !manager->isDownloading(kTiny); }));

        const QString model = QDir(folder).filePath(kTiny);
        EXPECT_EQ(QFile::exists(model), c.installs);
        EXPECT_EQ(manager->isInstalled(kTiny), c.installs);
        // No case, passing or failing, leaves a .part file.
        EXPECT_FALSE(QFile::exists(model + QStringLiteral(".part")));
        if (c.installs) {
            EXPECT_EQ(readFile(model), c.response.body);
        }
        if (c.prefixOnly) {
            EXPECT_TRUE(manager->lastError().startsWith(c.error)) << manager->lastError().toStdString();
        } else {
            EXPECT_EQ(manager->lastError(), c.error);
        }
    }
}

TEST_F(ModelDownloadTest, IncompleteDownloadIsReportedInFrench)
{
    LanguageGuard french{QStringLiteral("fr")};
    server.response.body = body(400);
    auto manager = make(models());
    manager->install(manager->models().first());
    ASSERT_TRUE(waitFor([&] { return !manager->isDownloading(kTiny); }));
    // The incomplete-download message follows the language set by the LanguageGuard above.
    EXPECT_EQ(manager->lastError(), QStringLiteral("Téléchargement incomplet"));
}

TEST_F(ModelDownloadTest, FailedDownloadKeepsTheInstalledModel)
{
    writeFile(QDir(models()).filePath(kTiny), "previous model");
    // 300 bytes announced as 300 is incomplete against the 1000-byte catalogue, so the file
    // already there must survive.
    server.response = {200, "OK", body(300), -2, -1};
    auto manager = make(models());
    manager->install(manager->models().first());
    ASSERT_TRUE(waitFor([&] { return !manager->isDownloading(kTiny); }));
    EXPECT_EQ(readFile(QDir(models()).filePath(kTiny)), QByteArray("previous model"));
}

TEST_F(ModelDownloadTest, ProgressUsesTheAnnouncedLengthElseTheCatalogueSize)
{
    struct Case {
        const char *name;
        LoopbackServer::Response response;
        double fraction;
    };
    // 200 of 800 announced bytes and 250 of the 1000 catalogue bytes both give 0.25, showing which
    // size divides.
    const QList<Case> cases{
        {"announced 800", {200, "OK", body(800), -2, 200}, 0.25},
        {"no length, catalogue 1000", {200, "OK", body(1000), -1, 250}, 0.25},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.response = c.response;
        server.paths.clear();
        auto manager = make(models(QStringLiteral("progress%1").arg(index++)));
        manager->install(manager->models().first());
        // The server sends the held part 200 ms after the headers, so the first non-zero fraction
        // reflects exactly holdAfter bytes.
        ASSERT_TRUE(waitFor([&] { return manager->downloading().value(kTiny) > 0; }));
        EXPECT_DOUBLE_EQ(manager->downloading().value(kTiny), c.fraction);

        manager->install(manager->models().first()); // already running: nothing more
        server.release();
        ASSERT_TRUE(waitFor([&] { return !manager->isDownloading(kTiny); }));
        EXPECT_TRUE(manager->isInstalled(kTiny));
        // One request in total shows the second install started no other download.
        EXPECT_EQ(server.paths.size(), 1);
    }
}

TEST_F(ModelDownloadTest, CancelLeavesNoPartialFileAndNoModel)
{
    // No Content-Length and 500 of 1000 bytes held, so progress, measured against the catalogue
    // size, stops at 0.5.
    server.response = {200, "OK", body(1000), -1, 500};
    auto manager = make(models());
    const QString model = QDir(models()).filePath(kTiny);
    const QString part = model + QStringLiteral(".part");
    manager->install(manager->models().first());
    ASSERT_TRUE(waitFor([&] { return manager->downloading().value(kTiny) == 0.5; }));
    // Streamed to disk as it arrives.
    EXPECT_TRUE(waitFor([&] { return QFileInfo(part).size() == 500; }));

    // Cancelling must not be reported as an error; the spy counts lastErrorChanged from here on.
    QSignalSpy errors(manager.get(), &ModelManager::lastErrorChanged);
    manager->cancelDownload(kTiny);
    // cancelDownload takes effect before it returns: the state and the .part file are gone without
    // waiting for events.
    EXPECT_FALSE(manager->isDownloading(kTiny));
    EXPECT_TRUE(manager->downloading().isEmpty());
    EXPECT_FALSE(QFile::exists(part));

    server.release(); // the rest arrives after the cancel
    ASSERT_TRUE(waitFor([&] { return server.releasedAndClosed(); }));
    // Delivers anything still queued from the released data before the final checks.
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFile::exists(part));
    EXPECT_FALSE(QFile::exists(model));
    EXPECT_FALSE(manager->isInstalled(kTiny));
    EXPECT_TRUE(manager->downloading().isEmpty());
    EXPECT_EQ(errors.count(), 0);
}

TEST_F(ModelDownloadTest, UnwritableModelsFolderIsReportedWithoutARequest)
{
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    // A plain file occupies the path the models folder should have, so the folder cannot be
    // created there.
    writeFile(blocker, "a file where the folder should be");
    server.response.body = body(1000);
    auto manager = make(blocker);
    manager->install(manager->models().first());
    ASSERT_TRUE(waitFor([&] { return !manager->isDownloading(kTiny); }));
    EXPECT_TRUE(manager->lastError().startsWith(QStringLiteral("Could not write the model: ")))
        << manager->lastError().toStdString();
    // The write problem is found before any request reaches the server.
    EXPECT_TRUE(server.paths.isEmpty());
}

TEST_F(ModelDownloadTest, UnreachableServerIsADownloadFailure)
{
    ModelManager::Options options;
    options.folder = models();
    // Port 1 on the loopback address, where no server from this test listens.
    options.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:1/models/"));
    options.catalog = tinyCatalog();
    options.settings = &settings;
    ModelManager offline(options);
    offline.install(offline.models().first());
    // A file put there meanwhile: a failed download does not re-read the folder.
    writeModel(QDir(models()).filePath(kTiny), offline.models().first().bytes);
    ASSERT_TRUE(waitFor([&] { return !offline.isDownloading(kTiny); }));
    EXPECT_TRUE(offline.lastError().startsWith(QStringLiteral("Download failed: "))) << offline.lastError().toStdString();
    EXPECT_FALSE(QFile::exists(QDir(models()).filePath(kTiny + QStringLiteral(".part"))));
    EXPECT_FALSE(offline.isInstalled(kTiny));
    offline.refresh();
    // refresh re-reads the folder and now finds the model written while the download was failing.
    EXPECT_TRUE(offline.isInstalled(kTiny));
}

} // namespace
