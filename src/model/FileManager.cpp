/*
 * Reveals a path in the desktop's file manager. showItem sends an asynchronous ShowItems call over
 * the session bus, and falls back to opening the enclosing folder through the given opener when
 * there is no bus or the call returns an error. fallbackUrl chooses that folder.
 */
#include "model/FileManager.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

QUrl FileManager::fallbackUrl(const QString &path)
{
    const QFileInfo info(path);
    // A folder opens itself; a file or a missing path gives its parent, with a relative path
    // resolved against the working directory.
    return QUrl::fromLocalFile(info.isDir() ? info.absoluteFilePath() : info.absolutePath());
}

void FileManager::showItem(const QString &path)
{
    showItem(path, [](const QUrl &url) { QDesktopServices::openUrl(url); });
}

void FileManager::showItem(const QString &path, const std::function<void(const QUrl &)> &open)
{
    const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    // Opening the file itself would start whatever application reads it.
    const QUrl folder = fallbackUrl(path);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        open(folder);
        return;
    }
    // Typed D-Bus arguments: the path is never parsed as text by anyone.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{url.toString(QUrl::FullyEncoded)} << QString();
    // The watcher is parented to the application so it outlives this call, and it deletes itself
    // once the reply has come.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [folder, open](QDBusPendingCallWatcher *w) {
        if (w->isError())
            open(folder);
        w->deleteLater();
    });
}
