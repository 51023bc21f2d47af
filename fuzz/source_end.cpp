// A source file's end as its own structure tells it: whatever the bytes
// say of sizes and counts, the judgement ends, reads within the file, and
// names no length that is not a finite, non-negative number of seconds.
#include "FuzzSupport.h"

#include "pipeline/SourceEnd.h"

#include <QBuffer>

#include <cmath>

PALOMET_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray input = FuzzSupport::bytes(data, size);
    QBuffer buffer(&input);
    if (!buffer.open(QIODevice::ReadOnly))
        return 0;
    // The chosen audio stream comes from the first byte, as from a user's choice.
    const SourceEnd::Judgement j = SourceEnd::judge(buffer, size > 0 ? data[0] % 4 : 0);
    if (j.promised && !(std::isfinite(*j.promised) && *j.promised >= 0))
        std::abort(); // a length that is no length
    return 0;
}
