/*
 * Finds speech regions in a 16 kHz mono WAV with the voice-activity detector, in one run or window
 * by window. The short forms pick the program and model, make the path absolute, run once and
 * parse the output with regionsFromOutput. The windowed form copies each window's samples to a
 * scratch file off the main thread and runs a fresh ToolProcess on it. It shifts the regions found
 * into the recording's time and gives them to WindowPlan until the last window.
 */
#include "pipeline/SpeechDetection.h"

#include "pipeline/Engines.h"
#include "pipeline/OffThread.h"
#include "pipeline/Wav.h"

#include <QFile>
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

QCoro::Task<QList<QualityControl::Region>> detectSpeech(std::function<ToolProcess *()> newRun, QString program,
                                                       QString model, QString wavPath, QString scratchPath,
                                                       double duration, Windows windows)
{
    wavPath = QFileInfo(wavPath).absoluteFilePath();
    // Two bytes per 16-bit mono sample: 32,000 data bytes make 16,000 samples, one second.
    WindowPlan plan(Wav::dataSpan(wavPath).bytes / 2, windows);
    if (plan.single())
        co_return co_await detectSpeech(*newRun(), program, model, wavPath, duration);

    scratchPath = QFileInfo(scratchPath).absoluteFilePath();
    struct Removal {
        QString path;
        // Runs on co_return and on an exception leaving the coroutine, so the scratch file never
        // outlives the call.
        ~Removal() { QFile::remove(path); }
    } removal{scratchPath};
    for (;;) {
        const qint64 first = plan.first();
        const qint64 last = plan.last();
        co_await offThread([&] { QualityControl::writeWavPart(wavPath, first, last, scratchPath); });
        // A new runner per window, since a ToolProcess throws on a second run().
        ToolProcess *run = newRun();
        QList<QualityControl::Region> found = co_await detectSpeech(
            *run, program, model, scratchPath, double(last - first) / QualityControl::kSampleRate);
        // The detector's times start at the scratch file's start; adding the window's start puts
        // them on the recording's time line.
        for (QualityControl::Region &r : found) {
            r.start += plan.start();
            r.end += plan.start();
        }
        if (!plan.take(found))
            break;
    }
    co_return plan.regions();
}

} // namespace SpeechDetection
