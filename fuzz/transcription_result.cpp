// whisper-cli's JSON result, its language line and its progress lines.
#include "FuzzSupport.h"

#include "pipeline/Transcription.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// Every input goes to all three readers; only a progress value outside 0 to 1 is a failure here.
PALOMET_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = FuzzSupport::bytes(data, size);
    // Input that is not JSON gives a null document, whose object is empty, so parseWhisper then
    // sees an empty array.
    const QJsonDocument document = QJsonDocument::fromJson(input);
    try {
        Transcription::Words words = Transcription::parseWhisper(document.object().value(QStringLiteral("transcription")).toArray());
        // Exceptions from either call end this part without a failure.
        Transcription::makeMonotonic(words.words);
    } catch (const std::exception &) {
    }
    const QString text = QString::fromUtf8(input);
    try {
        (void)Transcription::parseLanguage(text);
    } catch (const std::exception &) {
    }
    Transcription::Progress progress(3);
    // Lines reach one Progress object in order; a NaN also fails this check.
    for (const QString &line : text.split(u'\n'))
        if (const auto value = progress.onLine(line); value && !(*value >= 0 && *value <= 1))
            std::abort();
    return 0;
}
