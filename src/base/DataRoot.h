#pragma once

#include <QString>

class Settings;

// The data folder: PL_ROOT when it is set (whatever its value), else the
// per-user data folder + "/Palomet". "Projects", "Models" and the lock lie in
// it, so every one of them, and every message naming it, takes it from here.
namespace DataRoot {

// PL_ROOT, or the per-user folder, as given.
QString given();
// resolve(given()).
QString path();

// The folder a path names, as the system reaches it: read one part at a
// time from the working folder (or "/"), each link replaced by its target
// where it stands, ".." the parent of what was reached so far. Parts that do
// not exist yet are kept as they are, as creating them would make them. Never
// cleaned as text first: "<link>/.." is the link target's parent, not the
// folder holding the link. A link to a folder not made yet names that
// folder; links that loop stop the name where the system stops.
QString resolve(const QString &path);

// Projects kept outside the projects folder are remembered under the
// projects folder's path, which was once the given path cleaned as text.
// Where that spelling reaches the same folder (through a link), its table
// becomes the resolved folder's, unless that one has its own.
void keepRememberedLocations(Settings &settings, const QString &given);

} // namespace DataRoot
