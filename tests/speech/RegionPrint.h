#pragma once

#include "pipeline/SpeechMap.h"

#include <ostream>

// Regions printed as "(start, end)" in failed expectations.
namespace QualityControl {
inline void PrintTo(const Region &r, std::ostream *os) { *os << "(" << r.start << ", " << r.end << ")"; }
} // namespace QualityControl
