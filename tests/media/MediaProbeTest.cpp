/*
 * Tests MediaProbe, which turns an ffprobe JSON report into a SourceInfo and a Result. The
 * SourceInfo holds the container, video codec and profile, size, rate, interlacing, source
 * timecode, audio streams, duration and bit rate; the Result adds the Broadcast WAV start, a
 * variable-rate flag and a soundless flag. The MediaProbe tests feed readReport with fixture files
 * or inline JSON and need no programs. The MediaProbeRun tests write media with ffmpeg, call the
 * asynchronous probe and wait with await, so they need ffmpeg and ffprobe. Together they pin the
 * rules for timecode sources and separators, drop-frame, rotation, cover pictures, malformed
 * numbers, refused paths and the sentences users read when a file fails.
 */
#include "MediaTestSupport.h"
#include "RecordedMedia.h"
#include "TestMedia.h"

#include "model/Json.h"
#include "pipeline/MediaProbe.h"
#include "pipeline/TrackAnalyzer.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Loads a fixture by name and parses it. An empty fixture is recorded as a failure but still
// parsed, so the test runs on and also fails on its own expectations.
MediaProbe::Result readFixture(const char *name)
{
    const QByteArray bytes = fixture(QString::fromLatin1(name));
    EXPECT_FALSE(bytes.isEmpty()) << name;
    return MediaProbe::readReport(bytes);
}

// A report with one video stream at `rate`, optionally a timecode in its tags.
QByteArray videoReport(const char *rate, const char *timecode = nullptr)
{
    // When a timecode is wanted, the tags member is added after r_frame_rate with its leading
    // comma; with nullptr the stream has no tags at all. For example, ("25/1", "01:00:00:00")
    // gives a stream ending "r_frame_rate": "25/1", "tags": {"timecode": "01:00:00:00"}}. The
    // format duration is always 10.0.
    QByteArray tags = timecode ? QByteArray(R"(, "tags": {"timecode": ")") + timecode + "\"}" : QByteArray();
    return QByteArray(R"({"format": {"duration": "10.0"}, "streams": [{"codec_type": "video", "codec_name": "h264", "r_frame_rate": ")")
           + rate + "\"" + tags + "}]}";
}

TEST(MediaProbe, ArgumentsAreFixedAndThePathCannotBeAnOption)
{
    // ffprobe would read a path starting with "-" as an option. The "file:" prefix makes it a
    // file, the options are fixed ahead of it, and the path is always last. A relative path such
    // as "-i.mov" is made absolute, which is why it starts with "file:/".
    const QStringList args = MediaProbe::arguments(QStringLiteral("/media/-x.mov"));
    EXPECT_EQ(args, (QStringList{"-v", "error", "-print_format", "json", "-show_format", "-show_streams",
                                 "file:/media/-x.mov"}));
    EXPECT_TRUE(MediaProbe::arguments(QStringLiteral("-i.mov")).last().startsWith(QLatin1String("file:/")));
}

TEST(MediaProbe, MovTimecodeFromVideoStreamTagWithDropFrame)
{
    // The expected values are a drop-frame 29.97 rate with a ";" timecode, audio ordinals counted
    // from 0 in stream order, and no Broadcast WAV start, since bwfSeconds is empty.
    const auto result = readFixture("mov_dropframe.json");
    const SourceInfo &info = result.info;
    EXPECT_EQ(info.container, QStringLiteral("MOV (QuickTime)"));
    EXPECT_EQ(info.videoCodec, QStringLiteral("h264"));
    EXPECT_EQ(info.width, 320);
    EXPECT_EQ(info.height, 180);
    EXPECT_FALSE(info.interlaced);
    ASSERT_TRUE(info.rate);
    EXPECT_EQ(*info.rate, (FrameRate{30000, 1001, true}));
    EXPECT_EQ(info.sourceTimecode, QStringLiteral("10:00:00;00"));
    ASSERT_EQ(info.audioStreams.size(), 2);
    EXPECT_EQ(info.audioStreams[1].ordinal, 1);
    EXPECT_EQ(info.audioStreams[0].codec, QStringLiteral("pcm_s16le"));
    EXPECT_EQ(info.audioStreams[0].channels, 2);
    EXPECT_EQ(info.audioStreams[0].sampleRate, 48000);
    EXPECT_NEAR(info.duration, 4.0, 0.05);
    EXPECT_TRUE(info.bitRate && *info.bitRate > 0);
    EXPECT_FALSE(result.bwfSeconds);
}

TEST(MediaProbe, DataStreamTimecodeWithCommaIsDropFrame)
{
    // The video stream carries no tag: the "tmcd" data stream (no codec_name) gives it.
    const auto info = readFixture("mov_datastream_comma.json").info;
    // A "," separator at 29.97 is stored as ";" and marks the rate as drop-frame.
    EXPECT_EQ(info.sourceTimecode, QStringLiteral("09:59:59;29"));
    ASSERT_TRUE(info.rate);
    EXPECT_TRUE(info.rate->dropFrame);
    EXPECT_EQ(info.videoCodec, QStringLiteral("h264"));
}

TEST(MediaProbe, Mp4TimecodeAtFiftyNineNinetyFour)
{
    const auto info = readFixture("mp4_timecode.json").info;
    EXPECT_EQ(info.sourceTimecode, QStringLiteral("00:59:59;58"));
    // 59.94 (60000/1001) is drop-frame too. The audio stream's language tag "fra" is kept as
    // written, and the profile name is added to the codec label in brackets.
    EXPECT_EQ(info.rate, (FrameRate{60000, 1001, true}));
    EXPECT_EQ(MediaProbe::codecLabel(info), QStringLiteral("H.264 (Constrained Baseline)"));
    ASSERT_EQ(info.audioStreams.size(), 1);
    EXPECT_EQ(info.audioStreams[0], (AudioStreamInfo{0, QStringLiteral("aac"), 1, 44100, QStringLiteral("fra")}));
}

