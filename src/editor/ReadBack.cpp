#include "editor/EditorText.h"
#include "editor/TranscriptText.h"
#include "model/Blanks.h"
#include "model/TextBlank.h"
#include "model/TranslationTiming.h"

#include <QAbstractTextDocumentLayout>
#include <QHash>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

using TranscriptText::isSeparator;

bool isBreakAfterLine(QChar c)
{
    return c == QChar::LineSeparator || c == QChar::ParagraphSeparator || c == QLatin1Char('\n');
}

// One text paragraph that holds words, before ids are settled.
struct ReadParagraph {
    QList<Word> words;
    QString speaker;
    std::optional<QUuid> carried; // the paragraph id its block carries
    // Sentence keys its timed characters came with (plSentence), each with
    // the copy they came in (plCopy; 0: not a copy).
    QHash<int, int> pasted;
    QList<int> copies; // per word: the copy it is part of, 0 for none
    qsizetype firstWord = 0;      // in the document's word map (assembled reads only)
};

// What one block (text paragraph) reads as, in positions counted from the
// block's start. Kept on the block until a change touches it, so that a
// read-back after an edit reads only the blocks the edit touched.
struct BlockRead : QTextBlockUserData {
    EditorMaps maps; // words, translation ranges, sentences, translated words of this block
    ReadParagraph paragraph; // speaker: the block's own, empty when it carries none
    qsizetype length = 0;
    qsizetype uncertain = 0; // words flagged uncertain
    bool fresh = true;       // read by the read-back under way
};

// What the last read-back of a document gave, with where each block's share
// of it begins, so that the next one re-reads only the blocks changed since
// and splices them in.
struct Share {
    qsizetype word = 0, transRef = 0, range = 0, transWord = 0, paragraph = 0, uncertain = 0;
};
class ReadState : public QObject
{
public:
    using QObject::QObject;
    bool valid = false;
    QString defaultSpeaker;
    ReadBackResult result;
    QList<WordRef> transRefs, transWords; // in text order (the result's are sorted by start)
    QList<Share> shares;                  // one per block, then the totals
    QList<ReadParagraph> read;            // the word-bearing blocks, speakers settled

    ReadBackResult keep(ReadBackResult result, QList<WordRef> textOrderRefs, QList<WordRef> textOrderWords,
                        QList<Share> blockShares, QList<ReadParagraph> paragraphs)
    {
        this->result = result;
        transRefs = std::move(textOrderRefs);
        transWords = std::move(textOrderWords);
        shares = std::move(blockShares);
        read = std::move(paragraphs);
        return result;
    }
};

