// A project whose last changes could not be read, or a project folder that
// cannot be read at all, is told at start in an alert of the main window that
// stays until the user presses OK on it, across starts: the project, the file
// kept aside whole, and why. Read once, it is not told again.

#include "AppProcess.h"
#include "LanguageGuard.h"
#include "SampleMedia.h"
#include "WaitFor.h"
#include "app/AppModel.h"
#include "base/Settings.h"
#include "base/ToastCenter.h"
#include "model/Json.h"
#include "model/ProjectStore.h"
#include "ui/shell/DialogPresenter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kName = QStringLiteral("Entretiens du 12 mars");

// A project as a previous run left it, its first file's rate given.
QByteArray document(const Project &p, int num, int den)
{
    QJsonObject root = QJsonDocument::fromJson(Json::writeProject(p)).object();
    QJsonArray media = root.value(QStringLiteral("media")).toArray();
    QJsonObject first = media.at(0).toObject();
    first.insert(QStringLiteral("rate"), QJsonObject{{QStringLiteral("num"), num},
                                                     {QStringLiteral("den"), den},
                                                     {QStringLiteral("dropFrame"), false}});
    media.replace(0, first);
    root.insert(QStringLiteral("media"), media);
    return QJsonDocument(root).toJson();
}

void put(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// <root>/Projects/<ID> holding "project.json" at 25/0 and a backup at
// `backupDen` (1: readable; 0: damaged too).
QString damagedProject(const QString &root, const QString &name, int backupDen)
{
    Project p;
    p.name = name;
    p.created = QDateTime::fromSecsSinceEpoch(1760000000, Qt::UTC);
    p.modified = p.created;
    p.media << sampleMedia(MediaStatus::Ready, true);
    const QString folder = QDir(root).filePath(QStringLiteral("Projects/") + ProjectFolders::idText(p.id));
    put(QDir(folder).filePath(QStringLiteral("project.backup.json")), document(p, 25, backupDen));
    put(QDir(folder).filePath(QStringLiteral("project.json")), document(p, 25, 0));
    return folder;
}

// One start of the window side, composed as the application composes it:
// the store reading in the background, the main window's content with its
// presenter, the window shown.
struct Start {
    ToastCenter toasts;
    std::unique_ptr<ProjectStore> store;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<QWidget> window;
    DialogPresenter *presenter = nullptr;
    int alerts = 0;

    Start(const QString &root, Settings &settings)
    {
        store = std::make_unique<ProjectStore>(root, settings, ProjectStore::Loading::InBackground);
        store->setToastCenter(&toasts);
        model = std::make_unique<AppModel>(*store, toasts);
        window = std::make_unique<QWidget>();
        window->resize(1100, 700);
        presenter = new DialogPresenter(*store, *model, window.get());
        QObject::connect(presenter, &DialogPresenter::startUpAlertShown, [this] { ++alerts; });
        window->show();
    }
    ~Start()
    {
        window.reset();
        model.reset();
        store.reset();
    }
    // The alert on screen; null when none came.
    QMessageBox *alert()
    {
        waitFor([this] { return visibleAlert() != nullptr; }, 180000);
        return visibleAlert();
    }
    QMessageBox *visibleAlert() const
    {
        auto *box = qobject_cast<QMessageBox *>(presenter->alert(QStringLiteral("startUp")));
        return box && box->isVisible() ? box : nullptr;
    }
    // Every project read and the presenter's turn after it passed.
    void settle()
    {
        ASSERT_TRUE(waitFor([this] { return store->isLoaded(); }, 180000));
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    bool closed(QMessageBox *box)
    {
        QPointer<QMessageBox> guard(box);
        return waitFor([&guard] { return !guard || !guard->isVisible(); });
    }
};

// The whole of what the alert shows, and its one button: the default, which
// Return and Escape answer.
struct Shown {
    QString title;
    QString message;
    int buttons = 0;
    bool defaultAndEscape = false;
    bool messageFitsItsLabel = false;
};

Shown shown(QMessageBox *box)
{
    Shown s;
    s.title = box->text();
    s.message = box->informativeText();
    const QList<QAbstractButton *> buttons = box->buttons();
    s.buttons = buttons.size();
    s.defaultAndEscape = buttons.size() == 1 && box->defaultButton() == buttons.first()
                         && box->escapeButton() == buttons.first();
    // Nothing of it is cut: wrapped at the label's width (a path breaks
    // after its "/" and "-"), it fits the label in both directions.
    if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) {
        const QRect room = label->contentsRect();
        const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap,
                                                               label->text());
        s.messageFitsItsLabel = label->text() == s.message && label->isVisible() && needed.width() <= room.width()
                                && needed.height() <= room.height();
    }
    return s;
}

