#pragma once

#include <QChar>
#include <QStringView>

// Spaces and tabs, not line breaks: the padding trimmed off typed time codes
// and off a paragraph's words when the editor's text is read back.
namespace Blanks {

inline bool isBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

inline QStringView trimmed(QStringView text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isBlank(text[from]))
        ++from;
    while (to > from && isBlank(text[to - 1]))
        --to;
    return text.sliced(from, to - from);
}

} // namespace Blanks
