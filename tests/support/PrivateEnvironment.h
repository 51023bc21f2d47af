#pragma once

#include <QDir>
#include <QProcessEnvironment>
#include <QString>

// The environment of the application run by a test as a user of its own:
// offscreen, no PL_ variable from outside, its data root and user folders
// ("root", "config", "data", "cache", "runtime") under `base`.
inline QProcessEnvironment privateEnvironment(const QString &base)
{
    const QDir dir(base);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &key : env.keys())
        if (key.startsWith(QLatin1String("PL_")))
            env.remove(key);
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("PL_ROOT"), dir.filePath(QStringLiteral("root")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
    return env;
}