QString setAsideIn(const QString &folder)
{
    const QStringList names = QDir(folder).entryList({QStringLiteral("project.unreadable-*.json")}, QDir::Files);
    return names.size() == 1 ? QDir(folder).filePath(names.first()) : QString();
}

struct StartUpAlert : ::testing::Test {
    QTemporaryDir dir;
    Settings settings{dir.filePath(QStringLiteral("settings.conf"))};
    QString root = dir.filePath(QStringLiteral("data"));
};

TEST_F(StartUpAlert, AProjectOpenedFromItsBackupIsToldUntilReadAndNeverAgain)
{
    for (const bool french : {true, false}) {
        SCOPED_TRACE(french ? "fr" : "en");
        LanguageGuard language(french ? QStringLiteral("fr") : QStringLiteral("en"));
        QTemporaryDir data;
        const QString folder = damagedProject(data.path(), kName, 1);
        {
            Start start(data.path(), settings);
            QMessageBox *box = start.alert();
            ASSERT_NE(box, nullptr);
            const QString kept = setAsideIn(folder);
            ASSERT_FALSE(kept.isEmpty());
            const Shown s = shown(box);
            EXPECT_EQ(s.title, french ? QStringLiteral("Les dernières modifications du projet « %1 » n’ont pas pu "
                                                       "être lues").arg(kName)
                                      : QStringLiteral("The last changes of the project “%1” could not be read")
                                            .arg(kName));
            EXPECT_EQ(s.message,
                      french ? QStringLiteral("Il a été ouvert depuis sa copie de secours. Son document illisible est "
                                              "gardé tel quel, pour être réparé à la main, sous le nom :\n%1\n\n"
                                              "Raison : fréquence d’images invalide (25/0), à « media[0].rate.den »")
                                   .arg(kept)
                             : QStringLiteral("It was opened from its backup. Its unreadable document is kept as it "
                                              "was, to be mended by hand, as:\n%1\n\nReason: invalid frame rate "
                                              "(25/0), at “media[0].rate.den”")
                                   .arg(kept));
            EXPECT_EQ(s.buttons, 1);
            EXPECT_TRUE(s.defaultAndEscape);
            EXPECT_TRUE(s.messageFitsItsLabel);
            ASSERT_EQ(start.store->projects().size(), 1);
            EXPECT_EQ(start.store->projects().first().name, kName);

            // It stays until read: Return reads it, and nothing follows.
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Return);
            EXPECT_TRUE(start.closed(box));
            start.settle();
            EXPECT_EQ(start.alerts, 1);
            EXPECT_EQ(start.visibleAlert(), nullptr);
        }
        // The next start reads the project and tells nothing; the kept
        // document is still there.
        Start again(data.path(), settings);
        again.settle();
        EXPECT_EQ(again.alerts, 0);
        EXPECT_EQ(again.visibleAlert(), nullptr);
        EXPECT_FALSE(setAsideIn(folder).isEmpty());
    }
}

