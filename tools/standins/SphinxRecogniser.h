#pragma once

#include "Recognition.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// Transcribes US English with Debian's pocketsphinx (pocketsphinx_continuous
// run on a raw copy of the samples, with an argument list). Utterances become
// segments, words become tokens with the recogniser's confidence as p.
namespace sphinx {

// The model folder, or empty when pocketsphinx or its US English model is
// not installed.
QString modelDir();

// Throws std::runtime_error when the recogniser fails. `heardUpTo` receives
// the time reached so far, in seconds, as the recogniser's output arrives.
Heard recognise(const std::vector<int16_t> &samples, const QString &modelDir,
                const std::function<void(double)> &heardUpTo = {});

// Reads pocketsphinx's "-time yes" output ("word start end confidence" lines,
// "<s>" opening an utterance); fillers and silences are dropped.
Heard parseTimedWords(const QString &output);

} // namespace sphinx
