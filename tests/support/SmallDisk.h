#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <unistd.h>

// A real full disk for a test: a small tmpfs mounted over a folder, which
// only root may do. Unmounted when it goes.
class SmallDisk
{
public:
    SmallDisk() = default;
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;
    ~SmallDisk() { unmount(); }

    // `options` as mount takes them ("size=8k", "size=1m,nr_inodes=32").
    bool mount(const QString &folder, const QString &options)
    {
        if (::geteuid() != 0
            || QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                           options, QStringLiteral("tmpfs"), folder})
                   != 0)
            return false;
        m_folder = folder;
        return true;
    }
    bool mounted() const { return !m_folder.isEmpty(); }
    void unmount()
    {
        if (mounted())
            QProcess::execute(QStringLiteral("umount"), {m_folder});
        m_folder.clear();
    }

private:
    QString m_folder;
};
