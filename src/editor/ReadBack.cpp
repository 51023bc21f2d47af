#include "editor/EditorText.h"
#include "editor/TranscriptText.h"
#include "model/Blanks.h"

#include <QHash>
#include <QSet>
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

class Reader
{
public:
    Reader(const EditorText &text, QString speaker)
        : m_text(text)
        , m_speaker(std::move(speaker))
    {
    }

    void paragraph(const EditorText::TextParagraph &paragraph);

    EditorMaps maps;
    QList<ReadParagraph> read;

private:
    void sentences(TextRange content, ReadParagraph &out);
    void translatedWords(TextRange content);
    void paragraphIds(TextRange content, ReadParagraph &out) const;
    void words(TextRange content, ReadParagraph &out);

    const EditorText &m_text;
    QString m_speaker;
};

void Reader::paragraph(const EditorText::TextParagraph &paragraph)
{
    ReadParagraph out;
    sentences(paragraph.content, out);
    translatedWords(paragraph.content);
    if (paragraph.enclosing.length > 0) {
        const QVariant speaker = m_text.attribute(plSpeaker, paragraph.enclosing.location);
        if (speaker.typeId() == QMetaType::QString)
            m_speaker = speaker.toString();
    }
    out.speaker = m_speaker;
    const qsizetype firstWord = maps.words.size();
    words(paragraph.content, out);
    maps.paragraphs.append({paragraph.content, m_speaker, 0, firstWord, maps.words.size() - firstWord});
    if (!out.words.isEmpty()) {
        paragraphIds(paragraph.content, out);
        read.append(std::move(out));
    }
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

} // namespace

namespace TranscriptText {

ReadBackResult readBack(const QTextDocument &document, const std::optional<Transcript> &stored,
                        const QList<Speaker> &speakers, bool showTranslation)
{
    const EditorText text(document);
    Reader reader(text, speakers.isEmpty() ? QStringLiteral("S1") : speakers.first().id);
    for (const auto &paragraph : text.paragraphs())
        reader.paragraph(paragraph);

    ReadBackResult result;
    EditorMaps &maps = result.maps;
    maps = std::move(reader.maps);
    interpolate(maps.words);
    for (ParaInfo &info : maps.paragraphs)
        info.start = info.wordCount >= 1 ? maps.words[info.firstWord].start : 0;
    const auto byStart = [](const WordRef &a, const WordRef &b) { return a.start < b.start; };
    std::stable_sort(maps.transRefs.begin(), maps.transRefs.end(), byStart);
    std::stable_sort(maps.transWords.begin(), maps.transWords.end(), byStart);

    QHash<QUuid, const Paragraph *> storedById;
    if (stored) {
        for (const Paragraph &paragraph : stored->paragraphs)
            storedById.insert(paragraph.id, &paragraph);
    }
    QHash<QUuid, qsizetype> owner;
    const QList<QUuid> ids = settleIds(reader.read, owner);
    QSet<QUuid> absorbed;
    qsizetype wordIndex = 0;
    Transcript &transcript = result.transcript;
    transcript.language = stored ? stored->language : QStringLiteral("?");
    transcript.translationLanguage = stored ? stored->translationLanguage : std::nullopt;
    transcript.paragraphs.reserve(reader.read.size());
    for (qsizetype i = 0; i < reader.read.size(); ++i) {
        ReadParagraph &read = reader.read[i];
        Paragraph paragraph;
        paragraph.id = ids[i];
        paragraph.speakerID = read.speaker;
        paragraph.words = std::move(read.words);
        for (Word &word : paragraph.words) {
            word.start = maps.words[wordIndex].start;
            word.end = maps.words[wordIndex].end;
            ++wordIndex;
            if (word.uncertain)
                ++result.uncertainCount;
        }
        if (showTranslation) {
            if (!read.sentences.isEmpty())
                paragraph.translation = std::move(read.sentences);
        } else {
            paragraph.translation = hiddenTranslation(read, ids[i], storedById, owner, absorbed);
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
