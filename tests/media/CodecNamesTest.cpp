/*
 * Checks how codec and container names become the names users know. Audio codec identifiers and
 * stored track labels are read in French and in English, ProRes profiles become family names, and
 * container facts (format list, long name, major brand, stream codecs, file name) are judged into
 * a kind such as MP4, 3GP or WebM. The table tests call CodecNames directly. The same names are
 * also checked through MediaProbe::codecLabel and TrackAnalyzer::codecLabel, so the two routes
 * must agree. The last test writes real files with ffmpeg and probes them with MediaProbe::probe,
 * so it needs ffmpeg and ffprobe on the path.
 */
#include "MediaTestSupport.h"
#include "TestMedia.h"

#include "pipeline/CodecNames.h"
#include "pipeline/MediaProbe.h"
#include "pipeline/TrackAnalyzer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One input name with its expected result under a French and under an English interface. All three
// are read as UTF-8, which the µ in the G.711 row needs.
struct Named {
    const char *given;
    const char *fr;
    const char *en;
};

// Runs name on each case twice, first under French and then under English. N is deduced from the
// array, so each table is passed whole. SCOPED_TRACE tags any failure with the input name.
template <std::size_t N>
void expectInBothLanguages(const Named (&cases)[N], QString (*name)(const QString &))
{
    for (const Named &c : cases) {
        SCOPED_TRACE(c.given);
        {
            // The French guard sits in its own block, so it is released before the English guard
            // is made. The English guard then lasts to the end of the loop pass.
            LanguageGuard french("fr");
            EXPECT_EQ(name(QString::fromUtf8(c.given)), QString::fromUtf8(c.fr));
        }
        LanguageGuard english("en");
        EXPECT_EQ(name(QString::fromUtf8(c.given)), QString::fromUtf8(c.en));
    }
}

TEST(CodecNames, AudioCodecsByTheNamesUsersKnow)
{
    // Sign and byte order drop out of the name: pcm_s16le and pcm_s16be both read as 16-bit, and
    // the planar and daud variants keep only their bit depth. An identifier with no known name,
    // such as "?", comes back unchanged.
    static const Named cases[] = {
        {"pcm_s24le", "PCM 24 bits", "PCM 24-bit"},
        {"pcm_s16le", "PCM 16 bits", "PCM 16-bit"},
        {"pcm_s16be", "PCM 16 bits", "PCM 16-bit"},
        {"pcm_s32le_planar", "PCM 32 bits", "PCM 32-bit"},
        {"pcm_u8", "PCM 8 bits", "PCM 8-bit"},
        {"pcm_f32le", "PCM 32 bits virgule flottante", "PCM 32-bit float"},
        {"pcm_s24daud", "PCM 24 bits", "PCM 24-bit"},
        {"pcm_alaw", "G.711 A-law", "G.711 A-law"},
        {"pcm_mulaw", "G.711 \u00B5-law", "G.711 \u00B5-law"},
        {"pcm_bluray", "PCM (Blu-ray)", "PCM (Blu-ray)"},
        {"aac", "AAC", "AAC"},
        {"vorbis", "Vorbis", "Vorbis"},
        {"opus", "Opus", "Opus"},
        {"mp3", "MP3", "MP3"},
        {"wmav2", "WMA", "WMA"},
        {"flac", "FLAC", "FLAC"},
        {"?", "?", "?"},
    };
    // CodecNames::audio is taken as a plain function pointer, so it must be a free or static
    // function taking a const QString reference.
    expectInBothLanguages(cases, &CodecNames::audio);
    // The label a track choice is stored with is the same name.
    LanguageGuard french("fr");
    EXPECT_EQ(TrackAnalyzer::codecLabel(QStringLiteral("pcm_s24le")), QStringLiteral("PCM 24 bits"));
}

