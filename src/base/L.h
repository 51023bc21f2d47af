#pragma once

#include <QString>

// The interface-language switch. Read afresh at every call, never cached.
namespace L {
bool isFrench();
// The French or the English text, as the interface language says.
inline QString tr(const QString &fr, const QString &en) { return isFrench() ? fr : en; }
} // namespace L
