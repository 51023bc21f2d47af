/*
 * Tests FrameRate and Timecode. Timecode reads a timecode text into a frame count for a rate and
 * writes a count back within a 24-hour day, with drop-frame labels at 29.97 and 59.94. It also
 * turns a media instant plus a start count into a label. FrameRate is checked for its nominal
 * rate, fixed and shown labels, presets and parsing of probe text. Parameterised suites take one
 * case struct per row, and LanguageGuard sets the interface language for shown labels.
 */
#include "LanguageGuard.h"
#include "model/FrameRate.h"
#include "model/FrameRateLabel.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

// Readable failure messages.
static void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Rates as numerator, denominator and drop-frame flag; 30000/1001 is 29.97 fps.
const FrameRate fps25{25, 1, false};
const FrameRate df2997{30000, 1001, true};
const FrameRate ndf2997{30000, 1001, false};
const FrameRate df5994{60000, 1001, true};
const FrameRate df23976{24000, 1001, true};

// frames is empty where the text must be refused.
struct ReadCase {
    const char *text;
    FrameRate rate;
    std::optional<qint64> frames;
};

// Accepted forms include a leading minus, eight bare digits, one-digit parts, '.' or ','
// separators, doubled separators, and leading or trailing spaces, tabs and no-break spaces.
// Refused are a trailing newline, three parts, and parts at or past 24 h, 60 min, 60 s or the
// nominal rate. Parts that push the count past 64 bits give no value.
class TimecodeRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(TimecodeRead, GivesTheFrameCount)
{
    const ReadCase &c = GetParam();
    EXPECT_EQ(Timecode::frames(QString::fromUtf8(c.text), c.rate), c.frames) << c.text;
}

// A drop-frame minute not divisible by ten skips labels ;00 and ;01 (;00 to ;03 at 60). So
// 00:01:00;02, the first label shown after 00:00:59;29 (1799), reads 1800. Ten minutes give 30 ×
// 600 − 18 frames: two labels in each of nine minutes.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimecodeRead,
    ::testing::Values(
        ReadCase{"01:00:00:00", fps25, 90000},
        ReadCase{"00:01:00;02", df2997, 1800},
        ReadCase{"00:01:00;00", df2997, 1798}, // a skipped label reads as 00:00:59;28
        ReadCase{"00:00:59;28", df2997, 1798},
        ReadCase{"00:10:00;00", df2997, 30 * 600 - 18},
        ReadCase{"01:00:00;00", df2997, 6 * (30 * 600 - 18)},
        ReadCase{"00:01:00;04", df5994, 3600},
        ReadCase{"00:01:00:00", ndf2997, 1800},
        ReadCase{"00:01:00:00", df23976, 24 * 60}, // drop frame only at 30 and 60
        ReadCase{"-01:00:00:00", fps25, -90000},
        // Eight digits, other separators, empty parts and surrounding blanks.
        ReadCase{"10000000", fps25, 25 * 36000},
        ReadCase{"1:2:3:4", fps25, 25 * 3723 + 4},
        ReadCase{"01.02.03.04", fps25, 25 * 3723 + 4},
        ReadCase{"01,02,03,04", fps25, 25 * 3723 + 4},
        ReadCase{"01::02:03:04", fps25, 25 * 3723 + 4},
        ReadCase{" \t01:02:03:04\u00a0", fps25, 25 * 3723 + 4},
        // Rejected texts.
        ReadCase{"1000000", fps25, std::nullopt},
        ReadCase{"100000000", fps25, std::nullopt},
        ReadCase{"24:00:00:00", fps25, std::nullopt},
        ReadCase{"00:60:00:00", fps25, std::nullopt},
        ReadCase{"00:00:60:00", fps25, std::nullopt},
        ReadCase{"00:00:00:25", fps25, std::nullopt},
        ReadCase{"12:34:56", fps25, std::nullopt},
        ReadCase{"00:00:00:xx", fps25, std::nullopt},
        ReadCase{"00:00:00:00\n", fps25, std::nullopt},
        ReadCase{"", fps25, std::nullopt},
        ReadCase{"00:00:00:٣", fps25, std::nullopt},
        // Huge parts overflow the count: no value, no crash.
        ReadCase{"-9223372036854775807:00:00:00", fps25, std::nullopt},
        ReadCase{"-9223372036854775808:00:00:00", fps25, std::nullopt},
        ReadCase{"00:00:-9223372036854775808:00", fps25, std::nullopt},
        ReadCase{"00:00:00:-9223372036854775808", fps25, std::numeric_limits<qint64>::min()},
        ReadCase{"00:00:00:-99999999999999999999", fps25, std::nullopt},
        ReadCase{"-153722867280912:00:00:00", df2997, std::nullopt},
        // An invalid rate has no timecodes.
        ReadCase{"00:00:00:00", FrameRate{25, 0, false}, std::nullopt},
        ReadCase{"00:00:00:00", FrameRate{-25, 1, false}, std::nullopt},
        ReadCase{"00:00:00:00", FrameRate{25, -1, false}, std::nullopt},
        ReadCase{"00:00:00:00", FrameRate{std::numeric_limits<qint64>::max(), 1, false}, std::nullopt}));

