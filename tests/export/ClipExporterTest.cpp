/*
 * Tests ClipExporter, which cuts a segment of a proxy into a clip with ffmpeg. The first tests
 * cover the proposed file name, the ffprobe query for the key frame before a time and the parser
 * of its output. They also cover the ffmpeg arguments for the three modes: burn-in re-encode,
 * video copy from a key frame, and audio copy. The Real tests run ffmpeg and ffprobe on a proxy
 * pair generated once per process. They inspect each result's container, codec, timecode tag,
 * duration and the bottom of its picture. The last tests make writing fail through a full or
 * refusing disk, a missing folder or a missing proxy, and check that the thrown ToolError names
 * the cause in the interface language and that no file is left behind.
 */
#include "export/ClipExporter.h"
#include "model/Errors.h"
#include "pipeline/MediaProbe.h"

#include "Await.h"
#include "LanguageGuard.h"
#include "TestMedia.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// A video item is an .mxf with an HEVC stream and a .mov proxy; an audio item is a .wav with an
// .m4a proxy. Rate and start timecode default to 25/1 and 10:00:00:00.
MediaItem clipItem(bool video, FrameRate rate = {25, 1, false}, const QString &tc = QStringLiteral("10:00:00:00"))
{
    MediaItem m;
    m.name = video ? QStringLiteral("Interview 3.mxf") : QStringLiteral("Voix.wav");
    if (video)
        m.info.videoCodec = QStringLiteral("hevc");
    m.rate = rate;
    m.startTimecode = tc;
    m.proxyFileName = video ? QStringLiteral("proxy.mov") : QStringLiteral("proxy.m4a");
    return m;
}

// Runs ffprobe quietly on the given arguments, waiting up to 60 s, and returns its trimmed
// standard output. On an unreadable file this is whatever it printed, often nothing, which the
// callers' comparisons then reject.
QString ffprobe(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), QStringList{QStringLiteral("-v"), QStringLiteral("error")} + args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A 6 s H.265 proxy in one flat colour with a key frame every second and
// AAC audio, as processing makes them; and its audio alone as an .m4a.
struct Proxies {
    QString mov;
    QString m4a;
};

const Proxies &proxies()
{
    // Kept in a function-local static, so both ffmpeg runs happen once per test process however
    // many tests call proxies().
    static const Proxies made = [] {
        const QString dir = TestMedia::sharedDir();
        Proxies p{QDir(dir).filePath(QStringLiteral("proxy.mov")), QDir(dir).filePath(QStringLiteral("proxy.m4a"))};
        // -g 25 at 25 fps puts a key frame every second, which the copy tests rely on (a seek to
        // 2.5 falls back to 2.0). The hvc1 tag and the 10:00:00:00 timecode are what the clips
        // later report.
        TestMedia::run(QStringLiteral("ffmpeg"),
                       {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                        QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("color=c=0x3050a0:s=320x180:r=25:d=6"), QStringLiteral("-f"),
                        QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=f=440:d=6"),
                        QStringLiteral("-c:v"), QStringLiteral("libx265"), QStringLiteral("-preset"),
                        QStringLiteral("ultrafast"), QStringLiteral("-g"), QStringLiteral("25"),
                        QStringLiteral("-x265-params"), QStringLiteral("log-level=error"), QStringLiteral("-tag:v"),
                        QStringLiteral("hvc1"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                        QStringLiteral("-timecode"), QStringLiteral("10:00:00:00"), p.mov});
        // The .m4a holds the same audio stream, copied without re-encoding and without video
        // (-vn).
        TestMedia::run(QStringLiteral("ffmpeg"),
                       {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                        QStringLiteral("-y"), QStringLiteral("-i"), p.mov, QStringLiteral("-vn"), QStringLiteral("-c:a"),
                        QStringLiteral("copy"), p.m4a});
        return p;
    }();
    return made;
}

// The share of near-white pixels in the bottom third of the first frame.
double brightShare(const QString &clip)
{
    // The filter crops the lower third and converts it to one gray byte per pixel, so a 320×180
    // frame yields 320×60 = 19200 bytes.
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), clip, QStringLiteral("-frames:v"),
             QStringLiteral("1"), QStringLiteral("-vf"), QStringLiteral("crop=iw:ih/3:0:ih*2/3,format=gray"),
             QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-")});
    p.waitForFinished(60000);
    const QByteArray gray = p.readAllStandardOutput();
    // No output means ffmpeg could not read the clip; -1 then fails any share check.
    if (gray.isEmpty())
        return -1;
    qsizetype bright = 0;
    for (char c : gray)
        bright += quint8(c) > 200;
    return double(bright) / double(gray.size());
}

} // namespace

