// A hang-up (SIGHUP: a terminal closed, a session ended) is a request to
// quit, as SIGTERM is, alone or right after it: what was typed is saved, no
// program of a run outlives the application, and no text is left in the
// system's temporary folder.

#include "PrivateEnvironment.h"
#include "ReadyInterview.h"
#include "TestMedia.h"
#include "WaitFor.h"
#include "XvfbServer.h"
#include "base/Settings.h"
#include "base/TempFolder.h"
#include "model/ProjectStore.h"
#include "pipeline/ToolProcessGroups.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

struct Stop {
    const char *name;
    QList<int> sent;
};

void PrintTo(const Stop &stop, std::ostream *out)
{
    *out << stop.name;
}

const Stop kStops[] = {{"SIGHUP", {SIGHUP}}, {"SIGTERM then SIGHUP", {SIGTERM, SIGHUP}}};

void send(const QProcess &app, const Stop &stop)
{
    for (const int signal : stop.sent)
        ::kill(pid_t(app.processId()), signal);
}

// The user folders of a private run, and the temporary folder it uses.
QProcessEnvironment runEnvironment(const QString &base)
{
    for (const char *name : {"root", "config", "data", "cache", "runtime", "bin", "tmp"})
        QDir().mkpath(QDir(base).filePath(QString::fromLatin1(name)));
    QFile::setPermissions(QDir(base).filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = privateEnvironment(base);
    env.insert(QStringLiteral("TMPDIR"), QDir(base).filePath(QStringLiteral("tmp")));
    env.insert(QStringLiteral("PATH"),
               QDir(base).filePath(QStringLiteral("bin")) + u':' + env.value(QStringLiteral("PATH")));
    return env;
}

QByteArray documentsOf(const QString &root)
{
    QByteArray all;
    QDirIterator it(QDir(root).filePath(QStringLiteral("Projects")), {QStringLiteral("project.json")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}

QStringList workFolders(const QString &tmp)
{
    return QDir(tmp).entryList({TempFolder::prefix() + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot);
}

// ---- A word typed, then the stop ---------------------------------------

// A program on the test's X server (Xvfb), its output read back.
class XServer
{
public:
    ~XServer()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(30000))
                m_server.kill();
        }
    }
    bool start(QString *why)
    {
        for (const char *tool : {"Xvfb", "xdotool", "xclip"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                *why = QStringLiteral("%1 is not on PATH (scripts/setup installs it)").arg(QLatin1String(tool));
                return false;
            }
        return startXvfb(m_server, QStringLiteral("1600x1000x24"), &m_name, why);
    }
    QString name() const { return m_name; }
    QString run(const QString &program, const QStringList &arguments) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_name);
        p.setProcessEnvironment(env);
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(program, arguments);
        if (!p.waitForFinished(60000))
            p.kill();
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // What the application put on the clipboard: the keys sent before the
    // copy have all been handled by then.
    QString copied() const
    {
        return run(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    }

private:
    QProcess m_server;
    QString m_name;
};

class HangUpWhileTyping : public ::testing::TestWithParam<Stop>
{
};

TEST_P(HangUpWhileTyping, TheWordJustTypedIsSaved)
{
    XServer display;
    QString why;
    if (!display.start(&why))
        GTEST_SKIP() << why.toStdString();
    QTemporaryDir dir;
    QProcessEnvironment env = runEnvironment(dir.path());
    addReadyInterview(dir.filePath(QStringLiteral("root")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), display.name());
    env.insert(QStringLiteral("PL_SCREEN"), QStringLiteral("editor"));
    QProcess app;
    app.setProcessEnvironment(env);
    app.setStandardInputFile(QProcess::nullDevice());
    app.start(QStringLiteral(PALOMET_EXE), {});
    ASSERT_TRUE(app.waitForStarted());

    // The transcript in the editor, the cursor in it: what a click in the
    // text and a copy of it give back.
    const auto copyAll = [&] {
        display.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"),
                                                QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")});
        return display.copied();
    };
    ASSERT_TRUE(waitFor([&] {
        if (app.state() != QProcess::Running)
            return true;
        const QString window = display.run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                                        QStringLiteral("--name"), QStringLiteral("^Palomet$")})
                                   .section(u'\n', 0, 0);
        if (window.isEmpty())
            return false;
        // The text lies in the middle of the window, below the words.
        display.run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), window});
        display.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                                                QStringLiteral("700"), QStringLiteral("600"), QStringLiteral("click"),
                                                QStringLiteral("1")});
        return copyAll().contains(QStringLiteral("The house is red."));
    }, 10 * 60 * 1000));
    ASSERT_EQ(app.state(), QProcess::Running) << app.readAllStandardError().toStdString();
    // The text opens for reading (a copy then carries the timecode): Ctrl+E
    // turns it to editing, where a copy is the plain text.
    display.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+e")});
    const QString plain = copyAll();
    ASSERT_TRUE(plain.contains(QStringLiteral("The house is red.")) && !plain.contains(QStringLiteral("00:00:00")))
        << plain.toStdString();

    display.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+End")});
    display.run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral(" Zorglub")});
    // Handled, and far from the edit's own save (0.35 s then 0.4 s later).
    ASSERT_TRUE(waitFor([&] { return copyAll().contains(QStringLiteral("Zorglub")); }));
    send(app, GetParam());

    ASSERT_TRUE(app.waitForFinished(120000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0) << app.readAllStandardError().toStdString();
    EXPECT_TRUE(documentsOf(dir.filePath(QStringLiteral("root"))).contains("Zorglub"));
}

