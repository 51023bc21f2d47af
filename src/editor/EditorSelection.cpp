// Selection, highlights and search of the editor.

#include "editor/EditorController.h"

#include "editor/EditorText.h"
#include "editor/TextFold.h"

#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

qsizetype overlap(TextRange a, TextRange b)
{
    return std::max<qsizetype>(0, std::min(a.end(), b.end()) - std::max(a.location, b.location));
}

} // namespace

// Cheap when the maps are current: only the stale flag triggers a rebuild, so every reader of
// m_maps can call this before each use.
void EditorController::refreshMaps()
{
    if (m_mapsStale)
        rebuild(false); // the pending edit stays pending: it is stored later
}

// Gives the first and last indices of the words the range touches. A range with length shares at
// least one character with each word, while an empty range picks the word holding its location.
// Nothing touched gives no span.
std::optional<WordSpan> EditorController::wordSpan(TextRange range) const
{
    const QList<WordRef> &words = m_maps.words;
    // Words are in text order: start at the last word beginning at or
    // before the range (a word that begins before it may reach into it).
    auto it = std::upper_bound(words.cbegin(), words.cend(), range.location,
                               [](qsizetype at, const WordRef &w) { return at < w.range.location; });
    // No word begins at or before the location, so the scan starts at the first word. Example:
    // words begin at 0, 5 and 10 and the location is 7, so upper_bound lands on index 2 and the
    // scan starts at index 1.
    qsizetype i = it == words.cbegin() ? 0 : (it - words.cbegin()) - 1;
    std::optional<WordSpan> span;
    for (; i < words.size(); ++i) {
        const TextRange w = words[i].range;
        const bool touched = range.length > 0 ? overlap(w, range) > 0 : w.contains(range.location);
        if (touched) {
            if (!span)
                span = WordSpan{i, i};
            span->last = i;
        } else if (w.location >= range.end()) {
            break;
        }
    }
    return span;
}

// The span joins the times of the touched words with those of every translation sentence the range
// overlaps. lo starts at infinity so that a range hitting neither stays infinite and yields no
// span.
std::optional<TimeSpan> EditorController::timeRange(TextRange range) const
{
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    if (const std::optional<WordSpan> span = wordSpan(range)) {
        lo = m_maps.words[span->first].start;
        hi = m_maps.words[span->last].end;
    }
    for (const WordRef &sentence : m_maps.transRefs) {
        if (overlap(sentence.range, range) > 0) {
            lo = std::min(lo, sentence.start);
            hi = std::max(hi, sentence.end);
        }
    }
    if (!std::isfinite(lo))
        return std::nullopt;
    return TimeSpan{lo, hi};
}

// Records the range and recomputes the time selection; unlike selectText it emits no
// selectRequested.
void EditorController::setTextSelection(TextRange range)
{
    m_textSelection = range;
    selectionChanged();
}

void EditorController::selectText(TextRange range)
{
    m_textSelection = range;
    emit selectRequested(range);
    selectionChanged();
}

void EditorController::selectionChanged()
{
    std::optional<TimeSpan> span;
    // A bare caret clears the time selection, and the maps are refreshed only when a real
    // selection needs them.
    if (m_textSelection.length >= 1) {
        refreshMaps();
        span = timeRange(m_textSelection);
    }
    // selectionUpdated is emitted only when the time span really changes, not on every caret move.
    if (span == m_selection)
        return;
    m_selection = span;
    emit selectionUpdated();
}

// Runs change as one undo step inside the internal-change bracket, then stores the document at
// once with rebuild(true).
void EditorController::changeAttributes(TextRange range, const std::function<void()> &change)
{
    beginInternalChange();
    // The step begins where the change is: undoing it puts the caret there.
    QTextCursor step(m_document);
    step.setPosition(int(range.location));
    step.beginEditBlock();
    change();
    step.endEditBlock();
    endInternalChange();
    // Stored at once, with any edit that was still waiting.
    m_rebuildTimer.stop();
    // Stopping the timer and clearing the flag keeps a queued rebuild from running again after
    // this one has already covered it.
    m_rebuildPending = false;
    rebuild(true);
}

void EditorController::toggleHighlight()
{
    flushPendingRebuild();
    refreshMaps();
    const std::optional<WordSpan> span = wordSpan(m_textSelection);
    if (!span)
        return;
    const QList<WordRef> &words = m_maps.words;
    const qsizetype from = words[span->first].range.location;
    // The edited range is widened to whole words. Example: a selection over "lo wo" in "hello
    // world" covers all of "hello world".
    const TextRange range{from, words[span->last].range.end() - from};
    // Highlight is removed only when every touched word has it; if one of three words lacks it,
    // all three get it.
    const bool allHighlighted = std::all_of(words.cbegin() + span->first, words.cbegin() + span->last + 1,
                                            [](const WordRef &w) { return w.highlighted; });
    changeAttributes(range, [&] {
        if (allHighlighted) {
            EditorText::removeAttributes(*m_document, range, {plHL, QTextFormat::BackgroundBrush});
        } else {
            QTextCharFormat highlight;
            EditorFormats::addHighlight(highlight, m_style);
            EditorText::mergeAttributes(*m_document, range, highlight);
        }
    });
    // The rebuild changed the maps, so the time selection is recomputed.
    selectionChanged();
}

