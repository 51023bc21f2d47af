#pragma once

#include "model/FrameRate.h"

// Between instants of a media item and its frames, with the rate as a
// fraction, never through rounded milliseconds.
namespace FrameTimes {
// The frame whose span holds an instant, counted as the timecode counts it
// (0 before the start; a NaN counts as 0).
qint64 frameAt(const FrameRate &rate, double seconds);
// Where a frame starts, in seconds. frameAt of it is that frame again.
double startOf(const FrameRate &rate, qint64 frame);
} // namespace FrameTimes