INSTANTIATE_TEST_SUITE_P(Stops, HangUpWhileTyping, ::testing::ValuesIn(kStops),
                         [](const ::testing::TestParamInfo<Stop> &info) {
                             return info.param.sent.size() == 1 ? std::string("Alone") : std::string("AfterSigterm");
                         });

// ---- Runs under way ----------------------------------------------------

// A program that starts a pipeline and a child that refuses SIGTERM, tells
// its group, and waits: ended only by what ends its whole group.
void holdingProgram(const QString &path, const QString &pids, bool answersModes = false)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray script = "#!/bin/sh\n";
    if (answersModes)
        script += "if [ \"$1\" = -l ]; then printf '  eng-spa\\n'; exit 0; fi\n";
    script += "(trap '' TERM HUP; exec sleep 600) &\n"
              "sleep 600 | cat &\n"
              "echo $$ >> '" + QFile::encodeName(pids) + "'\n"
              "cat /dev/zero | sleep 600\n";
    file.write(script);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QList<pid_t> groupsIn(const QString &pids)
{
    QList<pid_t> groups;
    QFile file(pids);
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray &line : file.readAll().split('\n'))
            if (line.trimmed().toInt() > 0)
                groups.append(pid_t(line.trimmed().toInt()));
    return groups;
}

enum class Kind { Full, Retranscription, Speakers, Translation };

struct RunCase {
    const char *name;
    Kind kind;
    Stop stop;
};

// The data root as the run needs it: an item that the launch takes up, or a
// ready one that the automation translates.
void prepare(const QString &base, Kind kind)
{
    const QString root = QDir(base).filePath(QStringLiteral("root"));
    if (kind == Kind::Translation) {
        addReadyInterview(root);
        return;
    }
    Settings settings(QDir(base).filePath(QStringLiteral("seed.ini")));
    ProjectStore store(root, settings);
    const QUuid project = store.createProject(QStringLiteral("P")).id;
    MediaItem item;
    item.name = QStringLiteral("voice.wav");
    item.sourcePath = TestMedia::audioWav(TestMedia::sharedDir());
    item.proxyFileName = QStringLiteral("proxy.m4a");
    item.speakerCount = 0;
    if (kind == Kind::Full) {
        item.status = MediaStatus::Queued;
    } else {
        // Cut short earlier, taken up as the run it was: the working audio
        // is taken from the proxy first.
        item.status = kind == Kind::Speakers ? MediaStatus::Diarizing : MediaStatus::Transcribing;
        item.runKind = kind == Kind::Speakers ? JobMode::Speakers : JobMode::Retranscribe;
        Transcript t;
        t.language = QStringLiteral("en");
        Paragraph p;
        p.speakerID = QStringLiteral("S1");
        p.words = {Word{QStringLiteral("Hello."), 0, 0.5, false, std::nullopt}};
        t.paragraphs = {p};
        item.transcript = t;
        item.speakers = {Speaker{QStringLiteral("S1"), QStringLiteral("Speaker 1"), 0}};
    }
    store.addMedia(item, project);
    store.flushAll();
    ProjectStore::waitForSaves();
    if (kind != Kind::Full) {
        const QDir media(store.mediaDir(project, item.id));
        media.mkpath(QStringLiteral("."));
        QFile::copy(item.sourcePath, media.filePath(QStringLiteral("proxy.m4a")));
        QFile marker(media.filePath(QStringLiteral(".proxy-complete")));
        marker.open(QIODevice::WriteOnly);
    }
}

void PrintTo(const RunCase &c, std::ostream *out)
{
    *out << c.name << ", " << c.stop.name;
}

class HangUpDuringARun : public ::testing::TestWithParam<RunCase>
{
};

