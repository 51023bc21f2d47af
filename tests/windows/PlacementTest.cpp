#include "WindowsFixture.h"

#include "ui/shell/WindowRegistry.h"

#include "PrivateEnvironment.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>

// A secondary window larger than the screen is made to fit it and lies on
// it whole, on the screen of the main window.
TEST_F(WindowsFixture, SecondaryWindowsOpenWholeOnTheMainWindowsScreen)
{
    WindowRegistry windows;
    for (const QString &id : WindowRegistry::identifiers())
        windows.setContentFactory(id, [] {
            auto *content = new QWidget;
            content->setMinimumSize(300, 200);
            return content;
        });
    QWidget *main = windows.open(QStringLiteral("main"));
    const QRect area = main->screen()->availableGeometry();
    for (const char *id : {"help", "projects", "prefs", "about"}) {
        QWidget *w = windows.open(QString::fromLatin1(id));
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(area.contains(w->geometry())) << id << " " << w->geometry().width() << "x"
                                                  << w->geometry().height();
        EXPECT_EQ(w->screen(), main->screen());
        w->hide();
        w->move(area.right() + 500, area.bottom() + 500); // left off-screen, then opened again
        w = windows.open(QString::fromLatin1(id));
        EXPECT_TRUE(area.contains(w->geometry())) << id;
        // A place the user chose on screen is kept.
        w->hide();
        const QPoint chosen = area.topLeft() + QPoint(3, 25);
        w->move(chosen);
        if (area.contains(w->geometry()))
            EXPECT_EQ(windows.open(QString::fromLatin1(id))->pos(), chosen) << id;
    }
}

// The main window opens at 1440 × 900 where the screen has room for it, and
// smaller, whole on the screen, where it has not (its minimum size too).
TEST(MainWindowSize, FitsTheScreensAvailableArea)
{
    struct Case {
        QRect available;
        QSize expected;
    };
    const Case cases[] = {
        {QRect(0, 0, 1920, 1080), QSize(1440, 900)},
        {QRect(0, 27, 2560, 1413), QSize(1440, 900)},
        {QRect(0, 0, 1440, 900), QSize(1420, 860)},   // its bottom used to lie off-screen
        {QRect(0, 32, 1440, 868), QSize(1420, 828)},  // with a panel
        {QRect(0, 0, 1366, 768), QSize(1346, 728)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WindowRegistry::fittedSize(QSize(1440, 900), c.available), c.expected) << c.available.width();
}

TEST_F(WindowsFixture, TheMainWindowOpensWholeOnTheScreen)
{
    WindowRegistry windows;
    windows.setContentFactory(QStringLiteral("main"), [] { return new QWidget; });
    QWidget *main = windows.open(QStringLiteral("main"));
    const QRect area = main->screen()->availableGeometry();
    // The test platform's screen is smaller than 1440 × 900, and than the window's usual minimum.
    ASSERT_LT(area.width(), 1440);
    EXPECT_TRUE(area.contains(main->frameGeometry())) << main->width() << "x" << main->height() << " on "
                                                      << area.width() << "x" << area.height();
    EXPECT_EQ(main->size(), WindowRegistry::fittedSize(QSize(1440, 900), area));
}

// The application on an X server of its own (Xvfb), read from outside with
// the X utilities: what the window system holds, not what Qt was told.
class X11Session
{
public:
    ~X11Session()
    {
        for (QProcess *p : {&m_app, &m_server}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished();
            }
        }
    }

    // Starts the server on a free display; false (with why) when it cannot.
    bool startServer(QString *why, const QString &screen = QStringLiteral("1600x1000x24"))
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            *why = QStringLiteral("Xvfb is not on PATH (scripts/setup installs it)");
            return false;
        }
        // The server picks a free display and writes its number once it listens.
        m_server.setStandardInputFile(QProcess::nullDevice());
        m_server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                              screen});
        QByteArray out;
        while (!out.contains('\n') && m_server.waitForReadyRead(30000))
            out += m_server.readAllStandardOutput();
        bool ok = false;
        const int display = out.trimmed().toInt(&ok);
        if (!ok) {
            *why = QStringLiteral("Xvfb gave no display: ") + QString::fromUtf8(m_server.readAllStandardError());
            return false;
        }
        m_display = QStringLiteral(":%1").arg(display);
        return true;
    }

    void startApp(const QString &base, const QString &open, const QHash<QString, QString> &more = {})
    {
        QProcessEnvironment env = privateEnvironment(base);
        for (auto it = more.begin(); it != more.end(); ++it)
            env.insert(it.key(), it.value());
        QDir().mkpath(QDir(base).filePath(QStringLiteral("runtime")));
        QFile::setPermissions(QDir(base).filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("PL_OPEN"), open);
        m_app.setProcessEnvironment(env);
        m_app.setStandardInputFile(QProcess::nullDevice());
        m_app.start(QStringLiteral(PALOMET_EXE), {});
        m_app.waitForStarted();
    }

    bool appRunning() const { return m_app.state() == QProcess::Running; }
    // What the application said, and how it ended, when it did.
    QString appReport()
    {
        return QStringLiteral("display %1, exit %2 (%3): ")
                   .arg(m_display)
                   .arg(m_app.exitCode())
                   .arg(m_app.errorString())
               + QString::fromUtf8(m_app.readAllStandardOutput() + m_app.readAllStandardError());
    }

    // An X utility's output on this display.
    QString run(const QString &program, const QStringList &arguments) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        p.setProcessEnvironment(env);
        p.start(program, arguments);
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // The top-level windows shown on the display, by title.
    QHash<QString, quint32> viewableWindows() const
    {
        QHash<QString, quint32> found;
        static const QRegularExpression line(QStringLiteral("^\\s*(0x[0-9a-f]+) \"([^\"]*)\":"),
                                             QRegularExpression::MultilineOption);
        const QString tree = run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
        for (auto it = line.globalMatch(tree); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const QString id = m.captured(1);
            if (run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}).contains(QStringLiteral("IsViewable")))
                found.insert(m.captured(2), id.toUInt(nullptr, 16));
        }
        return found;
    }

    // The window an X window is transient for (ICCCM's WM_TRANSIENT_FOR), 0 when none.
    quint32 transientFor(quint32 window) const
    {
        const QString out = run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window),
                                                         QStringLiteral("WM_TRANSIENT_FOR")});
        static const QRegularExpression id(QStringLiteral("window id # (0x[0-9a-f]+)"));
        const QRegularExpressionMatch m = id.match(out);
        return m.hasMatch() ? m.captured(1).toUInt(nullptr, 16) : 0;
    }

    QString property(quint32 window, const QString &name) const
    {
        return run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), name}).trimmed();
    }

    // Where a window lies on the display, in the display's pixels.
    QRect geometry(quint32 window) const
    {
        const QString out = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
        const auto field = [&](const char *name) {
            const QRegularExpression re(QStringLiteral("%1:\\s*(-?\\d+)").arg(QLatin1String(name)));
            return re.match(out).captured(1).toInt();
        };
        return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
    }

