/*
 * Builds a snapshot of a QTextDocument, or of one block, as raw text, format runs and paragraph
 * ranges. The runs come from the blocks' fragments, with adjacent equal formats merged and each
 * paragraph break as its own run. Lookups binary-search those runs by start position. The static
 * helpers edit the live document through cursors, and each batch of edits is grouped into one undo
 * step.
 */
#include "editor/EditorText.h"
#include "editor/TranscriptText.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

// The runs of one block, its break included when another block follows;
// positions less origin.
void appendBlockRuns(const QTextBlock &block, QList<EditorText::Run> &runs, qsizetype origin = 0)
{
    // A block's fragments follow each other: their positions are summed
    // here rather than looked up one by one in the document.
    qsizetype position = block.position() - origin;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        const TextRange range{position, fragment.length()};
        position += range.length;
        // Adjacent fragments with an equal format become one run, so the runs alternate formats
        // and binary search stays short.
        if (!runs.isEmpty() && runs.last().range.end() == range.location
            && runs.last().format == fragment.charFormat()) {
            runs.last().range.length += range.length;
        } else {
            runs.append({range, fragment.charFormat()});
        }
    }
    const QTextBlock next = block.next();
    if (next.isValid()) {
        // The break's format is the next block's character format.
        runs.append({{block.position() + block.length() - 1 - origin, 1}, next.charFormat()});
    }
}

// The runs of the blocks that hold range.
QList<EditorText::Run> runsAround(const QTextDocument &document, TextRange range)
{
    QList<EditorText::Run> runs;
    // Starts at the block holding the range start and stops at the first block beginning at or
    // after its end. Positions stay document positions (origin 0).
    for (QTextBlock block = document.findBlock(int(range.location));
         block.isValid() && block.position() < range.end(); block = block.next())
        appendBlockRuns(block, runs);
    return runs;
}

} // namespace

EditorText::EditorText(const QTextDocument &document)
    : m_text(document.toRawText())
{
    // Eight runs per block is only a reservation estimate; the list still grows past it.
    m_runs.reserve(document.blockCount() * 8);
    m_paragraphs.reserve(document.blockCount());
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        appendBlockRuns(block, m_runs);
        const qsizetype start = block.position();
        const qsizetype length = block.length() - 1;
        const qsizetype breakLength = block.next().isValid() ? 1 : 0;
        // Example: paragraphs "ab" and "cd" give content {0,2} and enclosing {0,3}, then content
        // {3,2} and enclosing {3,2}, because the last block has no break.
        m_paragraphs.append(TextParagraph{{start, length}, {start, length + breakLength}});
    }
}

EditorText::EditorText(const QTextBlock &block)
    : m_text(block.text())
{
    appendBlockRuns(block, m_runs, block.position());
    const qsizetype length = m_text.size();
    const bool hasBreak = block.next().isValid();
    if (hasBreak)
        m_text.append(QChar::ParagraphSeparator);
    m_paragraphs.append(TextParagraph{{0, length}, {0, length + (hasBreak ? 1 : 0)}});
}

qsizetype EditorText::runIndexAt(qsizetype index) const
{
    auto it = std::upper_bound(m_runs.cbegin(), m_runs.cend(), index,
                               [](qsizetype i, const Run &run) { return i < run.range.location; });
    if (it == m_runs.cbegin())
        return -1;
    --it;
    // Gives -1 before the first run or past the last run's end, which includes index == length().
    return it->range.contains(index) ? it - m_runs.cbegin() : -1;
}

QTextCharFormat EditorText::formatAt(qsizetype index) const
{
    const qsizetype run = runIndexAt(index);
    return run < 0 ? QTextCharFormat() : m_runs[run].format;
}

QVariant EditorText::attribute(int key, qsizetype index) const
{
    const qsizetype run = runIndexAt(index);
    return run < 0 ? QVariant() : m_runs[run].format.property(key);
}

QList<EditorText::AttributeRun> EditorText::attributeRuns(int key, TextRange range) const
{
    QList<AttributeRun> result;
    if (range.length <= 0)
        return result;
    qsizetype run = runIndexAt(range.location);
    if (run < 0)
        return result;
    // Each run is clipped to the range, and neighbours with an equal value join. Example: a range
    // of [3,10) over runs [0,5) and [5,8) with value A and [8,12) with value B gives [3,8) A and
    // [8,10) B.
    for (; run < m_runs.size() && m_runs[run].range.location < range.end(); ++run) {
        const qsizetype from = std::max(m_runs[run].range.location, range.location);
        const qsizetype to = std::min(m_runs[run].range.end(), range.end());
        QVariant value = m_runs[run].format.property(key);
        if (!result.isEmpty() && result.last().range.end() == from && result.last().value == value)
            result.last().range.length += to - from;
        else
            result.append({{from, to - from}, std::move(value)});
    }
    return result;
}

QTextCursor EditorText::selecting(QTextDocument &document, TextRange range)
{
    QTextCursor cursor(&document);
    cursor.setPosition(int(range.location));
    cursor.setPosition(int(range.end()), QTextCursor::KeepAnchor);
    return cursor;
}

void EditorText::mergeAttributes(QTextDocument &document, TextRange range, const QTextCharFormat &format)
{
    if (range.length > 0)
        selecting(document, range).mergeCharFormat(format);
}

void EditorText::removeAttributes(QTextDocument &document, TextRange range, std::initializer_list<int> keys)
{
    if (range.length <= 0)
        return;
    QTextCursor cursor(&document);
    // The edit block on this cursor groups the per-run cursor edits below into one document undo
    // step.
    cursor.beginEditBlock();
    // The runs are read before any edit, and format changes move no text, so their positions stay
    // valid throughout.
    for (const Run &run : runsAround(document, range)) {
        const qsizetype from = std::max(run.range.location, range.location);
        const qsizetype to = std::min(run.range.end(), range.end());
        if (from >= to)
            continue;
        QTextCharFormat format = run.format;
        bool changed = false;
        for (int key : keys) {
            // clearProperty runs for every key, even after changed is already true.
            changed = changed || format.hasProperty(key);
            format.clearProperty(key);
        }
        if (changed)
            selecting(document, {from, to - from}).setCharFormat(format);
    }
    cursor.endEditBlock();
}

bool EditorText::holdsWords(const QTextBlock &block, qsizetype from, qsizetype to)
{
    // A negative to means the block's end, its break included.
    if (to < 0)
        to = block.position() + block.length();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        // Fragments marked as translation lines never count as words.
        if (fragment.charFormat().hasProperty(plTransLine))
            continue;
        const QString text = fragment.text();
        for (qsizetype i = 0; i < text.size(); ++i) {
            const qsizetype at = fragment.position() + i;
            if (at >= from && at < to && !TranscriptText::isSeparator(text[i]))
                return true;
        }
    }
    return false;
}

void EditorText::applyTypingRule(QTextDocument &document, TextRange inserted, const EditorTextStyle &style,
                                 const std::optional<QTextCharFormat> &replaced)
{
    if (inserted.length <= 0)
        return;
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (const Run &run : runsAround(document, inserted)) {
        const qsizetype from = std::max(run.range.location, inserted.location);
        const qsizetype to = std::min(run.range.end(), inserted.end());
        if (from >= to)
            continue;
        // With replaced given, every piece gets the format derived from it, whatever its current
        // run holds.
        const QTextCharFormat wanted = EditorFormats::typing(replaced ? *replaced : run.format, style);
        if (wanted != run.format)
            selecting(document, {from, to - from}).setCharFormat(wanted);
    }
    cursor.endEditBlock();
}