// Projects keep the label made at import: those of earlier versions and
// those made in the other language read as today's names.
TEST(CodecNames, StoredTrackLabelsReadInTheLanguageOfTheDay)
{
    // Stored labels come in three shapes: ffmpeg-style words ("PCM s24le", "AAC (m4a)", "WMAV2"),
    // and labels already in either language. Each maps to today's name. A label that matches none
    // of them, such as "PCM (DVD)" or "PCM s24le extra", is returned as it was, so any trailing
    // text stops a match.
    static const Named cases[] = {
        {"PCM s24le", "PCM 24 bits", "PCM 24-bit"},
        {"PCM s16le", "PCM 16 bits", "PCM 16-bit"},
        {"PCM f32le", "PCM 32 bits virgule flottante", "PCM 32-bit float"},
        {"AAC (m4a)", "AAC", "AAC"},
        {"Vorbis (OGG)", "Vorbis", "Vorbis"},
        {"PCM 24-bit", "PCM 24 bits", "PCM 24-bit"},
        {"PCM 24 bits", "PCM 24 bits", "PCM 24-bit"},
        {"PCM 32-bit float", "PCM 32 bits virgule flottante", "PCM 32-bit float"},
        {"PCM 32 bits virgule flottante", "PCM 32 bits virgule flottante", "PCM 32-bit float"},
        {"WMAV2", "WMA", "WMA"},
        {"PCM", "PCM", "PCM"},
        {"PCM (DVD)", "PCM (DVD)", "PCM (DVD)"},
        {"Opus", "Opus", "Opus"},
        {"PCM s24le extra", "PCM s24le extra", "PCM s24le extra"},
    };
    expectInBothLanguages(cases, &CodecNames::relabelled);
}

TEST(CodecNames, ProResByItsFamilyName)
{
    // Each profile string maps to one ProRes family name, and no profile at all gives the bare
    // "Apple ProRes". std::optional keeps "no profile" apart from an empty string.
    const std::pair<std::optional<QString>, const char *> cases[] = {
        {QStringLiteral("Proxy"), "Apple ProRes 422 Proxy"}, {QStringLiteral("LT"), "Apple ProRes 422 LT"},
        {QStringLiteral("Standard"), "Apple ProRes 422"},    {QStringLiteral("HQ"), "Apple ProRes 422 HQ"},
        {QStringLiteral("4444"), "Apple ProRes 4444"},       {QStringLiteral("XQ"), "Apple ProRes 4444 XQ"},
        {QStringLiteral("Raw"), "Apple ProRes (Raw)"},       {std::nullopt, "Apple ProRes"},
    };
    // The same name must come from CodecNames::proRes and from MediaProbe::codecLabel for a
    // SourceInfo whose video codec is "prores", so the two routes cannot drift apart.
    for (const auto &[profile, name] : cases) {
        EXPECT_EQ(CodecNames::proRes(profile), QString::fromLatin1(name));
        SourceInfo info;
        info.videoCodec = QStringLiteral("prores");
        info.videoProfile = profile;
        EXPECT_EQ(MediaProbe::codecLabel(info), QString::fromLatin1(name));
    }
}

