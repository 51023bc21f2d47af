/*
 * Turns ffmpeg's codec and container identifiers into the names shown to users, and brings labels
 * saved in older forms back to today's names. audio tries PCM forms first, then a few common
 * codecs, then the shared table through shown. relabelled recognises each stored form and sends it
 * back through audio or the table. container decides from ffprobe's format list, brand, codecs and
 * file name, and containerShown rebuilds those facts from a stored record for the two long names
 * older records kept.
 */
#include "pipeline/CodecNames.h"

#include "base/L.h"
#include "model/Records.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace CodecNames {

namespace {

// Built once, on first use, and read by shown() and relabelled(); several ffmpeg names share one
// shown name, so the map cannot be read backwards.
const QHash<QString, QString> &known()
{
    // The common codecs of the files the import accepts; any other keeps
    // ffmpeg's name, upper-cased.
    static const QHash<QString, QString> names{
        // Video
        {QStringLiteral("mpeg1video"), QStringLiteral("MPEG-1")},
        {QStringLiteral("mpeg4"), QStringLiteral("MPEG-4 Part 2")},
        {QStringLiteral("msmpeg4v1"), QStringLiteral("MPEG-4 (Microsoft)")},
        {QStringLiteral("msmpeg4v2"), QStringLiteral("MPEG-4 (Microsoft)")},
        {QStringLiteral("msmpeg4v3"), QStringLiteral("MPEG-4 (Microsoft)")},
        {QStringLiteral("msmpeg4"), QStringLiteral("MPEG-4 (Microsoft)")},
        {QStringLiteral("wmv1"), QStringLiteral("WMV")},
        {QStringLiteral("wmv2"), QStringLiteral("WMV")},
        {QStringLiteral("wmv3"), QStringLiteral("WMV")},
        {QStringLiteral("vc1"), QStringLiteral("VC-1")},
        {QStringLiteral("h263"), QStringLiteral("H.263")},
        {QStringLiteral("h263p"), QStringLiteral("H.263+")},
        {QStringLiteral("theora"), QStringLiteral("Theora")},
        {QStringLiteral("dvvideo"), QStringLiteral("DV")},
        {QStringLiteral("mjpeg"), QStringLiteral("Motion JPEG")},
        {QStringLiteral("cfhd"), QStringLiteral("CineForm")},
        {QStringLiteral("qtrle"), QStringLiteral("QuickTime Animation")},
        {QStringLiteral("svq1"), QStringLiteral("Sorenson Video")},
        {QStringLiteral("svq3"), QStringLiteral("Sorenson Video 3")},
        {QStringLiteral("flv1"), QStringLiteral("Sorenson Spark")},
        {QStringLiteral("vp6f"), QStringLiteral("VP6")},
        {QStringLiteral("cinepak"), QStringLiteral("Cinepak")},
        {QStringLiteral("hap"), QStringLiteral("Hap")},
        // Audio
        {QStringLiteral("wmav1"), QStringLiteral("WMA")},
        {QStringLiteral("wmav2"), QStringLiteral("WMA")},
        {QStringLiteral("wmapro"), QStringLiteral("WMA Pro")},
        {QStringLiteral("wmalossless"), QStringLiteral("WMA Lossless")},
        {QStringLiteral("wmavoice"), QStringLiteral("WMA Voice")},
        {QStringLiteral("alac"), QStringLiteral("Apple Lossless (ALAC)")},
        {QStringLiteral("ac3"), QStringLiteral("Dolby Digital (AC-3)")},
        {QStringLiteral("eac3"), QStringLiteral("Dolby Digital Plus (E-AC-3)")},
        {QStringLiteral("truehd"), QStringLiteral("Dolby TrueHD")},
        {QStringLiteral("aac_latm"), QStringLiteral("AAC (LATM)")},
        {QStringLiteral("amr_nb"), QStringLiteral("AMR-NB")},
        {QStringLiteral("amr_wb"), QStringLiteral("AMR-WB")},
        {QStringLiteral("adpcm_ima_qt"), QStringLiteral("IMA ADPCM")},
        {QStringLiteral("adpcm_ima_wav"), QStringLiteral("IMA ADPCM")},
        {QStringLiteral("adpcm_ms"), QStringLiteral("Microsoft ADPCM")},
        {QStringLiteral("gsm_ms"), QStringLiteral("GSM")},
        {QStringLiteral("speex"), QStringLiteral("Speex")},
        {QStringLiteral("ape"), QStringLiteral("Monkey's Audio")},
        {QStringLiteral("wavpack"), QStringLiteral("WavPack")},
        {QStringLiteral("g722"), QStringLiteral("G.722")},
        {QStringLiteral("g723_1"), QStringLiteral("G.723.1")},
        {QStringLiteral("g726"), QStringLiteral("G.726")},
        {QStringLiteral("g729"), QStringLiteral("G.729")},
        {QStringLiteral("nellymoser"), QStringLiteral("Nellymoser")},
        {QStringLiteral("qdm2"), QStringLiteral("QDesign Music 2")},
    };
    return names;
}

// "pcm_s24le", "pcm_f32be", "pcm_s16le_planar": sign or float, bits.
const QRegularExpression &pcmForm()
{
    // Captures the sign letter and the bit count; byte order and planar layout are dropped, so
    // "pcm_s16le" and "pcm_s16be_planar" both give 16 bits, signed.
    static const QRegularExpression form(QStringLiteral("^pcm_([suf])(\\d+)(?:le|be)?(?:_planar)?$"));
    return form;
}

QString pcmName(int bits, bool floating)
{
    // Signed and unsigned integer forms get the same name; only floating point is named apart.
    if (floating)
        return L::tr(QStringLiteral("PCM %1 bits virgule flottante"), QStringLiteral("PCM %1-bit float")).arg(bits);
    return L::tr(QStringLiteral("PCM %1 bits"), QStringLiteral("PCM %1-bit")).arg(bits);
}

std::optional<QString> pcm(const QString &ffmpegName)
{
    // Anything outside the pcm_ family gives nothing, so audio() goes on to its other cases.
    if (!ffmpegName.startsWith(QLatin1String("pcm_")))
        return std::nullopt;
    const QRegularExpressionMatch m = pcmForm().match(ffmpegName);
    if (m.hasMatch())
        return pcmName(m.captured(2).toInt(), m.captured(1) == QLatin1String("f"));
    // The daud suffix is refused by the pattern, so this codec is named by hand as 24-bit integer.
    if (ffmpegName == QLatin1String("pcm_s24daud"))
        return pcmName(24, false);
    if (ffmpegName == QLatin1String("pcm_alaw"))
        return QStringLiteral("G.711 A-law");
    if (ffmpegName == QLatin1String("pcm_mulaw"))
        return QStringLiteral("G.711 \u00B5-law");
    if (ffmpegName == QLatin1String("pcm_dvd"))
        return QStringLiteral("PCM (DVD)");
    if (ffmpegName == QLatin1String("pcm_bluray"))
        return QStringLiteral("PCM (Blu-ray)");
    // Any other pcm_ codec still reads as PCM, never as its upper-cased ffmpeg name.
    return QStringLiteral("PCM");
}

// Earlier versions labelled a track with the codec's own words.
const QHash<QString, QString> &formerAudioLabels()
{
    // Keys are former labels and values the ffmpeg codec they stood for, so relabelled() can hand
    // the value to audio().
    static const QHash<QString, QString> labels{
        {QStringLiteral("AAC (m4a)"), QStringLiteral("aac")},
        {QStringLiteral("Vorbis (OGG)"), QStringLiteral("vorbis")},
    };
    return labels;
}

// What WebM may hold; anything else makes a Matroska file of its own kind.
bool fitsWebM(const QStringList &codecs)
{
    static const QStringList allowed{QStringLiteral("vp8"), QStringLiteral("vp9"), QStringLiteral("av1"),
                                     QStringLiteral("vorbis"), QStringLiteral("opus"), QStringLiteral("webvtt")};
    // An empty list is refused here because all_of would be true on it.
    if (codecs.isEmpty())
        return false;
    return std::all_of(codecs.cbegin(), codecs.cend(), [](const QString &c) { return allowed.contains(c); });
}

QString matroskaKind(const QStringList &codecs, const QString &fileName)
{
    static const QStringList matroskaSuffixes{QStringLiteral("mkv"), QStringLiteral("mka"), QStringLiteral("mk3d")};
    // Content that fits WebM stays "MKV (Matroska)" under an mkv, mka or mk3d suffix: vp9 with
    // opus in "clip.mkv" is MKV, in "clip.webm" it is WebM.
    if (fitsWebM(codecs) && !matroskaSuffixes.contains(QFileInfo(fileName).suffix().toLower()))
        return QStringLiteral("WebM");
    return QStringLiteral("MKV (Matroska)");
}

// The kind of a file of the QuickTime family, from its file type box: a
// file without one is a QuickTime movie of old.
QString quickTimeKind(const QString &majorBrand)
{
    // The brand may come padded with spaces ("qt  "), so it is trimmed before any comparison.
    const QString brand = majorBrand.trimmed();
    if (brand.isEmpty() || brand == QLatin1String("qt"))
        return QStringLiteral("MOV (QuickTime)");
    // "3g2" is tested before the shorter "3g", which it also begins with.
    if (brand.startsWith(QLatin1String("3g2")))
        return QStringLiteral("3G2");
    if (brand.startsWith(QLatin1String("3g")))
        return QStringLiteral("3GP");
    // These three brands are already the name shown, so they are returned as they are.
    if (brand == QLatin1String("M4A") || brand == QLatin1String("M4B") || brand == QLatin1String("M4P"))
        return brand;
    if (brand.startsWith(QLatin1String("M4V")))
        return QStringLiteral("M4V");
    if (brand == QLatin1String("mjp2") || brand == QLatin1String("mj2s"))
        return QStringLiteral("MJ2 (Motion JPEG 2000)");
    return QStringLiteral("MP4"); // isom, iso2…, mp41, mp42, avc1, dash, XAVC…
}

} // namespace

