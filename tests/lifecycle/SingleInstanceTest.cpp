// The data folder's lock, in one process: each SingleInstance opens the lock
// file on its own, so a second one meets the first as a second process would.

#include "app/SingleInstance.h"
#include "base/DataRoot.h"
#include "base/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include <unistd.h>

namespace {

using Claim = SingleInstance::Claim;

// However the folder is spelt, it is the same folder.
TEST(SingleInstanceLock, EverySpellingOfTheFolderMeetsTheHolder)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("data"));
    SingleInstance holder(root);
    ASSERT_EQ(holder.acquire(), Claim::Held);
    ASSERT_TRUE(QFile::link(root, dir.filePath(QStringLiteral("link"))));
    const QString relative = QDir::current().relativeFilePath(root);
    const QStringList spellings{
        root,
        root + QStringLiteral("/"),
        root + QStringLiteral("/."),
        dir.filePath(QStringLiteral("data/../data")),
        dir.path() + QStringLiteral("//data//"),
        dir.filePath(QStringLiteral("link")),
        relative,
    };
    for (const QString &spelling : spellings) {
        SingleInstance second(spelling);
        EXPECT_EQ(second.acquire(), Claim::HeldByAnother) << qPrintable(spelling);
    }
    SingleInstance other(dir.filePath(QStringLiteral("other")));
    EXPECT_EQ(other.acquire(), Claim::Held);
}

// The lock is the holder's for as long as it lives, whatever the file holds
// (one left by a crash, or by an earlier version with its own content).
TEST(SingleInstanceLock, AnUnheldLockFileIsTakenAndFreedWithItsHolder)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(root));
    QFile stale(SingleInstance::lockPath(root));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("4242\npalomet\nhost\n");
    stale.close();

    auto first = std::make_unique<SingleInstance>(root);
    ASSERT_EQ(first->acquire(), Claim::Held);
    EXPECT_EQ(SingleInstance(root).acquire(), Claim::HeldByAnother);
    first.reset();
    EXPECT_TRUE(QFile::exists(SingleInstance::lockPath(root))); // never removed: see the class
    EXPECT_EQ(SingleInstance(root).acquire(), Claim::Held);
}

// The folder a data root names is the one the system reaches: each link
// followed where it stands, ".." the parent of what was reached, parts still
// missing kept as "mkdir -p" makes them. The system itself is the judge:
// after "mkdir -p" on the same spelling, the folder made is the one named.
TEST(DataRootResolution, NamesTheFolderTheSystemMakes)
{
    QTemporaryDir dir;
    const QString d = QFileInfo(dir.path()).canonicalFilePath();
    ASSERT_TRUE(QDir().mkpath(d + QStringLiteral("/real/a/b")));
    ASSERT_TRUE(QDir().mkpath(d + QStringLiteral("/l")));
    ASSERT_TRUE(QFile::link(d + QStringLiteral("/real/a/b"), d + QStringLiteral("/l/link")));
    ASSERT_EQ(::symlink("real/a", QFile::encodeName(d + QStringLiteral("/rel")).constData()), 0);
    ASSERT_TRUE(QFile::link(d + QStringLiteral("/l/link"), d + QStringLiteral("/chain")));
    const QString top = QStringLiteral("/pl-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    struct Case {
        QString typed;
        QString named;
    };
    const QList<Case> cases{
        // Text cleaning would give <d>/data.
        {d + QStringLiteral("/l/link/../../data"), d + QStringLiteral("/real/data")},
        {d + QStringLiteral("/chain/../x/./y/.."), d + QStringLiteral("/real/a/x")},
        {d + QStringLiteral("/missing/../l/link/new"), d + QStringLiteral("/real/a/b/new")},
        {d + QStringLiteral("/rel/b/../../a/b/c"), d + QStringLiteral("/real/a/b/c")},
        {d + QStringLiteral("//l/link//n1/n2/../n3/"), d + QStringLiteral("/real/a/b/n1/n3")},
        // A first part that does not exist yet is kept.
        {top + QStringLiteral("/data"), top + QStringLiteral("/data")},
    };
    const bool rootMayMake = QFileInfo(QStringLiteral("/")).isWritable();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        EXPECT_EQ(DataRoot::resolve(c.typed).toStdString(), c.named.toStdString());
        if (c.typed.startsWith(top) && !rootMayMake)
            continue;
        ASSERT_EQ(QProcess::execute(QStringLiteral("mkdir"), {QStringLiteral("-p"), c.typed}), 0);
        EXPECT_EQ(QFileInfo(c.typed).canonicalFilePath().toStdString(), c.named.toStdString());
        EXPECT_EQ(DataRoot::resolve(c.typed).toStdString(), c.named.toStdString()); // made, it is still the same folder
    }
    EXPECT_FALSE(QFileInfo::exists(d + QStringLiteral("/data")));
    QDir(top).removeRecursively();

    // A link to a folder not made yet names that folder, which the lock
    // makes as it makes a plain path; also through a relative link.
    ASSERT_TRUE(QFile::link(d + QStringLiteral("/nowhere/yet"), d + QStringLiteral("/dangling")));
    ASSERT_EQ(::symlink("later/here", QFile::encodeName(d + QStringLiteral("/relDangling")).constData()), 0);
    for (const auto &[typed, named] :
         {std::pair{d + QStringLiteral("/dangling/data"), d + QStringLiteral("/nowhere/yet/data")},
          std::pair{d + QStringLiteral("/relDangling"), d + QStringLiteral("/later/here")}}) {
        SCOPED_TRACE(typed.toStdString());
        EXPECT_EQ(DataRoot::resolve(typed).toStdString(), named.toStdString());
        SingleInstance instance(typed);
        EXPECT_EQ(instance.acquire(), Claim::Held);
        EXPECT_TRUE(QFileInfo::exists(named + QStringLiteral("/.palomet.lock")));
        EXPECT_EQ(DataRoot::resolve(typed).toStdString(), named.toStdString()); // made, the same folder
    }

    // Where the system goes no further (links that loop, a file where a
    // folder should be), the name stops there too and nothing is made
    // elsewhere: the lock then says why.
    ASSERT_TRUE(QFile::link(d + QStringLiteral("/loop"), d + QStringLiteral("/loop")));
    QFile file(d + QStringLiteral("/file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    for (const QString &typed : {d + QStringLiteral("/loop/data"), d + QStringLiteral("/file/../data")}) {
        EXPECT_EQ(DataRoot::resolve(typed).toStdString(), typed.toStdString());
        SingleInstance instance(typed);
        EXPECT_EQ(instance.acquire(), Claim::CannotBeSure) << qPrintable(typed);
    }
    EXPECT_FALSE(QFileInfo::exists(d + QStringLiteral("/data")));
}

