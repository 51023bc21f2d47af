/*
 * Renders built document blocks as plain text with one line per block. Titles get an "="
 * underline, labels are set off by a blank line before them, paragraphs join their runs, and
 * spacers become empty lines.
 */
#include "export/DocumentBuilder.h"

#include <QTextBoundaryFinder>

namespace DocumentBuilder {

namespace {

// What a reader sees as characters: "é" written as e + accent is one.
qsizetype graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // toNextBoundary returns -1 past the end, so each positive boundary closes one grapheme.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

} // namespace

QString text(const QList<DocBlock> &blocks)
{
    const QChar lf = QLatin1Char('\n');
    QString out;
    for (const DocBlock &block : blocks) {
        switch (block.kind) {
        case DocBlock::Kind::Title:
            // The underline matches the title's visible length but stops at 70: a 100-character
            // title gets 70 "=" signs.
            out += block.text + lf + QString(std::min<qsizetype>(graphemeCount(block.text), 70), QLatin1Char('='))
                   + lf;
            break;
        case DocBlock::Kind::Meta:
        case DocBlock::Kind::Translation:
            out += block.text + lf;
            break;
        case DocBlock::Kind::Label:
            out += lf + block.text + lf;
            break;
        case DocBlock::Kind::Paragraph:
            for (const DocRun &run : block.runs)
                out += run.text;
            out += lf;
            break;
        case DocBlock::Kind::Spacer:
            out += lf;
            break;
        }
    }
    return out;
}

} // namespace DocumentBuilder