TEST(MediaProbe, MxfTimecodeFromFormatTags)
{
    const auto info = readFixture("mxf_format_timecode.json").info;
    EXPECT_EQ(info.container, QStringLiteral("MXF (Material eXchange Format)"));
    EXPECT_EQ(info.sourceTimecode, QStringLiteral("01:02:03;04"));
    EXPECT_EQ(info.rate, (FrameRate{30000, 1001, true}));
    EXPECT_EQ(MediaProbe::codecLabel(info), QStringLiteral("MPEG-2 (Main)"));
}

TEST(MediaProbe, FormatTimecodeWinsOverStreams)
{
    // A timecode sits in the format tags, in a video stream tag and in a data stream tag at once;
    // the format's timecode is the one taken.
    const QByteArray report = R"({"format": {"tags": {"timecode": "01:00:00:00"}}, "streams": [
        {"codec_type": "video", "codec_name": "h264", "r_frame_rate": "25/1", "tags": {"timecode": "02:00:00:00"}},
        {"codec_type": "data", "tags": {"timecode": "03:00:00:00"}}]})";
    EXPECT_EQ(MediaProbe::readReport(report).info.sourceTimecode, QStringLiteral("01:00:00:00"));
}

TEST(MediaProbe, InterlacedTwentyFive)
{
    const auto info = readFixture("mov_interlaced25.json").info;
    EXPECT_TRUE(info.interlaced);
    EXPECT_EQ(info.height, 1080);
    // 25 fps is never drop-frame, whatever the timecode. An audio stream without a language tag
    // has no language.
    EXPECT_EQ(info.rate, (FrameRate{25, 1, false}));
    EXPECT_EQ(info.sourceTimecode, QStringLiteral("01:00:00:00"));
    ASSERT_EQ(info.audioStreams.size(), 1);
    EXPECT_EQ(info.audioStreams[0].codec, QStringLiteral("aac"));
    EXPECT_FALSE(info.audioStreams[0].language);
}

// A phone stores a portrait film as a landscape picture with a display
// matrix; the size said is the one shown (and the one the proxy is made at).
TEST(MediaProbe, AQuarterTurnGivesTheSizeAsShown)
{
    struct Case {
        const char *rotation; // the display matrix's "rotation" as ffprobe writes it
        qint64 width, height;
    };
    // Only a numeric rotation at an odd multiple of 90 swaps width and height. 90, -90, 270, -270
    // and 450 swap, and so does 90.4, which counts as 90. 180, 0 and 45 do not, and neither does a
    // rotation written as a JSON string.
    const Case cases[] = {
        {"90", 1080, 1920},   {"-90", 1080, 1920}, {"270", 1080, 1920},  {"-270", 1080, 1920},
        {"90.4", 1080, 1920}, {"450", 1080, 1920}, {"180", 1920, 1080},  {"-180", 1920, 1080},
        {"0", 1920, 1080},    {"45", 1920, 1080},  {"\"90\"", 1920, 1080},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rotation);
        // The raw string ends right after "rotation": so each case's text becomes the JSON value
        // itself. That is how the "\"90\"" case arrives as a string rather than a number.
        const QByteArray report
            = QByteArray(R"({"format": {}, "streams": [{"codec_type": "video", "codec_name": "h264", "width": 1920,
                "height": 1080, "r_frame_rate": "30/1", "side_data_list": [{"side_data_type": "Display Matrix",
                "displaymatrix": "...", "rotation": )")
              + c.rotation + "}]}]}";
        const SourceInfo info = MediaProbe::readReport(report).info;
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
    }
    // Other side data turns nothing.
    const SourceInfo plain = MediaProbe::readReport(
        R"({"streams": [{"codec_type": "video", "codec_name": "h264", "width": 1920, "height": 1080,
            "side_data_list": [{"side_data_type": "Stereo 3D", "rotation": 90}]}]})").info;
    EXPECT_EQ(plain.width, 1920);
    EXPECT_EQ(plain.height, 1080);
}

TEST(MediaProbe, CoverPicturesAreSkipped)
{
    // A cover picture stream is not taken as the video. When it comes first, the real video stream
    // after it gives codec, height and interlacing. An MP3 whose only picture is a cover has no
    // video codec and no rate, and keeps its one audio stream.
    const auto first = readFixture("mov_cover_first.json").info;
    EXPECT_EQ(first.videoCodec, QStringLiteral("h264"));
    EXPECT_EQ(first.height, 1080);
    EXPECT_TRUE(first.interlaced);

    const auto mp3 = readFixture("mp3_cover.json").info;
    EXPECT_FALSE(mp3.videoCodec);
    EXPECT_FALSE(mp3.rate);
    EXPECT_EQ(mp3.audioStreams.size(), 1);
}

TEST(MediaProbe, BroadcastWavStartTime)
{
    // time_reference counts samples, so dividing it by the audio stream's sample rate gives
    // seconds. A value of 0 gives no start at all, not a start at zero.
    const auto result = readFixture("bwf_one_hour.json");
    ASSERT_TRUE(result.bwfSeconds);
    EXPECT_DOUBLE_EQ(*result.bwfSeconds, 3600.0);
    EXPECT_FALSE(result.info.videoCodec);

    const auto zero = MediaProbe::readReport(
        R"({"format": {"tags": {"time_reference": "0"}}, "streams": [{"codec_type": "audio", "sample_rate": "48000"}]})");
    EXPECT_FALSE(zero.bwfSeconds);
}

