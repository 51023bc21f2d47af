/*
 * Tests the proxy stage in two layers. The first checks the exact ffmpeg argument lists and
 * helpers that Proxy builds: golden lists for a video proxy, an audio-only proxy and the working
 * WAV, the audio mix per channel choice, rate and group of pictures, progress parsing and
 * file-name checks. The second runs Proxy::makeProxy for real on generated media and reads the
 * results back with ffprobe. videoItem and audioItem give the base items that each test changes.
 * The ProxyRun fixture gives each run its own media directory, and greyPicture with combedPoints
 * measures interlacing combs in single pictures.
 */
#include "MediaTestSupport.h"
#include "RecordedMedia.h"
#include "TestMedia.h"

#include "pipeline/MediaProbe.h"

#include "pipeline/Proxy.h"
#include "pipeline/ToolProcess.h"
#include "pipeline/Wav.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// An interlaced 25 fps H.264 item, 1 s long, with timecode 10:00:00:00. Its audio is stream 0 with
// no single channel chosen, of 2 channels. The golden lists below are spelled out from exactly
// these fields, so changing one changes the expected strings.
MediaItem videoItem()
{
    MediaItem item;
    item.sourcePath = QStringLiteral("/src/interview.mov");
    item.info.container = QStringLiteral("QuickTime / MOV");
    item.info.videoCodec = QStringLiteral("h264");
    item.info.interlaced = true;
    item.info.duration = 1;
    item.audio = AudioChoice{0, std::nullopt, 2, QStringLiteral("AAC (m4a)"), QStringLiteral("Track 1")};
    item.rate = FrameRate{25, 1, false};
    item.startTimecode = QStringLiteral("10:00:00:00");
    item.proxyFileName = QStringLiteral("proxy.mov");
    return item;
}

// Keeps videoItem's rate and timecode. It clears the video codec, so proxyArguments emits no video
// branch, and picks a 1-channel stream, which the expected filter copies to both sides.
MediaItem audioItem()
{
    MediaItem item = videoItem();
    item.sourcePath = QStringLiteral("/src/voice.wav");
    item.info.videoCodec.reset();
    item.info.interlaced = false;
    item.audio = AudioChoice{0, std::nullopt, 1, QStringLiteral("PCM s16le"), QStringLiteral("Track 1")};
    item.proxyFileName = QStringLiteral("proxy.m4a");
    return item;
}

// Two named aresample stages that both the proxy and the WAV filters end their resampling with;
// the second, with first_pts=0, pads or trims so the audio starts at time 0.
const QString kClock = QStringLiteral(",aresample@gaps=async=1:min_hard_comp=0.02,"
                                      "aresample@start=async=1:min_hard_comp=0.001:first_pts=0");
// The working WAV's tail: 48 kHz and the shared clock stages, then the stereo pair averaged with
// equal 0.5 weights into one channel, then 16 kHz, labelled [aw].
const QString kWavTail = ",aresample=48000" + kClock + ",pan=mono|c0=0.5*c0+0.5*c1,aresample=16000[aw]";

TEST(Proxy, InterlacedTwentyFiveGoldenArguments)
{
    const QStringList args = Proxy::proxyArguments(videoItem(), QStringLiteral("/m/partial-proxy.mov"));
    const QStringList expected{
        "-hide_banner", "-nostdin", "-y", "-i", "file:/src/interview.mov", "-filter_complex",
        "[0:v:0]bwdif=mode=send_frame,scale=-2:'min(720,ih)':flags=bicubic,format=yuv420p[v];"
        "[0:a:0]aformat=channel_layouts=stereo,aresample=48000" + kClock + "[ap]",
        "-map", "[v]", "-r", "25/1", "-c:v", "libx265", "-preset", "ultrafast", "-crf", "28", "-g", "25",
        "-x265-params", "open-gop=0", "-tag:v", "hvc1", "-timecode", "10:00:00:00",
        "-map", "[ap]", "-c:a", "aac", "-b:a", "160k", "-map_metadata", "-1", "-movflags", "+faststart",
        "-progress", "pipe:1", "-nostats", "file:/m/partial-proxy.mov"};
    EXPECT_EQ(args, expected);
    // The quality is set only through -crf.
    EXPECT_FALSE(args.contains(QStringLiteral("-q:v")));
    // The fallback encodes as clips are exported.
    const QStringList fallback =
        Proxy::proxyArguments(videoItem(), QStringLiteral("/m/partial-proxy.mov"), Proxy::Encoding::Fallback);
    // Fallback changes only the preset and CRF (fast and 26 instead of ultrafast and 28), so the
    // list keeps its length; mid(at, 5) takes the codec name and the four values after it.
    const qsizetype at = fallback.indexOf(QStringLiteral("libx265"));
    EXPECT_EQ(fallback.mid(at, 5), (QStringList{"libx265", "-preset", "fast", "-crf", "26"}));
    EXPECT_EQ(fallback.size(), expected.size());
}

