// The real program on a data folder where no lock can be taken (a disk
// without room for the lock file's name): its line on standard error is
// English from end to end, cause included, whatever the interface language,
// and names the folder resolved (links followed, "." and ".." gone), not as
// it was typed.

#include "LanguageGuard.h"
#include "SmallDisk.h"
#include "app/SingleInstance.h"
#include "base/Settings.h"
#include "ui/shell/Application.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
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
        return QStringLiteral("the disk holds as many files as it can");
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

// A data folder given as links that loop: the real program's line names the
// loop in plain words, and its window says it in the interface language,
// with no system code name and no capitalised system text.
TEST(LockWindow, LinksThatLoopAreNamedInWords)
{
    QTemporaryDir dir;
    const QString d = QFileInfo(dir.path()).canonicalFilePath();
    const QString root = d + QStringLiteral("/loop");
    ASSERT_TRUE(QFile::link(d + QStringLiteral("/loop2"), root));
    ASSERT_TRUE(QFile::link(root, d + QStringLiteral("/loop2")));
    const QString config = d + QStringLiteral("/config");
    EXPECT_EQ(lockLine(d, root, config),
              QStringLiteral("Palomet cannot lock the data folder %1 (the symbolic links of this path form a loop); "
                             "it does not start\n")
                  .arg(root));

    SingleInstance instance(root);
    ASSERT_EQ(instance.acquire(), SingleInstance::Claim::CannotBeSure);
    {
        LanguageGuard french(QStringLiteral("fr"));
        EXPECT_EQ(Application::lockFailureBox(instance, root)->text().toStdString(),
                  QStringLiteral("Palomet ne peut pas s’assurer d’être seul à utiliser ce dossier de données :\n"
                                 "%1\n\nRaison : les liens symboliques de ce chemin forment une boucle.\n\nDeux "
                                 "Palomet ouverts sur le même dossier effaceraient chacun les modifications de "
                                 "l’autre : Palomet ne s’ouvre donc pas. Vérifiez le dossier, puis relancez Palomet.")
                      .arg(root)
                      .toStdString());
    }
    LanguageGuard english(QStringLiteral("en"));
    EXPECT_EQ(Application::lockFailureBox(instance, root)->text().toStdString(),
              QStringLiteral("Palomet cannot make sure that it alone uses this data folder:\n%1\n\nReason: the "
                             "symbolic links of this path form a loop.\n\nTwo Palomets open on the same folder would "
                             "each undo the other’s changes, so Palomet does not open. Check the folder, then start "
                             "Palomet again.")
                  .arg(root)
                  .toStdString());
}

// The window of a start that cannot take the lock names the cause as it is,
// in the interface language, and says what helps with that cause: on real
// disks that take no more files, that cannot be written, and where a folder
// holds the lock file's name.
TEST(LockWindow, NamesTheCauseAndWhatHelpsInTheInterfaceLanguage)
{
    struct Cause {
        const char *what;
        QString options; // of the small disk; empty: a plain folder
        QString fr;
        QString en;
        QString frAdvice;
        QString enAdvice;
    };
    const QList<Cause> causes{
        {"no file left", QStringLiteral("size=1m,nr_inodes=32"),
         QStringLiteral("le disque a atteint son nombre maximal de fichiers"),
         QStringLiteral("the disk holds as many files as it can"),
         QStringLiteral("Supprimez sur ce disque des fichiers dont vous n’avez plus besoin, puis relancez Palomet."),
         QStringLiteral("Delete files you no longer need from this disk, then start Palomet again.")},
        {"read-only", QStringLiteral("ro,size=1m"), QStringLiteral("disque en lecture seule"),
         QStringLiteral("read-only disk"),
         QStringLiteral("Rendez ce disque accessible en écriture, puis relancez Palomet."),
         QStringLiteral("Make this disk writable, then start Palomet again.")},
        {"a folder named as the lock", {}, QStringLiteral("un dossier se trouve à la place d’un fichier"),
         QStringLiteral("a folder stands where a file should be"),
         QStringLiteral("Vérifiez le dossier, puis relancez Palomet."),
         QStringLiteral("Check the folder, then start Palomet again.")},
    };
    for (const Cause &cause : causes) {
        SCOPED_TRACE(cause.what);
        QTemporaryDir dir;
        const QString disk = QFileInfo(dir.path()).canonicalFilePath() + QStringLiteral("/disk");
        ASSERT_TRUE(QDir().mkpath(disk));
        SmallDisk small;
        const QString root = disk + QStringLiteral("/data");
        if (cause.options.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/.palomet.lock")));
        } else {
            if (!small.mount(disk, cause.options)) {
                std::printf("[  SKIPPED ] %s: mounting a small disk needs root\n", cause.what);
                continue;
            }
            for (int i = 0; cause.options.contains(QStringLiteral("nr_inodes")); ++i) {
                QFile file(disk + QStringLiteral("/f%1").arg(i));
                if (!file.open(QIODevice::WriteOnly))
                    break;
                ASSERT_LT(i, 100) << "the disk has files left";
            }
        }
        SingleInstance instance(root);
        ASSERT_EQ(instance.acquire(), SingleInstance::Claim::CannotBeSure);
        EXPECT_EQ(instance.failureInEnglish().toStdString(), cause.en.toStdString());
        {
            LanguageGuard french(QStringLiteral("fr"));
            EXPECT_EQ(Application::lockFailureBox(instance, root)->text().toStdString(),
                      QStringLiteral("Palomet ne peut pas s’assurer d’être seul à utiliser ce dossier de données :\n"
                                     "%1\n\nRaison : %2.\n\nDeux Palomet ouverts sur le même dossier effaceraient "
                                     "chacun les modifications de l’autre : Palomet ne s’ouvre donc pas. %3")
                          .arg(root, cause.fr, cause.frAdvice)
                          .toStdString());
        }
        LanguageGuard english(QStringLiteral("en"));
        EXPECT_EQ(Application::lockFailureBox(instance, root)->text().toStdString(),
                  QStringLiteral("Palomet cannot make sure that it alone uses this data folder:\n%1\n\nReason: "
                                 "%2.\n\nTwo Palomets open on the same folder would each undo the other’s changes, "
                                 "so Palomet does not open. %3")
                      .arg(root, cause.en, cause.enAdvice)
                      .toStdString());
    }
}

} // namespace
