#pragma once

#include "model/Records.h"

#include <QString>

// Texts that several screens show for a media item: its duration, its
// processing state in one line, and the three stages of processing.

// "1:06:40" (from an hour on) or "59:59"; seconds rounded half away from zero.
// A duration that is not a finite number reads "--:--".
QString formatDuration(double seconds);

// progress × 100, truncated toward zero; 0 for a progress that is not a
// finite number.
qint64 progressPercent(double progress);

// "Building proxy 42 %", "Queued", ... in the interface language; a proxy
// built beside the text is named after it ("Transcribing 40 % · proxy 62 %").
QString statusText(const MediaItem &media);

// The three stages of processing: 1 proxy, 2 transcription, 3 speakers. A
// proxy built beside the text stays active until it is done, with the text's
// stage active beside it.
enum class StageState { Pending, Active, Done };
constexpr int stageCount = 3;
StageState stageState(int stage, const MediaItem &media);
// The progress an active stage shows.
double stageProgress(int stage, const MediaItem &media);
QString stageTitle(int stage);

// "H.264 · 1:06:40 · TC 10:00:00:00 · 25 fps"
QString mediaSummary(const MediaItem &media);