ReadState &stateOf(const QTextDocument &document)
{
    // Found by name: without a meta-object of its own, it has QObject's.
    static const QString name = QStringLiteral("plReadState");
    auto &doc = const_cast<QTextDocument &>(document);
    if (auto *state = doc.findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
        return *static_cast<ReadState *>(state);
    auto *state = new ReadState(&doc);
    state->setObjectName(name);
    return *state;
}

class Reader
{
public:
    Reader(const EditorText &text, const TranscriptText::Sentences &sentences)
        : m_text(text)
        , m_sentences(sentences)
    {
    }

    void paragraph(const EditorText::TextParagraph &paragraph);

    EditorMaps maps;
    ReadParagraph out;

private:
    void sentences(TextRange content);
    void translatedWords(TextRange content);
    void words(TextRange content, ReadParagraph &out);

    const EditorText &m_text;
    const TranscriptText::Sentences &m_sentences;
};

void Reader::paragraph(const EditorText::TextParagraph &paragraph)
{
    sentences(paragraph.content);
    translatedWords(paragraph.content);
    words(paragraph.content, out);
}

// The translation lines, for the maps only: what is stored of a sentence
// comes from the document's table, never from a line's characters.
void Reader::sentences(TextRange content)
{
    const QString &text = m_text.text();
    QList<WordRef> lines;
    for (const auto &run : m_text.attributeRuns(plTrans, content)) {
        if (!run.value.isValid())
            continue;
        const auto ref = sentenceRef(m_text.formatAt(run.range.location));
        const QStringView span = QStringView(text).sliced(run.range.location, run.range.length);
        if (!ref || Blanks::trimmed(span).isEmpty())
            continue;
        if (!lines.isEmpty() && lines.last().start == ref->start && lines.last().end == ref->end
            && lines.last().range.end() == run.range.location)
            lines.last().range.length += run.range.length;
        else
            lines.append({run.range, ref->start, ref->end, false});
    }
    for (const WordRef &line : std::as_const(lines)) {
        const TextRange range = line.range;
        maps.transRefs.append(line);
        TextRange widened = range;
        if (range.location > 0 && text[range.location - 1] == QChar::LineSeparator) {
            widened.location -= 1;
            widened.length += 1;
        }
        if (range.end() < text.size() && isBreakAfterLine(text[range.end()]))
            widened.length += 1;
        maps.translationRanges.append(widened);
    }
}

void Reader::translatedWords(TextRange content)
{
    for (const auto &run : m_text.attributeRuns(plTransWord, content)) {
        if (!run.value.isValid())
            continue;
        if (const auto ref = translatedWordRef(m_text.formatAt(run.range.location)))
            maps.transWords.append({run.range, ref->start, ref->end, false});
    }
}

// Tokens are stretches between separators; a change between translation
// line and transcript text also ends one, so that letters typed right after
// a translated word still become a word of their own.
void Reader::words(TextRange content, ReadParagraph &out)
{
    if (content.length <= 0)
        return;
    const QString &text = m_text.text();
    const auto &runs = m_text.runs();
    qsizetype run = m_text.runIndexAt(content.location);
    if (run < 0)
        return;
    const qsizetype end = content.end();
    for (qsizetype p = content.location; p < end;) {
        if (isSeparator(text[p])) {
            ++p;
            continue;
        }
        while (runs[run].range.end() <= p)
            ++run;
        const bool translation = runs[run].format.hasProperty(plTransLine);
        qsizetype q = p;
        qsizetype last = run;
        while (q < end && !isSeparator(text[q])) {
            while (runs[last].range.end() <= q)
                ++last;
            if (runs[last].format.hasProperty(plTransLine) != translation)
                break;
            ++q;
        }
        if (!translation) {
            double start = infinity;
            double finish = -infinity;
            bool highlighted = false;
            bool uncertain = true;
            int copy = std::numeric_limits<int>::max();
            QHash<int, int> pasted; // sentence keys its pieces came with, and their copy
            for (qsizetype r = run; r < runs.size() && runs[r].range.location < q; ++r) {
                const QTextCharFormat &format = runs[r].format;
                const QVariant s = format.property(plStart);
                if (s.isValid())
                    start = std::min(start, s.toDouble());
                const QVariant e = format.property(plEnd);
                if (e.isValid())
                    finish = std::max(finish, e.toDouble());
                const int made = format.intProperty(plCopy); // 0 when absent
                if (s.isValid() && e.isValid() && format.hasProperty(plSentence)) {
                    const int key = format.intProperty(plSentence);
                    pasted.insert(key, std::min(made, pasted.value(key, made)));
                }
                if (s.isValid())
                    copy = std::min(copy, made);
                highlighted = highlighted || format.hasProperty(plHL);
                uncertain = uncertain && format.hasProperty(plUncertain);
            }
            Word word;
            word.text = text.sliced(p, q - p);
            word.start = std::isfinite(start) ? start : -1;
            word.end = std::isfinite(finish) ? finish : -1;
            word.highlighted = highlighted;
            // A word is spoken in a sentence its pieces came with only when
            // its span holds the whole word, as for the sentences of the
            // load: a word joined across two sentences is spoken in neither,
            // and reads the same once stored and loaded again.
            for (auto it = pasted.cbegin(); it != pasted.cend(); ++it) {
                const TranslatedSentence &s = m_sentences.byKey.value(it.key());
                constexpr double slack = 1e-6;
                if (word.start >= s.start - slack && word.end <= s.end + slack)
                    out.pasted.insert(it.key(), std::min(it.value(), out.pasted.value(it.key(), it.value())));
            }
            // No character carries a time: the read-back gives it some.
            word.timesGiven = word.start < 0;
            if (uncertain)
                word.uncertain = true;
            maps.words.append({{p, q - p}, word.start, word.end, highlighted});
            out.copies.append(word.timesGiven ? 0 : copy);
            out.words.append(std::move(word));
        }
        p = q;
    }
}

// A paragraph's id is its block's: the editor gives a block the user makes
// its own id as it is made. A document changed otherwise may hold blocks
// without one, or several carrying one (the halves of a split): the first
// keeps it; the others get an id derived from the text alone, so that it
// stays the same from one read-back to the next and through undo and redo.
QList<QUuid> settleIds(const QList<ReadParagraph> &read)
{
    QHash<QUuid, qsizetype> owner; // the first block carrying each id
    for (qsizetype i = 0; i < read.size(); ++i)
        if (read[i].carried && !read[i].carried->isNull() && !owner.contains(*read[i].carried))
            owner.insert(*read[i].carried, i);
    QSet<QUuid> used;
    static const QUuid fresh(QStringLiteral("6f1f3a52-8a9e-4c55-9a0c-2f0b7d3e5a41"));
    QList<QUuid> ids;
    ids.reserve(read.size());
    for (qsizetype i = 0; i < read.size(); ++i) {
        QUuid id;
        if (read[i].carried && owner.value(*read[i].carried, -1) == i) {
            id = *read[i].carried;
        } else {
            const QUuid base = read[i].carried && !read[i].carried->isNull() ? *read[i].carried
                               : ids.isEmpty()                              ? fresh
                                                                            : ids.last();
            for (int k = 1; id.isNull() || owner.contains(id) || used.contains(id); ++k)
                id = QUuid::createUuidV5(base, QString::number(k));
        }
        used.insert(id);
        ids.append(id);
    }
    return ids;
}

// Which sentence of the table a word (or a piece of one) was spoken in: the
// one whose stored span holds both its times (the latest starting, where
// spans overlap), or none: a word joined across two sentences is in
// neither.
class SentenceSpans
{
public:
    explicit SentenceSpans(const QList<TranslatedSentence> &sentences)
        : m_sentences(sentences)
    {
        m_order.resize(sentences.size());
        for (qsizetype k = 0; k < m_order.size(); ++k)
            m_order[k] = int(k);
        std::stable_sort(m_order.begin(), m_order.end(),
                         [&](int a, int b) { return sentences[a].start < sentences[b].start; });
        double reach = -infinity;
        for (int k : std::as_const(m_order))
            m_reach.append(reach = std::max(reach, sentences[k].end));
    }

    // Sentences of one span (a sentence the translator split in two) are
    // all of them.
    QList<int> at(std::pair<double, double> piece) const
    {
        constexpr double slack = 1e-6;
        qsizetype j = std::upper_bound(m_order.cbegin(), m_order.cend(), piece.first + slack,
                                       [&](double t, int k) { return t < m_sentences[k].start; })
                      - m_order.cbegin();
        QList<int> found;
        for (--j; j >= 0 && m_reach[j] >= piece.second - slack; --j) {
            const TranslatedSentence &s = m_sentences[m_order[j]];
            if (!found.isEmpty() && (s.start != m_sentences[found[0]].start || s.end != m_sentences[found[0]].end))
                break;
            if (s.end >= piece.second - slack)
                found.append(m_order[j]);
        }
        return found;
    }

private:
    const QList<TranslatedSentence> &m_sentences;
    QList<int> m_order;   // keys by start
    QList<double> m_reach; // the latest end up to each of them
};

// A translated sentence is stored while a word spoken in it is in the text:
// a word whose own times (those its characters carry) the span of a
// sentence stored at the load holds, or pasted words that came with it.
// Typed words and plain text have no times of their own: the times they
// are given between their neighbours never keep a sentence, nor bring back
// one whose words are gone. A sentence stays with the paragraph it was
// loaded with while that paragraph holds one of its words; else it goes
// with the paragraph holding the last of them (a cut and a paste, a join, a
// split). Copies pasted while the words they copy were in the text count
// only once none of those is left, the earliest copy first. Shown or hidden
// alike; what a text
// stores depends on the text alone, so an undo gives back what was stored.
// A paragraph loaded with a translation keeps an empty one.
void assignTranslations(Transcript &transcript, const QList<ReadParagraph> &read,
                        const TranscriptText::Sentences &sentences)
{
    const SentenceSpans spans(sentences.byKey);
    // By key: the earliest copy its words are part of (0: the words
    // themselves), and the paragraphs holding words of it, in text order.
    struct Hold {
        int copy = 0;
        QList<qsizetype> paragraphs;
    };
    QHash<int, Hold> holds;
    const auto hold = [&](int key, int copy, qsizetype i) {
        auto it = holds.find(key);
        if (it == holds.end() || copy < it->copy)
            holds.insert(key, {copy, {i}});
        else if (copy == it->copy && it->paragraphs.last() != i)
            it->paragraphs.append(i);
    };
    for (qsizetype i = 0; i < read.size(); ++i) {
        const ReadParagraph &paragraph = read[i];
        for (auto it = paragraph.pasted.cbegin(); it != paragraph.pasted.cend(); ++it) {
            // A sentence of the load is found by the span, as the words
            // that are not pasted: a piece of a joined word is not spoken in it.
            if (it.key() < sentences.loaded)
                continue;
            // With the sentences of the very same span (one the translator
            // split in two).
            const TranslatedSentence &s = sentences.byKey.value(it.key());
            for (int same : spans.at({s.start, s.end}))
                hold(same, it.value(), i);
            hold(it.key(), it.value(), i);
        }
        for (qsizetype w = 0; w < paragraph.words.size(); ++w) {
            const Word &word = paragraph.words[w];
            if (word.timesGiven || word.start < 0 || word.end < 0)
                continue;
            for (int key : spans.at({word.start, word.end}))
                if (key < sentences.loaded)
                    hold(key, paragraph.copies.value(w), i);
        }
    }
    QList<QList<int>> keys(read.size());
    for (auto it = holds.cbegin(); it != holds.cend(); ++it) {
        const QUuid home = sentences.home.value(it.key());
        qsizetype owner = it->paragraphs.last();
        for (qsizetype i : it->paragraphs)
            if (!home.isNull() && transcript.paragraphs[i].id == home)
                owner = i;
        keys[owner].append(it.key());
    }
    for (qsizetype i = 0; i < read.size(); ++i) {
        Paragraph &paragraph = transcript.paragraphs[i];
        if (keys[i].isEmpty()) {
            paragraph.translation = sentences.translated.contains(paragraph.id)
                                        ? std::optional<QList<TranslatedSentence>>(QList<TranslatedSentence>{})
                                        : std::nullopt;
            continue;
        }
        // In the order they were spoken (a loaded paragraph's is that order).
        std::sort(keys[i].begin(), keys[i].end(), [&](int a, int b) {
            const double x = sentences.byKey[a].start, y = sentences.byKey[b].start;
            return x < y || (x == y && a < b);
        });
        QList<TranslatedSentence> list;
        list.reserve(keys[i].size());
        for (int key : std::as_const(keys[i]))
            list.append(sentences.byKey[key]);
        paragraph.translation = std::move(list);
    }
}

// The block's read, from its cache or read now and cached.
BlockRead &blockRead(QTextBlock block)
{
    if (auto *cached = static_cast<BlockRead *>(block.userData()))
        return *cached;
    const EditorText text(block);
    Reader reader(text, TranscriptText::sentencesOf(*block.document()));
    reader.paragraph(text.paragraphs().first());
    auto *part = new BlockRead;
    part->maps = std::move(reader.maps);
    part->paragraph = std::move(reader.out);
    const QTextBlockFormat format = block.blockFormat();
    if (const QVariant speaker = format.property(plSpeaker); speaker.typeId() == QMetaType::QString)
        part->paragraph.speaker = speaker.toString();
    if (const QUuid id(format.stringProperty(plPara)); !id.isNull())
        part->paragraph.carried = id;
    part->length = text.paragraphs().first().content.length;
    for (const Word &word : part->paragraph.words)
        part->uncertain += word.uncertain ? 1 : 0;
    block.setUserData(part); // the block owns it
    return *part;
}

// Forgets the reads of the blocks a change touched (text or formats).
void watchChanges(const QTextDocument &document)
{
    static const char *const watched = "plReadCacheWatched";
    if (document.property(watched).toBool())
        return;
    auto &doc = const_cast<QTextDocument &>(document);
    doc.setProperty(watched, true);
    doc.documentLayout(); // a document reports where a change is only once it has a layout
    QObject::connect(&doc, &QTextDocument::contentsChange, &doc, [&doc](int position, int, int added) {
        const QTextBlock last = doc.findBlock(position + added);
        for (QTextBlock block = doc.findBlock(position); block.isValid(); block = block.next()) {
            block.setUserData(nullptr);
            if (block == last)
                break;
        }
    });
}

} // namespace

