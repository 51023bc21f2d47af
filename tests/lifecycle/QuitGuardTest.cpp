// Quitting with changes that could not be saved: the question is a real
// dialog, answered by keys and clicks, and keeping the application open is
// the answer of Return and Escape.

#include "LanguageGuard.h"
#include "WaitFor.h"
#include "base/Settings.h"
#include "model/Json.h"
#include "model/ProjectStore.h"
#include "ui/shell/QuitGuard.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

struct QuitGuardTest : ::testing::Test {
    QTemporaryDir dir;
    Settings settings{dir.filePath(QStringLiteral("settings.conf"))};
    std::unique_ptr<ProjectStore> store;
    QWidget window;
    std::unique_ptr<QuitGuard> guard;
    QUuid project;
    QString folder;
    int questions = 0;

    void SetUp() override
    {
        store = std::make_unique<ProjectStore>(dir.filePath(QStringLiteral("data")), settings);
        project = store->createProject(QStringLiteral("Entretiens <b>Nord</b>")).id;
        folder = store->projectFolder(project);
        ProjectStore::waitForSaves();
        window.resize(900, 600);
        guard = std::make_unique<QuitGuard>(*store, nullptr, [this] {
            window.show();
            return &window;
        });
        qApp->installEventFilter(guard.get());
    }

    void TearDown() override
    {
        qApp->removeEventFilter(guard.get());
        breakFolder(false);
    }

    // The project's folder is taken by a file: every write of it fails,
    // until the folder is back.
    void breakFolder(bool broken)
    {
        ProjectStore::waitForSaves();
        if (broken) {
            ASSERT_TRUE(QDir(folder).removeRecursively());
            QFile file(folder);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        } else if (QFileInfo(folder).isFile()) {
            ASSERT_TRUE(QFile::remove(folder));
            ASSERT_TRUE(QDir().mkdir(folder));
        }
    }

    void changeProject(const QString &name)
    {
        store->renameProject(project, name);
        ProjectStore::waitForSaves();
        QCoreApplication::processEvents();
    }

    // Each time the question shows, `answer` gets it (then it must close it).
    void answerQuestions(std::function<void(QMessageBox &)> answer)
    {
        auto *poll = new QTimer(qApp);
        poll->setInterval(20);
        QObject::connect(poll, &QTimer::timeout, poll, [this, answer] {
            QMessageBox *box = guard->question();
            if (!box || !box->isVisible() || box->property("answered").toBool())
                return;
            box->setProperty("answered", true);
            ++questions;
            answer(*box);
        });
        poll->start();
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, poll, &QObject::deleteLater);
    }

    // Quits the way the Quit menu item does, once the event loop runs;
    // returns once the application's event loop has ended.
    void quitAndRun(int quits)
    {
        for (int i = 0; i < quits; ++i)
            QTimer::singleShot(0, qApp, [] { QApplication::quit(); });
        runAtMost20Seconds();
    }

    // The event loop, ended for good after 20 s should a quit never come
    // through (an exit, which the guard does not see).
    static void runAtMost20Seconds()
    {
        QTimer stop;
        stop.setSingleShot(true);
        QObject::connect(&stop, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        stop.start(20000);
        EXPECT_EQ(QApplication::exec(), 0) << "the application did not quit";
    }
};

TEST_F(QuitGuardTest, ReturnAndEscapeKeepTheApplicationOpenAndQuittingAnywayNeedsAClick)
{
    LanguageGuard french(QStringLiteral("fr"));
    breakFolder(true);
    changeProject(QStringLiteral("Entretiens Sud"));
    ASSERT_EQ(store->unsavedProjects(), QList<QUuid>{project});

    int quitRequests = 0;
    QString text;
    // The next quit comes once the question answered "keep open" is gone and
    // the application runs on.
    const auto quitAgainAfter = [](QMessageBox &box) {
        QObject::connect(&box, &QObject::destroyed, qApp,
                         [] { QTimer::singleShot(0, qApp, [] { QApplication::quit(); }); });
    };
    answerQuestions([&](QMessageBox &box) {
        ++quitRequests;
        text = box.informativeText();
        if (quitRequests == 1) {
            quitAgainAfter(box);
            QTest::keyClick(&box, Qt::Key_Escape);
        } else if (quitRequests == 2) {
            quitAgainAfter(box);
            QTest::keyClick(&box, Qt::Key_Return);
        } else {
            auto *quit = box.findChild<QPushButton *>(QStringLiteral("quitAnyway"));
            ASSERT_NE(quit, nullptr);
            EXPECT_EQ(quit->text(), QStringLiteral("Quitter sans enregistrer"));
            QTest::mouseClick(quit, Qt::LeftButton);
        }
    });
    // Three quits: the first two are answered "keep open", so the loop runs
    // on; the third is answered by the click. Had an answer let the
    // application go, fewer than three questions would have been asked.
    QTimer::singleShot(0, qApp, [] { QApplication::quit(); });
    runAtMost20Seconds();

    EXPECT_EQ(quitRequests, 3);
    EXPECT_TRUE(text.contains(QStringLiteral("« Entretiens Sud » :"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("perdues"))) << qPrintable(text);
}

TEST_F(QuitGuardTest, NothingUnsavedQuitsWithoutAQuestion)
{
    changeProject(QStringLiteral("Entretiens Est"));
    answerQuestions([](QMessageBox &box) { box.reject(); });
    quitAndRun(1);
    EXPECT_EQ(questions, 0);
}

TEST_F(QuitGuardTest, ASaveThatWorksAgainAtQuitIsWrittenAndAsksNothing)
{
    breakFolder(true);
    changeProject(QStringLiteral("Entretiens Ouest"));
    ASSERT_FALSE(store->unsavedProjects().isEmpty());
    breakFolder(false); // the folder back meanwhile
    answerQuestions([](QMessageBox &box) { box.reject(); });
    quitAndRun(1);
    EXPECT_EQ(questions, 0);
    EXPECT_TRUE(store->unsavedProjects().isEmpty());
    EXPECT_EQ(ProjectStore::readProject(folder)->name, QStringLiteral("Entretiens Ouest"));
}

TEST_F(QuitGuardTest, TheQuestionSpeaksEnglishAndShowsNamesAsText)
{
    LanguageGuard english(QStringLiteral("en"));
    breakFolder(true);
    changeProject(QStringLiteral("Interviews <b>North</b>"));
    QMessageBox *shown = nullptr;
    QString text;
    answerQuestions([&](QMessageBox &box) {
        shown = &box;
        text = box.informativeText();
        EXPECT_EQ(box.textFormat(), Qt::PlainText);
        EXPECT_EQ(box.defaultButton()->objectName(), QStringLiteral("keepOpen"));
        EXPECT_EQ(box.defaultButton()->text(), QStringLiteral("Keep Palomet Open"));
        QTest::mouseClick(box.findChild<QPushButton *>(QStringLiteral("quitAnyway")), Qt::LeftButton);
    });
    quitAndRun(1);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(text.contains(QStringLiteral("“Interviews <b>North</b>”:"))) << qPrintable(text);
}

} // namespace