TEST(MediaProbe, SampleRateZeroGivesNoStartTime)
{
    // 172800000 samples at 48000 Hz would be 3600 s. With a sample rate of 0 there is nothing to
    // divide by, so no start is given.
    const auto result = MediaProbe::readReport(
        R"({"format": {"tags": {"time_reference": "172800000"}}, "streams": [{"codec_type": "audio", "sample_rate": "0"}]})");
    EXPECT_FALSE(result.bwfSeconds);
}

// One rate and optional timecode fed through videoReport, with the expected drop-frame flag and
// the timecode expected in SourceInfo (nullptr when none).
struct RateCase {
    const char *rate;
    const char *timecode; // nullptr: none
    bool dropFrame;
    const char *stored;
};

TEST(MediaProbe, DropFrameAndSeparatorRules)
{
    // Drop-frame follows both rate and separator. At 29.97, "," or ";" means drop-frame and is
    // stored with ";", while ":" means not. "." is stored as ";" but is not drop-frame. 23.976 and
    // 25 are never drop-frame even with ";". With no timecode, 29.97 and 59.94 count as
    // drop-frame, and 2997/100 is taken as 29.97.
    const RateCase cases[] = {
        {"30000/1001", "10:00:00,00", true, "10:00:00;00"},
        {"30000/1001", "10:00:00;00", true, "10:00:00;00"},
        {"30000/1001", "10:00:00:00", false, "10:00:00:00"},
        {"30000/1001", "10:00:00.00", false, "10:00:00;00"},
        {"24000/1001", "10:00:00;00", false, "10:00:00;00"},
        {"60000/1001", nullptr, true, nullptr},
        {"30000/1001", nullptr, true, nullptr},
        {"25/1", "10:00:00;00", false, "10:00:00;00"},
        {"2997/100", "01:00:00;00", true, "01:00:00;00"},
    };
    for (const RateCase &c : cases) {
        const SourceInfo info = MediaProbe::readReport(videoReport(c.rate, c.timecode)).info;
        SCOPED_TRACE(std::string(c.rate) + " " + (c.timecode ? c.timecode : "-"));
        ASSERT_TRUE(info.rate);
        EXPECT_EQ(info.rate->dropFrame, c.dropFrame);
        // The optionals are compared whole, so a missing timecode must be nullopt, not an empty
        // string.
        EXPECT_EQ(info.sourceTimecode, c.stored ? std::optional<QString>(QString::fromLatin1(c.stored)) : std::nullopt);
    }
}

TEST(MediaProbe, AudioOnlyKeepsTimecodeUnchanged)
{
    // Without a video stream there is no rate to judge drop-frame by, so the timecode keeps its
    // "," as written. An audio stream with no codec name, channels or sample rate gets "?", 1 and
    // 48000, and ordinals still count every audio stream.
    const auto info = MediaProbe::readReport(
        R"({"format": {"format_name": "wav", "tags": {"timecode": "10:00:00,00"}}, "streams": [{"codec_type": "audio"}, {"codec_type": "audio", "tags": {"language": "fra"}}]})")
                          .info;
    EXPECT_FALSE(info.rate);
    EXPECT_EQ(info.sourceTimecode, QStringLiteral("10:00:00,00"));
    EXPECT_EQ(info.container, QStringLiteral("wav"));
    ASSERT_EQ(info.audioStreams.size(), 2);
    EXPECT_EQ(info.audioStreams[0], (AudioStreamInfo{0, QStringLiteral("?"), 1, 48000, std::nullopt}));
    EXPECT_EQ(info.audioStreams[1].language, QStringLiteral("fra"));
}

TEST(MediaProbe, VideoStreamWithoutCodecNameLeavesTheSearchOpen)
{
    // A video stream with no codec_name is passed over for codec, rate, width and height, but its
    // field order still sets interlaced, and a later stream never clears it. The hevc stream gives
    // the codec and height; its r_frame_rate of 0/0 gives way to avg_frame_rate 50/1. The vp9
    // stream after it changes nothing, so the first named video stream wins. With no format
    // member, the container is "?".
    const auto info = MediaProbe::readReport(R"({"streams": [
        {"codec_type": "video", "r_frame_rate": "25/1", "field_order": "tt", "width": 10},
        {"codec_type": "video", "codec_name": "hevc", "r_frame_rate": "0/0", "avg_frame_rate": "50/1", "height": 720},
        {"codec_type": "video", "codec_name": "vp9", "height": 2160}]})")
                          .info;
    EXPECT_EQ(info.videoCodec, QStringLiteral("hevc"));
    EXPECT_EQ(info.rate, (FrameRate{50, 1, false}));
    EXPECT_TRUE(info.interlaced); // set once set
    EXPECT_FALSE(info.width);
    EXPECT_EQ(info.height, 720);
    EXPECT_EQ(info.container, QStringLiteral("?"));
}