// The lock is taken where the system reaches: a spelling with ".." after a
// link meets the holder of the folder it reaches, not of the folder its text
// names; a folder under a first part still missing is itself, not "/data".
TEST(SingleInstanceLock, TheFolderReachedIsTheFolderLocked)
{
    QTemporaryDir dir;
    const QString d = QFileInfo(dir.path()).canonicalFilePath();
    ASSERT_TRUE(QDir().mkpath(d + QStringLiteral("/real/a")));
    ASSERT_TRUE(QDir().mkpath(d + QStringLiteral("/l")));
    ASSERT_TRUE(QFile::link(d + QStringLiteral("/real/a"), d + QStringLiteral("/l/link")));
    SingleInstance holder(d + QStringLiteral("/real/data"));
    ASSERT_EQ(holder.acquire(), Claim::Held);
    SingleInstance second(d + QStringLiteral("/l/link/../data"));
    EXPECT_EQ(second.acquire(), Claim::HeldByAnother);
    EXPECT_FALSE(QFileInfo::exists(d + QStringLiteral("/l/data")));

    if (!QFileInfo(QStringLiteral("/")).isWritable())
        GTEST_SKIP() << "no folder can be made at the top";
    const QString top = QStringLiteral("/pl-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString other = QStringLiteral("/pl-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        SingleInstance first(top + QStringLiteral("/data"));
        EXPECT_EQ(first.acquire(), Claim::Held);
        EXPECT_TRUE(QFileInfo::exists(top + QStringLiteral("/data/.palomet.lock")));
        EXPECT_EQ(SingleInstance(top + QStringLiteral("/data")).acquire(), Claim::HeldByAnother);
        EXPECT_EQ(SingleInstance(other + QStringLiteral("/data")).acquire(), Claim::Held);
    }
    QDir(top).removeRecursively();
    QDir(other).removeRecursively();
}

// Projects kept outside the projects folder were remembered under the data
// folder's path as written; written through a link, that table is still
// the folder's once the folder is named as reached. A spelling that reaches
// another folder keeps its table to itself.
TEST(DataRootResolution, RememberedProjectFoldersFollowTheFolder)
{
    QTemporaryDir dir;
    const QString d = QFileInfo(dir.path()).canonicalFilePath();
    ASSERT_TRUE(QDir().mkpath(d + QStringLiteral("/real/a/data")));
    ASSERT_TRUE(QFile::link(d + QStringLiteral("/real/a/data"), d + QStringLiteral("/link")));
    Settings settings(d + QStringLiteral("/settings.conf"));
    const QVariantMap table{{QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), d + QStringLiteral("/Moved.plproject")}};
    settings.setProjectLocations(d + QStringLiteral("/link/Projects"), table);

    DataRoot::keepRememberedLocations(settings, d + QStringLiteral("/link"));
    EXPECT_EQ(settings.projectLocations(d + QStringLiteral("/real/a/data/Projects")), table);

    // As text "<d>/link/../data" is <d>/data; the system reaches
    // <d>/real/a/data, which <d>/data's table is not about.
    Settings other(d + QStringLiteral("/other.conf"));
    other.setProjectLocations(d + QStringLiteral("/data/Projects"), table);
    DataRoot::keepRememberedLocations(other, d + QStringLiteral("/link/../data"));
    EXPECT_TRUE(other.projectLocations(d + QStringLiteral("/real/a/data/Projects")).isEmpty());
    EXPECT_FALSE(other.contains(Settings::projectLocationsKey(d + QStringLiteral("/real/a/data/Projects"))));
}

} // namespace
