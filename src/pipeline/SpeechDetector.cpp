#include "pipeline/SpeechDetection.h"

#include <QFileInfo>

// Apart from the pure functions, so that they link without the runner.
namespace SpeechDetection {

QCoro::Task<QList<QualityControl::Region>> detectSpeech(ToolProcess &run, QString wavPath, double duration)
{
    const QString program =
        Tools::find(QStringLiteral("whisper-vad-speech-segments"), QStringLiteral("bin/whisper-vad-speech-segments"));
    const QString model = QStringLiteral("models/ggml-silero-v5.1.2.bin");
    return detectSpeech(run, program, Tools::find(model, model), std::move(wavPath), duration);
}

QCoro::Task<QList<QualityControl::Region>> detectSpeech(ToolProcess &run, QString program, QString model,
                                                       QString wavPath, double duration)
{
    wavPath = QFileInfo(wavPath).absoluteFilePath(); // never read as an option
    const QStringList arguments = detectorArguments(wavPath, model);
    const ToolOutput output = co_await run.run(program, arguments);
    co_return regionsFromOutput(output, duration, wavPath);
}

} // namespace SpeechDetection