TEST(Proxy, AudioOnlyGoldenArguments)
{
    const QStringList args = Proxy::proxyArguments(audioItem(), QStringLiteral("/m/partial-proxy.m4a"));
    // With no video codec there is no video map, -r, -g, tag or timecode, only the [ap] branch.
    const QStringList expected{
        "-hide_banner", "-nostdin", "-y", "-i", "file:/src/voice.wav", "-filter_complex",
        "[0:a:0]pan=stereo|c0=c0|c1=c0,aresample=48000" + kClock + "[ap]",
        "-map", "[ap]", "-c:a", "aac", "-b:a", "160k", "-map_metadata", "-1", "-movflags", "+faststart",
        "-progress", "pipe:1", "-nostats", "file:/m/partial-proxy.m4a"};
    EXPECT_EQ(args, expected);
}

TEST(Proxy, WorkingWavGoldenArguments)
{
    // Audio only, whatever the source holds: no picture is decoded for it.
    const QStringList expected{"-hide_banner", "-nostdin", "-nostats", "-loglevel", "level+verbose", "-y", "-i",
                               "file:/src/interview.mov", "-filter_complex", "[0:a:0]aformat=channel_layouts=stereo" + kWavTail,
                               "-map", "[aw]", "-c:a", "pcm_s16le", "file:/m/audio16k.wav"};
    // Level-tagged verbose logging is asked for here; the failure test below checks that these
    // tags never reach the user's message.
    EXPECT_EQ(Proxy::wavArguments(videoItem(), QStringLiteral("/m/audio16k.wav")), expected);
}

TEST(Proxy, AudioFilterPerChoice)
{
    EXPECT_EQ(Proxy::audioFilter(AudioChoice{1, 3, 4, {}, {}}), QStringLiteral("[0:a:1]pan=stereo|c0=c3|c1=c3"));
    EXPECT_EQ(Proxy::audioFilter(AudioChoice{2, std::nullopt, 2, {}, {}}),
              QStringLiteral("[0:a:2]aformat=channel_layouts=stereo"));
    EXPECT_EQ(Proxy::audioFilter(AudioChoice{0, std::nullopt, 1, {}, {}}),
              QStringLiteral("[0:a:0]pan=stereo|c0=c0|c1=c0"));
    // Six channels each get 0.167, 1/6 rounded to three places, on both sides. A chosen channel
    // (c3 of stream 1) goes to both sides, a stereo stream only has its layout forced, and mono is
    // duplicated.
    const QString six = QStringLiteral("0.167*c0+0.167*c1+0.167*c2+0.167*c3+0.167*c4+0.167*c5");
    EXPECT_EQ(Proxy::audioFilter(AudioChoice{0, std::nullopt, 6, {}, {}}),
              QStringLiteral("[0:a:0]pan=stereo|c0=") + six + QStringLiteral("|c1=") + six);
    // Beyond eight channels the mix keeps the first eight, as the previews do.
    EXPECT_TRUE(Proxy::audioFilter(AudioChoice{0, std::nullopt, 12, {}, {}}).endsWith(QLatin1String("0.125*c7")));
}

TEST(Proxy, RateAndGroupOfPictures)
{
    MediaItem item = videoItem();
    item.info.interlaced = false;
    item.rate = FrameRate{24000, 1001, false};
    const QStringList args = Proxy::proxyArguments(item, QStringLiteral("/m/p"));
    EXPECT_EQ(args.at(args.indexOf(QStringLiteral("-r")) + 1), QStringLiteral("24000/1001"));
    EXPECT_EQ(args.at(args.indexOf(QStringLiteral("-g")) + 1), QStringLiteral("24"));
    // Element 6 is the filter graph; without interlacing it starts with scale instead of bwdif.
    EXPECT_TRUE(args.at(6).startsWith(QLatin1String("[0:v:0]scale=")));
    // -g is the rate rounded to whole frames: 24000/1001 ≈ 23.976 gives 24, and 30000/1001 ≈ 29.97
    // gives 30. A third of a frame a second, or a zero denominator, still gives 1.
    EXPECT_EQ(Proxy::gopSize(FrameRate{30000, 1001, true}), 30);
    EXPECT_EQ(Proxy::gopSize(FrameRate{1, 3, false}), 1);
    EXPECT_EQ(Proxy::gopSize(FrameRate{25, 0, false}), 1); // hand-edited document
}