QString shown(const QString &ffmpegName)
{
    // An unknown codec comes out upper-cased: "flac" becomes "FLAC".
    return known().value(ffmpegName, ffmpegName.toUpper());
}

QString audio(const QString &ffmpegName)
{
    // PCM forms come first, so a pcm_ codec always gets a PCM label.
    if (const std::optional<QString> name = pcm(ffmpegName))
        return *name;
    if (ffmpegName == QLatin1String("aac"))
        return QStringLiteral("AAC");
    if (ffmpegName == QLatin1String("mp3"))
        return QStringLiteral("MP3");
    if (ffmpegName == QLatin1String("vorbis"))
        return QStringLiteral("Vorbis");
    if (ffmpegName == QLatin1String("opus"))
        return QStringLiteral("Opus");
    // Without the cases above, vorbis and opus would come out of shown() as "VORBIS" and "OPUS".
    return shown(ffmpegName);
}

QString relabelled(const QString &storedLabel)
{
    // "AAC (m4a)" gives the codec aac, which audio() turns into "AAC".
    if (const auto former = formerAudioLabels().constFind(storedLabel); former != formerAudioLabels().cend())
        return audio(*former);
    // "PCM s24le": the codec's name behind "PCM ".
    if (storedLabel.startsWith(QLatin1String("PCM ")) && storedLabel.indexOf(QLatin1Char(' '), 4) < 0) {
        // Only one word may follow "PCM ", so "PCM 24 bits" falls through; "PCM s24le" is rebuilt
        // as "pcm_s24le", which the pattern accepts.
        const QString codec = QStringLiteral("pcm_") + storedLabel.mid(4);
        if (pcmForm().match(codec).hasMatch() || codec == QLatin1String("pcm_s24daud"))
            return audio(codec);
    }
    // Our own words for PCM, in either language.
    static const QRegularExpression ours(
        QStringLiteral("^PCM (\\d+)(?: bits( virgule flottante)?|-bit( float)?)$"));
    // "PCM 32-bit float" captures 32 and the float group, and is named again, so a label saved in
    // one language comes out in the current one.
    if (const QRegularExpressionMatch m = ours.match(storedLabel); m.hasMatch())
        return pcmName(m.captured(1).toInt(), m.hasCaptured(2) || m.hasCaptured(3));
    const QString name = storedLabel.toLower();
    // A label with a lower-case letter is not an upper-cased ffmpeg name and is kept: "Theora"
    // stays, while "WMAV2" goes on, lowered to "wmav2", and the table gives "WMA".
    if (storedLabel != name.toUpper())
        return storedLabel; // a label of ours
    // An upper-cased name missing from the table stays as stored.
    return known().value(name, storedLabel);
}