TEST(CodecNames, ContainersByTheFilesOwnKind)
{
    // ffprobe's format name for the ISO family lists every member, so it cannot pick MP4, MOV or
    // 3GP alone; where a major brand is given, the brand decides against the suffix. In the
    // Matroska rows, WebM needs only WebM codecs and no ".mkv" suffix: h264 or subrip makes it MKV
    // even in a .webm file, and a file with no suffix holding vp8, vorbis and webvtt is WebM.
    const QString family = QStringLiteral("mov,mp4,m4a,3gp,3g2,mj2");
    const QString matroska = QStringLiteral("matroska,webm");
    const QString qt = QStringLiteral("QuickTime / MOV");
    const QString mkv = QStringLiteral("Matroska / WebM");
    // Brands are written with their trailing spaces ("qt  ", "M4A "), as four-character codes.
    // Outside both families, the long name is shown (MXF). The format name is used when the long
    // name is empty ("wav"), and "?" when everything is empty.
    const struct {
        CodecNames::ContainerFacts facts;
        const char *name;
    } cases[] = {
        {{family, qt, "isom", {"h264", "aac"}, "file:/m/a.mp4"}, "MP4"},
        {{family, qt, "mp42", {"hevc", "aac"}, "file:/m/a.mov"}, "MP4"}, // the brand, not the suffix
        {{family, qt, "XAVC", {"h264", "pcm_s24le"}, "file:/m/C0001.MP4"}, "MP4"},
        {{family, qt, "qt  ", {"h264", "aac"}, "file:/m/a.mp4"}, "MOV (QuickTime)"},
        {{family, qt, "", {"prores"}, "file:/m/a.mov"}, "MOV (QuickTime)"},
        {{family, qt, "3gp4", {"h263", "amr_nb"}, "file:/m/a.3gp"}, "3GP"},
        {{family, qt, "3gp5", {"h264", "aac"}, "file:/m/a.mp4"}, "3GP"},
        {{family, qt, "3g2a", {"h264", "aac"}, "file:/m/a.3g2"}, "3G2"},
        {{family, qt, "M4A ", {"aac"}, "file:/m/a.m4a"}, "M4A"},
        {{family, qt, "M4V ", {"h264", "aac"}, "file:/m/a.m4v"}, "M4V"},
        {{family, qt, "mjp2", {"jpeg2000"}, "file:/m/a.mj2"}, "MJ2 (Motion JPEG 2000)"},
        {{matroska, mkv, "", {"h264", "aac"}, "file:/m/a.mkv"}, "MKV (Matroska)"},
        {{matroska, mkv, "", {"h264", "aac"}, "file:/m/a.webm"}, "MKV (Matroska)"}, // holds what WebM cannot
        {{matroska, mkv, "", {"vp9", "opus"}, "file:/m/a.webm"}, "WebM"},
        {{matroska, mkv, "", {"vp8", "vorbis", "webvtt"}, "file:/m/a"}, "WebM"},
        {{matroska, mkv, "", {"vp9", "opus"}, "file:/m/a.mkv"}, "MKV (Matroska)"},
        {{matroska, mkv, "", {"opus", "subrip"}, "file:/m/a.webm"}, "MKV (Matroska)"},
        {{"mxf", "MXF (Material eXchange Format)", "", {"h264"}, ""}, "MXF (Material eXchange Format)"},
        {{"wav", "", "", {"pcm_s16le"}, ""}, "wav"},
        {{"", "", "", {}, ""}, "?"},
    };
    for (const auto &c : cases) {
        // The trace joins the file name and the brand, because several rows share one or the
        // other.
        SCOPED_TRACE(c.facts.fileName.toStdString() + " " + c.facts.majorBrand.toStdString());
        EXPECT_EQ(CodecNames::container(c.facts), QString::fromLatin1(c.name));
    }
}

// Projects made by an earlier version keep ffprobe's words in their record.
TEST(CodecNames, StoredContainerNamesOfEarlierVersions)
{
    // Builds a SourceInfo as an earlier version stored it, with one AudioStreamInfo per codec.
    // Each stream's ordinal is its index, with two channels and 48000 Hz. containerShown is then
    // asked for the name to display for the given path.
    const auto shown = [](const char *container, const char *path, std::optional<QString> video,
                          QStringList audio) {
        SourceInfo info;
        info.container = QString::fromLatin1(container);
        info.videoCodec = video;
        for (const QString &codec : audio)
            info.audioStreams.append(AudioStreamInfo{info.audioStreams.size(), codec, 2, 48000, std::nullopt});
        return CodecNames::containerShown(info, QString::fromLatin1(path));
    };
    // Old long names are judged again from the path suffix, without regard to case (".MOV"), and
    // from the codecs. A suffix that names no kind, such as ".bin", keeps the stored words. A name
    // that is already today's ("MP4") stays even against a ".mov" suffix, and WAV's long name is
    // left as it was.
    EXPECT_EQ(shown("QuickTime / MOV", "/m/a.mp4", QStringLiteral("h264"), {"aac"}), "MP4");
    EXPECT_EQ(shown("QuickTime / MOV", "/m/a.MOV", QStringLiteral("h264"), {"aac"}), "MOV (QuickTime)");
    EXPECT_EQ(shown("QuickTime / MOV", "/m/voice.3gp", QStringLiteral("h263"), {"amr_nb"}), "3GP");
    EXPECT_EQ(shown("QuickTime / MOV", "/m/memo.m4a", std::nullopt, {"aac"}), "M4A");
    EXPECT_EQ(shown("QuickTime / MOV", "/m/odd.bin", QStringLiteral("h264"), {"aac"}), "QuickTime / MOV");
    EXPECT_EQ(shown("Matroska / WebM", "/m/a.mkv", QStringLiteral("h264"), {"aac"}), "MKV (Matroska)");
    EXPECT_EQ(shown("Matroska / WebM", "/m/a.webm", QStringLiteral("vp9"), {"opus"}), "WebM");
    EXPECT_EQ(shown("WAV / WAVE (Waveform Audio)", "/m/a.wav", std::nullopt, {"pcm_s16le"}),
              "WAV / WAVE (Waveform Audio)");
    EXPECT_EQ(shown("MP4", "/m/a.mov", QStringLiteral("h264"), {"aac"}), "MP4");
}

