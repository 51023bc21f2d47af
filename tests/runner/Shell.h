#pragma once

#include <QString>

// The shell the runner's tests start their scripts with.
inline const QString shell = QStringLiteral("/bin/sh");
