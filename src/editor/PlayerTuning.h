#pragma once

#include <cmath>

// The player's measures, shared by its files (Player*.cpp).
namespace playertuning {

inline constexpr int kReportIntervalMs = 33;     // 30 reports a second
inline constexpr int kStepSettleMs = 50;         // lets the engine land before reading back
inline constexpr double kEndMargin = 0.05;       // "at the end" for the restart rule
inline constexpr double kEndSlack = 1.0;         // how far short of the end an engine stopping by itself may say it is
inline constexpr double kJumpBack = 5.0;         // J without reverse playback
inline constexpr float kMaxReverse = -8.0f;
// Pictures the engine had on their way before a seek: a few at most. More
// say that the seek landed before its target, and they are shown.
inline constexpr int kMaxStaleFrames = 12;
inline constexpr double kLanding = 0.5;   // how far past its target an engine's first picture may be
inline constexpr double kHalfMs = 0.0005; // an engine's position is whole milliseconds
inline constexpr double kNearLast = 2;    // frames short of the last picture a play may stop on it by the clock

inline double finiteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }

} // namespace playertuning
