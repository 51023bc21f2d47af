#include "editor/TranscriptText.h"

#include "model/TextBlank.h"
#include "model/TranslationTiming.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <memory>

Q_DECLARE_METATYPE(std::shared_ptr<TranscriptText::Sentences>)

namespace {

const QString lineSeparator(QChar::LineSeparator);
const QString space(QLatin1Char(' '));

// A format whose per-word properties are already present, so that setting
// them replaces values instead of growing the property list.
QTextCharFormat withPlaceholders(QTextCharFormat format, std::initializer_list<int> keys)
{
    for (int key : keys) {
        if (key == plTrans || key == plTransWord)
            format.setProperty(key, 0);
        else if (key == plSource)
            format.setProperty(key, QString());
        else
            format.setProperty(key, 0.0);
    }
    return format;
}

// The document's sentences live among its resources, which a clone of the
// document shares.
using SharedSentences = std::shared_ptr<TranscriptText::Sentences>;
const QUrl sentencesUrl(QStringLiteral("palomet:sentences"));

// Writes the transcript into the document through one cursor.
class EditorTextBuilder
{
public:
    EditorTextBuilder(QTextCursor &cursor, const EditorTextOptions &options, TranscriptText::Sentences &sentences)
        : m_cursor(cursor)
        , m_options(options)
        , m_sentences(sentences)
    {
    }

    void paragraph(const Paragraph &paragraph);

private:
    struct Formats;
    void words(const Paragraph &paragraph, const QList<qsizetype> &indexes, const QStringList &sources,
               const Formats &formats, qsizetype before = -1);
    void translationLine(const TranslatedSentence &sentence, int key, const QList<Word> &words,
                         const Paragraph &paragraph);

    QTextCursor &m_cursor;
    const EditorTextOptions &m_options;
    TranscriptText::Sentences &m_sentences;
    int m_nextRef = 1;
};

// The formats of one paragraph, built once: spaces, and words by their flags.
struct EditorTextBuilder::Formats {
    Formats(const EditorTextStyle &style, const QTextCharFormat &paragraph)
        : space(paragraph)
        , highlightedSpace(paragraph)
    {
        EditorFormats::addHighlight(highlightedSpace, style);
        const QTextCharFormat plain = withPlaceholders(paragraph, {plStart, plEnd, plSource});
        for (int flags = 0; flags < 4; ++flags) {
            word[flags] = plain;
            if (flags & 1)
                EditorFormats::addUncertain(word[flags], style);
            if (flags & 2)
                EditorFormats::addHighlight(word[flags], style);
        }
    }

    QTextCharFormat space;
    QTextCharFormat highlightedSpace;
    QTextCharFormat word[4]; // index: 1 uncertain, 2 highlighted
};

void EditorTextBuilder::paragraph(const Paragraph &paragraph)
{
    // Every stored sentence gets a key, in stored order, shown or not.
    const QList<TranslatedSentence> stored = paragraph.translation.value_or(QList<TranslatedSentence>{});
    if (paragraph.translation)
        m_sentences.translated.insert(paragraph.id);
    QList<qsizetype> order(stored.size());
    for (qsizetype k = 0; k < order.size(); ++k)
        order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return stored[a].start < stored[b].start; });
    const int firstKey = int(m_sentences.byKey.size());
    m_sentences.byKey.append(stored);
    m_sentences.sourceTimes.resize(m_sentences.byKey.size());
    QList<TranslatedSentence> sorted;
    for (qsizetype k : std::as_const(order))
        sorted.append(stored[k]);
    const qsizetype n = sorted.size();
    const QTextCharFormat format = EditorFormats::paragraph(m_options.style, paragraph.speakerID, paragraph.id);

    // Each word goes under the sentence it is spoken in; with no sentence,
    // all of them form the one bucket. The words keep their order: one
    // whose times lie before the word ahead of it (pasted there from
    // further on) stays under that word's sentence.
    const QList<Word> &all = paragraph.words;
    QList<QList<qsizetype>> buckets(std::max<qsizetype>(n, 1));
    qsizetype bucket = 0;
    for (qsizetype w = 0; w < all.size(); ++w) {
        bucket = std::max(bucket, TranslationAlign::sentenceOf(all[w], sorted));
        buckets[bucket].append(w);
    }

    // The sentences each word stands with: its own, and a sentence without
    // words goes with the first word after it (else the last one before).
    QList<QList<int>> keys(all.size());
    QList<int> waiting;
    qsizetype lastWord = -1;
    for (qsizetype k = 0; k < n; ++k) {
        const int key = firstKey + int(order[k]);
        if (buckets[k].isEmpty()) {
            waiting.append(key);
            continue;
        }
        for (qsizetype w : std::as_const(buckets[k])) {
            keys[w].append(key);
            m_sentences.sourceTimes[key].append({all[w].start, all[w].end});
        }
        keys[buckets[k].first()].append(std::exchange(waiting, {}));
        lastWord = buckets[k].last();
    }
    if (lastWord >= 0)
        keys[lastWord].append(waiting);
    QStringList sources;
    sources.reserve(all.size());
    for (const QList<int> &list : std::as_const(keys))
        sources.append(TranscriptText::sourceValue(list));

    const Formats formats(m_options.style, format);
    if (!m_options.showTranslation) {
        QList<qsizetype> inOrder(all.size());
        for (qsizetype w = 0; w < inOrder.size(); ++w)
            inOrder[w] = w;
        words(paragraph, inOrder, sources, formats);
        return;
    }
    // A blank sentence draws nothing: the words on either side of it
    // stand together, one space apart.
    bool separate = false;  // a line separator is due before what comes next
    qsizetype previousWord = -1; // the word written last since a line, if any
    for (qsizetype k = 0; k < buckets.size(); ++k) {
        if (!buckets[k].isEmpty()) {
            if (std::exchange(separate, false))
                m_cursor.insertText(lineSeparator, format);
            words(paragraph, buckets[k], sources, formats, previousWord);
            previousWord = buckets[k].last();
        }
        if (k < n && !TextBlank::isBlank(sorted[k].text)) {
            QList<Word> source;
            for (qsizetype w : std::as_const(buckets[k]))
                source.append(all[w]);
            if (std::exchange(separate, false))
                m_cursor.insertText(lineSeparator, format);
            m_cursor.insertText(lineSeparator, format);
            translationLine(sorted[k], firstKey + int(order[k]), source, paragraph);
            separate = true;
            previousWord = -1;
        }
    }
}

