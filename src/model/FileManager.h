#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// The desktop's file manager.
namespace FileManager {
// Shows `path` selected in a file manager window (D-Bus FileManager1), or
// opens the folder that holds it when no file manager answers; never a
// file itself.
void showItem(const QString &path);
// The same, with `open` in place of the desktop's URL opener (tests).
void showItem(const QString &path, const std::function<void(const QUrl &)> &open);
// The folder that holds `path`, or `path` itself when it is a folder.
QUrl fallbackUrl(const QString &path);
} // namespace FileManager