TEST(ClipExporter, ProposedNamesCarryTheStartTimecode)
{
    // 12.5 s at 25 fps is frame 312.5, taken as 312 = 12 s 12 frames after 10:00:00:00, giving
    // 10-00-12-12. Colons become dashes, and the extension follows the proxy kind, .mov for video.
    EXPECT_EQ(ClipExporter::proposedFileName(clipItem(true), 12.5), QStringLiteral("Interview 3_10-00-12-12.mov"));
    // A drop-frame start with ";" at time 0 keeps its digits, with that separator also turned into
    // a dash.
    EXPECT_EQ(ClipExporter::proposedFileName(clipItem(true, {30000, 1001, true}, QStringLiteral("01:00:00;00")), 0),
              QStringLiteral("Interview 3_01-00-00-00.mov"));
    // An unreadable start timecode counts from 00:00:00:00, and an audio item gets .m4a.
    EXPECT_EQ(ClipExporter::proposedFileName(clipItem(false, {25, 1, false}, QStringLiteral("nonsense")), 1),
              QStringLiteral("Voix_00-00-01-00.m4a"));
    MediaItem slashed = clipItem(true);
    // A "/" in the name becomes "-", and the name's own extension is dropped.
    slashed.name = QStringLiteral("a/b.mov");
    EXPECT_EQ(ClipExporter::proposedFileName(slashed, 0), QStringLiteral("a-b_10-00-00-00.mov"));
}

TEST(ClipExporter, KeyframeQueryAndParser)
{
    // The read interval opens 4 s before t and closes 0.05 s after it, so t = 10 gives
    // 6.000%10.050.
    const QStringList args = ClipExporter::keyframeArguments(10, QStringLiteral("/p/proxy.mov"));
    EXPECT_EQ(args, (QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                 QStringLiteral("v:0"), QStringLiteral("-skip_frame"), QStringLiteral("nokey"),
                                 QStringLiteral("-show_entries"), QStringLiteral("frame=pts_time"), QStringLiteral("-of"),
                                 QStringLiteral("csv=p=0"), QStringLiteral("-read_intervals"),
                                 QStringLiteral("6.000%10.050"), MediaProbe::pathArgument(QStringLiteral("/p/proxy.mov"))}));
    // Element 11 is the interval; near the start it is clamped at 0, so 1.5 gives 0.000%1.550.
    EXPECT_EQ(ClipExporter::keyframeArguments(1.5, QStringLiteral("/p")).at(11), QStringLiteral("0.000%1.550"));

    struct Case {
        QByteArray output;
        double t;
        double expected;
    };
    // lastKeyframe returns the greatest key-frame time not after t, or 0 when there is none: 2.002
    // for t = 3, and also for t = 2.0015, so a frame 0.0005 s past t still counts. Trailing
    // commas, CR and blanks around values are tolerated, and N/A and nan lines give no time. The
    // last case shows that the greatest time wins, not the last line.
    const QList<Case> cases{{"0.000000\n2.002000,\n4.004000\n", 3, 2.002},
                            {"0.000000\r\n2.002000,\r\n4.004000\r\n", 2.0015, 2.002},
                            {"4.004000\n", 3, 0},
                            {"", 3, 0},
                            {"N/A\n, 1.5 ,\nnan\n1e0\n", 3, 1.5},
                            {"2.5\n1.0\n", 3, 2.5}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(ClipExporter::lastKeyframe(c.output, c.t), c.expected) << c.output.constData();
}