TEST(MediaProbe, UnusableNumbersTakeDefaultsAndNeverEnterRecords)
{
    // A non-finite or hex duration would make the project document unsavable.
    const char *durations[] = {"nan", "NaN", "inf", "-inf", "0x1p3", "1e999", "-2", "12abc", "", " 3"};
    for (const char *duration : durations) {
        const QByteArray report = QByteArray(R"({"format": {"duration": ")") + duration + R"(", "bit_rate": "12.5"}})";
        const SourceInfo info = MediaProbe::readReport(report).info;
        EXPECT_EQ(info.duration, 0) << duration;
        EXPECT_FALSE(info.bitRate);
    }
    // Values given as JSON numbers where strings are expected are refused: duration and bit_rate
    // are dropped, sample_rate 44100 falls back to 48000 and codec_name 7 reads "?". channels
    // given as the string "2" is refused as well and falls back to 1.
    const auto typed = MediaProbe::readReport(
        R"({"format": {"duration": 12, "bit_rate": 100}, "streams": [{"codec_type": "audio", "channels": "2", "sample_rate": 44100, "codec_name": 7}]})")
                           .info;
    EXPECT_EQ(typed.duration, 0);
    EXPECT_FALSE(typed.bitRate);
    EXPECT_EQ(typed.audioStreams[0], (AudioStreamInfo{0, QStringLiteral("?"), 1, 48000, std::nullopt}));
    // Exponent notation counts as a plain decimal: "1.5e1" reads as 15 seconds.
    EXPECT_EQ(MediaProbe::readReport(R"({"format": {"duration": "1.5e1", "bit_rate": "+42"}})").info.duration, 15);

    // What the probe returns always saves.
    MediaItem item;
    // A NaN duration, a zero sample rate and a stray top-level tags object are passed in together.
    // Whatever readReport makes of them, writing the item as a project document must not throw.
    item.info = MediaProbe::readReport(R"({"format": {"duration": "nan"}, "streams": [
        {"codec_type": "audio", "sample_rate": "0"}], "tags": {"time_reference": "5"}})").info;
    EXPECT_NO_THROW(Json::writeDocument(Json::toJson(item)));
}

TEST(MediaProbe, MalformedReports)
{
    // Text that is not JSON throws the parser's JsonError. Valid JSON whose top level is not an
    // object throws ProbeError with a translated sentence. A format or streams member of the wrong
    // JSON type is ignored rather than thrown on.
    EXPECT_THROW(MediaProbe::readReport("not json"), JsonError);
    {
        LanguageGuard english(QStringLiteral("en"));
        try {
            MediaProbe::readReport("[1, 2]");
            FAIL() << "no error";
        } catch (const MediaProbe::ProbeError &error) {
            EXPECT_EQ(error.message(), QStringLiteral("Unrecognised file format."));
        }
    }
    const auto odd = MediaProbe::readReport(R"({"format": [], "streams": {"a": 1}})").info;
    EXPECT_EQ(odd.container, QStringLiteral("?"));
    EXPECT_TRUE(odd.audioStreams.isEmpty());
}

TEST(MediaProbe, CodecLabels)
{
    // A default SourceInfo has no video codec, which reads as audio only in the current language.
    SourceInfo info;
    {
        LanguageGuard french(QStringLiteral("fr"));
        EXPECT_EQ(MediaProbe::codecLabel(info), QStringLiteral("Audio seulement"));
    }
    {
        LanguageGuard english(QStringLiteral("en"));
        EXPECT_EQ(MediaProbe::codecLabel(info), QStringLiteral("Audio only"));
    }
    info.container = QStringLiteral("MXF (Material eXchange Format)");
    info.videoCodec = QStringLiteral("h264");
    info.videoProfile = QStringLiteral("High");
    // H.264 in an MXF container gets " — XAVC" after its profile.
    EXPECT_EQ(MediaProbe::codecLabel(info), QStringLiteral("H.264 (High) — XAVC"));
    info.videoCodec = QStringLiteral("vp9");
    info.videoProfile.reset();
    // Without a profile only the known name shows, and hevc shows both of its names.
    EXPECT_EQ(MediaProbe::codecLabel(info), QStringLiteral("VP9"));
    info.videoCodec = QStringLiteral("hevc");
    EXPECT_EQ(MediaProbe::codecLabel(info), QStringLiteral("H.265 / HEVC"));
    // A profile that is only ffprobe's number says nothing: a name does.
    info.videoCodec = QStringLiteral("vp8");
    info.videoProfile = QStringLiteral("0");
    EXPECT_EQ(MediaProbe::codecLabel(info), QStringLiteral("VP8"));
    info.videoCodec = QStringLiteral("vp9");
    info.videoProfile = QStringLiteral("Profile 0");
    EXPECT_EQ(MediaProbe::codecLabel(info), QStringLiteral("VP9 (Profile 0)"));
}

