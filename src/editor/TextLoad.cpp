#include "editor/TranscriptText.h"

#include "model/Keycaps.h"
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
    void words(const Paragraph &paragraph, const QList<qsizetype> &indexes, const Formats &formats,
               qsizetype before = -1);

    QTextCursor &m_cursor;
    const EditorTextOptions &m_options;
    TranscriptText::Sentences &m_sentences;
    QList<bool> m_anchored; // per word of the paragraph: given times a translation was made against
};

// Whether a word's times lie within a sentence's span.
bool within(const Word &word, const TranslatedSentence &sentence)
{
    constexpr double slack = 1e-6;
    return word.start >= sentence.start - slack && word.end <= sentence.end + slack;
}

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

void EditorTextBuilder::paragraph(const Paragraph &paragraph)
{
    const QList<TranslatedSentence> stored = paragraph.translation.value_or(QList<TranslatedSentence>{});
    if (paragraph.translation)
        m_sentences.translated.insert(paragraph.id);
    // A sentence none of whose recorded words is here was translated from
    // typed words: the times they had then are its span, which ties them to
    // it. They keep those times from now on, as spoken words do; given
    // again from their neighbours they would drift out of it and the
    // sentence would be lost at the next edit.
    m_anchored = QList<bool>(paragraph.words.size(), false);
    for (const TranslatedSentence &sentence : stored) {
        const int key = m_sentences.add(sentence);
        if (!m_sentences.home.contains(key))
            m_sentences.home.insert(key, paragraph.id);
        const auto recorded = [&](const Word &w) { return !w.timesGiven && within(w, sentence); };
        if (std::any_of(paragraph.words.cbegin(), paragraph.words.cend(), recorded))
            continue;
        for (qsizetype w = 0; w < paragraph.words.size(); ++w)
            if (paragraph.words[w].timesGiven && within(paragraph.words[w], sentence))
                m_anchored[w] = true;
    }
    QList<TranslatedSentence> sorted = stored;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TranslatedSentence &a, const TranslatedSentence &b) { return a.start < b.start; });
    const qsizetype n = sorted.size();
    const QTextCharFormat format = EditorFormats::base(m_options.style);
    const Formats formats(m_options.style, format);
    const QList<Word> &all = paragraph.words;
    if (!m_options.showTranslation || n == 0) {
        QList<qsizetype> inOrder(all.size());
        for (qsizetype w = 0; w < inOrder.size(); ++w)
            inOrder[w] = w;
        words(paragraph, inOrder, formats);
        return;
    }

    // Where the lines stand is only how they are shown: which sentence a
    // word was spoken in is read from its times, wherever it stands. Each
    // line follows the words before it; the words keep their order, so one
    // whose times lie before the word ahead of it (pasted there from
    // further on) shows under that word's sentence.
    QList<QList<qsizetype>> buckets(n);
    qsizetype bucket = 0;
    for (qsizetype w = 0; w < all.size(); ++w) {
        bucket = std::max(bucket, TranslationAlign::sentenceOf(all[w], sorted));
        buckets[bucket].append(w);
    }
    // A blank sentence draws nothing: the words on either side of it
    // stand together, one space apart.
    bool separate = false;  // a line separator is due before what comes next
    qsizetype previousWord = -1; // the word written last since a line, if any
    for (qsizetype k = 0; k < n; ++k) {
        if (!buckets[k].isEmpty()) {
            if (std::exchange(separate, false))
                m_cursor.insertText(lineSeparator, format);
            words(paragraph, buckets[k], formats, previousWord);
            previousWord = buckets[k].last();
        }
        if (!TextBlank::isBlank(sorted[k].text)) {
            QList<Word> source;
            for (qsizetype w : std::as_const(buckets[k]))
                source.append(all[w]);
            if (std::exchange(separate, false))
                m_cursor.insertText(lineSeparator, format);
            m_cursor.insertText(lineSeparator, format);
            TranscriptText::insertLine(m_cursor, sorted[k], source, m_options.style, m_sentences);
            separate = true;
            previousWord = -1;
        }
    }
}

void EditorTextBuilder::words(const Paragraph &paragraph, const QList<qsizetype> &indexes, const Formats &formats,
                              qsizetype before)
{
    for (qsizetype j = 0; j < indexes.size(); ++j) {
        const Word &word = paragraph.words[indexes[j]];
        const qsizetype previous = j > 0 ? indexes[j - 1] : before;
        if (previous >= 0) {
            const bool joined = word.highlighted && paragraph.words[previous].highlighted;
            m_cursor.insertText(space, joined ? formats.highlightedSpace : formats.space);
        }
        QTextCharFormat format = formats.word[(word.uncertain.value_or(false) ? 1 : 0) | (word.highlighted ? 2 : 0)];
        if (word.timesGiven && !m_anchored.value(indexes[j])) {
            // Typed words stay untimed: their times are given again from
            // their neighbours, as before the text was loaded.
            format.clearProperty(plStart);
            format.clearProperty(plEnd);
        } else {
            format.setProperty(plStart, word.start);
            format.setProperty(plEnd, word.end);
        }
        m_cursor.insertText(word.text, format);
    }
}

