// WAV data as the working files hold it, and the level of a file.
#include "FuzzSupport.h"

#include "pipeline/SpeechDetection.h"
#include "pipeline/Wav.h"

#include <QFile>
#include <QTemporaryFile>

PALOMET_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = FuzzSupport::bytes(data, size);
    try {
        (void)Wav::parse16(input);
    } catch (const std::exception &) {
    }
    // The chunk walk that reads a file in blocks.
    static QTemporaryFile file;
    if (!file.isOpen() && !file.open())
        return 0;
    file.resize(0);
    file.seek(0);
    file.write(input);
    file.flush();
    (void)SpeechDetection::wavLevelDB(file.fileName());
    (void)SpeechDetection::wavSeconds(file.fileName());
    return 0;
}
