// The speaker program's "<start> -- <end> speaker_<k>" lines.
#include "FuzzSupport.h"

#include "pipeline/Speakers.h"

PALOMET_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(FuzzSupport::bytes(data, size));
    const QualityControl::SpeechMap map({{0.0, 30.0}, {45.5, 90.0}});
    (void)Speakers::parseTurns(text, map);
    return 0;
}
