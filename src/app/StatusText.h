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

// The stages of processing, numbered from 1, as the item's kind of run has
// them: a full run builds the proxy, transcribes and detects speakers; a
// retranscription takes its audio from the proxy and transcribes (speakers
// beside); a speaker detection takes its audio from the proxy and detects
// speakers. A proxy built beside the text stays active until it is done,
// with the text's stage active beside it. Speaker detection that failed
// beside the text is over but Failed, never Done: the transcript still
// comes, with one speaker.
enum class StageState { Pending, Active, Done, Failed };
enum class Stage { Proxy, Audio, Transcription, Speakers };
constexpr int stageCount = 3; // the most a run has
QList<Stage> stagesOf(const MediaItem &media);
// The kind of stage `number` is; none past the run's last.
std::optional<Stage> stageAt(int number, const MediaItem &media);
StageState stageState(int stage, const MediaItem &media);
// The progress an active stage shows.
double stageProgress(int stage, const MediaItem &media);
// The proxy's title says what is built: a picture's copy, or sound alone.
// Empty past the run's last stage.
QString stageTitle(int stage, const MediaItem &media);
// Why speaker detection failed beside the text (the program's own words),
// while the proxy is awaited or once the item is ready; none otherwise.
std::optional<QString> speakerFailure(const MediaItem &media);
// The short cause a Failed stage shows under its title; empty otherwise.
QString stageNote(int stage, const MediaItem &media);
// What the lists tell of a failed speaker detection: the consequence in the
// interface language, then the program's own words; empty when none failed.
QString speakerFailureText(const MediaItem &media);

// Said where a list of projects stands while the store still reads them at
// start-up, in place of "no project".
QString readingProjectsText();

// "H.264 · 1:06:40 · TC 10:00:00:00 · 25 fps"
QString mediaSummary(const MediaItem &media);
