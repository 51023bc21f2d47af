// The speaker program's "<start> -- <end> speaker_<k>" lines: every turn is
// finite with a speaker number, and each line is read on its own (the same
// text twice gives the same turns twice).
#include "FuzzSupport.h"

#include "pipeline/Speakers.h"

#include <cmath>

PALOMET_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(FuzzSupport::bytes(data, size));
    const QualityControl::SpeechMap map({{0.0, 30.0}, {45.5, 90.0}});
    const QList<Speakers::Turn> turns = Speakers::parseTurns(text, map);
    for (const Speakers::Turn &turn : turns) {
        if (!std::isfinite(turn.start) || !std::isfinite(turn.end) || turn.speaker < 0)
            std::abort(); // a turn no record can hold
    }
    if (Speakers::parseTurns(text + u'\n' + text, map) != turns + turns)
        std::abort(); // one line's reading depends on another
    return 0;
}
