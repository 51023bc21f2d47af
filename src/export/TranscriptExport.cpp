/*
 * Proposes the file name for an exported transcript and writes the document. The blocks are built
 * once, then turned into DOCX, PDF or UTF-8 text. DOCX and text bytes go through SafeWrite, and
 * its failure message becomes a ToolError. The PDF writer writes to the path itself.
 */
#include "export/TranscriptExport.h"

#include "base/L.h"
#include "base/SafeWrite.h"
#include "export/DocumentBuilder.h"
#include "export/ExportFileNames.h"
#include "model/Errors.h"

#include <QFileInfo>

namespace TranscriptExport {

namespace {

void writeAtomically(const QString &path, const QByteArray &bytes)
{
    // An empty string means the write succeeded; any other string is the reason it failed.
    const QString failure = SafeWrite::writeFile(path, bytes);
    if (!failure.isEmpty())
        throw ToolError(L::tr(QStringLiteral("Impossible d'écrire le fichier : "),
                              QStringLiteral("Cannot write the file: "))
                        + failure);
}

} // namespace

QString baseName(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Because dot must be above 0, a name that starts with a dot stays whole: ".hidden" stays
    // ".hidden", while "a.b.mov" gives "a.b".
    return dot > 0 ? name.left(dot) : name;
}

QString safeFileName(const QString &name)
{
    QString out = name;
    out.replace(QLatin1Char('/'), QLatin1Char('-'));
    out.replace(QChar(u'\0'), QLatin1Char('-'));
    return out;
}

QString proposedFileName(const Project &project, const QList<MediaItem> &media, const ExportOptions &options)
{
    // Only a single item lends its own name; with zero or several items the project's name is
    // used.
    const QString base = media.size() == 1 ? baseName(media.constFirst().name) : project.name;
    const QString suffix = options.content == ExportContent::Highlights ? QStringLiteral("_highlights")
                                                                          : QStringLiteral("_transcription");
    return ExportFileNames::fit(safeFileName(base), suffix + QLatin1Char('.') + ExportFormats::rawValue(options.format),
                                ExportFileNames::documentNameMax);
}

void write(const Project &project, const QList<MediaItem> &media, const ExportOptions &options, const QString &path)
{
    const QList<DocBlock> blocks = DocumentBuilder::blocks(project, media, options);
    switch (options.format) {
    case ExportFormat::Docx:
        writeAtomically(path, DocumentBuilder::docx(blocks));
        break;
    case ExportFormat::Pdf:
        // PDF goes straight to the path, without the writeAtomically step that the other two
        // formats use.
        DocumentBuilder::writePDF(blocks, path);
        break;
    case ExportFormat::Txt:
        writeAtomically(path, DocumentBuilder::text(blocks).toUtf8());
        break;
    }
}

} // namespace TranscriptExport
