#pragma once

#include "LanguageGuard.h"
#include "base/Settings.h"
#include "pipeline/ModelManager.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <algorithm>
#include <functional>

// The smallest catalogue model, the one the tests install and download.
inline const QString kTiny = QStringLiteral("ggml-tiny.bin");

// Restores an environment variable (or its absence) when it goes.
class EnvGuard
{
public:
    explicit EnvGuard(const char *name)
        : m_name(name), m_was(qEnvironmentVariableIsSet(name)), m_value(qgetenv(name))
    {
    }
    ~EnvGuard()
    {
        if (m_was)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }
    void set(const QByteArray &value) { qputenv(m_name, value); }
    void unset() { qunsetenv(m_name); }

private:
    const char *m_name;
    bool m_was;
    QByteArray m_value;
};

inline bool waitFor(const std::function<bool()> &condition, int milliseconds = 5000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(5);
    }
    return true;
}

inline void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

// A model file of `bytes` (the catalogue's size, say) that takes no room:
// a ggml header, then a hole.
inline void writeModel(const QString &path, qint64 bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write("lmgg");
        file.resize(bytes);
    }
}

// An installed-looking copy of a catalogue model.
inline void writeModel(const QString &path)
{
    const WhisperModelInfo *row = ModelManager::catalogRow(QFileInfo(path).fileName());
    writeModel(path, row ? row->bytes : 4);
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The real catalogue with sizes small enough to serve in a test.
inline QList<WhisperModelInfo> tinyCatalog(qint64 bytes = 1000)
{
    QList<WhisperModelInfo> rows = ModelManager::catalog();
    for (WhisperModelInfo &row : rows)
        row.bytes = bytes;
    return rows;
}

inline QByteArray body(qint64 size)
{
    QByteArray data(size, '\0');
    for (qint64 i = 0; i < size; ++i)
        data[i] = char('a' + i % 26);
    data.replace(0, std::min<qint64>(size, 4), QByteArray("lmgg").left(size)); // a model's magic first
    return data;
}