QString proRes(const std::optional<QString> &profile)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("Proxy"), QStringLiteral("Apple ProRes 422 Proxy")},
        {QStringLiteral("LT"), QStringLiteral("Apple ProRes 422 LT")},
        {QStringLiteral("Standard"), QStringLiteral("Apple ProRes 422")},
        {QStringLiteral("HQ"), QStringLiteral("Apple ProRes 422 HQ")},
        {QStringLiteral("4444"), QStringLiteral("Apple ProRes 4444")},
        {QStringLiteral("XQ"), QStringLiteral("Apple ProRes 4444 XQ")},
        {QStringLiteral("4444 XQ"), QStringLiteral("Apple ProRes 4444 XQ")},
    };
    // With no profile the bare name is given; an unknown profile goes in parentheses after it.
    if (!profile)
        return QStringLiteral("Apple ProRes");
    return names.value(*profile, QStringLiteral("Apple ProRes (") + *profile + QLatin1Char(')'));
}

QString container(const ContainerFacts &facts)
{
    // ffprobe names one demuxer by several comma-separated short names, so each is tested whole:
    // "mov,mp4,m4a,3gp,3g2,mj2" holds "mov".
    const QStringList formats = facts.formatName.split(QLatin1Char(','));
    if (formats.contains(QLatin1String("mov")) || formats.contains(QLatin1String("mp4")))
        return quickTimeKind(facts.majorBrand);
    if (formats.contains(QLatin1String("matroska")) || formats.contains(QLatin1String("webm")))
        return matroskaKind(facts.codecs, facts.fileName);
    if (!facts.formatLongName.isEmpty())
        return facts.formatLongName;
    if (!facts.formatName.isEmpty())
        return facts.formatName;
    return QStringLiteral("?");
}