void EditorTextBuilder::words(const Paragraph &paragraph, const QList<qsizetype> &indexes, const QStringList &sources,
                              const Formats &formats, qsizetype before)
{
    for (qsizetype j = 0; j < indexes.size(); ++j) {
        const Word &word = paragraph.words[indexes[j]];
        const qsizetype previous = j > 0 ? indexes[j - 1] : before;
        if (previous >= 0) {
            const bool joined = word.highlighted && paragraph.words[previous].highlighted;
            m_cursor.insertText(space, joined ? formats.highlightedSpace : formats.space);
        }
        QTextCharFormat format = formats.word[(word.uncertain.value_or(false) ? 1 : 0) | (word.highlighted ? 2 : 0)];
        format.setProperty(plStart, word.start);
        format.setProperty(plEnd, word.end);
        format.setProperty(plSource, sources[indexes[j]]);
        m_cursor.insertText(word.text, format);
    }
}

void EditorTextBuilder::translationLine(const TranslatedSentence &sentence, int key, const QList<Word> &words,
                                        const Paragraph &paragraph)
{
    QTextCharFormat format
        = withPlaceholders(EditorFormats::translation(m_options.style, paragraph.speakerID, paragraph.id),
                           {plTrans, plTransStart, plTransEnd, plTransWord, plTransWordStart, plTransWordEnd});
    format.setProperty(plSource, QString::number(key));
    const QStringList pieces = TextBlank::words(sentence.text);
    const auto times = TranslationAlign::times(words, pieces, sentence);
    setSentenceRef(format, {m_nextRef++, sentence.start, sentence.end});
    for (qsizetype q = 0; q < pieces.size(); ++q) {
        // The space after a translated word shares its reference.
        if (q > 0)
            m_cursor.insertText(space, format);
        setTranslatedWordRef(format, {m_nextRef++, times[q].first, times[q].second});
        m_cursor.insertText(pieces[q], format);
    }
}

} // namespace

namespace TranscriptText {

ReadBackResult load(QTextDocument &document, const std::optional<Transcript> &transcript,
                    const QList<Speaker> &speakers, const EditorTextOptions &options)
{
    fill(document, transcript, options);
    return readBack(document, transcript, speakers);
}

const Sentences &sentencesOf(const QTextDocument &document)
{
    static const Sentences none;
    const QVariant value = document.resource(QTextDocument::UserResource, sentencesUrl);
    const auto shared = value.value<SharedSentences>();
    return shared ? *shared : none;
}

QList<int> sourceKeys(const QVariant &value)
{
    QList<int> keys;
    const QString text = value.toString();
    for (const QStringView part : QStringView(text).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int key = part.toInt(&ok);
        if (ok && key >= 0)
            keys.append(key);
    }
    return keys;
}

QString sourceValue(const QList<int> &keys)
{
    QStringList parts;
    parts.reserve(keys.size());
    for (int key : keys)
        parts.append(QString::number(key));
    return parts.join(QLatin1Char(' '));
}

void fill(QTextDocument &document, const std::optional<Transcript> &transcript, const EditorTextOptions &options)
{
    // Built without undo records; turning undo back on starts an empty
    // history, so an undo never goes back across a load.
    document.setUndoRedoEnabled(false);
    document.clear();
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    cursor.setBlockFormat(EditorFormats::block());
    cursor.setBlockCharFormat(EditorFormats::base(options.style));
    auto shared = std::make_shared<TranscriptText::Sentences>();
    document.addResource(QTextDocument::UserResource, sentencesUrl, QVariant::fromValue(shared));
    TranscriptText::Sentences &sentences = *shared;
    if (transcript) {
        EditorTextBuilder builder(cursor, options, sentences);
        const QList<Paragraph> &paragraphs = transcript->paragraphs;
        for (qsizetype i = 0; i < paragraphs.size(); ++i) {
            if (i == 0) {
                cursor.setBlockCharFormat(
                    EditorFormats::paragraph(options.style, paragraphs[0].speakerID, paragraphs[0].id));
            } else {
                // The break belongs to the paragraph before it.
                const Paragraph &previous = paragraphs[i - 1];
                cursor.insertBlock(EditorFormats::block(),
                                   EditorFormats::paragraph(options.style, previous.speakerID, previous.id));
            }
            builder.paragraph(paragraphs[i]);
        }
    }
    cursor.endEditBlock();
    document.setUndoRedoEnabled(true);
    document.setModified(false);
}

} // namespace TranscriptText