TEST(ClipExporter, CommandsOfTheThreeModes)
{
    const QString font = QStringLiteral("/fonts/Mono.ttf");
    const QString in = MediaProbe::pathArgument(QStringLiteral("/m/proxy.mov"));
    const QString out = MediaProbe::pathArgument(QStringLiteral("/o/clip.mov"));
    const QStringList head{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-xerror"),
                           QStringLiteral("-y")};
    // Each mode's arguments sit between this head and this tail; -progress pipe:1 sends progress
    // reports to standard output.
    const QStringList tail{QStringLiteral("-progress"), QStringLiteral("pipe:1"), QStringLiteral("-nostats")};

    // Burn-in at 25 fps from 12.53 s: the frame starting at 12.52 s, read
    // from the key frame at 12 s, whose timecode the drawn count starts at.
    ClipExporter::Command c = ClipExporter::command(clipItem(true), QStringLiteral("/m/proxy.mov"),
                                                    QStringLiteral("/o/clip.mov"), 12.53, 20, true, 12, font);
    // The duration runs from the frame's start to the end, plus 0.25: 20 − 12.52 + 0.25 = 7.73,
    // written as -t 7.7300.
    EXPECT_DOUBLE_EQ(c.duration, 20 - 12.52 + 0.25);
    const QString filter = QStringLiteral(
        "drawtext=fontfile=/fonts/Mono.ttf:timecode='10\\:00\\:12\\:00':rate=25/1:tc24hmax=1:fontsize=h/16:fontcolor=white"
        ":box=1:boxcolor=black@0.6:boxborderw=10:x=(w-tw)/2:y=h-th-28");
    // An input seek goes to the key frame at 12, then an output seek of 12.52 − 12 = 0.52. The
    // clip is re-encoded as HEVC with a key frame every 25 frames, and its timecode tag
    // 10:00:12:13 is frame 313 after 10:00:00:00.
    EXPECT_EQ(c.arguments,
              (head + QStringList{QStringLiteral("-ss"), QStringLiteral("12.000000"), QStringLiteral("-i"), in,
                                 QStringLiteral("-ss"), QStringLiteral("0.520000"),
                                 QStringLiteral("-t"), QStringLiteral("7.7300"), QStringLiteral("-map"),
                                 QStringLiteral("0:v:0"), QStringLiteral("-map"), QStringLiteral("0:a:0?"),
                                 QStringLiteral("-vf"), filter, QStringLiteral("-r"), QStringLiteral("25/1"),
                                 QStringLiteral("-c:v"), QStringLiteral("libx265"), QStringLiteral("-preset"),
                                 QStringLiteral("fast"), QStringLiteral("-crf"), QStringLiteral("26"),
                                 QStringLiteral("-g"), QStringLiteral("25"), QStringLiteral("-tag:v"),
                                 QStringLiteral("hvc1"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                                 QStringLiteral("-b:a"), QStringLiteral("160k"), QStringLiteral("-timecode"),
                                 QStringLiteral("10:00:12:13"), QStringLiteral("-movflags"),
                                 QStringLiteral("+faststart"), QStringLiteral("-f"), QStringLiteral("mov"), out}
                  + tail));

    // Copy from the key frame before the selection, stamped with its timecode.
    c = ClipExporter::command(clipItem(true), QStringLiteral("/m/proxy.mov"), QStringLiteral("/o/clip.mov"), 12.53, 20,
                              false, 12, font);
    // A copy keeps the key frame as its first frame, so -t counts from 12: 20 − 12 + 0.25 = 8.25.
    // The timecode tag is the key frame's own, 10:00:12:00.
    EXPECT_EQ(c.arguments,
              (head + QStringList{QStringLiteral("-ss"), QStringLiteral("12.000000"), QStringLiteral("-i"), in,
                                 QStringLiteral("-t"), QStringLiteral("8.2500"), QStringLiteral("-map"),
                                 QStringLiteral("0:v:0"), QStringLiteral("-map"), QStringLiteral("0:a:0?"),
                                 QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-timecode"),
                                 QStringLiteral("10:00:12:00"), QStringLiteral("-movflags"),
                                 QStringLiteral("+faststart"), QStringLiteral("-f"), QStringLiteral("mov"), out}
                  + tail));

    // Audio: a copy from the selection itself.
    c = ClipExporter::command(clipItem(false), QStringLiteral("/m/proxy.mov"), QStringLiteral("/o/clip.mov"), 1.5, 3,
                              true, 0, font);
    // Audio seeks straight to 1.5 with -t 3 − 1.5 + 0.25 = 1.75, ignoring burn-in and the key
    // frame, and writes with the ipod muxer, which makes .m4a files.
    EXPECT_EQ(c.arguments, (head + QStringList{QStringLiteral("-ss"), QStringLiteral("1.5000"), QStringLiteral("-i"), in,
                                              QStringLiteral("-t"), QStringLiteral("1.7500"), QStringLiteral("-c"),
                                              QStringLiteral("copy"), QStringLiteral("-f"), QStringLiteral("ipod"), out}
                               + tail));
}

// A burn-in clip seeks to its frame's start to the microsecond: written
// with four decimals, 8.842167 (frame 265 at 29.97) became 8.8422 and lost
// the frame.
TEST(ClipExporter, BurnInSeeksToTheStartOfItsFrame)
{
    struct Case {
        FrameRate rate;
        double start;
        qint64 micros;
        QString seek;
    };
    // Each case gives a start and the microsecond at which its frame starts. 8.85 s at 30000/1001
    // lies in frame 265 (8.85 × 29.97 ≈ 265.2), which starts at 265 × 1001 / 30000 = 8.8421666…,
    // rounded to 8842167. A start exactly on a frame boundary keeps that frame, and −3 clamps to
    // 0.
    const QList<Case> cases{{{30000, 1001, true}, 265 * 1001 / 30000.0, 8'842'167, QStringLiteral("8.842167")},
                            {{30000, 1001, true}, 8.85, 8'842'167, QStringLiteral("8.842167")},
                            {{24000, 1001, false}, 37 * 1001 / 24000.0, 1'543'208, QStringLiteral("1.543208")},
                            {{60000, 1001, true}, 133 * 1001 / 60000.0, 2'218'883, QStringLiteral("2.218883")},
                            {{25, 1, false}, 12.53, 12'520'000, QStringLiteral("12.520000")},
                            {{25, 1, false}, -3, 0, QStringLiteral("0.000000")}};
    for (const Case &c : cases) {
        EXPECT_EQ(ClipExporter::frameStartMicros(c.rate, c.start), c.micros) << c.start;
        const ClipExporter::Command command =
            ClipExporter::command(clipItem(true, c.rate, QStringLiteral("00:00:00:00")), QStringLiteral("/p.mov"),
                                  QStringLiteral("/c.mov"), c.start, c.start + 1, true, 0, QStringLiteral("/f.ttf"));
        // With the key frame at 0, the output seek (the last -ss) equals the frame start itself,
        // written with six decimals.
        EXPECT_EQ(command.arguments.value(command.arguments.lastIndexOf(QStringLiteral("-ss")) + 1), c.seek) << c.start;
    }
}

TEST(ClipExporter, BurnInFilterEscapesDropFrameTimecodeAndFontPath)
{
    const MediaItem df = clipItem(true, {30000, 1001, true}, QStringLiteral("01:00:00;00"));
    // Inside the drawtext option the timecode's ":" and ";" are escaped with a backslash, and the
    // rate is written as the fraction 30000/1001.
    EXPECT_TRUE(ClipExporter::burnInFilter(df, 0, QStringLiteral("/f.ttf"))
                    .startsWith(QStringLiteral("drawtext=fontfile=/f.ttf:timecode='01\\:00\\:00\\;00':rate=30000/1001:")));
    // Option level first (":" and "'" and "\"), then the graph level.
    EXPECT_TRUE(ClipExporter::burnInFilter(df, 0, QStringLiteral("/a:b'c,d[e]f;g\\h.ttf"))
                    .startsWith(QStringLiteral("drawtext=fontfile=/a\\\\:b\\\\\\'c\\,d\\[e\\]f\\;g\\\\\\\\h.ttf:timecode=")));
}

TEST(ClipExporter, RealCopyStartsAtTheKeyframeWithItsTimecode)
{
    QTemporaryDir dir;
    // The proxy has a key frame every second, so the last one before 2.5 is at 2.0; for a missing
    // file the query yields 0 rather than failing.
    EXPECT_DOUBLE_EQ(valueOf(await(ClipExporter::keyframe(2.5, proxies().mov))), 2.0);
    EXPECT_DOUBLE_EQ(valueOf(await(ClipExporter::keyframe(2.5, dir.filePath(QStringLiteral("none.mov"))))), 0.0);

    // Saved without an extension: still a QuickTime file.
    const QString out = dir.filePath(QStringLiteral("clip"));
    QList<double> progress;
    // Copy mode from 2.5 to 4, collecting each progress report.
    valueOf(await(ClipExporter::perform(clipItem(true), proxies().mov, out, 2.5, 4, false,
                                        [&](double p) { progress.append(p); }),
                  std::chrono::seconds(120)));
    // Only the clip is left in the folder, with no temporary or hidden file beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("clip")});
    EXPECT_TRUE(ffprobe({QStringLiteral("-show_entries"), QStringLiteral("format=format_name"), QStringLiteral("-of"),
                         QStringLiteral("csv=p=0"), out})
                    .contains(QStringLiteral("mov")));
    // The stream is copied, so it stays HEVC, and its timecode is the key frame's: 2 s after
    // 10:00:00:00.
    EXPECT_EQ(ffprobe({QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                       QStringLiteral("stream=codec_name:stream_tags=timecode"), QStringLiteral("-of"),
                       QStringLiteral("csv=p=0"), out}),
              QStringLiteral("hevc,10:00:02:00"));
    const double duration = ffprobe({QStringLiteral("-show_entries"), QStringLiteral("format=duration"),
                                     QStringLiteral("-of"), QStringLiteral("csv=p=0"), out})
                                .toDouble();
    // 4 − 2 + 0.25 = 2.25 s, within 0.2 s.
    EXPECT_NEAR(duration, 2.25, 0.2);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_LE(progress.last(), 1.0);
    // No text is drawn in a copy, and the proxy's single colour has no near-white pixel, so the
    // share is 0.
    EXPECT_DOUBLE_EQ(brightShare(out), 0.0);
}

// The font sits in a folder whose name needs both levels of escaping.
TEST(ClipExporter, RealBurnInDrawsTheTimecodeWithAFontFromAnOddPath)
{
    QTemporaryDir dir;
    // The folder name holds ":", "'", ",", "[" and a backslash, which need escaping for both the
    // drawtext option and the filter graph.
    const QString fonts = dir.filePath(QStringLiteral("f:o'n,t[s\\x"));
    ASSERT_TRUE(QDir().mkpath(fonts));
    const QString font = QDir(fonts).filePath(QStringLiteral("mono.ttf"));
    // Needs the DejaVu Sans Mono font at this system path; the test stops if the copy fails.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"), font));

    const QString out = dir.filePath(QStringLiteral("burn.mov"));
    valueOf(await(ClipExporter::perform(clipItem(true), proxies().mov, out, 2.53, 3.5, true, {}, font),
                  std::chrono::seconds(180)));
    // Burn-in re-encodes yet keeps HEVC with the hvc1 tag. 2.53 s lies in frame 63, which starts
    // at 2.52, so the timecode tag is 10:00:02:13.
    EXPECT_EQ(ffprobe({QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                       QStringLiteral("stream=codec_name,codec_tag_string:stream_tags=timecode"), QStringLiteral("-of"),
                       QStringLiteral("csv=p=0"), out}),
              QStringLiteral("hevc,hvc1,10:00:02:13"));
    // The box and the white digits fill part of the bottom of the picture.
    EXPECT_GT(brightShare(out), 0.003);
}

TEST(ClipExporter, RealAudioClipAndAFailureThatLeavesNoFile)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("voice"));
    // An audio clip saved without an extension must still hold an audio stream.
    valueOf(await(ClipExporter::perform(clipItem(false), proxies().m4a, out, 1, 2, true, {}), std::chrono::seconds(60)));
    EXPECT_EQ(ffprobe({QStringLiteral("-show_entries"), QStringLiteral("stream=codec_type"), QStringLiteral("-of"),
                       QStringLiteral("csv=p=0"), out}),
              QStringLiteral("audio"));

    const QString failed = dir.filePath(QStringLiteral("failed.mov"));
    // A proxy that does not exist makes the awaited result throw ToolError.
    EXPECT_THROW(valueOf(await(ClipExporter::perform(clipItem(true), dir.filePath(QStringLiteral("missing.mov")), failed,
                                                     1, 2, false, {}))),
                 ToolError);
    // The failed clip leaves nothing behind; only the earlier voice file remains.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("voice")});
}