TEST(Proxy, ProgressLines)
{
    // progress is nullopt where the line carries no usable time.
    struct Case {
        const char *line;
        double duration;
        std::optional<double> progress;
    };
    // 1500000 µs of a 3 s film is 0.5, and out_time_ms is read as microseconds too. Times past the
    // end clamp to 1 and negative ones to 0. A zero or NaN duration counts as 0.1 s, so 50000 µs
    // gives 0.5.
    const Case cases[] = {
        {"out_time_us=1500000", 3, 0.5},
        {"out_time_ms=1500000", 3, 0.5}, // microseconds too
        {"out_time_us=N/A", 3, std::nullopt},
        {"out_time_ms=nan", 3, std::nullopt},
        {"out_time_us=", 3, std::nullopt},
        {"out_time=00:00:01.000000", 3, std::nullopt},
        {"frame=12", 3, std::nullopt},
        {"out_time_us=9000000", 3, 1.0},
        {"out_time_us=-23220", 3, 0.0},
        {"out_time_us=100000", 0, 1.0}, // duration 0 counts as 0.1 s
        {"out_time_us=50000", 0, 0.5},
        {"out_time_us=50000", NAN, 0.5},
    };
    for (const Case &c : cases) {
        const auto value = Proxy::progressFromLine(QString::fromLatin1(c.line), c.duration);
        ASSERT_EQ(value.has_value(), c.progress.has_value()) << c.line;
        if (value) {
            EXPECT_DOUBLE_EQ(*value, *c.progress) << c.line;
        }
    }
}

TEST(Proxy, OnlyKnownProxyNamesReachAPath)
{
    EXPECT_TRUE(Proxy::isValidFileName(QStringLiteral("proxy.mov")));
    EXPECT_TRUE(Proxy::isValidFileName(QStringLiteral("proxy.m4a")));
    for (const char *name : {"../proxy.mov", "/etc/passwd", "proxy.MOV", "", "sub/proxy.mov"})
        EXPECT_FALSE(Proxy::isValidFileName(QString::fromLatin1(name))) << name;

    // A name that climbs out of the media directory makes makeProxy throw ToolError before it
    // writes either the proxy or the working WAV next to it.
    QTemporaryDir dir;
    MediaItem item = audioItem();
    item.proxyFileName = QStringLiteral("../outside.m4a");
    item.sourcePath = TestMedia::audioWav(TestMedia::sharedDir());
    EXPECT_THROW(valueOf(await(Proxy::makeProxy(item, dir.filePath(QStringLiteral("m")), dir.filePath(QStringLiteral("w.wav")), {}))),
                 ToolError);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("outside.m4a"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("w.wav"))));
}

QJsonObject probeJson(const QString &path)
{
    // Waits up to 60 s; output that does not parse as JSON yields an empty object.
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-print_format"),
                                        QStringLiteral("json"), QStringLiteral("-show_format"),
                                        QStringLiteral("-show_streams"), path});
    p.waitForFinished(60000);
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// The first stream of the given codec_type, or an empty object, which tests use to show that a
// type is absent.
QJsonObject streamOfType(const QJsonObject &report, const char *type)
{
    for (const QJsonValue &s : report.value(QLatin1String("streams")).toArray()) {
        if (s.toObject().value(QLatin1String("codec_type")).toString() == QLatin1String(type))
            return s.toObject();
    }
    return {};
}

// Each test gets its own temporary media directory, with the working WAV beside the proxy.
struct ProxyRun : ::testing::Test {
    QTemporaryDir dir;
    QString mediaDir() const { return dir.path(); }
    QString wav() const { return dir.filePath(QStringLiteral("audio16k.wav")); }
};