TEST_F(StartUpAlert, AFolderThatCannotBeReadIsToldOnceWhileItStaysAsItIs)
{
    LanguageGuard english(QStringLiteral("en"));
    const QString folder = damagedProject(root, kName, 0);
    const QString expected =
        QStringLiteral("It is not in the list. Its folder is left untouched, with nothing written or deleted in "
                       "it:\n%1\n\nproject.json: invalid frame rate (25/0), at “media[0].rate.den”\n"
                       "project.backup.json: invalid frame rate (25/0), at “media[0].rate.den”")
            .arg(folder);
    {
        // Closed before it was read (the window went): told again.
        Start start(root, settings);
        ASSERT_NE(start.alert(), nullptr);
    }
    {
        Start start(root, settings);
        QMessageBox *box = start.alert();
        ASSERT_NE(box, nullptr);
        const Shown s = shown(box);
        EXPECT_EQ(s.title, QStringLiteral("The project “%1” could not be read").arg(kName));
        EXPECT_EQ(s.message, expected);
        EXPECT_TRUE(s.defaultAndEscape);
        EXPECT_TRUE(s.messageFitsItsLabel);
        EXPECT_TRUE(start.store->projects().isEmpty());
        QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Escape);
        EXPECT_TRUE(start.closed(box));
    }
    {
        Start start(root, settings);
        start.settle();
        EXPECT_EQ(start.alerts, 0);
    }
    // Damaged anew (the user tried to mend it by hand): told again, with the
    // new reason.
    QFile::remove(QDir(folder).filePath(QStringLiteral("project.json")));
    put(QDir(folder).filePath(QStringLiteral("project.json")), "{\"id\": ");
    Start start(root, settings);
    QMessageBox *box = start.alert();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->informativeText(),
              QStringLiteral("It is not in the list. Its folder is left untouched, with nothing written or deleted "
                             "in it:\n%1\n\nproject.json: unreadable JSON: unexpected end (byte 7)\n"
                             "project.backup.json: invalid frame rate (25/0), at “media[0].rate.den”")
                  .arg(folder));
}

// A folder whose documents no longer parse as JSON at all: project.json
// with a run of zero bytes over its media (what a crash can leave on some
// file systems), or cut short before its name; no backup.
QString unparsedProject(const QString &root, const QString &name, bool cutBeforeName)
{
    Project p;
    p.name = name;
    p.created = QDateTime::fromSecsSinceEpoch(1760000000, Qt::UTC);
    p.modified = p.created;
    p.media << sampleMedia(MediaStatus::Ready, true, 40);
    QByteArray bytes = Json::writeProject(p);
    const qsizetype media = bytes.indexOf("\"media\"");
    if (cutBeforeName)
        bytes.truncate(media + 200);
    else
        bytes.replace(media + 100, 300, QByteArray(300, '\0'));
    const QString folder = QDir(root).filePath(QStringLiteral("Projects/") + ProjectFolders::idText(p.id));
    put(QDir(folder).filePath(QStringLiteral("project.json")), bytes);
    return folder;
}

// Several at once: one alert each, one after the other, each naming its own
// project and saying how many there are; a document that does not parse is
// named from the name still readable in it, else by its folder.
TEST_F(StartUpAlert, SeveralDamagedProjectsAreCountedAndEachNamed)
{
    for (const bool french : {false, true}) {
        SCOPED_TRACE(french ? "fr" : "en");
        LanguageGuard language(french ? QStringLiteral("fr") : QStringLiteral("en"));
        QTemporaryDir data;
        damagedProject(data.path(), QStringLiteral("Nord"), 1);
        damagedProject(data.path(), QStringLiteral("Sud"), 0);
        unparsedProject(data.path(), QStringLiteral("Entretien du port"), false);
        const QString cut = QFileInfo(unparsedProject(data.path(), QStringLiteral("Perdu"), true)).fileName();
        Start start(data.path(), settings);
        QStringList titles;
        for (int i = 0; i < 4; ++i) {
            QMessageBox *box = start.alert();
            ASSERT_NE(box, nullptr);
            const QString count = french ? QStringLiteral(" (%1 sur 4)").arg(i + 1) : QStringLiteral(" (%1 of 4)").arg(i + 1);
            ASSERT_TRUE(box->text().endsWith(count)) << qPrintable(box->text());
            titles << box->text().chopped(count.size());
            QTest::mouseClick(box->buttons().first(), Qt::LeftButton);
            ASSERT_TRUE(start.closed(box));
        }
        start.settle();
        titles.sort();
        const QStringList expected =
            french ? QStringList{QStringLiteral("Le dossier de projet « %1 » n’a pas pu être lu").arg(cut),
                                 QStringLiteral("Le projet « Entretien du port » n’a pas pu être lu"),
                                 QStringLiteral("Le projet « Sud » n’a pas pu être lu"),
                                 QStringLiteral("Les dernières modifications du projet « Nord » n’ont pas pu être lues")}
                   : QStringList{QStringLiteral("The last changes of the project “Nord” could not be read"),
                                 QStringLiteral("The project folder “%1” could not be read").arg(cut),
                                 QStringLiteral("The project “Entretien du port” could not be read"),
                                 QStringLiteral("The project “Sud” could not be read")};
        EXPECT_EQ(titles, expected);
        EXPECT_EQ(start.alerts, 4);
    }
}

