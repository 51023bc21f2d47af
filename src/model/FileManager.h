#pragma once

#include <QString>

// The desktop's file manager.
namespace FileManager {
// Shows `path` selected in a file manager window (D-Bus FileManager1), or
// opens the folder itself when no file manager answers.
void showItem(const QString &path);
} // namespace FileManager
