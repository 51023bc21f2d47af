#pragma once

#include <QString>

// Where the application's data folders lie: the help pages ("Help") and the
// licence texts ("Licenses"). An installed program reads them beside itself,
// in <prefix>/share/palomet; a development build run from its build folder
// reads them from the source tree's "resources".
namespace ResourceFolders {

// The installed folder when something exists there, else the development one.
// Neither needs to exist: a missing folder simply shows nothing.
QString find(const QString &name, const QString &programDir, const QString &sourceResources);
// The same for the running program.
QString find(const QString &name);

QString helpDir();
QString licensesDir();

} // namespace ResourceFolders