TEST_P(HangUpDuringARun, NoProgramOutlivesTheApplication)
{
    const RunCase &c = GetParam();
    QTemporaryDir dir;
    QProcessEnvironment env = runEnvironment(dir.path());
    const QString pids = dir.filePath(QStringLiteral("groups"));
    const QString tmp = dir.filePath(QStringLiteral("tmp"));
    prepare(dir.path(), c.kind);
    if (c.kind == Kind::Translation) {
        holdingProgram(dir.filePath(QStringLiteral("bin/apertium")), pids, true);
        env.insert(QStringLiteral("PL_SCREEN"), QStringLiteral("editor"));
        env.insert(QStringLiteral("PL_SNAPSHOT"), dir.filePath(QStringLiteral("shot.png")));
        env.insert(QStringLiteral("PL_TRANSLATE"), QStringLiteral("es"));
    } else {
        holdingProgram(dir.filePath(QStringLiteral("bin/ffmpeg")), pids);
    }
    QProcess app;
    app.setProcessEnvironment(env);
    app.setStandardInputFile(QProcess::nullDevice());
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(QStringLiteral(PALOMET_EXE), {});
    ASSERT_TRUE(app.waitForStarted());
    // The run's program and all it started are there.
    ASSERT_TRUE(waitFor([&] {
        const QList<pid_t> groups = groupsIn(pids);
        return app.state() != QProcess::Running
            || (!groups.isEmpty() && ProcessGroups::members(groups.constFirst()).size() >= 5);
    }, 10 * 60 * 1000)) << app.readAll().toStdString();
    ASSERT_EQ(app.state(), QProcess::Running) << app.readAll().toStdString();
    if (c.kind == Kind::Translation) {
        ASSERT_EQ(workFolders(tmp).size(), 1); // the sentences on their way
    }

    send(app, c.stop);
    ASSERT_TRUE(app.waitForFinished(180000));
    const std::string said = app.readAll().toStdString();
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << said;
    // Nothing to wait for: the application ended them before it went.
    for (const pid_t group : groupsIn(pids)) {
        const QList<pid_t> left = ProcessGroups::members(group);
        for (const pid_t pid : left)
            ::kill(pid, SIGKILL);
        EXPECT_EQ(left, QList<pid_t>{}) << said;
    }
    EXPECT_EQ(workFolders(tmp), QStringList{});
}

const RunCase kRuns[] = {
    {"FirstProcessing", Kind::Full, kStops[0]},
    {"FirstProcessingAfterSigterm", Kind::Full, kStops[1]},
    {"Retranscription", Kind::Retranscription, kStops[0]},
    {"SpeakersAfterSigterm", Kind::Speakers, kStops[1]},
    {"Translation", Kind::Translation, kStops[0]},
    {"TranslationAfterSigterm", Kind::Translation, kStops[1]},
};

INSTANTIATE_TEST_SUITE_P(Runs, HangUpDuringARun, ::testing::ValuesIn(kRuns),
                         [](const ::testing::TestParamInfo<RunCase> &info) { return std::string(info.param.name); });

// ---- Working folders a killed run left ---------------------------------

// Killed while it translates, the application leaves its working folder;
// the next start removes it, and never one that a live process holds.
TEST(WorkingFolders, ThoseAKilledRunLeftGoAtTheNextStart)
{
    QTemporaryDir dir;
    QProcessEnvironment env = runEnvironment(dir.path());
    const QString pids = dir.filePath(QStringLiteral("groups"));
    const QString tmp = dir.filePath(QStringLiteral("tmp"));
    prepare(dir.path(), Kind::Translation);
    holdingProgram(dir.filePath(QStringLiteral("bin/apertium")), pids, true);
    QProcessEnvironment translating = env;
    translating.insert(QStringLiteral("PL_SCREEN"), QStringLiteral("editor"));
    translating.insert(QStringLiteral("PL_SNAPSHOT"), dir.filePath(QStringLiteral("shot.png")));
    translating.insert(QStringLiteral("PL_TRANSLATE"), QStringLiteral("es"));
    QProcess first;
    first.setProcessEnvironment(translating);
    first.setStandardInputFile(QProcess::nullDevice());
    first.start(QStringLiteral(PALOMET_EXE), {});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return first.state() != QProcess::Running || !groupsIn(pids).isEmpty(); }, 10 * 60 * 1000));
    first.kill();
    ASSERT_TRUE(first.waitForFinished());
    for (const pid_t group : groupsIn(pids))
        for (const pid_t pid : ProcessGroups::members(group))
            ::kill(pid, SIGKILL);
    const QStringList left = workFolders(tmp);
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(QDir(tmp).filePath(left.constFirst() + QStringLiteral("/run0-step0.txt"))));

    // Another process's folder, in use.
    TempFolder held(tmp);
    ASSERT_TRUE(held.isValid()) << held.errorString().toStdString();

    QProcess next;
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("palomet.launch.info=true"));
    next.setProcessEnvironment(env);
    next.setStandardInputFile(QProcess::nullDevice());
    next.setReadChannel(QProcess::StandardError);
    next.start(QStringLiteral(PALOMET_EXE), {});
    ASSERT_TRUE(next.waitForStarted());
    QByteArray err;
    ASSERT_TRUE(waitFor([&] {
        err += next.readAllStandardError();
        return next.state() != QProcess::Running || err.contains("window shown");
    }));
    EXPECT_EQ(workFolders(tmp), QStringList{QFileInfo(held.path()).fileName()}) << err.toStdString();
    next.terminate();
    EXPECT_TRUE(next.waitForFinished(60000));
}

} // namespace
