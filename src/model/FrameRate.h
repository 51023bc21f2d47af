#pragma once

#include <QList>
#include <QString>

#include <optional>

// A frame rate as a rational number with the drop-frame flag.
// A valid rate has den > 0; documents edited by hand may hold anything, so
// every operation checks its arithmetic and answers "no value" when it cannot.
struct FrameRate {
    qint64 num = 25;
    qint64 den = 1;
    bool dropFrame = false;

    bool operator==(const FrameRate &) const = default;

    // den > 0, num > 0 and a day of frames fits a 64-bit count.
    bool isValid() const;
    // The whole-number rate used for counting, at least 1.
    qint64 nominal() const;
    // Frames per second as a real number; 25 for an invalid rate.
    double perSecond() const;
    // "29.97 fps DF", "25 fps", ...
    QString label() const;
    // True when drop-frame counting applies (dropFrame at nominal 30 or 60).
    bool countsDropFrame() const;
    // 29.97 and 59.94 (den 1001): shown with or without drop frame.
    bool offersDropFrame() const;

    // Reads "30000/1001" as the probe writes it.
    static std::optional<FrameRate> parse(const std::optional<QString> &text);
    // The rate parse() reads from these two integers; nothing when they make
    // no rate (either not above 0, one that rounds to no frame, or one whose
    // day of frames overflows).
    static std::optional<FrameRate> fromRatio(qint64 num, qint64 den);
    static const QList<FrameRate> &presets();
};

// The only timecode arithmetic. Frame counts are the unit.
// An invalid rate (see isValid) has no timecodes: frames() answers nullopt and
// both string() overloads answer an empty QString.
namespace Timecode {
// nullopt for a text that is not a timecode at the rate, or whose count does
// not fit 64 bits.
std::optional<qint64> frames(const QString &text, const FrameRate &rate);
// Any count, wrapped into one day.
QString string(qint64 frames, const FrameRate &rate);
// Empty also when startFrames plus the instant's frames does not fit 64 bits.
QString string(double seconds, qint64 startFrames, const FrameRate &rate);
} // namespace Timecode
