#include "pipeline/SpeechDetection.h"

#include "pipeline/Engines.h"

#include <QFileInfo>

// Apart from the pure functions, so that they link without the runner.
namespace SpeechDetection {

QCoro::Task<QList<QualityControl::Region>> detectSpeech(ToolProcess &run, QString wavPath, double duration)
{
    // The real detector only with a real Silero model, else the stand-in.
    const Engines::Detector detector = Engines::speechDetector();
    return detectSpeech(run, detector.program.path, detector.model, std::move(wavPath), duration);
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
