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
// stage active beside it. Speaker detection that failed beside the text is
// over but Failed, never Done: the transcript still comes, with one speaker.
enum class StageState { Pending, Active, Done, Failed };
constexpr int stageCount = 3;
StageState stageState(int stage, const MediaItem &media);
// The progress an active stage shows.
double stageProgress(int stage, const MediaItem &media);
// The proxy's title says what is built: a picture's copy, or sound alone.
QString stageTitle(int stage, const MediaItem &media);
// Why speaker detection failed beside the text (the program's own words),
// while the proxy is awaited or once the item is ready; none otherwise.
std::optional<QString> speakerFailure(const MediaItem &media);
// The short cause a Failed stage shows under its title; empty otherwise.
QString stageNote(int stage, const MediaItem &media);
// What the lists tell of a failed speaker detection: the consequence in the
// interface language, then the program's own words; empty when none failed.
QString speakerFailureText(const MediaItem &media);

// "H.264 · 1:06:40 · TC 10:00:00:00 · 25 fps"
QString mediaSummary(const MediaItem &media);
