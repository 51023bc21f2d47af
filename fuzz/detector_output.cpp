// The voice-activity detector's output and what is made of its regions.
#include "FuzzSupport.h"

#include "pipeline/SpeechDetection.h"

#include <cmath>

PALOMET_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const double duration = FuzzSupport::takeDouble(data, size, 60);
    const QString text = QString::fromUtf8(FuzzSupport::bytes(data, size));
    const QList<QualityControl::Region> regions = QualityControl::parseVAD(text, duration, 0, 0.8);
    for (const QualityControl::Region &r : regions) {
        if (!(r.start < r.end) || r.start < 0 || (duration > 0 && r.end > duration))
            std::abort(); // an empty, reversed or out-of-range region
    }
    const QualityControl::SpeechMap map(regions);
    for (const QualityControl::Region &r : regions)
        (void)map.original(r.start);
    (void)QualityControl::pieces(regions, 10.0);
    return 0;
}