namespace {

// Writes that fail for want of room: a 8 kB file system when the test runs
// as root, else a file-size limit that ffmpeg inherits (with SIGXFSZ
// ignored, it then gets "File too large" instead of being killed).
struct FullDisk {
    // Owns the temporary folder in which the full place is made, so that place goes away with the
    // struct.
    QTemporaryDir dir;
    // Initialized after dir, since members are initialized in declaration order.
    QString folder = dir.filePath(QStringLiteral("full"));
    // Set only when the 8k tmpfs mounted; the destructor unmounts only then.
    bool mounted = false;
    // The file-size limit in force before, restored by the destructor.
    rlimit previous{};
    // Set when the lowered limit took effect.
    bool limited = false;

    FullDisk()
    {
        QDir().mkpath(folder);
        // Only root may mount, so other users go straight to the size limit.
        if (geteuid() == 0) {
            QProcess mount;
            mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                  QStringLiteral("size=8k"), QStringLiteral("tmpfs"), folder});
            mount.waitForFinished();
            // A mount that crashes or exits non-zero leaves mounted false, and the size limit is
            // used instead.
            mounted = mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
        }
        if (!mounted) {
            // Only the soft limit is lowered, to 8 KiB; the hard limit stays, so the previous soft
            // value can be set again afterwards.
            getrlimit(RLIMIT_FSIZE, &previous);
            rlimit small = previous;
            small.rlim_cur = 8 * 1024;
            // The limit holds for this test process as well as for the ffmpeg it starts.
            std::signal(SIGXFSZ, SIG_IGN);
            limited = setrlimit(RLIMIT_FSIZE, &small) == 0;
        }
    }
    ~FullDisk()
    {
        // The limit is lifted first, then the tmpfs unmounted.
        if (limited)
            setrlimit(RLIMIT_FSIZE, &previous);
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), {folder});
    }
    // The limit on file sizes is only needed while the clip is written.
    bool ready() const { return mounted || limited; }
};

} // namespace