// Files of kinds the import accepts, as ffmpeg writes them: their codecs
// read by the names users know, not ffmpeg's ("THEORA", "WMAV2").
TEST(MediaProbe, CodecsOfRealFilesReadByTheirKnownNames)
{
    // Each file is written by ffmpeg from a 160x120 test pattern and a tone, one second each, and
    // then probed. None of ffmpeg's own codec words may reach the labels.
    QTemporaryDir dir;
    const struct {
        const char *file;
        QStringList codecs;
        const char *video;
        const char *audio;
    } cases[] = {
        {"clip.ogv", {"-c:v", "libtheora", "-c:a", "libvorbis"}, "Theora", "Vorbis"},
        {"clip.wmv", {"-c:v", "wmv2", "-c:a", "wmav2"}, "WMV", "WMA"},
        {"clip.mpg", {"-c:v", "mpeg1video", "-c:a", "mp2"}, "MPEG-1", "MP2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir.filePath(QString::fromLatin1(c.file));
        TestMedia::run(QStringLiteral("ffmpeg"),
                       QStringList{"-hide_banner", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                   "testsrc=size=160x120:rate=25:duration=1", "-f", "lavfi", "-i",
                                   "sine=frequency=440:duration=1"}
                           + c.codecs + QStringList{"-y", path});
        const SourceInfo info = valueOf(await(MediaProbe::probe(path))).info;
        EXPECT_EQ(MediaProbe::codecLabel(info), QString::fromLatin1(c.video));
        ASSERT_EQ(info.audioStreams.size(), 1);
        EXPECT_EQ(TrackAnalyzer::codecLabel(info.audioStreams[0].codec), QString::fromLatin1(c.audio));
    }
}

TEST(MediaProbe, AcceptedExtensions)
{
    // Both lists are compared in full and in order, so adding or moving an extension means
    // changing this test too.
    EXPECT_EQ(MediaProbe::videoExtensions(),
              (QStringList{"mov", "mp4", "m4v", "mxf", "mts", "m2ts", "avi", "mkv", "webm", "mpg", "mpeg", "3gp", "dv",
                           "wmv", "ts"}));
    // Every sound file ffmpeg reads, voice notes of old phones (AMR) among them.
    EXPECT_EQ(MediaProbe::audioExtensions(),
              (QStringList{"mp3", "wav", "ogg",  "oga", "m4a", "aac", "aif", "aiff", "flac", "opus", "wma",
                           "caf", "bwf", "amr",  "awb", "3ga", "m4b", "mka", "ac3",  "eac3", "dts",  "mp2",
                           "au",  "snd", "aifc", "w64", "rf64", "ape", "wv",  "tta",  "tak",  "shn",  "mpc",
                           "spx", "gsm", "voc",  "ra",  "dsf", "dff"}));
    // Matching goes by suffix only and ignores case. A name that is just "mov", with no dot, has
    // no suffix and is refused.
    EXPECT_TRUE(MediaProbe::isAcceptedFile(QStringLiteral("/phone/Voice 012.AMR")));
    EXPECT_TRUE(MediaProbe::isAcceptedFile(QStringLiteral("/a/Interview.MOV")));
    EXPECT_TRUE(MediaProbe::isAcceptedFile(QStringLiteral("b.Wav")));
    EXPECT_FALSE(MediaProbe::isAcceptedFile(QStringLiteral("notes.txt")));
    EXPECT_FALSE(MediaProbe::isAcceptedFile(QStringLiteral("mov")));
}

TEST(MediaProbeRun, ProbesGeneratedFiles)
{
    const QString dir = TestMedia::sharedDir();
    // The expectations show what each shared helper writes: a drop-frame MOV with two audio
    // streams, a Broadcast WAV starting at one hour, and a file with one six-channel stream.
    const auto mov = valueOf(await(MediaProbe::probe(TestMedia::dropFrameMov(dir))));
    EXPECT_EQ(mov.info.sourceTimecode, QStringLiteral("10:00:00;00"));
    EXPECT_EQ(mov.info.rate, (FrameRate{30000, 1001, true}));
    EXPECT_EQ(mov.info.audioStreams.size(), 2);

    const auto bwf = valueOf(await(MediaProbe::probe(TestMedia::broadcastWav(dir))));
    ASSERT_TRUE(bwf.bwfSeconds);
    EXPECT_DOUBLE_EQ(*bwf.bwfSeconds, 3600.0);

    const auto six = valueOf(await(MediaProbe::probe(TestMedia::sixChannel(dir))));
    ASSERT_EQ(six.info.audioStreams.size(), 1);
    EXPECT_EQ(six.info.audioStreams[0].channels, 6);
}

// A named pipe, a device or a folder with a media name would have ffprobe
// read (or wait) without end: refused with the reason, before any program
// runs; a link to a real file is that file.
TEST(MediaProbeRun, WhatIsNotARegularFileIsRefusedBeforeProbing)
{
    QTemporaryDir dir;
    // The FIFO and the folder carry media suffixes, so only their file type can refuse them. The
    // link points at a real WAV and must probe as that WAV does.
    const QString fifo = dir.filePath(QStringLiteral("entretien.mov"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.filePath(QStringLiteral("rushes.mp4"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString link = dir.filePath(QStringLiteral("voix.wav"));
    ASSERT_TRUE(QFile::link(TestMedia::audioWav(TestMedia::sharedDir()), link));
    struct Case {
        QString path;
        const char *fr, *en;
    };
    const Case cases[] = {
        {fifo, "Ce n'est pas un fichier ordinaire mais un tube nommé (FIFO) : seul un fichier audio ou vidéo peut "
               "être importé.",
         "This is not a regular file but a named pipe (FIFO): only an audio or video file can be imported."},
        {folder, "Ce n'est pas un fichier ordinaire mais un dossier : seul un fichier audio ou vidéo peut être importé.",
         "This is not a regular file but a folder: only an audio or video file can be imported."},
        {QStringLiteral("/dev/zero"),
         "Ce n'est pas un fichier ordinaire mais un périphérique : seul un fichier audio ou vidéo peut être importé.",
         "This is not a regular file but a device: only an audio or video file can be imported."},
    };
    for (const Case &c : cases) {
        for (const char *lang : {"fr", "en"}) {
            SCOPED_TRACE(c.path.toStdString() + " " + lang);
            const LanguageGuard ui(QString::fromLatin1(lang));
            // A FIFO opened for reading waits for a writer, so a probe that reached ffprobe would
            // hang; the 20 s limit ends the wait. done and error are checked before rethrowing, so
            // a hang or a success each fails with its own message.
            const auto out = await(MediaProbe::probe(c.path), std::chrono::seconds(20));
            ASSERT_TRUE(out->done) << "still probing";
            ASSERT_TRUE(out->error) << "probed";
            try {
                std::rethrow_exception(out->error);
            } catch (const ToolError &e) {
                // ToolError carries the translated sentence naming what the path is instead of a
                // regular file.
                EXPECT_EQ(e.message(), QString::fromUtf8(QByteArray(lang) == "fr" ? c.fr : c.en));
            } catch (...) {
                ADD_FAILURE() << "no refusal";
            }
        }
    }
    const auto linked = valueOf(await(MediaProbe::probe(link)));
    EXPECT_EQ(linked.info.audioStreams.size(), 1);
}

TEST(MediaProbeRun, UnreadableFileFailsWithASentenceThenFfprobesErrorLines)
{
    // A movie cut short: ffprobe names the missing index with its own address.
    QFile movie(TestMedia::dropFrameMov(TestMedia::sharedDir()));
    // Keeping only the first third of the bytes leaves a MOV that ffprobe cannot read.
    ASSERT_TRUE(movie.open(QIODevice::ReadOnly));
    const QString path = TestMedia::sharedDir() + QStringLiteral("/cut-short.mov");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(movie.read(movie.size() / 3));
    file.close();
    const LanguageGuard french(QStringLiteral("fr"));
    try {
        valueOf(await(MediaProbe::probe(path)));
        FAIL() << "no error";
    } catch (const ToolError &error) {
        const QString message = error.message();
        // The message opens with the general sentence, then ffprobe's error lines numbered from
        // "(1)". In those lines the path is cut down to the file name, with no "file:" prefix and
        // no hex addresses.
        EXPECT_TRUE(message.startsWith(QStringLiteral("Ce fichier n'est pas un fichier audio ou vidéo lisible.\n"
                                                      "ffprobe (1) : ")))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String("cut-short.mov: "))) << message.toStdString();
        EXPECT_FALSE(message.contains(QLatin1String("0x"))) << message.toStdString();
        EXPECT_FALSE(message.contains(QLatin1String("file:"))) << message.toStdString();
    }
}

// An empty file, or one the user may not read, is refused with that cause
// as its first sentence, in either language.
TEST(MediaProbeRun, AnEmptyOrForbiddenFileIsRefusedWithItsCause)
{
    QTemporaryDir dir;
    // Group and others may read and enter the folder but not write to it, so ffprobe run as
    // another user can reach the file inside. Only the file's own cleared permissions then refuse
    // it.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                      | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                      | QFileDevice::ExeOther));
    const QString empty = dir.filePath(QStringLiteral("entretien.wav"));
    // Opening a QFile for writing creates it with zero bytes.
    QFile(empty).open(QIODevice::WriteOnly);
    const QString forbidden = dir.filePath(QStringLiteral("rush.mov"));
    ASSERT_TRUE(QFile::copy(TestMedia::dropFrameMov(TestMedia::sharedDir()), forbidden));
    ASSERT_TRUE(QFile::setPermissions(forbidden, QFileDevice::Permissions()));
    // Returns the first line of the refusal, or an empty string when probing succeeds.
    const auto refusal = [](const QString &path) {
        try {
            valueOf(await(MediaProbe::probe(path)));
        } catch (const ToolError &error) {
            return error.message().split(u'\n').value(0);
        }
        return QString();
    };
    // ffprobe's own words for a file it may not open, as the user meets them
    // (the superuser reads every file: ffprobe then runs as nobody).
    QProcess ffprobe;
    const QStringList args{QStringLiteral("-v"), QStringLiteral("error"), forbidden};
    // Root ignores file permissions, so ffprobe is started through setpriv as uid and gid 65534
    // with no supplementary groups.
    if (::geteuid() == 0)
        ffprobe.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=65534"),
                                                             QStringLiteral("--regid=65534"),
                                                             QStringLiteral("--clear-groups"),
                                                             QStringLiteral("ffprobe")} + args);
    else
        ffprobe.start(QStringLiteral("ffprobe"), args);
    ASSERT_TRUE(ffprobe.waitForFinished(60000));
    const QString said = QString::fromLocal8Bit(ffprobe.readAllStandardError());
    // A non-zero exit shows ffprobe really failed. Its stderr is then passed to unreadableLead,
    // which must turn it into the permission sentence in both languages.
    EXPECT_NE(ffprobe.exitCode(), 0) << said.toStdString();
    for (const bool french : {true, false}) {
        const LanguageGuard language(french ? QStringLiteral("fr") : QStringLiteral("en"));
        EXPECT_EQ(refusal(empty), french ? QStringLiteral("Ce fichier est vide (0 octet) : il ne contient ni son ni image.")
                                         : QStringLiteral("This file is empty (0 bytes): it holds no sound and no "
                                                          "picture."));
        const QString permission =
            french ? QStringLiteral("Vous n'avez pas la permission de lire ce fichier : demandez-la à son "
                                    "propriétaire, ou copiez le fichier ailleurs, puis importez-le de nouveau.")
                   : QStringLiteral("You don't have permission to read this file: ask its owner for it, or copy "
                                    "the file elsewhere, then import it again.");
        EXPECT_EQ(MediaProbe::unreadableLead(said), permission) << said.toStdString();
        // As root, probe itself can still read the file, so the refusal through probe is only
        // checked for other users.
        if (::geteuid() != 0) {
            EXPECT_EQ(refusal(forbidden), permission);
        }
        // Any other failure stays the general sentence.
        EXPECT_EQ(MediaProbe::unreadableLead(QStringLiteral("x.mov: Invalid data found when processing input")),
                  french ? QStringLiteral("Ce fichier n'est pas un fichier audio ou vidéo lisible.")
                         : QStringLiteral("This file is not a readable audio or video file."));
    }
}

// Packets read to the end without one: the probe knows that no sound can be
// read (an RF64 file written to a pipe, whose sizes stay 0); a file with
// sound, however short, is not said so.
TEST(MediaProbeRun, AFileWithoutAPacketIsKnownSoundless)
{
    QTemporaryDir dir;
    const QString piped = dir.filePath(QStringLiteral("piped-rf64.wav"));
    QProcess ffmpeg; // its pipe output never goes back to the header
    // Standard input is the null device, so ffmpeg never waits on a terminal. Standard output goes
    // to the file, which receives the WAV as written to the pipe.
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.setStandardOutputFile(piped);
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                            QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                                            QStringLiteral("-i"), QStringLiteral("sine=d=3"), QStringLiteral("-rf64"),
                                            QStringLiteral("always"), QStringLiteral("-f"), QStringLiteral("wav"),
                                            QStringLiteral("pipe:1")});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    ASSERT_EQ(ffmpeg.exitCode(), 0);
    const MediaProbe::Result soundless = valueOf(await(MediaProbe::probe(piped)));
    // The probe sets soundless and leaves the duration at 0. The Broadcast WAV, which has sound,
    // must not be flagged.
    EXPECT_TRUE(soundless.soundless);
    EXPECT_EQ(soundless.info.duration, 0);
    EXPECT_FALSE(valueOf(await(MediaProbe::probe(TestMedia::broadcastWav(TestMedia::sharedDir())))).soundless);
}

} // namespace