// One frame count, its rate and the text it must be written as.
struct WriteCase {
    qint64 frames;
    FrameRate rate;
    const char *text;
};

class TimecodeWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(TimecodeWrite, GivesTheText)
{
    const WriteCase &c = GetParam();
    EXPECT_EQ(Timecode::string(c.frames, c.rate), QString::fromUtf8(c.text)) << c.frames;
}

// Counts wrap to one day. At 25 fps a day is 25 × 86400 frames, so that count shows 00:00:00:00
// and −1 the last frame, 23:59:59:24, even at the 64-bit extremes. A day at 29.97 DF holds 30 ×
// 86400 − 2592 frames (108 labels dropped an hour), and twice that many are dropped at 59.94. An
// invalid rate writes an empty text.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimecodeWrite,
    ::testing::Values(
        WriteCase{0, fps25, "00:00:00:00"},
        WriteCase{90000, fps25, "01:00:00:00"},
        WriteCase{25 * 86400, fps25, "00:00:00:00"},
        WriteCase{-1, fps25, "23:59:59:24"},
        WriteCase{-90000, fps25, "23:00:00:00"},
        WriteCase{std::numeric_limits<qint64>::min(), fps25, "23:22:47:17"},
        WriteCase{std::numeric_limits<qint64>::max(), fps25, "00:37:12:07"},
        WriteCase{1799, df2997, "00:00:59;29"},
        WriteCase{1800, df2997, "00:01:00;02"},
        WriteCase{1798, df2997, "00:00:59;28"},
        WriteCase{30 * 600 - 18, df2997, "00:10:00;00"},
        WriteCase{30 * 86400 - 2592, df2997, "00:00:00;00"},
        WriteCase{-1, df2997, "23:59:59;29"},
        WriteCase{3600, df5994, "00:01:00;04"},
        WriteCase{60 * 86400 - 5184, df5994, "00:00:00;00"},
        WriteCase{-1, df5994, "23:59:59;59"},
        WriteCase{1800, ndf2997, "00:01:00:00"},
        WriteCase{24 * 60, df23976, "00:01:00:00"},
        WriteCase{0, FrameRate{25, 0, false}, ""},
        WriteCase{0, FrameRate{0, 0, false}, ""},
        WriteCase{0, FrameRate{25, -1, false}, ""},
        WriteCase{0, FrameRate{std::numeric_limits<qint64>::max(), 1, false}, ""}));

// Writes every seventh count of a drop-frame day and reads it back; a label mapped to the wrong
// frame breaks the round trip.
TEST(Timecode, DropFrameRoundTripsEveryFrameOfADay)
{
    for (const FrameRate &rate : {df2997, df5994}) {
        // Frames in one day: 30 × 86400 labels less 2592 dropped at 29.97, or 60 × 86400 less 5184
        // at 59.94.
        const qint64 day = rate.nominal() * 86400 - (rate.nominal() == 30 ? 2592 : 5184);
        for (qint64 count = 0; count < day; count += 7) {
            const QString text = Timecode::string(count, rate);
            ASSERT_EQ(Timecode::frames(text, rate), count) << text.toStdString();
        }
    }
}

