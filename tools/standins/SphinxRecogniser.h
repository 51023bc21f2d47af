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

// A word's probability from pocketsphinx's posterior: posterior^0.6, the
// exponent that predicts best whether a word of espeak-ng's English was
// heard right (calibrated on 239 words in nine voices). Raw posteriors would
// put whole clearly spoken sentences under quality control's 0.25.
double wordProbability(double posterior);

// How English the heard speech is: the mean of its word probabilities, 0
// without words.
double englishScore(const Heard &heard);

// Calibrated on espeak-ng: English in five voices scored 0.26 to 0.66, French,
// German, Spanish, Italian, Dutch and Portuguese 0.33 to 0.65, so this
// recogniser cannot tell them apart there. English is claimed only from 0.7,
// which clearly recognised English reaches and none of those samples did.
inline constexpr double kEnglishScore = 0.7;

// Reads pocketsphinx's "-time yes" output ("word start end confidence" lines,
// "<s>" opening an utterance); fillers and silences are dropped.
Heard parseTimedWords(const QString &output);

} // namespace sphinx