// A clip that cannot be written names the cause in one sentence of the
// interface language, with ffmpeg's own line below it under the chosen
// name: not ffmpeg's raw tail (encoder statistics and warnings,
// "Conversion failed!", the hidden ".part" name). ffmpeg itself exits 0
// when only the file's end fails to be written.
TEST(ClipExporter, AFullDiskFailsWithItsCause)
{
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("fr")}) {
        LanguageGuard guard(language);
        for (const bool burnIn : {true, false}) {
            SCOPED_TRACE((language + (burnIn ? QStringLiteral(" burn-in") : QStringLiteral(" copy"))).toStdString());
            QString message;
            QStringList left;
            {
                // The scope ends before the checks below, so the size limit is lifted and the
                // tmpfs unmounted before they run.
                FullDisk disk;
                ASSERT_TRUE(disk.ready());
                const QString out = QDir(disk.folder).filePath(QStringLiteral("clip.mov"));
                try {
                    // 0.5 to 5 s of the proxy is far more than 8 KiB in either mode.
                    valueOf(await(ClipExporter::perform(clipItem(true), proxies().mov, out, 0.5, 5, burnIn, {}),
                                  std::chrono::seconds(180)));
                } catch (const ToolError &error) {
                    // Only ToolError is caught; a success leaves message empty, which the check
                    // after the scope reports.
                    message = error.message();
                }
                // Listed before the scope ends, while a tmpfs may still be mounted over the
                // folder.
                left = QDir(disk.folder).entryList(QDir::Files | QDir::Hidden);
                if (!message.isEmpty()) {
                    // The message names the file by the chosen out path, not by a hidden working
                    // name.
                    EXPECT_TRUE(message.contains(out)) << message.toStdString();
                }
            }
            ASSERT_FALSE(message.isEmpty()) << "reported as a success";
            // The lead line is matched exactly up to its newline; ffmpeg's own line follows,
            // starting "ffmpeg (".
            EXPECT_TRUE(message.startsWith(language == QStringLiteral("fr")
                                               ? QStringLiteral("Impossible d'exporter le segment : disque plein.\nffmpeg (")
                                               : QStringLiteral("Couldn't export the segment: disk full.\nffmpeg (")))
                << message.toStdString();
            // Either error text counts: the mount gives "No space left on device" and the size
            // limit gives "File too large".
            EXPECT_TRUE(message.contains(QStringLiteral("No space left on device"))
                        || message.contains(QStringLiteral("File too large")))
                << message.toStdString();
            for (const QString &noise : {QStringLiteral("x265 [info]"), QStringLiteral("[warning]"),
                                        QStringLiteral("Conversion failed!"), QStringLiteral(".part"),
                                        QStringLiteral("encoded ")})
                EXPECT_FALSE(message.contains(noise)) << message.toStdString();
            // Neither the clip nor any partial file may remain.
            EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
        }
    }
}

