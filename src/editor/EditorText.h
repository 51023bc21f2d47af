#pragma once

#include "editor/EditorAttributes.h"
#include "editor/EditorMaps.h"

#include <QList>
#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QVariant>

#include <initializer_list>
#include <optional>

class QTextBlock;
class QTextDocument;

// The attributed-text view of a QTextDocument that the editor works with:
// the raw characters (document positions, paragraph breaks as U+2029, line
// separators kept), the character formats as runs, and the paragraphs.
// A snapshot: build a new one after the document changes.
class EditorText
{
public:
    explicit EditorText(const QTextDocument &document);
    // One block (paragraph) alone, in positions counted from its start: its
    // characters, then its break when another block follows.
    explicit EditorText(const QTextBlock &block);

    struct Run {
        TextRange range;
        QTextCharFormat format;
    };
    struct AttributeRun {
        TextRange range;
        QVariant value; // invalid where the key is absent
    };
    struct TextParagraph {
        TextRange content;   // without its break
        TextRange enclosing; // with it (the last paragraph has none)
    };

    const QString &text() const { return m_text; }
    qsizetype length() const { return m_text.size(); }

    // Every format run in text order; the paragraph breaks are runs of their own.
    const QList<Run> &runs() const { return m_runs; }
    // Index of the run holding the character at index (index < length()).
    qsizetype runIndexAt(qsizetype index) const;
    QTextCharFormat formatAt(qsizetype index) const;
    QVariant attribute(int key, qsizetype index) const;
    // Maximal stretches of range over which key keeps one value.
    QList<AttributeRun> attributeRuns(int key, TextRange range) const;

    const QList<TextParagraph> &paragraphs() const { return m_paragraphs; }

    // Whether a block (or the stretch [from, to) of it, in document
    // positions) holds transcript characters that are not blank.
    static bool holdsWords(const QTextBlock &block, qsizetype from = 0, qsizetype to = -1);

    // A cursor over range (anchor at its start).
    static QTextCursor selecting(QTextDocument &document, TextRange range);

    // Edits of attributes over a range (outside the user's edit gate, so
    // callers mark them as internal changes).
    static void mergeAttributes(QTextDocument &document, TextRange range, const QTextCharFormat &format);
    static void removeAttributes(QTextDocument &document, TextRange range, std::initializer_list<int> keys);
    // Gives just-inserted text the typing format (EditorFormats::typing) of
    // what it inherited, whichever way it came in (typing, input method,
    // paste, drop), or of `replaced` when it stands for a replaced selection.
    // Characters that have it already are left alone (Qt merges the next
    // keystroke into an undo step only when its last change is a typing).
    static void applyTypingRule(QTextDocument &document, TextRange inserted, const EditorTextStyle &style,
                                const std::optional<QTextCharFormat> &replaced = std::nullopt);

private:
    QString m_text;
    QList<Run> m_runs;
    QList<TextParagraph> m_paragraphs;
};

Q_DECLARE_TYPEINFO(EditorText::Run, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(EditorText::AttributeRun, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(EditorText::TextParagraph, Q_PRIMITIVE_TYPE);
