#pragma once

#include "Recognition.h"

#include <QJsonObject>
#include <QString>

// The full JSON result ("-ojf") of one input file, in whisper.cpp's layout:
// "result"."language" and "transcription" segments with "text", "offsets"
// (milliseconds) and "tokens" ("text", "offsets", "p", "t_dtw" in hundredths
// of a second or -1 without DTW). Each segment opens with a "[_BEG_]" token
// and closes with a timestamp token, as the real program's do.
QJsonObject whisperResult(const Heard &heard, const QString &modelPath, const QString &language, bool dtw);