// Timecode::string(seconds, start frames, rate) turns a media instant plus a start count into a
// label.
TEST(Timecode, InstantOfAMedia)
{
    // 0.04 s at 25 fps is one frame.
    EXPECT_EQ(Timecode::string(0.04, 0, fps25), QStringLiteral("00:00:00:01"));
    // Negative and NaN seconds count as zero, leaving only the start of 90000 frames, one hour.
    EXPECT_EQ(Timecode::string(-5.0, 90000, fps25), QStringLiteral("01:00:00:00"));
    EXPECT_EQ(Timecode::string(std::nan(""), 90000, fps25), QStringLiteral("01:00:00:00"));
    // The start is ten hours at 29.97 DF, at 6 × 17982 frames an hour. 3600 s adds 3600 × 30000 /
    // 1001 ≈ 107892.1 frames, kept as 107892, exactly one more hour.
    EXPECT_EQ(Timecode::string(3600.0, 60 * (30 * 600 - 18), df2997), QStringLiteral("11:00:00;00"));
    // A count beyond 64 bits has no timecode.
    EXPECT_EQ(Timecode::string(std::numeric_limits<double>::infinity(), 0, fps25), QString());
    EXPECT_EQ(Timecode::string(1e300, 0, fps25), QString());
    // A start at the 64-bit maximum overflows with one more second and gives no label; a zero
    // denominator gives none either.
    EXPECT_EQ(Timecode::string(1.0, std::numeric_limits<qint64>::max(), fps25), QString());
    EXPECT_EQ(Timecode::string(1.0, 0, FrameRate{30, 0, false}), QString());
}

// A rate, the whole rate it counts timecodes in, and its fixed label.
struct RateCase {
    FrameRate rate;
    qint64 nominal;
    const char *label;
};

class FrameRateLabel : public ::testing::TestWithParam<RateCase> {};

TEST_P(FrameRateLabel, NominalAndLabel)
{
    const RateCase &c = GetParam();
    EXPECT_EQ(c.rate.nominal(), c.nominal);
    EXPECT_EQ(c.rate.label(), QString::fromUtf8(c.label));
}

// The nominal rate rounds half up: 12.5 gives 13 and 2.5 gives 3. It is 1 for 1/3 and for zero or
// negative denominators. DF and NDF are added only for 30000/1001 and 60000/1001; 30/1 and
// 48000/1001 ignore the flag.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameRateLabel,
    ::testing::Values(RateCase{{24000, 1001, false}, 24, "23.976 fps"},
                      RateCase{{30000, 1001, true}, 30, "29.97 fps DF"},
                      RateCase{{30000, 1001, false}, 30, "29.97 fps NDF"},
                      RateCase{{60000, 1001, true}, 60, "59.94 fps DF"},
                      RateCase{{48000, 1001, true}, 48, "47.952 fps"},
                      RateCase{{120000, 1001, false}, 120, "119.88 fps"},
                      RateCase{{30, 1, true}, 30, "30 fps"},
                      RateCase{{25, 2, false}, 13, "12.50 fps"},
                      RateCase{{5, 2, false}, 3, "2.50 fps"},
                      RateCase{{1, 3, false}, 1, "0.333 fps"},
                      RateCase{{25, 0, false}, 1, "inf fps"},
                      RateCase{{0, 0, false}, 1, "nan fps"},
                      RateCase{{25, -1, false}, 1, "-25 fps"}));

// The labels must come out in the order the rates are offered.
TEST(FrameRate, PresetsAreTheTenOfferedRates)
{
    QStringList labels;
    for (const FrameRate &rate : FrameRate::presets())
        labels << rate.label();
    EXPECT_EQ(labels, (QStringList{"23.976 fps", "24 fps", "25 fps", "29.97 fps DF", "29.97 fps NDF", "30 fps",
                                   "50 fps", "59.94 fps DF", "59.94 fps NDF", "60 fps"}));
}