namespace {

TextRange shifted(TextRange r, qsizetype by)
{
    return {r.location + by, r.length};
}

WordRef shifted(const WordRef &w, qsizetype by)
{
    return {shifted(w.range, by), w.start, w.end, w.highlighted};
}

// Appends a block's share of the maps, its positions moved to `origin`.
void appendBlock(EditorMaps &maps, QList<WordRef> &transRefs, QList<WordRef> &transWords, const BlockRead &part,
                 qsizetype origin)
{
    for (const WordRef &w : part.maps.transRefs)
        transRefs.append(shifted(w, origin));
    for (const TextRange &r : part.maps.translationRanges)
        maps.translationRanges.append(shifted(r, origin));
    for (const WordRef &w : part.maps.transWords)
        transWords.append(shifted(w, origin));
    for (const WordRef &w : part.maps.words)
        maps.words.append(shifted(w, origin));
}

// Appends `from` moved by `by`; every list is spliced this way.
template <class T>
void appendShifted(QList<T> &into, const QList<T> &from, qsizetype begin, qsizetype end, qsizetype by)
{
    for (qsizetype i = begin; i < end; ++i)
        into.append(shifted(from[i], by));
}

QList<WordRef> sortedByStart(QList<WordRef> list)
{
    const auto byStart = [](const WordRef &a, const WordRef &b) { return a.start < b.start; };
    // Already in order but where an edit moved times around: sort only then.
    if (!std::is_sorted(list.cbegin(), list.cend(), byStart))
        std::stable_sort(list.begin(), list.end(), byStart);
    return list;
}

// Gives times to the untimed words of [from, to) (runs may reach on to `to`).
void interpolateRange(QList<WordRef> &words, qsizetype from, qsizetype to)
{
    const qsizetype count = words.size();
    for (qsizetype i = from; i < to;) {
        if (words[i].start >= 0) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < count && words[j].start < 0)
            ++j;
        const qsizetype b = j - i;
        double lo = 0;
        double hi = 0;
        if (j < count) {
            hi = words[j].start;
            lo = i > 0 ? words[i - 1].end : std::max(hi - 0.4 * double(j), 0.0);
            // Between neighbours out of time order (words pasted before
            // earlier ones), the words take no time rather than end before
            // they start.
            hi = std::max(hi, lo);
        } else {
            lo = i > 0 ? words[i - 1].end : 0;
            hi = lo + 0.4 * double(b);
        }
        for (qsizetype m = 0; m < b; ++m) {
            words[i + m].start = lo + (hi - lo) * double(m) / double(b);
            words[i + m].end = lo + (hi - lo) * double(m + 1) / double(b);
        }
        i = j;
    }
}

