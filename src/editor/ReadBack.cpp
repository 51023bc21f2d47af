#include "editor/EditorText.h"
#include "editor/TranscriptText.h"
#include "model/Blanks.h"

#include <QAbstractTextDocumentLayout>
#include <QHash>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

bool isSeparator(QChar c)
{
    switch (c.unicode()) {
    case 0x0009: case 0x000A: case 0x000D: case 0x0020: case 0x00A0: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

bool isBreakAfterLine(QChar c)
{
    return c == QChar::LineSeparator || c == QChar::ParagraphSeparator || c == QLatin1Char('\n');
}

// One text paragraph that holds words, before ids are settled.
struct ReadParagraph {
    QList<Word> words;
    QList<TranslatedSentence> sentences;
    QString speaker;
    std::optional<QUuid> carried; // the paragraph id its text carries first
    QList<QUuid> ids;             // every paragraph id its text carries, in order
};

// What one block (text paragraph) reads as, in positions counted from the
// block's start. Kept on the block until a change touches it, so that a
// read-back after an edit reads only the blocks the edit touched.
struct BlockRead : QTextBlockUserData {
    EditorMaps maps; // words, translation ranges, sentences, translated words of this block
    ReadParagraph paragraph; // speaker: the block's own, empty when it carries none
    qsizetype length = 0;
};

class Reader
{
public:
    explicit Reader(const EditorText &text)
        : m_text(text)
    {
    }

    void paragraph(const EditorText::TextParagraph &paragraph);

    EditorMaps maps;
    ReadParagraph out;

private:
    void sentences(TextRange content, ReadParagraph &out);
    void translatedWords(TextRange content);
    void paragraphIds(TextRange content, ReadParagraph &out) const;
    void words(TextRange content, ReadParagraph &out);

    const EditorText &m_text;
};

void Reader::paragraph(const EditorText::TextParagraph &paragraph)
{
    sentences(paragraph.content, out);
    translatedWords(paragraph.content);
    if (paragraph.enclosing.length > 0) {
        const QVariant speaker = m_text.attribute(plSpeaker, paragraph.enclosing.location);
        if (speaker.typeId() == QMetaType::QString)
            out.speaker = speaker.toString();
    }
    words(paragraph.content, out);
    if (!out.words.isEmpty())
        paragraphIds(paragraph.content, out);
}

void Reader::sentences(TextRange content, ReadParagraph &out)
{
    const QString &text = m_text.text();
    QList<TextRange> ranges;
    for (const auto &run : m_text.attributeRuns(plTrans, content)) {
        if (!run.value.isValid())
            continue;
        const auto ref = sentenceRef(m_text.formatAt(run.range.location));
        const QStringView span = QStringView(text).sliced(run.range.location, run.range.length);
        const QString words = Blanks::trimmed(span).toString();
        if (!ref || words.isEmpty())
            continue;
        if (!out.sentences.isEmpty() && out.sentences.last().start == ref->start
            && out.sentences.last().end == ref->end && ranges.last().end() == run.range.location) {
            out.sentences.last().text += QLatin1Char(' ') + words;
            ranges.last().length += run.range.length;
        } else {
            out.sentences.append({ref->start, ref->end, words});
            ranges.append(run.range);
        }
    }
    for (qsizetype i = 0; i < ranges.size(); ++i) {
        const TextRange range = ranges[i];
        maps.transRefs.append({range, out.sentences[i].start, out.sentences[i].end, false});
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

// Read from the characters, not the break: after a deletion the break may
// be one that belonged to the paragraph that went away.
void Reader::paragraphIds(TextRange content, ReadParagraph &out) const
{
    for (const auto &run : m_text.attributeRuns(plPara, content)) {
        const QUuid id(run.value.toString());
        if (id.isNull())
            continue;
        if (!out.carried)
            out.carried = id;
        if (!out.ids.contains(id))
            out.ids.append(id);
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
            for (qsizetype r = run; r < runs.size() && runs[r].range.location < q; ++r) {
                const QTextCharFormat &format = runs[r].format;
                const QVariant s = format.property(plStart);
                if (s.isValid())
                    start = std::min(start, s.toDouble());
                const QVariant e = format.property(plEnd);
                if (e.isValid())
                    finish = std::max(finish, e.toDouble());
                highlighted = highlighted || format.hasProperty(plHL);
                uncertain = uncertain && format.hasProperty(plUncertain);
            }
            Word word;
            word.text = text.sliced(p, q - p);
            word.start = std::isfinite(start) ? start : -1;
            word.end = std::isfinite(finish) ? finish : -1;
            word.highlighted = highlighted;
            if (uncertain)
                word.uncertain = true;
            maps.words.append({{p, q - p}, word.start, word.end, highlighted});
            out.words.append(std::move(word));
        }
        p = q;
    }
}

// Paragraph ids follow the text, not positions: the first paragraph that
// carries an id keeps it; a later one carrying the same id (the second half
// of a split) or none gets a new id, derived so that it stays the same from
// one read-back to the next.
QList<QUuid> settleIds(const QList<ReadParagraph> &read, QHash<QUuid, qsizetype> &owner)
{
    for (qsizetype i = 0; i < read.size(); ++i) {
        if (read[i].carried && !owner.contains(*read[i].carried))
            owner.insert(*read[i].carried, i);
    }
    static const QUuid fresh(QStringLiteral("6f1f3a52-8a9e-4c55-9a0c-2f0b7d3e5a41"));
    QSet<QUuid> used;
    QList<QUuid> ids;
    ids.reserve(read.size());
    for (qsizetype i = 0; i < read.size(); ++i) {
        QUuid id;
        if (read[i].carried && owner.value(*read[i].carried) == i) {
            id = *read[i].carried;
        } else {
            const QUuid base = read[i].carried.value_or(ids.isEmpty() ? fresh : ids.last());
            for (int k = 1; id.isNull() || owner.contains(id) || used.contains(id); ++k)
                id = QUuid::createUuidV5(base, QString::number(k));
        }
        used.insert(id);
        ids.append(id);
    }
    return ids;
}

// With translation lines hidden the stored translations stay with their
// paragraphs; a paragraph that took in another one (a join) keeps both.
std::optional<QList<TranslatedSentence>> hiddenTranslation(const ReadParagraph &paragraph, const QUuid &id,
                                                           const QHash<QUuid, const Paragraph *> &stored,
                                                           const QHash<QUuid, qsizetype> &owner,
                                                           QSet<QUuid> &absorbed)
{
    std::optional<QList<TranslatedSentence>> translation;
    auto take = [&](const QUuid &from) {
        const Paragraph *source = stored.value(from);
        if (!source || !source->translation)
            return;
        if (!translation)
            translation.emplace();
        translation->append(*source->translation);
    };
    if (paragraph.carried && *paragraph.carried == id)
        take(id);
    for (const QUuid &other : paragraph.ids) {
        if (owner.contains(other) || absorbed.contains(other))
            continue;
        absorbed.insert(other);
        take(other);
    }
    return translation;
}

// The block's read, from its cache or read now and cached.
const BlockRead &blockRead(QTextBlock block)
{
    if (auto *cached = static_cast<BlockRead *>(block.userData()))
        return *cached;
    const EditorText text(block);
    Reader reader(text);
    reader.paragraph(text.paragraphs().first());
    auto *part = new BlockRead;
    part->maps = std::move(reader.maps);
    part->paragraph = std::move(reader.out);
    part->length = text.paragraphs().first().content.length;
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

namespace TranscriptText {

ReadBackResult readBack(const QTextDocument &document, const std::optional<Transcript> &stored,
                        const QList<Speaker> &speakers, bool showTranslation)
{
    watchChanges(document);
    QString speaker = speakers.isEmpty() ? QStringLiteral("S1") : speakers.first().id;
    EditorMaps built;
    built.words.reserve(document.characterCount() / 5);
    built.transWords.reserve(document.characterCount() / 6);
    QList<ReadParagraph> read;
    read.reserve(document.blockCount());
    built.paragraphs.reserve(document.blockCount());
    qsizetype origin = 0; // blocks follow each other: positions are summed
    for (QTextBlock block = document.begin(); block.isValid(); origin += block.length(), block = block.next()) {
        const BlockRead &part = blockRead(block);
        const auto shifted = [origin](TextRange r) { return TextRange{r.location + origin, r.length}; };
        for (const WordRef &w : part.maps.transRefs)
            built.transRefs.append({shifted(w.range), w.start, w.end, w.highlighted});
        for (const TextRange &r : part.maps.translationRanges)
            built.translationRanges.append(shifted(r));
        for (const WordRef &w : part.maps.transWords)
            built.transWords.append({shifted(w.range), w.start, w.end, w.highlighted});
        if (!part.paragraph.speaker.isEmpty())
            speaker = part.paragraph.speaker;
        const qsizetype firstWord = built.words.size();
        for (const WordRef &w : part.maps.words)
            built.words.append({shifted(w.range), w.start, w.end, w.highlighted});
        built.paragraphs.append({{origin, part.length}, speaker, 0, firstWord, built.words.size() - firstWord});
        if (!part.paragraph.words.isEmpty()) {
            read.append(part.paragraph);
            read.last().speaker = speaker;
        }
    }

    ReadBackResult result;
    interpolate(built.words);
    for (ParaInfo &info : built.paragraphs)
        info.start = info.wordCount >= 1 ? built.words[info.firstWord].start : 0;
    const auto byStart = [](const WordRef &a, const WordRef &b) { return a.start < b.start; };
    // Already in order but where an edit moved times around: sort only then.
    for (QList<WordRef> *list : {&built.transRefs, &built.transWords}) {
        if (!std::is_sorted(list->cbegin(), list->cend(), byStart))
            std::stable_sort(list->begin(), list->end(), byStart);
    }
    result.maps = std::move(built);

    QHash<QUuid, const Paragraph *> storedById;
    if (stored) {
        for (const Paragraph &paragraph : stored->paragraphs)
            storedById.insert(paragraph.id, &paragraph);
    }
    QHash<QUuid, qsizetype> owner;
    const QList<QUuid> ids = settleIds(read, owner);
    QSet<QUuid> absorbed;
    qsizetype wordIndex = 0;
    Transcript &transcript = result.transcript;
    transcript.language = stored ? stored->language : QStringLiteral("?");
    transcript.translationLanguage = stored ? stored->translationLanguage : std::nullopt;
    const EditorMaps &maps = result.maps;
    transcript.paragraphs.reserve(read.size());
    for (qsizetype i = 0; i < read.size(); ++i) {
        ReadParagraph &paragraphRead = read[i];
        Paragraph paragraph;
        paragraph.id = ids[i];
        paragraph.speakerID = paragraphRead.speaker;
        paragraph.words = std::move(paragraphRead.words);
        // The words' list is shared with the paragraph's cached read: copied
        // only when interpolation gave one of its words new times.
        const QList<Word> &words = std::as_const(paragraph.words);
        bool retimed = false;
        for (qsizetype w = 0; w < words.size(); ++w) {
            const WordRef &ref = maps.words[wordIndex + w];
            retimed = retimed || words[w].start != ref.start || words[w].end != ref.end;
            if (words[w].uncertain)
                ++result.uncertainCount;
        }
        if (retimed) {
            for (qsizetype w = 0; w < words.size(); ++w) {
                paragraph.words[w].start = maps.words[wordIndex + w].start;
                paragraph.words[w].end = maps.words[wordIndex + w].end;
            }
        }
        wordIndex += words.size();
        if (showTranslation) {
            if (!paragraphRead.sentences.isEmpty())
                paragraph.translation = std::move(paragraphRead.sentences);
        } else {
            paragraph.translation = hiddenTranslation(paragraphRead, ids[i], storedById, owner, absorbed);
        }
        transcript.paragraphs.append(std::move(paragraph));
    }
    return result;
}

void interpolate(QList<WordRef> &words)
{
    const qsizetype count = words.size();
    for (qsizetype i = 0; i < count;) {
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

} // namespace TranscriptText
