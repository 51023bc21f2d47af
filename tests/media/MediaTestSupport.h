#pragma once

#include "Await.h"
#include "LanguageGuard.h"
#include "base/Settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>

inline QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(PALOMET_SOURCE_DIR "/tests/media/fixtures/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
