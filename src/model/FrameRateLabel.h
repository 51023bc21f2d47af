#pragma once

#include "model/FrameRate.h"

#include <QString>

// A rate as the interface shows it, in its language and number format:
// "29,97 i/s DF" in French, "29.97 fps DF" in English. FrameRate::label() is
// the fixed form, for documents and the self-test's lines.
QString shownLabel(const FrameRate &rate);