// A place that refuses the clip or is gone is named as such; a failure
// that has nothing to do with the place written names no cause.
TEST(ClipExporter, AFailedWriteNamesItsPlace)
{
    QTemporaryDir dir;
    // A folder that refuses writing: a read-only disk for root (whom
    // permissions do not stop), else a folder without write permission.
    const QString refusing = dir.filePath(QStringLiteral("refusing"));
    ASSERT_TRUE(QDir().mkpath(refusing));
    bool readOnlyDisk = false;
    if (geteuid() == 0) {
        // execute returns mount's exit code, so 0 is success; root that cannot mount stops the
        // test here.
        readOnlyDisk = QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                                                   QStringLiteral("-o"), QStringLiteral("ro,size=8k"),
                                                                   QStringLiteral("tmpfs"), refusing})
                       == 0;
        ASSERT_TRUE(readOnlyDisk);
    } else {
        // The owner may read and list the folder but may not create files in it.
        ASSERT_TRUE(QFile::setPermissions(refusing, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    struct Case {
        const char *what;
        QString proxy;
        QString out;
        QString fr, en; // the lead line
    };
    // The cause in the lead line depends on which refusal was set up.
    const QString refused = readOnlyDisk ? QStringLiteral("disque en lecture seule") : QStringLiteral("permission refusée");
    const QString refusedEn = readOnlyDisk ? QStringLiteral("read-only disk") : QStringLiteral("permission denied");
    // The folder of out is missing; the folder refuses writing; or the proxy is missing, a failure
    // unrelated to the place, whose lead line names no cause.
    const QList<Case> cases{
        {"folder gone", proxies().mov, dir.filePath(QStringLiteral("gone/clip.mov")),
         QStringLiteral("Impossible d'exporter le segment : dossier introuvable."),
         QStringLiteral("Couldn't export the segment: folder not found.")},
        {"folder refusing", proxies().mov, QDir(refusing).filePath(QStringLiteral("clip.mov")),
         QStringLiteral("Impossible d'exporter le segment : %1.").arg(refused),
         QStringLiteral("Couldn't export the segment: %1.").arg(refusedEn)},
        {"proxy gone", dir.filePath(QStringLiteral("no-proxy.mov")), dir.filePath(QStringLiteral("clip.mov")),
         QStringLiteral("Impossible d'exporter le segment."), QStringLiteral("Couldn't export the segment.")},
    };
    for (const Case &c : cases) {
        for (const QString &language : {QStringLiteral("fr"), QStringLiteral("en")}) {
            SCOPED_TRACE(std::string(c.what) + " " + language.toStdString());
            LanguageGuard guard(language);
            QString message;
            try {
                valueOf(await(ClipExporter::perform(clipItem(true), c.proxy, c.out, 1, 2, false, {}),
                              std::chrono::seconds(60)));
            } catch (const ToolError &error) {
                message = error.message();
            }
            const QStringList lines = message.split(u'\n');
            EXPECT_EQ(lines.value(0).toStdString(), (language == QStringLiteral("fr") ? c.fr : c.en).toStdString());
            // ffmpeg's line below, naming the file as the user chose it.
            EXPECT_TRUE(lines.value(1).startsWith(QStringLiteral("ffmpeg ("))) << message.toStdString();
            // When the proxy is missing, ffmpeg's line names the proxy; otherwise it names the
            // clip's path.
            EXPECT_TRUE(message.contains(c.proxy == proxies().mov ? c.out : c.proxy)) << message.toStdString();
        }
    }
    // Unmounts so that the QTemporaryDir can remove the folder.
    if (readOnlyDisk)
        QProcess::execute(QStringLiteral("umount"), {refusing});
}