// A stored paragraph from its read, its words timed as the map has them.
Paragraph paragraphOf(ReadParagraph &read, const QUuid &id, const QList<WordRef> &words, qsizetype &uncertain)
{
    Paragraph paragraph;
    paragraph.id = id;
    paragraph.speakerID = read.speaker;
    paragraph.words = read.words;
    // The words' list is shared with the paragraph's cached read: copied
    // only when interpolation gave one of its words new times.
    const QList<Word> &own = std::as_const(paragraph.words);
    bool retimed = false;
    for (qsizetype w = 0; w < own.size(); ++w) {
        const WordRef &ref = words[read.firstWord + w];
        retimed = retimed || own[w].start != ref.start || own[w].end != ref.end;
        if (own[w].uncertain)
            ++uncertain;
    }
    if (retimed) {
        for (qsizetype w = 0; w < own.size(); ++w) {
            paragraph.words[w].start = words[read.firstWord + w].start;
            paragraph.words[w].end = words[read.firstWord + w].end;
        }
    }
    return paragraph;
}

// Every block read afresh into the maps, the transcript and the state.
ReadBackResult assemble(const QList<BlockRead *> &parts, const std::optional<Transcript> &stored,
                        const TranscriptText::Sentences &sentences, const QString &defaultSpeaker,
                        ReadState &state)
{
    QString speaker = defaultSpeaker;
    EditorMaps built;
    QList<WordRef> transRefs, transWords;
    QList<ReadParagraph> read;
    QList<Share> shares;
    built.paragraphs.reserve(parts.size());
    read.reserve(parts.size());
    shares.reserve(parts.size() + 1);
    qsizetype origin = 0; // blocks follow each other: positions are summed
    qsizetype uncertain = 0;
    for (const BlockRead *part : parts) {
        shares.append({built.words.size(), transRefs.size(), built.translationRanges.size(), transWords.size(),
                       read.size(), uncertain});
        const qsizetype firstWord = built.words.size();
        appendBlock(built, transRefs, transWords, *part, origin);
        if (!part->paragraph.speaker.isEmpty())
            speaker = part->paragraph.speaker;
        built.paragraphs.append({{origin, part->length}, speaker, 0, firstWord, built.words.size() - firstWord});
        if (!part->paragraph.words.isEmpty()) {
            read.append(part->paragraph);
            read.last().speaker = speaker;
            read.last().firstWord = firstWord;
        }
        uncertain += part->uncertain;
        origin += part->length + 1; // and its break
    }
    shares.append({built.words.size(), transRefs.size(), built.translationRanges.size(), transWords.size(),
                   read.size(), uncertain});

    ReadBackResult result;
    TranscriptText::interpolate(built.words);
    for (ParaInfo &info : built.paragraphs)
        info.start = info.wordCount >= 1 ? built.words[info.firstWord].start : 0;
    built.transRefs = sortedByStart(transRefs);
    built.transWords = sortedByStart(transWords);
    result.maps = std::move(built);

    const QList<QUuid> ids = settleIds(read);
    Transcript &transcript = result.transcript;
    transcript.language = stored ? stored->language : QStringLiteral("?");
    transcript.translationLanguage = stored ? stored->translationLanguage : std::nullopt;
    transcript.paragraphs.reserve(read.size());
    for (qsizetype i = 0; i < read.size(); ++i)
        transcript.paragraphs.append(paragraphOf(read[i], ids[i], result.maps.words, result.uncertainCount));
    assignTranslations(transcript, read, sentences);

    state.valid = true;
    state.defaultSpeaker = defaultSpeaker;
    return state.keep(std::move(result), std::move(transRefs), std::move(transWords), std::move(shares),
                      std::move(read));
}

