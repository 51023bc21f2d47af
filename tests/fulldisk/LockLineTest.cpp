// The real program on a data folder where no lock can be taken (a disk
// without room for the lock file's name): its line on standard error is
// English from end to end, cause included, whatever the interface language,
// and names the folder resolved (links followed, "." and ".." gone), not as
// it was typed.

#include "SmallDisk.h"
#include "base/Settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

struct LockLine : ::testing::Test {
    QTemporaryDir dir;
    QString disk = dir.filePath(QStringLiteral("disk"));
    SmallDisk small;
    bool tmpfs = false;

    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(disk));
        // As root, a small disk with no inode left; else a folder the user
        // may not write.
        tmpfs = small.mount(disk, QStringLiteral("size=1m,nr_inodes=32"));
    }
    void TearDown() override
    {
        if (tmpfs)
            small.unmount();
        else
            QFile::setPermissions(QDir(disk).filePath(QStringLiteral("data")),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // The data folder, then the disk filled; the reason the program must give.
    QString fill(const QString &root)
    {
        EXPECT_TRUE(QDir().mkpath(root));
        if (!tmpfs) {
            QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            return QStringLiteral("permission denied");
        }
        for (int i = 0;; ++i) {
            QFile file(QDir(disk).filePath(QStringLiteral("f%1").arg(i)));
            if (!file.open(QIODevice::WriteOnly))
                break;
            EXPECT_LT(i, 100) << "the disk has inodes left";
            if (i >= 100)
                break;
        }
        return QStringLiteral("disk full");
    }
};

// Started from `cwd` with PL_ROOT as typed: its line about the lock, whole,
// once the program has said it does not start (its window then waits).
QString lockLine(const QString &cwd, const QString &typed, const QString &config)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("PL_ROOT"), typed);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(cwd);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral(PALOMET_EXE), QStringList{});
    QByteArray err;
    QElapsedTimer clock;
    clock.start();
    while (!err.contains("it does not start\n") && process.state() != QProcess::NotRunning
           && clock.elapsed() < 60000) {
        process.waitForReadyRead(200);
        err += process.readAllStandardError();
    }
    process.kill();
    process.waitForFinished();
    err += process.readAllStandardError();
    const qsizetype at = err.indexOf("Palomet cannot lock");
    if (at < 0)
        return QString::fromUtf8(err);
    return QString::fromUtf8(err.mid(at, err.indexOf('\n', at) + 1 - at));
}

TEST_F(LockLine, OneLanguageAndTheFolderResolved)
{
    const QString root = QDir(disk).filePath(QStringLiteral("data"));
    const QString reason = fill(root);
    // Typed from another folder, through a link: "./x/../link/." is the data
    // folder.
    const QString cwd = dir.filePath(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkpath(QDir(cwd).filePath(QStringLiteral("x"))));
    ASSERT_TRUE(QFile::link(root, QDir(cwd).filePath(QStringLiteral("link"))));
    const QString typed = QStringLiteral("./x/../link/.");
    const QString expected = QStringLiteral("Palomet cannot lock the data folder %1 (%2); it does not start\n")
                                 .arg(QFileInfo(root).canonicalFilePath(), reason);

    const QString config = dir.filePath(QStringLiteral("config"));
    EXPECT_EQ(lockLine(cwd, typed, config), expected); // French interface (the default)
    {
        Settings settings(QDir(config).filePath(QStringLiteral("Palomet/Palomet.conf")));
        settings.setValue(QStringLiteral("uiLanguage"), QStringLiteral("en"));
    }
    EXPECT_EQ(lockLine(cwd, typed, config), expected);
}

} // namespace
