#include "pipeline/SpeechDetection.h"

#include <QFileInfo>

namespace SpeechDetection {

QCoro::Task<QList<QualityControl::Region>> detectSpeech(ToolProcess &run, QString wavPath, double duration)
{
    wavPath = QFileInfo(wavPath).absoluteFilePath(); // never read as an option
    const QString program =
        Tools::find(QStringLiteral("whisper-vad-speech-segments"), QStringLiteral("bin/whisper-vad-speech-segments"));
    const QString modelName = QStringLiteral("models/ggml-silero-v5.1.2.bin");
    const QString model = Tools::find(modelName, modelName);
    const QStringList arguments{QStringLiteral("-f"),    wavPath,
                                QStringLiteral("-vm"),   model,
                                QStringLiteral("-vt"),   QStringLiteral("0.35"),
                                QStringLiteral("-vsd"),  QStringLiteral("600"),
                                QStringLiteral("-vp"),   QStringLiteral("250"),
                                QStringLiteral("-vspd"), QStringLiteral("200")};
    const ToolOutput output = co_await run.run(program, arguments);
    co_return regionsFromOutput(output, duration, wavPath);
}

} // namespace SpeechDetection
