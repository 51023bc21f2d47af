#pragma once

#include "export/ExportOptions.h"
#include "model/Records.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

class QPageSize;
class QTextDocument;

// Turns a project's transcripts into the blocks of one document, and renders
// those blocks as plain text, PDF or DOCX. Pure functions of their arguments
// (and of the interface language and the clock for the date line).
namespace DocumentBuilder {

// The words of one paragraph as runs of one highlight state; the space
// between two states stays in the unhighlighted run.
QList<DocRun> runs(const QList<Word> &words);

// The blocks of a document over `media` (items without a transcript are
// skipped). Reads content, includeSpeakers and includeTranslation.
QList<DocBlock> blocks(const Project &project, const QList<MediaItem> &media, const ExportOptions &options);
// The same with a fixed date line (tests, benchmarks).
QList<DocBlock> blocks(const Project &project, const QList<MediaItem> &media, const ExportOptions &options,
                       const QDateTime &now);

// The paragraphs of a transcript whose words make up the highlight run: a
// wordless paragraph inside the run is not one of them.
QList<qsizetype> paragraphsOfRun(const Transcript &transcript, const HighlightRun &run);

// For each block, whether it stays on the page of the block after it: a
// label with its paragraph, and a title with the lines under it down to
// the first label (so a title never ends a page alone).
QList<bool> keptWithNext(const QList<DocBlock> &blocks);

// Plain text, LF line ends.
QString text(const QList<DocBlock> &blocks);

// The styled document that the PDF prints, its fonts in points.
std::unique_ptr<QTextDocument> attributed(const QList<DocBlock> &blocks);
// Prints the blocks to a PDF file (A4, or Letter where that is the paper of
// the user's locale), written under a temporary name and renamed when
// complete. Throws ToolError when the file cannot be written.
void writePDF(const QList<DocBlock> &blocks, const QString &path);
// The same on the given paper.
void writePDF(const QList<DocBlock> &blocks, const QString &path, const QPageSize &paper);

// A Word document (WordprocessingML in a stored ZIP archive).
QByteArray docx(const QList<DocBlock> &blocks);
// The text of a DOCX run's content: escaped, with characters XML cannot
// carry removed and line breaks and tabs turned into Word's own elements.
QString docxRunContent(const QString &text);

} // namespace DocumentBuilder