// The application goes (a logout closes its windows) while the alert is on
// screen: nobody pressed OK, so the next start tells it again.
TEST_F(StartUpAlert, AnAlertClosedWithTheApplicationIsToldAgain)
{
    LanguageGuard english(QStringLiteral("en"));
    damagedProject(root, kName, 1);
    {
        Start start(root, settings);
        QMessageBox *box = start.alert();
        ASSERT_NE(box, nullptr);
        QApplication::closeAllWindows(); // what quitting does first
        EXPECT_TRUE(start.closed(box));
        start.settle();
    }
    {
        Start start(root, settings);
        QMessageBox *box = start.alert();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QStringLiteral("The last changes of the project “%1” could not be read").arg(kName));
        QTest::mouseClick(box->buttons().first(), Qt::LeftButton);
        EXPECT_TRUE(start.closed(box));
    }
    Start start(root, settings);
    start.settle();
    EXPECT_EQ(start.alerts, 0);
}

// The real program: the alert comes once the window shows; the launch
// automation does not stop at it, and standard error tells it in English.
struct StartedApp : AppProcess {
    StartedApp(const QString &root, const QString &config, const QString &snapshot = {}) : AppProcess(root, {}, config)
    {
        if (!snapshot.isEmpty())
            env.insert(QStringLiteral("PL_SNAPSHOT"), snapshot);
        start();
    }
};

TEST_F(StartUpAlert, TheApplicationShowsItUntilReadAndItsAutomationGoesOn)
{
    const QString config = dir.filePath(QStringLiteral("config"));
    const QString folder = damagedProject(root, kName, 1);
    QString kept;
    {
        StartedApp app(root, config);
        ASSERT_TRUE(app.waitForLine("start-up alert shown")) << app.err.constData();
        app.quit(); // SIGTERM, as at logout, before anyone pressed OK
        kept = setAsideIn(folder);
        ASSERT_FALSE(kept.isEmpty());
        // French in the window, English on standard error, the same cause.
        EXPECT_TRUE(app.err.contains(QStringLiteral("Palomet: the project \"%1\" was read from its backup; its last "
                                                    "changes could not be read (invalid frame rate (25/0), at "
                                                    "“media[0].rate.den”) and the unreadable document is kept as %2\n")
                                         .arg(kName, kept)
                                         .toUtf8()))
            << app.err.constData();
    }
    // Not read: the next start shows it again, and so does the one after a
    // crash (SIGKILL) with the alert on screen.
    for (const bool kill : {true, false}) {
        StartedApp app(root, config);
        ASSERT_TRUE(app.waitForLine("start-up alert shown")) << app.err.constData();
        if (kill) {
            app.process.kill();
            ASSERT_TRUE(app.finish());
        } else {
            app.quit();
        }
        EXPECT_TRUE(app.err.contains(QStringLiteral("its last changes could not be read (invalid frame rate (25/0), at "
                                                    "“media[0].rate.den”) and the unreadable document is kept as %1\n")
                                         .arg(kept)
                                         .toUtf8()))
            << app.err.constData();
    }
    EXPECT_EQ(setAsideIn(folder), kept);
    // A folder that cannot be read, under the automation: it ends by itself
    // with its snapshot, and the alert is still to be shown at the next start.
    QTemporaryDir other;
    const QString unreadable = damagedProject(other.path(), kName, 0);
    StartedApp automated(other.path(), config, dir.filePath(QStringLiteral("shot.png")));
    ASSERT_TRUE(automated.process.waitForFinished(90000));
    automated.err += automated.process.readAllStandardError();
    EXPECT_EQ(automated.process.exitCode(), 0) << automated.err.constData();
    EXPECT_FALSE(automated.err.contains("start-up alert shown")) << automated.err.constData();
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("shot.png"))));
    EXPECT_TRUE(automated.err.contains(QStringLiteral("Palomet: could not read the project in %1 (project.json: invalid "
                                                      "frame rate (25/0), at “media[0].rate.den”; project.backup.json: "
                                                      "invalid frame rate (25/0), at “media[0].rate.den”); it is left "
                                                      "untouched\n")
                                           .arg(unreadable)
                                           .toUtf8()))
        << automated.err.constData();
    StartedApp after(other.path(), config);
    EXPECT_TRUE(after.waitForLine("start-up alert shown")) << after.err.constData();
    after.quit();
}

} // namespace