namespace {

QStringList mp4Grid(int ticksPerSecond)
{
    // Sets the MP4 video track's timescale, so frame times can only fall on multiples of
    // 1/ticksPerSecond s. For example, 60 gives a 1/60 s grid, on which steady 30 fps is always
    // two ticks.
    return {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
            QStringLiteral("-video_track_timescale"), QString::number(ticksPerSecond)};
}

// One thread: libvpx's threads spin for seconds on a busy machine.
const QStringList webm{QStringLiteral("-c:v"), QStringLiteral("libvpx"), QStringLiteral("-threads"),
                       QStringLiteral("1"), QStringLiteral("-b:v"), QStringLiteral("300k")};
// Only the codec and preset are chosen; the .ts output keeps ffmpeg's own time base.
const QStringList mpegts{QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                         QStringLiteral("ultrafast")};

} // namespace

// Each source is counted at the rate it was recorded at, whatever the
// finest gap between its frames (ffprobe's nominal rate) says.
TEST(MediaProbeRun, UnevenFilmsAreCountedAtTheRateTheyWereRecordedAt)
{
    using namespace RecordedMedia;
    const QString dir = TestMedia::sharedDir();
    struct Case {
        QString path;
        FrameRate recorded;
        bool variable;
    };
    // recorded is the rate the source was made at, and variable says whether its frame gaps vary.
    // In the 32.5 case, 60 fps frames are kept where n mod 24 is even, plus frame 23: 13 of every
    // 24, and 13/24 × 60 = 32.5, yet the rate is 30. In the screen case, 20 frames before n = 20
    // and 20 from n = 130 are kept out of 150 at 30 fps: 40 frames in 5 s, 8 a second.
    const Case cases[] = {
        // Phones: 1/60 s, 1/600 s and 1/90000 s grids.
        {unevenFilm(dir, "phone60-30.mp4", "30", 121, mp4Grid(60)), {30, 1, false}, true},
        // Mostly two ticks, now and then one: 32.5 frames a second.
        {keptFrames(dir, "phone60-32.5.mp4", "60", 240, "not(mod(mod(n,24),2))+eq(mod(n,24),23)", mp4Grid(60)),
         {30, 1, false},
         true},
        {unevenFilm(dir, "phone600-29.97.mp4", "30000/1001", 121, mp4Grid(600)), {30000, 1001, true}, true},
        {unevenFilm(dir, "phone600-24.mp4", "24", 97, mp4Grid(600)), {24, 1, false}, true},
        {unevenFilm(dir, "phone600-25.mp4", "25", 101, mp4Grid(600)), {25, 1, false}, true},
        {unevenFilm(dir, "phone90k-29.97.mp4", "30000/1001", 121, mp4Grid(90000)), {30000, 1001, true}, true},
        {unevenFilm(dir, "phone90k-60.mp4", "60", 241, mp4Grid(90000)), {60, 1, false}, true},
        {unevenFilm(dir, "camera90k-59.94.ts", "60000/1001", 241, mpegts), {60000, 1001, true}, true},
        // Recorders writing WebM (1 ms).
        {unevenFilm(dir, "web1000-23.976.webm", "24000/1001", 121, webm), {24000, 1001, false}, true},
        {unevenFilm(dir, "web1000-30.webm", "30", 121, webm), {30, 1, false}, true},
        // A screen recording that stands still for 3.7 s: 8 frames a second
        // on average, 30 while something moves.
        {keptFrames(dir, "screen1000-30.webm", "30", 150, "lt(n,20)+gte(n,130)", webm), {30, 1, false}, true},
        // A camera's steady 25, as a control.
        {keptFrames(dir, "camera-25.mp4", "25", 100, "1", mp4Grid(12800)), {25, 1, false}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QFileInfo(c.path).fileName().toStdString());
        const MediaProbe::Result probed = valueOf(await(MediaProbe::probe(c.path)));
        // Both the rate and the variable flag are checked. None of these sources is interlaced,
        // and the steady 25 fps camera is the only one not flagged variable.
        EXPECT_EQ(probed.info.rate, c.recorded);
        EXPECT_EQ(probed.variableRate, c.variable);
        EXPECT_FALSE(probed.info.interlaced);
    }
}

