// The data folder's lock, in one process: each SingleInstance opens the lock
// file on its own, so a second one meets the first as a second process would.

#include "app/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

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

} // namespace
