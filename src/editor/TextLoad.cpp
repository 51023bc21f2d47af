#include "editor/TranscriptText.h"

#include "model/TranslationTiming.h"

#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

const QString lineSeparator(QChar::LineSeparator);
const QString space(QLatin1Char(' '));

// A format whose per-word properties are already present, so that setting
// them replaces values instead of growing the property list.
QTextCharFormat withPlaceholders(QTextCharFormat format, std::initializer_list<int> keys)
{
    for (int key : keys)
        format.setProperty(key, key == plTrans || key == plTransWord ? QVariant(0) : QVariant(0.0));
    return format;
}

// Writes the transcript into the document through one cursor.
class EditorTextBuilder
{
public:
    EditorTextBuilder(QTextCursor &cursor, const EditorTextOptions &options)
        : m_cursor(cursor)
        , m_options(options)
    {
    }

    void paragraph(const Paragraph &paragraph);

private:
    QList<TranslatedSentence> shownSentences(const Paragraph &paragraph) const;
    struct Formats;
    void words(const QList<Word> &words, const Formats &formats);
    void translationLine(const TranslatedSentence &sentence, const QList<Word> &words, const Paragraph &paragraph);

    QTextCursor &m_cursor;
    const EditorTextOptions &m_options;
    int m_nextRef = 1;
};

// The formats of one paragraph, built once: spaces, and words by their flags.
struct EditorTextBuilder::Formats {
    Formats(const EditorTextStyle &style, const QTextCharFormat &paragraph)
        : space(paragraph)
        , highlightedSpace(paragraph)
    {
        EditorFormats::addHighlight(highlightedSpace, style);
        const QTextCharFormat plain = withPlaceholders(paragraph, {plStart, plEnd});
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

QList<TranslatedSentence> EditorTextBuilder::shownSentences(const Paragraph &paragraph) const
{
    if (!m_options.showTranslation || !paragraph.translation)
        return {};
    QList<TranslatedSentence> sentences = *paragraph.translation;
    std::stable_sort(sentences.begin(), sentences.end(),
                     [](const TranslatedSentence &a, const TranslatedSentence &b) { return a.start < b.start; });
    return sentences;
}

void EditorTextBuilder::paragraph(const Paragraph &paragraph)
{
    const QList<TranslatedSentence> sentences = shownSentences(paragraph);
    const qsizetype n = sentences.size();
    const QTextCharFormat format = EditorFormats::paragraph(m_options.style, paragraph.speakerID, paragraph.id);

    // Each word goes under the sentence it is spoken in; with no sentence,
    // all of them form the one bucket.
    QList<QList<Word>> buckets(std::max<qsizetype>(n, 1));
    for (const Word &word : paragraph.words)
        buckets[std::max<qsizetype>(TranslationAlign::sentenceOf(word, sentences), 0)].append(word);

    const Formats formats(m_options.style, format);
    for (qsizetype k = 0; k < buckets.size(); ++k) {
        words(buckets[k], formats);
        if (k < n) {
            m_cursor.insertText(lineSeparator, format);
            translationLine(sentences[k], buckets[k], paragraph);
            if (k + 1 < buckets.size())
                m_cursor.insertText(lineSeparator, format);
        }
    }
}

void EditorTextBuilder::words(const QList<Word> &words, const Formats &formats)
{
    for (qsizetype j = 0; j < words.size(); ++j) {
        const Word &word = words[j];
        if (j > 0) {
            const bool joined = word.highlighted && words[j - 1].highlighted;
            m_cursor.insertText(space, joined ? formats.highlightedSpace : formats.space);
        }
        QTextCharFormat format = formats.word[(word.uncertain.value_or(false) ? 1 : 0) | (word.highlighted ? 2 : 0)];
        format.setProperty(plStart, word.start);
        format.setProperty(plEnd, word.end);
        m_cursor.insertText(word.text, format);
    }
}

void EditorTextBuilder::translationLine(const TranslatedSentence &sentence, const QList<Word> &words,
                                        const Paragraph &paragraph)
{
    QTextCharFormat format
        = withPlaceholders(EditorFormats::translation(m_options.style, paragraph.speakerID, paragraph.id),
                           {plTrans, plTransStart, plTransEnd, plTransWord, plTransWordStart, plTransWordEnd});
    const QStringList pieces = sentence.text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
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
    return readBack(document, transcript, speakers, options.showTranslation);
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
    if (transcript) {
        EditorTextBuilder builder(cursor, options);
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
