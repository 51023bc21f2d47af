#include "model/FrameRate.h"
#include "model/FrameRateLabel.h"

#include "base/L.h"
#include "model/FrameTimes.h"
#include "model/Blanks.h"

#include <QChar>

#include <cmath>
#include <limits>

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();

// An optional sign, then ASCII digits only; anything else, or a value that
// does not fit 64 bits, does not read.
std::optional<qint64> readInteger(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const qint64 digit = c - u'0';
        if (__builtin_mul_overflow(value, qint64(10), &value))
            return std::nullopt;
        // Accumulate with the sign so that the most negative value reads too.
        const bool overflow = negative ? __builtin_sub_overflow(value, digit, &value)
                                       : __builtin_add_overflow(value, digit, &value);
        if (overflow)
            return std::nullopt;
    }
    return value;
}

// Frames skipped at each minute not divisible by ten, 0 without drop frame.
qint64 droppedPerMinute(const FrameRate &rate)
{
    if (!rate.countsDropFrame())
        return 0;
    return rate.nominal() == 30 ? 2 : 4;
}

bool isTimecodeSeparator(QChar c)
{
    return c == u':' || c == u';' || c == u'.' || c == u',';
}

QList<QStringView> splitParts(QStringView text)
{
    QList<QStringView> parts;
    qsizetype begin = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isTimecodeSeparator(text[i])) {
            if (i > begin)
                parts.append(text.sliced(begin, i - begin));
            begin = i + 1;
        }
    }
    return parts;
}

// Hours, minutes, seconds and frames as typed, or fewer when they do not read.
QList<qint64> timecodeNumbers(QStringView text)
{
    const QList<QStringView> parts = splitParts(text);
    QList<qint64> numbers;
    if (parts.size() == 4) {
        for (QStringView part : parts) {
            if (auto value = readInteger(part))
                numbers.append(*value);
        }
    } else if (parts.size() == 1 && text.size() == 8 && readInteger(text)) {
        for (int i = 0; i < 4; ++i) {
            if (auto value = readInteger(text.sliced(2 * i, 2)))
                numbers.append(*value);
        }
    }
    return numbers;
}

} // namespace

bool FrameRate::isValid() const
{
    if (den <= 0 || num <= 0)
        return false;
    const double q = double(num) / double(den);
    // Checked in doubles first so that the rounding below cannot overflow.
    if (!(std::round(q) < double(kMax / 86400)))
        return false;
    return nominal() <= kMax / 86400;
}

qint64 FrameRate::nominal() const
{
    if (den == 0)
        return 1;
    const double r = std::round(double(num) / double(den));
    if (!(r >= 1)) // also NaN
        return 1;
    if (r >= 9.2e18)
        return kMax;
    return qint64(r);
}

double FrameRate::perSecond() const
{
    return isValid() ? double(num) / double(den) : 25.0;
}

namespace {

// "29.97 fps DF" with the decimal point and the unit given.
QString rateLabel(const FrameRate &rate, QChar point, const QString &unit)
{
    // Pure double arithmetic: an invalid rate shows as "inf fps" or "nan fps"
    // rather than failing.
    const double q = double(rate.num) / double(rate.den);
    const double r = std::round(q);
    QString text = QString::asprintf(std::fabs(q - r) < 0.001 ? "%.0f" : "%.3f", q);
    if (text.endsWith(u'0') && text.contains(u'.'))
        text.chop(1);
    text.replace(u'.', point);
    text += u' ' + unit;
    if (rate.offersDropFrame())
        text += rate.dropFrame ? QStringLiteral(" DF") : QStringLiteral(" NDF");
    return text;
}

} // namespace

QString FrameRate::label() const
{
    return rateLabel(*this, u'.', QStringLiteral("fps"));
}

QString shownLabel(const FrameRate &rate)
{
    // French writes a decimal comma and counts images per second.
    if (L::isFrench())
        return rateLabel(rate, u',', QStringLiteral("i/s"));
    return rate.label();
}

bool FrameRate::offersDropFrame() const
{
    if (den != 1001)
        return false;
    const qint64 n = nominal();
    return n == 30 || n == 60;
}

bool FrameRate::countsDropFrame() const
{
    if (!dropFrame)
        return false;
    const qint64 n = nominal();
    return n == 30 || n == 60;
}

std::optional<FrameRate> FrameRate::parse(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    const QStringList pieces = text->split(u'/', Qt::SkipEmptyParts);
    if (pieces.size() != 2)
        return std::nullopt;
    const auto first = readInteger(pieces[0]);
    const auto second = readInteger(pieces[1]);
    if (!first || !second)
        return std::nullopt;
    return fromRatio(*first, *second);
}

