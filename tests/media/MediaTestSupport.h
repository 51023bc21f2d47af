#pragma once

#include "Await.h"
#include "LanguageGuard.h"
#include "base/Settings.h"
#include "model/Records.h"
#include "pipeline/MediaProbe.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <chrono>

inline QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(PALOMET_SOURCE_DIR "/tests/media/fixtures/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A source as an import leaves it before its proxy is made: probed, its
// first sound chosen, at 25 fps from 00:00:00:00.
inline MediaItem probedItem(const QString &source)
{
    MediaItem item;
    item.sourcePath = source;
    item.info = valueOf(await(MediaProbe::probe(source), std::chrono::minutes(5))).info;
    item.audio = AudioChoice{0, std::nullopt, 1, QStringLiteral("aac"), QStringLiteral("Track 1")};
    item.rate = FrameRate{25, 1, false};
    item.startTimecode = QStringLiteral("00:00:00:00");
    item.proxyFileName = item.info.videoCodec ? QStringLiteral("proxy.mov") : QStringLiteral("proxy.m4a");
    return item;
}
