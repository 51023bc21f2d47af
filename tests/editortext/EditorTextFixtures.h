/*
 * Builds the small transcripts, speakers, styles and options the editor text tests share, and
 * replays the editing moves a user makes on a QTextDocument: typing through the typing rule,
 * Return, and joining two paragraphs. The load and readBack wrappers pass the same two speakers
 * each time, so a test only supplies a document and a transcript. The PrintTo overloads let gtest
 * print words, paragraphs and transcripts in a compact form when a comparison fails, a word as its
 * text with its times and marks.
 */
#pragma once

#include "editor/EditorText.h"
#include "editor/TranscriptText.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <optional>
#include <ostream>

// Small transcripts and the editing moves a user makes, for the editor text tests.
// Readable failures.
inline void PrintTo(const Word &w, std::ostream *os)
{
    *os << w.text.toStdString() << "[" << w.start << "," << w.end << (w.highlighted ? ",hl" : "")
        << (w.uncertain ? (*w.uncertain ? ",unc" : ",sure") : "") << "]";
}

// Prints the first eight characters of the id, the speaker and each word. A translation, when
// there is one, follows a bar as its sentences with their time spans.
inline void PrintTo(const Paragraph &p, std::ostream *os)
{
    *os << "\n  " << p.id.toString(QUuid::WithoutBraces).left(8).toStdString() << " " << p.speakerID.toStdString()
        << ":";
    for (const Word &w : p.words) {
        *os << " ";
        PrintTo(w, os);
    }
    if (p.translation) {
        *os << " |";
        for (const TranslatedSentence &s : *p.translation)
            *os << " (" << s.start << "-" << s.end << ") " << s.text.toStdString();
    }
}

// Prints the language and the translation language, with a dash when there is none, then each
// paragraph on its own line.
inline void PrintTo(const Transcript &t, std::ostream *os)
{
    *os << t.language.toStdString() << "/" << t.translationLanguage.value_or(QStringLiteral("-")).toStdString();
    for (const Paragraph &p : t.paragraphs)
        PrintTo(p, os);
}

namespace fixture {

// The separators a text block holds: a line break inside a paragraph, and a paragraph end.
inline const QString LS(QChar::LineSeparator);
inline const QString PS(QChar::ParagraphSeparator);

inline Word word(const char *text, double start, double end, bool highlighted = false,
                 std::optional<bool> uncertain = std::nullopt)
{
    // Text is read as UTF-8, so accented test words keep their letters.
    return Word{QString::fromUtf8(text), start, end, highlighted, uncertain};
}

inline Paragraph paragraph(const char *speaker, QList<Word> words,
                           std::optional<QList<TranslatedSentence>> translation = std::nullopt)
{
    // Only speaker, words and translation are set; the id stays whatever a default Paragraph
    // holds.
    Paragraph p;
    p.speakerID = QString::fromLatin1(speaker);
    p.words = std::move(words);
    p.translation = std::move(translation);
    return p;
}

inline TranslatedSentence sentence(double start, double end, const char *text)
{
    return {start, end, QString::fromUtf8(text)};
}

inline Transcript transcript(QList<Paragraph> paragraphs, bool translated = false)
{
    Transcript t;
    t.language = QStringLiteral("fr");
    t.paragraphs = std::move(paragraphs);
    // Without translated, translationLanguage stays unset.
    if (translated)
        t.translationLanguage = QStringLiteral("en");
    return t;
}

inline QList<Speaker> speakers()
{
    // Two speakers, S1 and S2, with orders 0 and 1. The load and readBack wrappers below always
    // pass these.
    return {{QStringLiteral("S1"), QStringLiteral("Anne"), 0}, {QStringLiteral("S2"), QStringLiteral("Bruno"), 1}};
}

inline EditorTextStyle style()
{
    EditorTextStyle s;
    s.text = QColor(0x0F172A);
    s.translation = QColor(0x0E7490);
    s.highlight = QColor(0xFEF08A);
    s.uncertain = QColor(0xEA580C);
    return s;
}

inline EditorTextOptions options(bool showTranslation)
{
    return {style(), showTranslation};
}

// Two speakers, highlights (one run across a paragraph break), uncertain
// words, a translation of two sentences in the first paragraph.
inline Transcript interview()
{
    // Built once on the first call and returned by value, so each test gets its own copy. It holds
    // 11 words in three paragraphs, two of them uncertain, and three translated sentences spread
    // over the first two paragraphs.
    static const Transcript t = transcript(
        {
            paragraph("S1",
                      {word("Bonjour", 0.5, 0.9), word("à", 1.0, 1.1), word("tous,", 1.1, 1.5, false, true),
                       word("merci", 2.0, 2.4, true), word("d'être", 2.4, 2.8, true), word("venus.", 2.8, 3.3, true)},
                      QList<TranslatedSentence>{sentence(0.5, 1.5, "Hello everyone,"),
                                                sentence(2.0, 3.3, "thank you for coming.")}),
            paragraph("S2", {word("Avec", 4.0, 4.3, true), word("plaisir.", 4.3, 4.9)},
                      QList<TranslatedSentence>{sentence(4.0, 4.9, "With pleasure.")}),
            paragraph("S1", {word("Commençons", 5.5, 6.2, false, true), word("par", 6.2, 6.4),
                             word("Paris.", 6.4, 7.0)}),
        },
        true);
    return t;
}

inline ReadBackResult load(QTextDocument &document, const Transcript &t, bool showTranslation)
{
    return TranscriptText::load(document, t, speakers(), options(showTranslation));
}

inline ReadBackResult readBack(const QTextDocument &document, const Transcript &stored)
{
    return TranscriptText::readBack(document, stored, speakers());
}

// Types at position as the text view does: the inherited format through the typing rule.
inline void type(QTextDocument &document, qsizetype position, const QString &text)
{
    QTextCursor cursor(&document);
    cursor.setPosition(int(position));
    // cursor.charFormat() is the format of the character just before position. Typed text
    // therefore starts from the format of the word or space it follows, and the typing rule then
    // adjusts it.
    cursor.insertText(text, EditorFormats::typing(cursor.charFormat(), style()));
}

// Return at position, as the text view does it.
inline void split(QTextDocument &document, qsizetype position)
{
    QTextCursor cursor(&document);
    cursor.setPosition(int(position));
    // insertBlock gives the new block the current block format, so block properties such as the
    // speaker carry over to the second half.
    cursor.insertBlock();
}

// Deletes the break at the end of the paragraph at index.
inline void join(QTextDocument &document, int paragraph)
{
    QTextCursor cursor(document.findBlockByNumber(paragraph));
    cursor.movePosition(QTextCursor::EndOfBlock);
    // At the end of a block, deleteChar removes its paragraph separator and pulls the next block
    // onto this one. On the last block there is nothing after it to delete.
    cursor.deleteChar();
}

inline qsizetype indexOf(const QTextDocument &document, const char *text, qsizetype from = 0)
{
    // The raw text keeps each separator as a single character, so the index found is a cursor
    // position in document, or -1 when the text is absent.
    return document.toRawText().indexOf(QString::fromUtf8(text), from);
}

inline QStringList texts(const Paragraph &p)
{
    QStringList result;
    for (const Word &w : p.words)
        result.append(w.text);
    return result;
}

} // namespace fixture