// The blocks [a, z] read afresh, the others as the last read-back left them:
// the maps are spliced and the rest moved along, the untimed words around the
// change timed again, and only the paragraphs the change reached rebuilt.
// Nothing when the change cannot be told from the last read-back.
std::optional<ReadBackResult> splice(const QList<BlockRead *> &parts, qsizetype a, qsizetype z,
                                     const std::optional<Transcript> &stored,
                                     const TranscriptText::Sentences &sentences, ReadState &state)
{
    const qsizetype count = parts.size();
    const qsizetype oldCount = state.shares.size() - 1;
    const qsizetype after = count - 1 - z;    // blocks after the change
    const qsizetype oldEnd = oldCount - after; // the first of them, before
    if (a > oldCount || oldEnd < a || a >= count)
        return std::nullopt;
    const ReadBackResult &last = state.result;
    const EditorMaps &lastMaps = last.maps;
    const Share &from = state.shares[a];
    const Share &to = state.shares[oldEnd];
    const Share &total = state.shares[oldCount];

    EditorMaps maps;
    QList<WordRef> transRefs, transWords;
    QList<ReadParagraph> read;
    QList<Share> shares;
    maps.words = lastMaps.words.first(from.word);
    maps.translationRanges = lastMaps.translationRanges.first(from.range);
    maps.paragraphs = lastMaps.paragraphs.first(a);
    transRefs = state.transRefs.first(from.transRef);
    transWords = state.transWords.first(from.transWord);
    read = state.read.first(from.paragraph);
    shares = state.shares.first(a);

    // The changed blocks.
    qsizetype origin = a < oldCount ? lastMaps.paragraphs[a].range.location : 0;
    QString speaker = a > 0 ? lastMaps.paragraphs[a - 1].speakerID : state.defaultSpeaker;
    qsizetype uncertain = from.uncertain;
    for (qsizetype b = a; b <= z; ++b) {
        const BlockRead &part = *parts[b];
        shares.append({maps.words.size(), transRefs.size(), maps.translationRanges.size(), transWords.size(),
                       read.size(), uncertain});
        const qsizetype firstWord = maps.words.size();
        appendBlock(maps, transRefs, transWords, part, origin);
        if (!part.paragraph.speaker.isEmpty())
            speaker = part.paragraph.speaker;
        maps.paragraphs.append({{origin, part.length}, speaker, 0, firstWord, maps.words.size() - firstWord});
        if (!part.paragraph.words.isEmpty()) {
            read.append(part.paragraph);
            read.last().speaker = speaker;
            read.last().firstWord = firstWord;
        }
        uncertain += part.uncertain;
        origin += part.length + 1;
    }

    const qsizetype middleWordEnd = maps.words.size();
    const qsizetype middleReadEnd = read.size();

    // The blocks after, moved along.
    const qsizetype by = after > 0 ? origin - lastMaps.paragraphs[oldEnd].range.location : 0;
    const Share delta{maps.words.size() - to.word,        transRefs.size() - to.transRef,
                      maps.translationRanges.size() - to.range, transWords.size() - to.transWord,
                      read.size() - to.paragraph,         uncertain - to.uncertain};
    appendShifted(maps.words, lastMaps.words, to.word, total.word, by);
    appendShifted(maps.translationRanges, lastMaps.translationRanges, to.range, total.range, by);
    appendShifted(transRefs, state.transRefs, to.transRef, total.transRef, by);
    appendShifted(transWords, state.transWords, to.transWord, total.transWord, by);
    const qsizetype firstAfter = z + 1;
    for (qsizetype b = oldEnd; b < oldCount; ++b) {
        ParaInfo info = lastMaps.paragraphs[b];
        info.range.location += by;
        info.firstWord += delta.word;
        // Blocks that carry no speaker take the one before them.
        if (parts[firstAfter + (b - oldEnd)]->paragraph.speaker.isEmpty())
            info.speakerID = speaker;
        else
            speaker = info.speakerID;
        maps.paragraphs.append(info);
        const Share &old = state.shares[b];
        shares.append({old.word + delta.word, old.transRef + delta.transRef, old.range + delta.range,
                       old.transWord + delta.transWord, old.paragraph + delta.paragraph,
                       old.uncertain + delta.uncertain});
    }
    shares.append({maps.words.size(), transRefs.size(), maps.translationRanges.size(), transWords.size(),
                   state.read.size() + delta.paragraph, total.uncertain + delta.uncertain});
    for (qsizetype r = to.paragraph; r < state.read.size(); ++r) {
        read.append(state.read[r]);
        read.last().firstWord += delta.word;
    }
    // Speakers of the moved paragraphs, as their blocks now have them.
    for (qsizetype b = firstAfter; b < count; ++b) {
        const qsizetype r = shares[b].paragraph;
        if (!parts[b]->paragraph.words.isEmpty())
            read[r].speaker = maps.paragraphs[b].speakerID;
    }

    // Untimed words next to the change are timed again from their raw reads.
    qsizetype low = from.word;
    for (qsizetype b = a - 1, k = -1; b >= 0; --b) {
        const QList<WordRef> &raw = parts[b]->maps.words;
        for (k = raw.size() - 1; k >= 0 && raw[k].start < 0; --k)
            maps.words[--low].start = -1;
        if (k >= 0)
            break;
    }
    qsizetype high = middleWordEnd;
    for (qsizetype b = firstAfter, k = 0; b < count; ++b) {
        const QList<WordRef> &raw = parts[b]->maps.words;
        for (k = 0; k < raw.size() && raw[k].start < 0; ++k)
            maps.words[high++].start = -1;
        if (k < raw.size())
            break;
    }
    interpolateRange(maps.words, low, high);
    for (ParaInfo &info : maps.paragraphs)
        info.start = info.wordCount >= 1 ? maps.words[info.firstWord].start : 0;

    ReadBackResult result;
    maps.transRefs = sortedByStart(transRefs);
    maps.transWords = sortedByStart(transWords);
    result.maps = std::move(maps);
    result.uncertainCount = total.uncertain + delta.uncertain;

    const QList<QUuid> ids = settleIds(read);
    Transcript &transcript = result.transcript;
    transcript.language = stored ? stored->language : QStringLiteral("?");
    transcript.translationLanguage = stored ? stored->translationLanguage : std::nullopt;
    transcript.paragraphs.reserve(read.size());
    for (qsizetype i = 0; i < read.size(); ++i) {
        const qsizetype first = read[i].firstWord;
        const bool reached = (i >= from.paragraph && i < middleReadEnd)
                             || (first < high && first + read[i].words.size() > low);
        const qsizetype was = i < from.paragraph ? i : i - delta.paragraph;
        if (reached) {
            qsizetype ignored = 0;
            transcript.paragraphs.append(paragraphOf(read[i], ids[i], result.maps.words, ignored));
        } else {
            Paragraph paragraph = last.transcript.paragraphs[was];
            paragraph.id = ids[i];
            paragraph.speakerID = read[i].speaker;
            transcript.paragraphs.append(std::move(paragraph));
        }
    }
    assignTranslations(transcript, read, sentences);

    return state.keep(std::move(result), std::move(transRefs), std::move(transWords), std::move(shares),
                      std::move(read));
}

} // namespace

