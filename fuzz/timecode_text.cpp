// Timecode and rate texts: typed by the user, read from sources and documents.
#include "FuzzSupport.h"

#include "model/FrameRate.h"

PALOMET_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const double seconds = FuzzSupport::takeDouble(data, size, 12.5);
    const QString text = QString::fromUtf8(FuzzSupport::bytes(data, size));
    const std::optional<FrameRate> parsed = FrameRate::parse(text);
    if (parsed && !parsed->isValid())
        std::abort(); // a rate that reads is a rate
    QList<FrameRate> rates = FrameRate::presets();
    if (parsed)
        rates << *parsed;
    for (const FrameRate &rate : std::as_const(rates)) {
        (void)rate.label();
        const std::optional<qint64> frames = Timecode::frames(text, rate);
        if (frames) {
            // Parts may be negative, and a count is shown wrapped into one day.
            const qint64 n = rate.nominal();
            const qint64 day = n * 86400 - (rate.countsDropFrame() ? (n == 30 ? 2592 : 5184) : 0);
            const qint64 wrapped = ((*frames % day) + day) % day;
            const QString back = Timecode::string(*frames, rate);
            if (Timecode::frames(back, rate) != wrapped)
                std::abort(); // a timecode does not read back to its frame count
            (void)Timecode::string(seconds, *frames, rate);
        }
    }
    return 0;
}