// Files as ffmpeg writes them, probed as the import probes them: each named
// by its own kind, whatever its suffix says.
TEST(CodecNamesRun, ProbedFilesAreNamedByTheirOwnKind)
{
    // QTemporaryDir removes the written files when the test ends.
    QTemporaryDir dir;
    const struct {
        const char *file;
        QStringList arguments;
        const char *container;
        const char *video;
        const char *audio;
    } cases[] = {
        {"clip.mp4", {"-c:v", "libx264", "-c:a", "aac"}, "MP4", "H.264 (High)", "AAC"},
        {"clip.mov", {"-c:v", "libx264", "-c:a", "pcm_s24le"}, "MOV (QuickTime)", "H.264 (High)", "PCM 24 bits"},
        {"phone.3gp", {"-c:v", "h263", "-s", "176x144", "-c:a", "aac", "-ar", "8000", "-ac", "1"}, "3GP", "H.263", "AAC"},
        {"memo.m4a", {"-vn", "-c:a", "aac"}, "M4A", "Audio seulement", "AAC"},
        // An MP4 given the suffix of a QuickTime movie is still an MP4.
        {"renamed.mov", {"-c:v", "libx264", "-c:a", "aac", "-f", "mp4"}, "MP4", "H.264 (High)", "AAC"},
        {"clip.mkv", {"-c:v", "libx264", "-c:a", "aac"}, "MKV (Matroska)", "H.264 (High)", "AAC"},
        {"clip.webm", {"-c:v", "libvpx", "-b:v", "200k", "-c:a", "libopus"}, "WebM", "VP8", "Opus"},
        {"edit.mov", {"-c:v", "prores_ks", "-profile:v", "2", "-c:a", "pcm_s16le"}, "MOV (QuickTime)", "Apple ProRes 422",
         "PCM 16 bits"},
    };
    // Every expected label here is the French one, so the guard is set once before the loop.
    // "Audio seulement" is the French label for a file with no video stream.
    LanguageGuard french("fr");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir.filePath(QString::fromLatin1(c.file));
        // Both inputs come from lavfi: a test pattern and a 440 Hz tone, one second each.
        // -shortest ends the output with the shorter one. Each case's arguments go between the
        // common options and the output path, so a row's "-f mp4" forces the format whatever the
        // suffix.
        TestMedia::run(QStringLiteral("ffmpeg"),
                       QStringList{"-hide_banner", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                   "testsrc=size=176x144:rate=25:duration=1", "-f", "lavfi", "-i",
                                   "sine=frequency=440:duration=1", "-shortest", "-pix_fmt", "yuv420p"}
                           + c.arguments + QStringList{"-y", path});
        // probe is asynchronous: await waits for it and valueOf rethrows any failure, so a file
        // ffprobe cannot read fails the test here.
        const SourceInfo info = valueOf(await(MediaProbe::probe(path))).info;
        EXPECT_EQ(info.container.toStdString(), c.container);
        EXPECT_EQ(MediaProbe::codecLabel(info).toStdString(), c.video);
        // ASSERT returns from the test before audioStreams[0] is read when the stream count is
        // wrong.
        ASSERT_EQ(info.audioStreams.size(), 1);
        EXPECT_EQ(TrackAnalyzer::codecLabel(info.audioStreams[0].codec).toStdString(), c.audio);
    }
}

} // namespace
