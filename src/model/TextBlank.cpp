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
    while (to > from && isBlankChar(text[to - 1]))
        --to;
    return text.sliced(from, to - from).toString();
}

QString join(const QStringList &pieces)
{
    QString joined;
    for (const QString &piece : pieces) {
        const QString text = trimmed(piece);
        if (text.isEmpty())
            continue;
        if (!joined.isEmpty())
            joined += u' ';
        joined += text;
    }
    return joined;
}

} // namespace TextBlank
