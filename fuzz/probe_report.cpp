// ffprobe's JSON report: whatever the probe reads can be stored. A media item
// holding it writes and reads back the same; its rate is one timecodes can
// count in; its streams are numbered in order.
#include "FuzzSupport.h"

#include "model/Json.h"
#include "pipeline/MediaProbe.h"

#include <cmath>

PALOMET_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    MediaProbe::Result result;
    try {
        result = MediaProbe::readReport(FuzzSupport::bytes(data, size));
    } catch (const std::exception &) {
        return 0;
    }
    (void)MediaProbe::codecLabel(result.info);
    const SourceInfo &info = result.info;
    if (info.rate && !info.rate->isValid())
        std::abort(); // a rate no timecode can count in
    for (qsizetype i = 0; i < info.audioStreams.size(); ++i) {
        if (info.audioStreams[i].ordinal != i)
            std::abort(); // streams out of order
    }
    if (result.bwfSeconds && !(std::isfinite(*result.bwfSeconds) && *result.bwfSeconds >= 0))
        std::abort();
    Project project;
    MediaItem item;
    item.info = info;
    if (info.rate)
        item.rate = *info.rate;
    project.media << item;
    QByteArray written;
    try {
        written = Json::writeProject(project);
    } catch (const JsonError &) {
        std::abort(); // the probe let in a value no document can hold
    }
    qsizetype shortened = 0;
    const Project read = Json::readProject(written, &shortened);
    if (shortened == 0 && !(read == project))
        std::abort(); // stored otherwise than read
    return 0;
}