private:
    QProcess m_server;
    QProcess m_app;
    QString m_display;
};

// The project manager stays above the main window: on X11 the window system
// keeps a window above another only when the window names it in
// WM_TRANSIENT_FOR. It stays a modeless window of its own; the help window,
// which stands on its own, names no owner.
TEST(ProjectManagerOnX11, NamesTheMainWindowAsItsOwner)
{
    for (const char *tool : {"xwininfo", "xprop"})
        ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            << tool << " is not on PATH (scripts/setup installs x11-utils)";
    X11Session x11;
    QString why;
    ASSERT_TRUE(x11.startServer(&why)) << why.toStdString();
    QTemporaryDir base;
    x11.startApp(base.path(), QStringLiteral("projects,help"));
    // The interface is in French on a first start.
    const QString main = QStringLiteral("Palomet"), projects = QStringLiteral("Gestion des projets"),
                  help = QStringLiteral("Aide de Palomet");
    QHash<QString, quint32> windows;
    ASSERT_TRUE(waitFor(
        [&] {
            windows = x11.viewableWindows();
            return !x11.appRunning() || (windows.contains(main) && windows.contains(projects) && windows.contains(help));
        },
        120000))
        << QStringList(windows.keys()).join(QStringLiteral(", ")).toStdString();
    ASSERT_TRUE(x11.appRunning()) << x11.appReport().toStdString();

    EXPECT_EQ(x11.transientFor(windows[projects]), windows[main])
        << x11.property(windows[projects], QStringLiteral("WM_TRANSIENT_FOR")).toStdString();
    EXPECT_EQ(x11.transientFor(windows[help]), 0u);
    // Not modal: the main window stays usable beside it.
    EXPECT_FALSE(x11.property(windows[projects], QStringLiteral("_NET_WM_STATE")).contains(QStringLiteral("MODAL")));
    // A window of its own, with its title.
    EXPECT_TRUE(x11.property(windows[projects], QStringLiteral("WM_NAME")).contains(projects));
}

// At twice the scale on a 1920 × 1080 screen (960 × 540 points), every
// window the application opens lies whole on the screen: the help window
// asks for 900 × 640 points where there is room for them.
TEST(WindowsOnX11, FitAScreenAtTwiceTheScale)
{
    for (const char *tool : {"xwininfo", "xprop"})
        ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            << tool << " is not on PATH (scripts/setup installs x11-utils)";
    X11Session x11;
    QString why;
    ASSERT_TRUE(x11.startServer(&why, QStringLiteral("1920x1080x24"))) << why.toStdString();
    QTemporaryDir base;
    x11.startApp(base.path(), QStringLiteral("projects,help,prefs,about"), {{QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2")}});
    QHash<QString, quint32> windows;
    ASSERT_TRUE(waitFor(
        [&] {
            windows = x11.viewableWindows();
            return !x11.appRunning() || windows.size() >= 5;
        },
        120000))
        << QStringList(windows.keys()).join(QStringLiteral(", ")).toStdString();
    ASSERT_TRUE(x11.appRunning()) << x11.appReport().toStdString();
    EXPECT_TRUE(windows.contains(QStringLiteral("Aide de Palomet")));
    const QRect screen(0, 0, 1920, 1080);
    // A window sized to its content settles once its layout has run.
    const auto allFit = [&] {
        for (auto it = windows.begin(); it != windows.end(); ++it)
            if (!screen.contains(x11.geometry(it.value())))
                return false;
        return true;
    };
    waitFor(allFit, 10000);
    for (auto it = windows.begin(); it != windows.end(); ++it) {
        const QRect g = x11.geometry(it.value());
        EXPECT_TRUE(screen.contains(g)) << it.key().toStdString() << ": " << g.x() << "," << g.y() << " " << g.width()
                                        << "x" << g.height();
    }
}