QString containerShown(const SourceInfo &info, const QString &sourcePath)
{
    if (info.container == QLatin1String("Matroska / WebM")) {
        // Both format names send container() down its matroska branch; the brand stays empty
        // because that branch does not read it, and the source path supplies the suffix.
        ContainerFacts facts{QStringLiteral("matroska,webm"), info.container, QString(), {}, sourcePath};
        if (info.videoCodec)
            facts.codecs << *info.videoCodec;
        for (const AudioStreamInfo &stream : info.audioStreams)
            facts.codecs << stream.codec;
        return container(facts);
    }
    if (info.container == QLatin1String("QuickTime / MOV")) {
        static const QHash<QString, QString> bySuffix{
            {QStringLiteral("mov"), QStringLiteral("MOV (QuickTime)")}, {QStringLiteral("qt"), QStringLiteral("MOV (QuickTime)")},
            {QStringLiteral("mp4"), QStringLiteral("MP4")},             {QStringLiteral("m4a"), QStringLiteral("M4A")},
            {QStringLiteral("m4b"), QStringLiteral("M4B")},             {QStringLiteral("m4v"), QStringLiteral("M4V")},
            {QStringLiteral("3gp"), QStringLiteral("3GP")},             {QStringLiteral("3g2"), QStringLiteral("3G2")},
            {QStringLiteral("mj2"), QStringLiteral("MJ2 (Motion JPEG 2000)")}};
        // With no stored brand the suffix decides; an unknown suffix keeps the stored long name.
        return bySuffix.value(QFileInfo(sourcePath).suffix().toLower(), info.container);
    }
    return info.container;
}

} // namespace CodecNames