// Without the frames (ffprobe could not list them), the report's average
// rate stands for an uneven film.
TEST(MediaProbe, ReportAloneCountsAnUnevenFilmAtItsAverage)
{
    struct Case {
        const char *nominal, *average;
        FrameRate rate;
        bool variable;
    };
    // Without frames, avg_frame_rate is weighed against r_frame_rate. 65/2 is 32.5 against a
    // nominal 60, so the film is uneven and counted at 30. 5445000/90841, about 59.94 against
    // 90000, gives 60000/1001. An average of 800/33, about 24.24 against 24, and an unusable 0/0
    // both keep the nominal rate, which is then not variable.
    const Case cases[] = {
        {"60/1", "65/2", {30, 1, false}, true},
        {"90000/1", "5445000/90841", {60000, 1001, true}, true},
        {"30000/1001", "30000/1001", {30000, 1001, true}, false},
        {"24/1", "800/33", {24, 1, false}, false}, // within 1 %: rounding of the last frame's length
        {"25/1", "0/0", {25, 1, false}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.nominal) + " " + c.average);
        const MediaProbe::Result r = MediaProbe::readReport(
            QByteArray(R"({"streams": [{"codec_type": "video", "codec_name": "h264", "r_frame_rate": ")") + c.nominal
            + R"(", "avg_frame_rate": ")" + c.average + R"("}]})");
        EXPECT_EQ(r.info.rate, c.rate);
        EXPECT_EQ(r.variableRate, c.variable);
    }
}