TEST_F(ProxyRun, InterlacedSourceBecomesHevc720WithTheChosenTimecode)
{
    MediaItem item = videoItem();
    item.sourcePath = TestMedia::interlaced25(TestMedia::sharedDir());
    item.startTimecode = QStringLiteral("12:34:56:00"); // the source says 01:00:00:00
    QList<double> progress;
    ToolProcess *used = nullptr;
    Proxy::Callbacks callbacks;
    callbacks.progress = [&](double p) { progress.append(p); };
    // The stage gets its process through newProcess; the test keeps the one made and deletes it
    // once the await has returned.
    callbacks.newProcess = [&] { return used = new ToolProcess; };
    valueOf(await(Proxy::makeProxy(item, mediaDir(), wav(), callbacks)));
    delete used;

    const QString proxy = dir.filePath(QStringLiteral("proxy.mov"));
    ASSERT_TRUE(QFileInfo::exists(proxy));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("partial-proxy.mov"))));
    // The completion marker is an empty file.
    EXPECT_EQ(QFileInfo(Proxy::completeMarkerPath(mediaDir())).size(), 0);
    // Owner, group and others only: the "user" bits tell what this (maybe root) process may do.
    const auto bits = QFileDevice::Permissions::fromInt(QFile::permissions(proxy).toInt() & 0x7077);
    // The mask 0x7077 drops Qt's 0x0700 user bits, which depend on who runs the test, and keeps
    // owner, group and others; the proxy must end read-only for all three.
    EXPECT_EQ(bits, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);

    const QJsonObject report = probeJson(proxy);
    const QJsonObject video = streamOfType(report, "video");
    EXPECT_EQ(video.value(QLatin1String("codec_name")).toString(), QStringLiteral("hevc"));
    EXPECT_EQ(video.value(QLatin1String("codec_tag_string")).toString(), QStringLiteral("hvc1"));
    // The graph caps the height at 720 and -2 keeps the width even in proportion, so 720 rows with
    // 1280 columns means a 16:9 shape.
    EXPECT_EQ(video.value(QLatin1String("height")).toInt(), 720);
    EXPECT_EQ(video.value(QLatin1String("width")).toInt(), 1280);
    EXPECT_EQ(video.value(QLatin1String("r_frame_rate")).toString(), QStringLiteral("25/1"));
    EXPECT_EQ(video.value(QLatin1String("tags")).toObject().value(QLatin1String("timecode")).toString(),
              QStringLiteral("12:34:56:00"));
    const QJsonObject audio = streamOfType(report, "audio");
    EXPECT_EQ(audio.value(QLatin1String("codec_name")).toString(), QStringLiteral("aac"));
    EXPECT_EQ(audio.value(QLatin1String("channels")).toInt(), 2);
    EXPECT_EQ(audio.value(QLatin1String("sample_rate")).toString(), QStringLiteral("48000"));

    const QJsonObject wavAudio = streamOfType(probeJson(wav()), "audio");
    EXPECT_EQ(wavAudio.value(QLatin1String("sample_rate")).toString(), QStringLiteral("16000"));
    EXPECT_EQ(wavAudio.value(QLatin1String("channels")).toInt(), 1);
    EXPECT_EQ(wavAudio.value(QLatin1String("codec_name")).toString(), QStringLiteral("pcm_s16le"));
    // 1 s at 16 kHz is about 16000 samples; 400 allows 2.5% either way.
    EXPECT_NEAR(double(Wav::read16(wav()).size()), 16000.0, 400.0); // 1 s at 16 kHz

    // Progress must reach the end and never go back.
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_GT(progress.last(), 0.9);
    EXPECT_TRUE(std::is_sorted(progress.cbegin(), progress.cend()));
}

TEST_F(ProxyRun, AudioOnlyReplacesLeftoversAndAReadOnlyProxy)
{
    const QString partial = dir.filePath(QStringLiteral("partial-proxy.m4a"));
    const QString proxy = dir.filePath(QStringLiteral("proxy.m4a"));
    for (const QString &path : {partial, proxy}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("left over");
    }
    // Both the leftover partial file and a read-only finished proxy must be replaced by the run.
    QFile::setPermissions(proxy, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);

    MediaItem item = audioItem();
    item.sourcePath = TestMedia::dropFrameMov(TestMedia::sharedDir()); // audio of a video file, left channel
    item.info.duration = 4;
    // Channel 0 of a stereo stream: only the left side is used.
    item.audio = AudioChoice{0, 0, 2, QStringLiteral("PCM s16le"), QStringLiteral("Track 1 — left")};
    valueOf(await(Proxy::makeProxy(item, mediaDir(), wav(), {})));

    EXPECT_FALSE(QFileInfo::exists(partial));
    const QJsonObject report = probeJson(proxy);
    EXPECT_TRUE(streamOfType(report, "video").isEmpty());
    EXPECT_EQ(streamOfType(report, "audio").value(QLatin1String("codec_name")).toString(), QStringLiteral("aac"));
    // 4 s at 16 kHz is 64000 samples.
    EXPECT_NEAR(double(Wav::read16(wav()).size()), 64000.0, 400.0);
}

