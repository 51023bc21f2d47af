#pragma once

#include <QString>

// Text compared without its white space: a reader (or a recogniser) cannot
// tell where a line broke or words were split.
inline QString bare(QString text)
{
    text.removeIf([](QChar c) { return c.isSpace(); });
    return text;
}