namespace TranscriptText {

ReadBackResult readBack(const QTextDocument &document, const std::optional<Transcript> &stored,
                        const QList<Speaker> &speakers)
{
    watchChanges(document);
    ReadState &state = stateOf(document);
    const QString defaultSpeaker = speakers.isEmpty() ? QStringLiteral("S1") : speakers.first().id;
    // Every block's read: kept from the last read-back where nothing changed.
    QList<BlockRead *> parts;
    parts.reserve(document.blockCount());
    qsizetype firstFresh = -1, lastFresh = -1;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        BlockRead &part = blockRead(block);
        if (part.fresh) {
            if (firstFresh < 0)
                firstFresh = parts.size();
            lastFresh = parts.size();
            part.fresh = false;
        }
        parts.append(&part);
    }
    const Sentences &sentences = sentencesOf(document);
    if (state.valid && state.defaultSpeaker == defaultSpeaker) {
        if (firstFresh < 0 && parts.size() == state.shares.size() - 1) {
            ReadBackResult same = state.result;
            same.transcript.language = stored ? stored->language : QStringLiteral("?");
            same.transcript.translationLanguage = stored ? stored->translationLanguage : std::nullopt;
            return same;
        }
        if (firstFresh >= 0) {
            if (auto result = splice(parts, firstFresh, lastFresh, stored, sentences, state))
                return *std::move(result);
        }
    }
    return assemble(parts, stored, sentences, defaultSpeaker, state);
}

