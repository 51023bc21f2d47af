/*
 * Decides which characters count as blank, and builds word lists and joined lines on that one
 * rule. trimmed strips blanks at both ends; words cuts at white space other than the no-break
 * kinds and trims each piece; join flattens the words of every piece.
 */
#include "model/TextBlank.h"

namespace TextBlank {

bool isBlankChar(QChar c)
{
    switch (c.unicode()) {
    case 0x200B: // zero width space
    case 0x200C: // zero width non-joiner
    case 0x200D: // zero width joiner
    case 0x2060: // word joiner
    case 0xFEFF: // zero width no-break space
        return true;
    default:
        return c.isSpace();
    }
}

bool isBlank(QStringView text)
{
    for (QChar c : text) {
        if (!isBlankChar(c))
            return false;
    }
    return true;
}

QString trimmed(QStringView text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isBlankChar(text[from]))
        ++from;
    // The `to > from` guard stops the back scan where the front scan ended, so an all-blank text
    // gives an empty string.
    while (to > from && isBlankChar(text[to - 1]))
        --to;
    return text.sliced(from, to - from).toString();
}

namespace {

bool cutsWords(QChar c)
{
    switch (c.unicode()) {
    case 0x00A0: // no-break space
    case 0x2007: // figure space
    case 0x202F: // narrow no-break space
        return false;
    default:
        return c.isSpace();
    }
}

} // namespace

QStringList words(QStringView text)
{
    QStringList out;
    qsizetype from = 0;
    // i runs one past the end so that the last word, with no space after it, is emitted too; "a b"
    // is cut at 1 and at 3.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !cutsWords(text[i]))
            continue;
        QString word = trimmed(text.sliced(from, i - from));
        if (!word.isEmpty())
            out.append(std::move(word));
        from = i + 1;
    }
    return out;
}

QString join(const QStringList &pieces)
{
    QStringList all;
    for (const QString &piece : pieces)
        all.append(words(piece));
    return all.join(u' ');
}

} // namespace TextBlank
