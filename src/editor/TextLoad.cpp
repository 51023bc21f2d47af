#include "editor/TranscriptText.h"

#include "editor/TranslationTiming.h"

#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

const QString lineSeparator(QChar::LineSeparator);
const QString space(QLatin1Char(' '));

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
    void words(const QList<Word> &words, const QTextCharFormat &paragraphFormat);
    void translationLine(const TranslatedSentence &sentence, const QList<Word> &words, const Paragraph &paragraph);

    QTextCursor &m_cursor;
    const EditorTextOptions &m_options;
    int m_nextRef = 1;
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

    // Each word goes with the first sentence that ends (with 0.05 s of
    // slack) after its midpoint, else with the last one.
    QList<QList<Word>> buckets(std::max<qsizetype>(n, 1));
    for (const Word &word : paragraph.words) {
        qsizetype bucket = n > 0 ? n - 1 : 0;
        const double mid = (word.start + word.end) / 2;
        for (qsizetype s = 0; s < n; ++s) {
            if (mid <= sentences[s].end + 0.05) {
                bucket = s;
                break;
            }
        }
        buckets[bucket].append(word);
    }

    for (qsizetype k = 0; k < buckets.size(); ++k) {
        words(buckets[k], format);
        if (k < n) {
            m_cursor.insertText(lineSeparator, format);
            translationLine(sentences[k], buckets[k], paragraph);
            if (k + 1 < buckets.size())
                m_cursor.insertText(lineSeparator, format);
        }
    }
}

void EditorTextBuilder::words(const QList<Word> &words, const QTextCharFormat &paragraphFormat)
{
    const EditorTextStyle &style = m_options.style;
    for (qsizetype j = 0; j < words.size(); ++j) {
        const Word &word = words[j];
        if (j > 0) {
            QTextCharFormat gap = paragraphFormat;
            if (word.highlighted && words[j - 1].highlighted)
                EditorFormats::addHighlight(gap, style);
            m_cursor.insertText(space, gap);
        }
        QTextCharFormat format = paragraphFormat;
        format.setProperty(plStart, word.start);
        format.setProperty(plEnd, word.end);
        if (word.uncertain.value_or(false))
            EditorFormats::addUncertain(format, style);
        if (word.highlighted)
            EditorFormats::addHighlight(format, style);
        m_cursor.insertText(word.text, format);
    }
}

void EditorTextBuilder::translationLine(const TranslatedSentence &sentence, const QList<Word> &words,
                                        const Paragraph &paragraph)
{
    QTextCharFormat format = EditorFormats::translation(m_options.style, paragraph.speakerID, paragraph.id);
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
    return readBack(document, transcript, speakers, options.showTranslation);
}

} // namespace TranscriptText