std::optional<FrameRate> FrameRate::fromRatio(qint64 num, qint64 den)
{
    if (num <= 0 || den <= 0)
        return std::nullopt;
    const double q = double(num) / double(den);
    for (qint64 known : {24000, 30000, 48000, 60000, 120000}) {
        if (std::fabs(q - double(known) / 1001.0) < 0.005)
            return FrameRate{known, 1001, false};
    }
    // What no timecode can count in (a rate that rounds to nothing, or one
    // whose day of frames overflows) is no rate at all.
    const double r = std::round(q);
    const FrameRate rate = std::fabs(q - r) < 0.005 ? FrameRate{qint64(r), 1, false} : FrameRate{num, den, false};
    if (!rate.isValid())
        return std::nullopt;
    return rate;
}

const QList<FrameRate> &FrameRate::presets()
{
    static const QList<FrameRate> list = {
        {24000, 1001, false}, {24, 1, false},   {25, 1, false},         {30000, 1001, true},
        {30000, 1001, false}, {30, 1, false},   {50, 1, false},         {60000, 1001, true},
        {60000, 1001, false}, {60, 1, false},
    };
    return list;
}

namespace Timecode {

std::optional<qint64> frames(const QString &text, const FrameRate &rate)
{
    if (!rate.isValid())
        return std::nullopt;
    const QList<qint64> numbers = timecodeNumbers(Blanks::trimmed(text));
    if (numbers.size() != 4)
        return std::nullopt;
    const qint64 hours = numbers[0], minutes = numbers[1], seconds = numbers[2], frameNo = numbers[3];
    const qint64 n = rate.nominal();
    if (hours > 23 || minutes > 59 || seconds > 59 || frameNo >= n)
        return std::nullopt;

    // Parts may be negative and arbitrarily large in magnitude: every step is
    // checked, and an overflow means the text has no frame count.
    qint64 totalMinutes, totalSeconds, count, skipped;
    if (__builtin_mul_overflow(hours, qint64(60), &totalMinutes)
        || __builtin_add_overflow(totalMinutes, minutes, &totalMinutes)
        || __builtin_mul_overflow(totalMinutes, qint64(60), &totalSeconds)
        || __builtin_add_overflow(totalSeconds, seconds, &totalSeconds)
        || __builtin_mul_overflow(n, totalSeconds, &count)
        || __builtin_add_overflow(count, frameNo, &count)
        || __builtin_mul_overflow(droppedPerMinute(rate), totalMinutes - totalMinutes / 10, &skipped)
        || __builtin_sub_overflow(count, skipped, &count))
        return std::nullopt;
    return count;
}

// An invalid rate (den <= 0, num <= 0, a day of frames beyond 64 bits) has
// no timecode: the answer is an empty text.
QString string(qint64 count, const FrameRate &rate)
{
    if (!rate.isValid())
        return {};
    const qint64 n = rate.nominal();
    const qint64 dropped = droppedPerMinute(rate);
    const qint64 day = n * 86400 - dropped * 9 * 6 * 24;

    count %= day;
    if (count < 0)
        count += day;

    QChar separator = u':';
    if (dropped > 0) {
        const qint64 per10 = n * 600 - 9 * dropped;
        const qint64 d = count / per10;
        const qint64 m = count % per10;
        count += 9 * dropped * d;
        if (m > dropped)
            count += dropped * ((m - dropped) / (n * 60 - dropped));
        separator = u';';
    }
    return QString::asprintf("%02lld:%02lld:%02lld", count / (n * 3600), (count / (n * 60)) % 60,
                             (count / n) % 60)
        + separator + QString::asprintf("%02lld", count % n);
}

// Empty, like an invalid rate, when the instant's frame count does not fit
// 64 bits (an infinite or absurdly large time).
QString string(double seconds, qint64 startFrames, const FrameRate &rate)
{
    if (!rate.isValid())
        return {};
    const double t = seconds >= 0 ? seconds : 0; // NaN counts as 0
    const double exact = std::floor(t * (double(rate.num) / double(rate.den)) + 0.000001);
    if (!(exact < 9.2e18))
        return {};
    qint64 count;
    if (__builtin_add_overflow(startFrames, qint64(exact), &count))
        return {};
    return string(count, rate);
}

} // namespace Timecode

namespace FrameTimes {

qint64 frameAt(const FrameRate &rate, double seconds)
{
    const double t = seconds >= 0 ? seconds : 0; // NaN counts as 0
    // The timecode's tolerance: a time computed from a frame's start names
    // that frame, not the one before.
    const double exact = std::floor(t * rate.perSecond() + 0.000001);
    return exact < 9.2e18 ? qint64(exact) : kMax;
}

double startOf(const FrameRate &rate, qint64 frame)
{
    if (!rate.isValid())
        return double(frame) / 25.0;
    return double(frame) * double(rate.den) / double(rate.num);
}

} // namespace FrameTimes
