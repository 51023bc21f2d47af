#include "selftest/SelfTestSteps.h"

#include "base/SafeWrite.h"
#include "export/ClipExporter.h"
#include "export/DocumentBuilder.h"
#include "model/Errors.h"
#include "pipeline/ToolProcess.h"

#include <QDir>
#include <QFileInfo>

namespace SelfTest {

namespace {

void writeFile(const QString &path, const QByteArray &data)
{
    const QString failure = SafeWrite::writeFile(path, data);
    if (!failure.isEmpty())
        throw ToolError(path + QStringLiteral(": ") + failure);
}

} // namespace

void exportDocuments(const Project &project, const MediaItem &item, const QString &work)
{
    const QDir dir(work);
    for (const ExportContent content : {ExportContent::Full, ExportContent::Highlights}) {
        ExportOptions options;
        options.content = content;
        options.includeSpeakers = true;
        options.includeTranslation = true;
        const QList<DocBlock> blocks = DocumentBuilder::blocks(project, {item}, options);
        const QString base = dir.filePath(ExportContents::rawValue(content));
        writeFile(base + QStringLiteral(".txt"), DocumentBuilder::text(blocks).toUtf8());
        writeFile(base + QStringLiteral(".docx"), DocumentBuilder::docx(blocks));
        DocumentBuilder::writePDF(blocks, base + QStringLiteral(".pdf"));
    }
}

QCoro::Task<void> exportClips(MediaItem item, QString proxy, double start, double end, QString work)
{
    const QDir dir(work);
    // Both through the clip exporter, so each is written under a temporary
    // name and a failure says its cause and leaves no cut file.
    co_await ClipExporter::perform(item, proxy, dir.filePath(QStringLiteral("clip_copy.mov")), start, end, false,
                                   [](double) {});
    co_await ClipExporter::perform(item, proxy, dir.filePath(QStringLiteral("clip_burn.mov")), start, end, true,
                                   [](double) {});
}

QString describeEngines(const MediaItem &item)
{
    // The processing kept which programs ran.
    const auto kept = [&item](std::optional<QString> QCReport::*field) {
        return item.qc ? ((*item.qc).*field).value_or(QStringLiteral("-")) : QStringLiteral("-");
    };
    return QStringLiteral("engines: transcription %1, speech detection %2, speakers %3")
        .arg(kept(&QCReport::transcriptionEngine), kept(&QCReport::speechEngine), speakerEngine(item));
}

QString speakerEngine(const MediaItem &item)
{
    if (!item.qc)
        return QStringLiteral("-");
    if (item.qc->speakerDetectionError)
        return QStringLiteral("failed");
    // Nothing ran without speech or with one speaker asked for.
    const bool noSpeech = item.qc->enabled && item.qc->speechRegions == 0;
    if (noSpeech || item.speakerCount < 0 || item.speakerCount == 1)
        return QStringLiteral("-");
    // It ran and succeeded: the program the processing found, ours when it
    // lies in the tools folder.
    const QString diarization =
        QFileInfo(Tools::find(QStringLiteral("diar/sherpa-onnx-offline-speaker-diarization"),
                              QStringLiteral("sherpa/diar/sherpa-onnx-offline-speaker-diarization")))
            .absoluteFilePath();
    const bool standIn = diarization.startsWith(QDir(QStringLiteral(PALOMET_DEV_TOOLS_DIR)).absolutePath() + u'/');
    return standIn ? QStringLiteral("stand-in") : QStringLiteral("sherpa-onnx");
}

} // namespace SelfTest