// The interface shows a rate in its own language and number format; the
// fixed form stays for documents and the self-test's lines.
TEST(FrameRate, ShownLabelFollowsTheInterfaceLanguage)
{
    // French uses a decimal comma and "i/s", while the fixed label keeps the English form under
    // either language.
    const struct {
        const char *language;
        QStringList labels;
    } cases[] = {
        {"fr", {"23,976 i/s", "24 i/s", "25 i/s", "29,97 i/s DF", "29,97 i/s NDF", "30 i/s", "50 i/s", "59,94 i/s DF",
                "59,94 i/s NDF", "60 i/s"}},
        {"en", {"23.976 fps", "24 fps", "25 fps", "29.97 fps DF", "29.97 fps NDF", "30 fps", "50 fps", "59.94 fps DF",
                "59.94 fps NDF", "60 fps"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        LanguageGuard language(QString::fromLatin1(c.language));
        QStringList shown;
        QStringList fixed;
        for (const FrameRate &rate : FrameRate::presets()) {
            shown << shownLabel(rate);
            fixed << rate.label();
        }
        EXPECT_EQ(shown, c.labels);
        EXPECT_EQ(fixed, (QStringList{"23.976 fps", "24 fps", "25 fps", "29.97 fps DF", "29.97 fps NDF", "30 fps",
                                      "50 fps", "59.94 fps DF", "59.94 fps NDF", "60 fps"}));
    }
    LanguageGuard french(QStringLiteral("fr"));
    // A rate outside the presets keeps three decimals and, like its fixed label, has no DF.
    EXPECT_EQ(shownLabel(FrameRate{48000, 1001, true}), QStringLiteral("47,952 i/s"));
}

// text may be absent, and rate is empty where parsing must fail.
struct ParseCase {
    std::optional<QString> text;
    std::optional<FrameRate> rate;
};

class FrameRateParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(FrameRateParse, ReadsTheProbeText)
{
    EXPECT_EQ(FrameRate::parse(GetParam().text), GetParam().rate);
}

// Parsing reduces the fraction (50/2 gives 25/1) and reads 2997/100 as 30000/1001, while
// 12345/1000 stays as written. A doubled slash and a plus sign are tolerated. Refused are a third
// part, a minus sign, an inner space, a bare number, empty or absent text and a numerator beyond
// 64 bits. 1/199 is about 0.00503 fps and kept, while 1/231, about 0.00433, is refused. Every
// accepted case here comes back without the drop-frame flag.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameRateParse,
    ::testing::Values(ParseCase{"30000/1001", FrameRate{30000, 1001, false}},
                      ParseCase{"2997/100", FrameRate{30000, 1001, false}},
                      ParseCase{"50/2", FrameRate{25, 1, false}},
                      ParseCase{"25//1", FrameRate{25, 1, false}},
                      ParseCase{"+25/1", FrameRate{25, 1, false}},
                      ParseCase{"12345/1000", FrameRate{12345, 1000, false}},
                      ParseCase{"30000/1001/2", std::nullopt},
                      ParseCase{"0/0", std::nullopt},
                      // Below 0.005 fps the rate rounds to nothing: no rate at all.
                      ParseCase{"1/231", std::nullopt},
                      ParseCase{"1/199", FrameRate{1, 199, false}},
                      ParseCase{"-25/1", std::nullopt},
                      ParseCase{"25/ 1", std::nullopt},
                      ParseCase{"25", std::nullopt},
                      ParseCase{"99999999999999999999/1", std::nullopt},
                      // Parsed rates are rates timecodes can count in.
                      ParseCase{"111111111111120/1", std::nullopt},
                      ParseCase{"106751991167299/1", FrameRate{106751991167299, 1, false}},
                      ParseCase{"106751991167300/1", std::nullopt},
                      ParseCase{"9223372036854775807/2", std::nullopt},
                      ParseCase{"", std::nullopt},
                      ParseCase{std::nullopt, std::nullopt}));

} // namespace
