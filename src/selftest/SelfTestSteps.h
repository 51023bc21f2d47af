#pragma once

#include "model/Records.h"

#include <QCoro/QCoroTask>
#include <QString>

// The self-test's steps that drive the export and the engines.
namespace SelfTest {
// full and highlights as .txt, .docx and .pdf in the work folder.
void exportDocuments(const Project &project, const MediaItem &item, const QString &work);
// clip_copy.mov (stream copy) and clip_burn.mov (burnt-in timecode).
QCoro::Task<void> exportClips(MediaItem item, QString proxy, double start, double end, QString work);
// "engines: transcription …, speech detection …, speakers …": what ran
// for the item ("whisper.cpp 1.9.3", "stand-in"; "-" when not known).
QString describeEngines(const MediaItem &item);
// The speaker detection's part of it: "failed" when it failed beside the
// transcription, "-" when it did not run.
QString speakerEngine(const MediaItem &item);
} // namespace SelfTest
