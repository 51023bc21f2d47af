#pragma once

#include "export/ExportOptions.h"
#include "model/Records.h"

#include <QList>
#include <QString>

// What a document export writes where, apart from asking the user.
namespace TranscriptExport {

// The name without its extension ("Interview 3.mov" -> "Interview 3").
QString baseName(const QString &name);
// A proposed file name: "/" and NUL, which no file name may hold, become "-".
QString safeFileName(const QString &name);
// "Interview 3_transcription.txt": the only item's name without its
// extension (else the project's name), the content's suffix, the format's
// extension.
QString proposedFileName(const Project &project, const QList<MediaItem> &media, const ExportOptions &options);
// Builds the blocks and writes them in the options' format to `path`,
// replacing any file there only once the new one is complete. Throws
// ToolError with a message in the interface language.
void write(const Project &project, const QList<MediaItem> &media, const ExportOptions &options,
           const QString &path);

} // namespace TranscriptExport