// The room (in pixels of `font`) that the space between `left` and
// `right` keeps for the frame of a keycap standing against it: a keycap's
// frame reaches out of its advance, over the spaces beside it.
qreal keycapRoom(const QString &left, const QString &right, const QFont &font)
{
    qreal room = 0;
    for (const Keycaps::Span &span : Keycaps::in(left))
        if (span.end == left.size())
            room = Keycaps::reach(left.mid(span.start), font).most();
    for (const Keycaps::Span &span : Keycaps::in(right))
        if (span.start == 0)
            room = std::max(room, Keycaps::reach(right.left(span.end), font).most());
    return room * font.pixelSize();
}

// `piece` with each keycap of # or * isolated left to right (LRI … PDI)
// when the line holds right-to-left letters: among them it would be laid out
// right to left, its frame drawn apart from it over the next letter. A
// digit's keycap reads left to right as it is.
QString keycapsLeftToRight(const QString &piece, bool rightToLeftLine)
{
    if (!rightToLeftLine)
        return piece;
    QString out = piece;
    const QList<Keycaps::Span> spans = Keycaps::in(piece);
    for (auto span = spans.crbegin(); span != spans.crend(); ++span)
        if (!piece.at(span->start).isDigit()) {
            out.insert(span->end, QChar(0x2069));
            out.insert(span->start, QChar(0x2066));
        }
    return out;
}

bool holdsRightToLeft(const QString &text)
{
    for (const char32_t code : text.toUcs4())
        if (QChar::direction(code) == QChar::DirR || QChar::direction(code) == QChar::DirAL)
            return true;
    return false;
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

void insertLine(QTextCursor &cursor, const TranslatedSentence &sentence, const QList<Word> &words,
                const EditorTextStyle &style, const Sentences &sentences)
{
    QTextCharFormat format = withPlaceholders(EditorFormats::translation(style),
                                              {plTrans, plTransStart, plTransEnd, plTransWord, plTransWordStart,
                                               plTransWordEnd});
    const QStringList pieces = TextBlank::words(sentence.text);
    const auto times = TranslationAlign::times(words, pieces, sentence);
    setSentenceRef(format, {sentences.nextRef++, sentence.start, sentence.end});
    const bool rightToLeft = holdsRightToLeft(sentence.text);
    for (qsizetype q = 0; q < pieces.size(); ++q) {
        // The space after a translated word shares its reference.
        if (q > 0) {
            QTextCharFormat spaceFormat = format;
            if (const qreal room = keycapRoom(pieces[q - 1], pieces[q], format.font()); room > 0) {
                spaceFormat.setFontLetterSpacingType(QFont::AbsoluteSpacing);
                spaceFormat.setFontLetterSpacing(room);
            }
            cursor.insertText(space, spaceFormat);
        }
        setTranslatedWordRef(format, {sentences.nextRef++, times[q].first, times[q].second});
        cursor.insertText(keycapsLeftToRight(pieces[q], rightToLeft), format);
    }
}

int Sentences::add(const TranslatedSentence &sentence)
{
    for (auto it = m_byStart.constFind(sentence.start); it != m_byStart.cend() && it.key() == sentence.start; ++it)
        if (byKey[it.value()] == sentence)
            return it.value();
    const int key = int(byKey.size());
    byKey.append(sentence);
    m_byStart.insert(sentence.start, key);
    return key;
}

QList<int> addSentences(QTextDocument &document, const QList<TranslatedSentence> &sentences)
{
    QList<int> keys;
    const auto shared = document.resource(QTextDocument::UserResource, sentencesUrl).value<SharedSentences>();
    if (!shared)
        return keys;
    for (const TranslatedSentence &sentence : sentences)
        keys.append(shared->add(sentence));
    return keys;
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
            const QTextBlockFormat block = EditorFormats::paragraph(paragraphs[i].speakerID, paragraphs[i].id);
            if (i == 0)
                cursor.setBlockFormat(block);
            else
                cursor.insertBlock(block, EditorFormats::base(options.style));
            builder.paragraph(paragraphs[i]);
        }
    }
    sentences.loaded = int(sentences.byKey.size());
    cursor.endEditBlock();
    document.setUndoRedoEnabled(true);
    document.setModified(false);
}

} // namespace TranscriptText
