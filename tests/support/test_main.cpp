#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A ctest entry that runs a share of a program's tests says which through the
// environment. GoogleTest has chosen the share by the time environments are
// set up; the variables are then dropped, so that a test which starts this
// program again for one test of its own runs that test, not a share of it.
class ShareReadOnce : public ::testing::Environment
{
public:
    void SetUp() override
    {
        qunsetenv("GTEST_TOTAL_SHARDS");
        qunsetenv("GTEST_SHARD_INDEX");
    }
};

// Every test executable runs inside a QApplication so that core objects with
// timers, processes and coroutines, and widgets alike, have an event loop.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Each executable gets its own settings and data folders: test programs
    // run side by side and must not see each other's settings.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/palomet-test-XXXXXX"));
    for (const char *var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const QString path = home.filePath(QString::fromLatin1(var));
        QDir().mkpath(path);
        qputenv(var, path.toLocal8Bit());
    }
    // No test reaches the desktop's session: a file manager window or a
    // viewer opened by a test would depend on the machine it runs on.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.filePath(QStringLiteral("no-bus")).toLocal8Bit());
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Palomet"));
    QApplication::setApplicationName(QStringLiteral("Palomet"));
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ShareReadOnce);
    return RUN_ALL_TESTS();
}
