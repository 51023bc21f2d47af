#pragma once

#include <QString>

#include <functional>

// Opens folders and web pages in the desktop's own applications.
namespace Desktop {

using Opener = std::function<void(const QString &urlOrPath)>;

// Shows a folder in a file-manager window; false when the desktop has no
// application to hand it to.
bool openFolder(const QString &path);
// Opens a web address in the default browser.
void openUrl(const QString &url);

// Tests catch what would be opened; an empty opener restores the desktop's.
void setOpener(Opener opener);

} // namespace Desktop
