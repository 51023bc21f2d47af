#include "selftest/SelfTestSteps.h"

#include "export/ClipExporter.h"
#include "export/DocumentBuilder.h"
#include "model/Errors.h"
#include "pipeline/ToolProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace SelfTest {

namespace {

void writeFile(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw ToolError(path + QStringLiteral(": ") + file.errorString());
}

struct Engine {
    QString name;
    QString devRel;
};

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
    // The stream copy is the clip exporter's copy mode written in place.
    const double k = co_await ClipExporter::keyframe(start, proxy);
    const ClipExporter::Command copy = ClipExporter::command(item, proxy, dir.filePath(QStringLiteral("clip_copy.mov")),
                                                             start, end, false, k, QString());
    ToolProcess ffmpeg; // its progress is of no interest here
    co_await ffmpeg.run(Tools::find(QStringLiteral("ffmpeg"), QStringLiteral("bin/ffmpeg")), copy.arguments);

    co_await ClipExporter::perform(item, proxy, dir.filePath(QStringLiteral("clip_burn.mov")), start, end, true,
                                   [](double) {});
}

QString describeEngines()
{
    const Engine engines[] = {
        {QStringLiteral("whisper-cli"), QStringLiteral("bin/whisper-cli")},
        {QStringLiteral("whisper-vad-speech-segments"), QStringLiteral("bin/whisper-vad-speech-segments")},
        {QStringLiteral("diar/sherpa-onnx-offline-speaker-diarization"),
         QStringLiteral("sherpa/diar/sherpa-onnx-offline-speaker-diarization")},
    };
    const QString standIns = QDir(QStringLiteral(PALOMET_DEV_TOOLS_DIR)).absolutePath() + QLatin1Char('/');
    QStringList parts;
    for (const Engine &engine : engines) {
        const QString path = QFileInfo(Tools::find(engine.name, engine.devRel)).absoluteFilePath();
        const bool standIn = path.startsWith(standIns);
        parts.append(QFileInfo(engine.name).fileName() + (standIn ? QStringLiteral(" stand-in (") : QStringLiteral(" real ("))
                     + path + QLatin1Char(')'));
    }
    return QStringLiteral("engines: ") + parts.join(QStringLiteral(", "));
}

} // namespace SelfTest