// A picture whose stream does not say it is interlaced is judged from its
// pictures; SD DV is interlaced whatever its container says.
TEST(MediaProbeRun, InterlacingUnsaidIsFoundInThePictures)
{
    using namespace RecordedMedia;
    const QString dir = TestMedia::sharedDir();
    const QStringList pcm{QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")};
    struct Case {
        QString path;
        bool interlaced;
    };
    // sweepingBar films a moving bar in the given field order. The DV cases are interlaced by DV's
    // rule whatever the container says. The MPEG-2 and H.264 cases carry fields in frames the
    // stream calls progressive. An empty field order films whole frames, and the phone film's fine
    // detail must not be taken for fields.
    const Case cases[] = {
        {sweepingBar(dir, "dv-ntsc.avi", 720, 480, "60000/1001", "bff",
                     QStringList{"-c:v", "dvvideo", "-pix_fmt", "yuv411p"} + pcm),
         true},
        {sweepingBar(dir, "dv-pal.avi", 720, 576, "50", "bff", QStringList{"-c:v", "dvvideo", "-pix_fmt", "yuv420p"} + pcm),
         true},
        // Coded as whole frames: the stream says "progressive".
        {sweepingBar(dir, "fields-bff.mpg", 720, 576, "50", "bff", {"-c:v", "mpeg2video", "-b:v", "8M", "-c:a", "mp2"}),
         true},
        {sweepingBar(dir, "fields-tff.mp4", 1440, 1080, "60000/1001", "tff",
                     {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}),
         true},
        // The same sweep filmed whole, and fine detail that idet half takes for fields.
        {sweepingBar(dir, "whole-frames.mp4", 720, 576, "25", "", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}),
         false},
        {unevenFilm(dir, "phone90k-29.97.mp4", "30000/1001", 121, mp4Grid(90000)), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QFileInfo(c.path).fileName().toStdString());
        EXPECT_EQ(valueOf(await(MediaProbe::probe(c.path))).info.interlaced, c.interlaced);
    }
}

TEST(MediaProbe, FieldCheckNeedsOneFieldOrder)
{
    // Builds text shaped like the idet filter's log: a single-frame line whose counts are all 1,
    // then the multi-frame line with the given counts right-aligned in five columns. Only the
    // multi-frame counts vary.
    const auto log = [](int tff, int bff, int progressive) {
        return QStringLiteral("[Parsed_idet_0 @ 0x1] Single frame detection: TFF: 1 BFF: 1 Progressive: 1 "
                              "Undetermined: 1\n[Parsed_idet_0 @ 0x1] Multi frame detection: TFF: %1 BFF: %2 "
                              "Progressive: %3 Undetermined: 0")
            .arg(tff, 5)
            .arg(bff, 5)
            .arg(progressive, 5);
    };
    // One field order must stand out. 60 BFF alone counts, and so do 50 TFF against 3 BFF even
    // among 150 progressive. 59 TFF against 53 BFF is two orders at once and does not count, nor
    // does all progressive, nor 20 TFF among 280 progressive. Text without the counts gives
    // nullopt, which is no verdict rather than a "no".
    EXPECT_EQ(MediaProbe::readFieldCheck(log(0, 60, 0)), true);
    EXPECT_EQ(MediaProbe::readFieldCheck(log(50, 3, 150)), true); // an interview that moves now and then
    EXPECT_EQ(MediaProbe::readFieldCheck(log(59, 53, 9)), false); // a test pattern's detail
    EXPECT_EQ(MediaProbe::readFieldCheck(log(0, 0, 300)), false);
    EXPECT_EQ(MediaProbe::readFieldCheck(log(20, 0, 280)), false);
    EXPECT_EQ(MediaProbe::readFieldCheck(QStringLiteral("Output file is empty")), std::nullopt);
}