TEST_F(ProxyRun, FailureLeavesNoProxyAndSaysWhyWithoutTheInputListing)
{
    MediaItem item = audioItem();
    item.sourcePath = TestMedia::dropFrameMov(TestMedia::sharedDir());
    // An ordinal past the file's streams makes ffmpeg print the input listing and then fail.
    item.audio.streamOrdinal = 5; // no such stream: ffmpeg lists the input, then fails
    // The message is compared with English text, so the language is pinned for this scope.
    const LanguageGuard english(QStringLiteral("en"));
    try {
        valueOf(await(Proxy::makeProxy(item, mediaDir(), wav(), {})));
        FAIL() << "no error";
    } catch (const ToolError &error) {
        const QString message = error.message();
        // The stage's own sentence comes first, then the tool's name and ffmpeg's reason, with the
        // listing and level tags removed.
        EXPECT_TRUE(message.startsWith(QLatin1String("Couldn't extract the audio of this file.\nffmpeg (")))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String("matches no streams"))) << message.toStdString();
        // Nor the levels the working audio's run tags its lines with.
        for (const char *listing : {"Input #", "Stream #", "Duration:", "0x", "[error]", "[verbose]", "[info]"})
            EXPECT_FALSE(message.contains(QLatin1String(listing))) << message.toStdString();
    }
    // On failure neither the proxy, the completion marker, the WAV nor its partial file may
    // remain.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("proxy.m4a"))));
    EXPECT_FALSE(QFileInfo::exists(Proxy::completeMarkerPath(mediaDir())));
    // Nothing half-written is left to be trusted later.
    EXPECT_FALSE(QFileInfo::exists(wav()));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("partial-audio16k.wav"))));
}

TEST_F(ProxyRun, CancelStopsTheRunAndPublishesNothing)
{
    MediaItem item = videoItem();
    item.sourcePath = TestMedia::interlaced25(TestMedia::sharedDir());
    std::vector<std::unique_ptr<ToolProcess>> runs;
    Proxy::Callbacks callbacks;
    // Every process the stage asks for is kept in runs, so the progress callback cancels whichever
    // was made last.
    callbacks.newProcess = [&] { return runs.emplace_back(std::make_unique<ToolProcess>()).get(); };
    // Whenever the proxy's first line arrives, even after the program ended, the run is cancelled.
    callbacks.progress = [&](double) { runs.back()->cancel(); };
    // The cancelled run surfaces as CancelledError, not ToolError.
    EXPECT_THROW(valueOf(await(Proxy::makeProxy(item, mediaDir(), wav(), callbacks))), CancelledError);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("proxy.mov"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("partial-proxy.mov"))));
    EXPECT_FALSE(QFileInfo::exists(Proxy::completeMarkerPath(mediaDir())));
}

// One picture of a film at `seconds`, as 8-bit grey, row after row.
QByteArray greyPicture(const QString &path, double seconds, int &width)
{
    QProcess p;
    // -ss before -i seeks the input, then one frame is written as raw grey bytes with no header.
    p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-ss"),
                                       QString::number(seconds), QStringLiteral("-i"), path, QStringLiteral("-frames:v"),
                                       QStringLiteral("1"), QStringLiteral("-vf"), QStringLiteral("format=gray"),
                                       QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-")});
    p.waitForFinished(120000);
    // The width comes from a separate probe, since raw output carries no size; callers derive the
    // height from the byte count.
    width = streamOfType(probeJson(path), "video").value(QLatin1String("width")).toInt();
    return p.readAllStandardOutput();
}

