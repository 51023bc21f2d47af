#include "pipeline/CodecNames.h"

#include <QHash>

namespace CodecNames {

namespace {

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

} // namespace

QString shown(const QString &ffmpegName)
{
    return known().value(ffmpegName, ffmpegName.toUpper());
}

QString relabelled(const QString &storedLabel)
{
    const QString name = storedLabel.toLower();
    if (storedLabel != name.toUpper())
        return storedLabel; // a label of ours
    return known().value(name, storedLabel);
}

} // namespace CodecNames
