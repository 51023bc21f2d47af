#pragma once

#include "pipeline/ProcessingJob.h"
#include "pipeline/Proxy.h"
#include "pipeline/SpeechMap.h"
#include "pipeline/Transcription.h"

#include <QDir>

#include <memory>
#include <optional>

// What one processing job keeps while it runs (not stored).
struct ProcessingJob::Run {
    Pipeline::Job job;
    MediaItem start;         // the item as the job found it
    MediaStatus startStatus; // start.status, kept apart for clarity
    QString dir;             // the item's working folder
    QString audio;           // "audio16k.wav"
    QString speech;          // "speech16k.wav"
    QString marker;          // ".proxy-complete"
    QString proxy;           // the proxy file
    QString workingWav;      // audio, or speech once speech was found
    QualityControl::SpeechMap map;
    QList<Transcription::Piece> pieces;
    bool noSpeech = false;
    // The proxy, built beside the later stages once the working WAV exists.
    std::shared_ptr<RunProxyState> proxyBuild;
    std::optional<QCoro::Task<void>> proxyTask;
    // Which programs ran, for the quality report.
    std::optional<QString> speechEngine;
    std::optional<QString> transcriptionEngine;

    // The working folder this attempt began in: gone, the project's folder
    // was renamed or moved during the attempt.
    QString firstDir;

    Run(const Pipeline::Job &j, const MediaItem &item, const QString &folder)
        : job(j), start(item), startStatus(item.status), dir(folder), firstDir(folder)
    {
        const QDir d(folder);
        audio = d.filePath(QStringLiteral("audio16k.wav"));
        speech = d.filePath(QStringLiteral("speech16k.wav"));
        marker = Proxy::completeMarkerPath(folder);
        proxy = d.filePath(item.proxyFileName);
        workingWav = audio;
    }

    // The working folder is now `folder` (the project's folder was renamed
    // or moved, with everything the run wrote in it): every path follows.
    void moveTo(const QString &folder)
    {
        const auto rebased = [&](QString &path) {
            if (path.startsWith(dir + u'/'))
                path = folder + path.mid(dir.size());
        };
        for (QString *path : {&audio, &speech, &marker, &proxy, &workingWav})
            rebased(*path);
        for (Transcription::Piece &piece : pieces)
            rebased(piece.wav);
        dir = folder;
    }

    // max(duration, 0.1)
    double duration() const { return std::max(start.info.duration, 0.1); }
};