// A translation line as stored: the isolates that keep a keycap whole among
// right-to-left words are only drawn.
static QString withoutIsolates(QStringView shown)
{
    QString out = shown.toString();
    out.remove(QChar(0x2066));
    out.remove(QChar(0x2069));
    return out;
}

bool showStoredLines(QTextDocument &document, const Transcript &read, const EditorTextStyle &style)
{
    using Line = std::pair<TranslatedSentence, QList<Word>>; // a sentence, and its words shown with it
    const QString lineSeparator(QChar::LineSeparator);
    // One change, in document positions: characters removed, or lines put
    // in, each after `before` and followed by `after`.
    struct Change {
        int at = 0;
        int removed = 0;
        QList<Line> lines;
        QString before, between, after;
    };
    QList<Change> changes;
    qsizetype index = 0; // among the blocks holding words
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const BlockRead &part = blockRead(block);
        const QList<WordRef> &words = part.maps.words;
        const int origin = block.position();
        const QString text = block.text();
        const qsizetype n = words.size();
        // The lines there, in text order, and those stored, in the order
        // they were spoken, each with the place a load gives it: after the
        // words of its sentence and those before.
        const QList<WordRef> &shown = part.maps.transRefs;
        QList<Line> want;
        QList<int> place; // per wanted line
        if (n > 0) {
            if (index >= read.paragraphs.size())
                break;
            const Paragraph &paragraph = read.paragraphs[index++];
            QList<TranslatedSentence> sorted = paragraph.translation.value_or(QList<TranslatedSentence>{});
            std::stable_sort(sorted.begin(), sorted.end(), [](const TranslatedSentence &x, const TranslatedSentence &y) {
                return x.start < y.start;
            });
            QList<qsizetype> bucketOf(n);
            qsizetype bucket = 0;
            for (qsizetype w = 0; w < n; ++w)
                bucketOf[w] = bucket = std::max(bucket, TranslationAlign::sentenceOf(paragraph.words[w], sorted));
            for (qsizetype k = 0, after = 0; k < sorted.size(); ++k) {
                QList<Word> source;
                for (; after < n && bucketOf[after] <= k; ++after)
                    if (bucketOf[after] == k)
                        source.append(paragraph.words[after]);
                if (!TextBlank::isBlank(sorted[k].text)) {
                    want.append({sorted[k], source});
                    place.append(int(after > 0 ? words[after - 1].range.end() : 0));
                }
            }
        }
        // Lines that are wanted, in order, stay where they are; the others go,
        // each with a separator beside it.
        QList<const WordRef *> kept(want.size(), nullptr);
        qsizetype j = 0;
        for (const WordRef &line : shown) {
            qsizetype m = j;
            while (m < want.size()
                   && !(line.start == want[m].first.start && line.end == want[m].first.end
                        && withoutIsolates(QStringView(text).sliced(line.range.location, line.range.length))
                               == TextBlank::words(want[m].first.text).join(u' ')))
                ++m;
            if (m < want.size()) {
                kept[m] = &line;
                j = m + 1;
                continue;
            }
            int a = int(line.range.location), z = int(line.range.end());
            if (a > 0 && text[a - 1] == QChar::LineSeparator)
                --a;
            else if (z < text.size() && text[z] == QChar::LineSeparator)
                ++z;
            changes.append({origin + a, z - a, {}, {}, {}, {}});
        }
        // Those missing go in: where a load puts them, unless that is past
        // a line they come before or after.
        qsizetype anchor = -1; // the last line kept so far
        for (qsizetype k = 0; k < want.size();) {
            if (kept[k]) {
                anchor = k++;
                continue;
            }
            qsizetype e = k;
            while (e < want.size() && !kept[e])
                ++e;
            Change put;
            put.lines = want.mid(k, e - k);
            put.between = lineSeparator + lineSeparator;
            const int low = anchor >= 0 ? int(kept[anchor]->range.end()) : 0;
            const int high = e < want.size() ? int(kept[e]->range.location) : int(part.length);
            if (place[k] < low) {
                put.at = origin + low;
                put.before = put.between;
            } else if (place[k] > high) {
                put.at = origin + high;
                put.after = put.between;
            } else {
                put.at = origin + place[k];
                put.before = lineSeparator;
                if (place[k] < part.length)
                    put.after = lineSeparator;
            }
            changes.append(put);
            k = e;
        }
    }
    if (changes.isEmpty())
        return false;
    // From the end, so that the positions before each change hold; where
    // lines go in where others went, those go first.
    std::stable_sort(changes.begin(), changes.end(), [](const Change &x, const Change &y) {
        return x.at > y.at || (x.at == y.at && x.removed > y.removed);
    });
    const Sentences &sentences = sentencesOf(document);
    const QTextCharFormat base = EditorFormats::base(style);
    QTextCursor cursor(&document);
    cursor.joinPreviousEditBlock();
    for (const Change &change : std::as_const(changes)) {
        cursor.setPosition(change.at);
        if (change.removed > 0) {
            cursor.setPosition(change.at + change.removed, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            continue;
        }
        if (!change.before.isEmpty())
            cursor.insertText(change.before, base);
        for (qsizetype k = 0; k < change.lines.size(); ++k) {
            if (k > 0)
                cursor.insertText(change.between, base);
            insertLine(cursor, change.lines[k].first, change.lines[k].second, style, sentences);
        }
        if (!change.after.isEmpty())
            cursor.insertText(change.after, base);
    }
    cursor.endEditBlock();
    return true;
}

QList<TranslatedSentence> sentencesSpoken(const Sentences &sentences,
                                          const QList<std::pair<double, double>> &pieces)
{
    const SentenceSpans spans(sentences.byKey);
    QList<int> keys;
    for (const auto &piece : pieces)
        for (int key : spans.at(piece))
            if (!keys.contains(key))
                keys.append(key);
    std::sort(keys.begin(), keys.end());
    QList<TranslatedSentence> out;
    for (int key : std::as_const(keys))
        out.append(sentences.byKey[key]);
    return out;
}

void interpolate(QList<WordRef> &words)
{
    interpolateRange(words, 0, words.size());
}

} // namespace TranscriptText
