/*
 * Finds a keyword in text while ignoring case and accents, and highlights the finds in a
 * QTextEdit. fold() maps each character to exactly one character, so a position found in the
 * folded text is the same position in the original. matches() searches folded copies, and apply()
 * turns those positions into selections.
 */
#include "ui/windows/HelpSearch.h"

#include "ui/kit/Theme.h"

#include <QTextEdit>

namespace HelpSearch {

QString fold(const QString &text)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        QChar c = out.at(i);
        if (c.isSurrogate())
            continue;
        // Only canonical decompositions are used: É decomposes to E plus a combining accent, the E
        // is kept, and case folding then makes it e.
        if (c.decompositionTag() == QChar::Canonical) {
            const QString parts = c.decomposition();
            if (!parts.isEmpty() && !parts.at(0).isSurrogate())
                c = parts.at(0);
        }
        out[i] = c.toCaseFolded();
    }
    return out;
}

QList<int> matches(const QString &text, const QString &keyword)
{
    QList<int> found;
    if (keyword.isEmpty())
        return found;
    const QString hay = fold(text);
    const QString needle = fold(keyword);
    // Each search resumes after the whole previous match, so matches never overlap: "aa" in "aaaa"
    // gives 0 and 2, not 0, 1 and 2.
    for (qsizetype at = hay.indexOf(needle); at >= 0; at = hay.indexOf(needle, at + needle.size()))
        found.append(int(at));
    return found;
}

int apply(QTextEdit &view, const QString &keyword)
{
    // Positions in a document are those of its raw text.
    const QList<int> found = matches(view.document()->toRawText(), keyword);
    QList<QTextEdit::ExtraSelection> marks;
    for (int i = 0; i < found.size(); ++i) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(view.document());
        mark.cursor.setPosition(found[i]);
        mark.cursor.setPosition(found[i] + int(keyword.size()), QTextCursor::KeepAnchor);
        mark.format.setBackground(i == 0 ? Theme::searchCurrent() : Theme::search());
        marks.append(mark);
    }
    view.setExtraSelections(marks);
    // With no match the marks are replaced by an empty list, and the cursor and scroll position
    // stay where they were.
    if (!found.isEmpty()) {
        QTextCursor first(view.document());
        first.setPosition(found.first());
        view.setTextCursor(first);
        view.ensureCursorVisible();
    }
    return int(found.size());
}

} // namespace HelpSearch
