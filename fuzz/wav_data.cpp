// WAV data as the working files hold it: the reader of bytes in memory and
// the block-wise readers of a file agree on the samples, the length and the
// level, whatever the chunks say.
#include "FuzzSupport.h"

#include "pipeline/SpeechMap.h"
#include "pipeline/SpeechDetection.h"
#include "pipeline/Wav.h"

#include <QFile>
#include <QTemporaryFile>

#include <cmath>

PALOMET_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = FuzzSupport::bytes(data, size);
    const std::vector<qint16> samples = Wav::parse16(input);
    static QTemporaryFile file;
    if (!file.isOpen() && !file.open())
        return 0;
    file.resize(0);
    file.seek(0);
    file.write(input);
    file.flush();
    if (Wav::read16(file.fileName()) != samples)
        std::abort(); // the file and the bytes read otherwise
    if (SpeechDetection::wavSeconds(file.fileName()) != double(samples.size()) / QualityControl::kSampleRate)
        std::abort(); // a length other than the samples'
    double squares = 0;
    for (qint16 s : samples)
        squares += double(s) * double(s);
    const double rms = samples.empty() ? 0 : std::sqrt(squares / double(samples.size()));
    const double expected = rms > 0 ? 20 * std::log10(rms / 32768) : -120;
    const double level = SpeechDetection::wavLevelDB(file.fileName());
    // Quiet data may lie far below -120 dB; only silence is -120 exactly.
    if (!(level <= 0) || std::fabs(level - expected) > 1e-6)
        std::abort(); // a level that is not the samples'
    return 0;
}