// Points where the picture is combed: a line brighter (or darker) than both
// its neighbours by far, as where two fields of different instants alternate
// along a moving edge. A whole picture has none along a vertical edge.
int combedPoints(const QByteArray &grey, int width)
{
    // An unknown width gives -1, which fails the source's count check.
    if (width <= 0)
        return -1;
    const auto at = [&](int x, int y) { return int(quint8(grey[y * width + x])); };
    const int height = int(grey.size() / width);
    int count = 0;
    for (int y = 1; y + 1 < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int above = at(x, y - 1), here = at(x, y), below = at(x, y + 1);
            // The first test holds when this line is brighter or darker than both neighbours. The
            // second requires it to differ from their mean by more than 50. For example, 16, 235,
            // 16 gives 438, which counts.
            if ((here - above) * (here - below) > 0 && std::abs(2 * here - above - below) > 100)
                ++count;
        }
    }
    return count;
}

// Interlaced sources whose streams do not say so come out of the proxy as
// whole pictures: the sweeping bar's edges are not combed.
TEST_F(ProxyRun, UnsaidInterlacingIsUndoneInTheProxy)
{
    using namespace RecordedMedia;
    const QString shared = TestMedia::sharedDir();
    const QStringList pcm{QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")};
    // Bottom- and top-field-first recordings, in DV, MPEG-2 and H.264, whose streams do not mark
    // them as interlaced.
    const QString sources[] = {
        sweepingBar(shared, "dv-ntsc.avi", 720, 480, "60000/1001", "bff",
                    QStringList{"-c:v", "dvvideo", "-pix_fmt", "yuv411p"} + pcm),
        sweepingBar(shared, "dv-pal.avi", 720, 576, "50", "bff", QStringList{"-c:v", "dvvideo", "-pix_fmt", "yuv420p"} + pcm),
        sweepingBar(shared, "fields-bff.mpg", 720, 576, "50", "bff", {"-c:v", "mpeg2video", "-b:v", "8M", "-c:a", "mp2"}),
        // Not scaled in the proxy, where a smaller picture would blur the comb away.
        sweepingBar(shared, "fields-tff-sd.mp4", 720, 480, "60000/1001", "tff",
                    {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}),
    };
    for (const QString &source : sources) {
        SCOPED_TRACE(QFileInfo(source).fileName().toStdString());
        QTemporaryDir media;
        MediaItem item = videoItem();
        item.sourcePath = source;
        // The item's info comes from the probe, replacing videoItem's interlaced flag, so the
        // stage sees only what the file says.
        item.info = valueOf(await(MediaProbe::probe(source))).info;
        ASSERT_TRUE(item.info.rate);
        item.rate = *item.info.rate;
        // A zero timecode written at the probed rate.
        item.startTimecode = Timecode::string(qint64(0), item.rate);
        valueOf(await(Proxy::makeProxy(item, media.path(), media.filePath(QStringLiteral("audio16k.wav")), {})));
        int width = 0;
        const QByteArray sourcePicture = greyPicture(source, 1.0, width);
        const int before = combedPoints(sourcePicture, width);
        // 2000 points show that the source really is combed at 1 s, so the check after it means
        // something.
        EXPECT_GT(before, 2000); // the source is combed where the bar moves
        const QByteArray proxyPicture = greyPicture(media.filePath(QStringLiteral("proxy.mov")), 1.0, width);
        const int after = combedPoints(proxyPicture, width);
        // The proxy must keep under a fiftieth of the source's combs; 3000 before allows fewer
        // than 60.
        EXPECT_LT(after, before / 50) << before;

    }
}

// An uneven phone film's proxy comes at the rate it is counted at, evenly.
TEST_F(ProxyRun, AnUnevenFilmsProxyIsEvenAtTheChosenRate)
{
    // A phone recording whose frames do not come at even times.
    const QString source = RecordedMedia::unevenPhoneFilm(TestMedia::sharedDir());
    MediaItem item = videoItem();
    item.sourcePath = source;
    item.info = valueOf(await(MediaProbe::probe(source))).info;
    // The chosen rate, whatever the film's own timing.
    item.rate = FrameRate{30, 1, false};
    item.startTimecode = QStringLiteral("00:00:00:00");
    valueOf(await(Proxy::makeProxy(item, mediaDir(), wav(), {})));
    const MediaProbe::Result proxy = valueOf(await(MediaProbe::probe(dir.filePath(QStringLiteral("proxy.mov")))));
    EXPECT_EQ(proxy.info.rate, (FrameRate{30, 1, false}));
    // The proxy must read back as constant-rate at 30/1 and keep the film's 4 s length.
    EXPECT_FALSE(proxy.variableRate);
    EXPECT_NEAR(proxy.info.duration, 4.0, 0.1);
}

} // namespace