// --- Search ------------------------------------------------------------------

void EditorController::setSearchQuery(const QString &query)
{
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    emit searchChanged();
}

void EditorController::setSearchIndex(qsizetype index)
{
    if (index == m_searchIndex)
        return;
    m_searchIndex = index;
    emit searchChanged();
}

void EditorController::setFocusSearch(bool on)
{
    // The focus request is emitted on every call with on set, even when search focus is already
    // on; the change signal fires only when the flag flips.
    if (on)
        emit focusSearchRequested();
    if (on == m_focusSearch)
        return;
    m_focusSearch = on;
    emit focusSearchChanged(on);
}

void EditorController::applySearch(bool scroll)
{
    // Spaces and tabs around the query do not count; line breaks do.
    QStringView query(m_searchQuery);
    // Only spaces and tabs are trimmed. Example: " \tcat\n " becomes "cat\n", because the trailing
    // trim stops at the line break.
    while (!query.isEmpty() && (query.front() == QLatin1Char(' ') || query.front() == QLatin1Char('\t')))
        query = query.sliced(1);
    while (!query.isEmpty() && (query.back() == QLatin1Char(' ') || query.back() == QLatin1Char('\t')))
        query.chop(1);
    if (query.isEmpty()) {
        m_searchMatches.clear();
        emit searchChanged();
        return;
    }
    m_searchMatches = TextFold::findAll(m_document->toRawText(), query);
    // An index outside the new match list, as after a shorter result, falls back to the first
    // match.
    if (m_searchIndex >= m_searchMatches.size() || m_searchIndex < 0)
        m_searchIndex = 0;
    emit searchChanged();
    if (scroll && !m_searchMatches.isEmpty())
        reveal(m_searchMatches[m_searchIndex]);
}

void EditorController::searchNext(int step)
{
    const qsizetype count = m_searchMatches.size();
    if (count == 0)
        return;
    // Wraps both ways. Example: with 5 matches, index 0 and step -1 gives ((-1 % 5) + 5) % 5 = 4,
    // the last match.
    m_searchIndex = ((m_searchIndex + step) % count + count) % count;
    applySearch(true);
}

void EditorController::reveal(TextRange range)
{
    emit revealRequested(range);
    refreshMaps();
    // A match on a translation line plays its sentence, not the words after it.
    if (const std::optional<double> start = translationStartAt(range.location)) {
        m_player->seek(*start, true);
        return;
    }
    const QList<WordRef> &words = m_maps.words;
    // Finds the first word whose end lies past the position: the word holding it, or the next one.
    // Example: words [0,4) and [5,9) with position 4 give the second word. A position after the
    // last word seeks nowhere.
    auto it = std::upper_bound(words.cbegin(), words.cend(), range.location,
                               [](qsizetype at, const WordRef &w) { return at < w.range.end(); });
    if (it != words.cend())
        m_player->seek(it->start, true);
}

std::optional<double> EditorController::translationStartAt(qsizetype position) const
{
    // The end is inclusive, so a position just after a sentence's last character still counts as
    // inside it.
    for (const WordRef &sentence : m_maps.transRefs)
        if (position >= sentence.range.location && position <= sentence.range.end())
            return sentence.start;
    return std::nullopt;
}

void EditorController::select(const HighlightRun &run)
{
    refreshMaps();
    QList<const ParaInfo *> withWords;
    for (const ParaInfo &info : m_maps.paragraphs) {
        if (info.wordCount >= 1)
            withWords.append(&info);
    }
    // run.paragraphIndex counts only paragraphs that hold words, and wordIndex counts from that
    // paragraph's first word.
    if (run.paragraphIndex < 0 || run.paragraphIndex >= withWords.size() || run.wordIndex < 0)
        return;
    const qsizetype first = withWords[run.paragraphIndex]->firstWord + run.wordIndex;
    const QList<WordRef> &words = m_maps.words;
    if (first >= words.size())
        return;
    qsizetype last = first;
    // Only the words after first are checked for highlight. Example: words 8 and 9 highlighted and
    // 10 not, with first at 7, give last 9.
    while (last + 1 < words.size() && words[last + 1].highlighted)
        ++last;
    const qsizetype from = words[first].range.location;
    const double start = words[first].start;
    m_textSelection = {from, words[last].range.end() - from};
    emit selectRequested(m_textSelection);
    emit focusTextRequested();
    m_player->seek(start, true);
    selectionChanged();
}
