// ffprobe's JSON report.
#include "FuzzSupport.h"

#include "pipeline/MediaProbe.h"

PALOMET_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        const MediaProbe::Result result = MediaProbe::readReport(FuzzSupport::bytes(data, size));
        (void)MediaProbe::codecLabel(result.info);
    } catch (const std::exception &) {
    }
    return 0;
}
