#pragma once

#include <QString>

// The tests' texts, written as UTF-8 literals.
inline QString s(const char *text)
{
    return QString::fromUtf8(text);
}
