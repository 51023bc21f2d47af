/*
 * Works out how a film's first video stream encodes light and turns that into an ffmpeg filter
 * chain that maps HDR pictures to 8-bit BT.709. probe runs ffprobe in the given ToolProcess with
 * the arguments from probeArguments, and read parses its JSON into a Colour. toStandard then
 * builds the filters from that Colour alone. Any failed probe except a cancel yields standard
 * video.
 */
#include "pipeline/PictureColour.h"

#include "pipeline/MediaProbe.h"
#include "pipeline/ToolProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace PictureColour {

QStringList probeArguments(const QString &path)
{
    return {QStringLiteral("-v"),
            QStringLiteral("error"),
            QStringLiteral("-select_streams"),
            QStringLiteral("v:0"),
            QStringLiteral("-show_entries"),
            QStringLiteral("stream=color_transfer,color_primaries,color_space,color_range"),
            QStringLiteral("-of"),
            QStringLiteral("json"),
            MediaProbe::pathArgument(path)};
}

Colour read(const QByteArray &ffprobeJson)
{
    // A missing or malformed report gives an empty array here, so the item counts as standard
    // video.
    const QJsonArray streams =
        QJsonDocument::fromJson(ffprobeJson).object().value(QLatin1String("streams")).toArray();
    Colour colour;
    if (streams.isEmpty())
        return colour;
    const QJsonObject stream = streams.first().toObject();
    const auto value = [&](const char *key) { return stream.value(QLatin1String(key)).toString(); };
    const QString transfer = value("color_transfer");
    // Any other transfer keeps Standard, so isHdr is false and toStandard ignores the remaining
    // fields.
    if (transfer == QLatin1String("smpte2084"))
        colour.transfer = Transfer::PQ;
    else if (transfer == QLatin1String("arib-std-b67"))
        colour.transfer = Transfer::HLG;
    colour.bt709Primaries = value("color_primaries") == QLatin1String("bt709");
    const QString matrix = value("color_space");
    // Any other or absent matrix keeps the BT.2020 non-constant default.
    if (matrix == QLatin1String("bt2020c"))
        colour.matrix = Colour::Matrix::BT2020Constant;
    else if (matrix == QLatin1String("bt709"))
        colour.matrix = Colour::Matrix::BT709;
    // Only "pc" means full range; "tv" or an absent value gives limited.
    colour.fullRange = value("color_range") == QLatin1String("pc");
    return colour;
}

QCoro::Task<Colour> probe(ToolProcess *process, QString path)
{
    const QString program = Tools::find(QStringLiteral("ffprobe"), QStringLiteral("bin/ffprobe"));
    try {
        // Only the tool's standard output is parsed; a failed run throws and is caught below.
        co_return read((co_await process->run(program, probeArguments(path))).out);
    } catch (const CancelledError &) {
        throw;
    } catch (...) {
        co_return Colour{};
    }
}

QString toStandard(const Colour &colour)
{
    if (!colour.isHdr())
        return {};
    // Only HDR gets here, so anything other than PQ is HLG.
    const char *transfer = colour.transfer == Transfer::PQ ? "smpte2084" : "arib-std-b67";
    const char *primaries = colour.bt709Primaries ? "bt709" : "bt2020";
    // For example, BT2020Constant gives bt2020c, while the default BT2020NonConstant gives
    // bt2020nc.
    const char *matrix = colour.matrix == Colour::Matrix::BT709            ? "bt709"
                         : colour.matrix == Colour::Matrix::BT2020Constant ? "bt2020c"
                                                                           : "bt2020nc";
    const char *range = colour.fullRange ? "full" : "limited";
    // Linear light with the reference white at 1 (npl: its luminance), the
    // BT.709 primaries (colours outside them are clipped), then highlights
    // above 0.8 rolled off so that 1000 cd/m² (4.926 times the white) is the
    // brightest the picture holds, and the BT.709 curve and matrix.
    return QStringLiteral("zscale=tin=%1:pin=%2:min=%3:rin=%4:t=linear:p=%2:npl=203,format=gbrpf32le,"
                          "zscale=p=bt709,tonemap=mobius:param=0.8:peak=4.926,"
                          "zscale=t=bt709:m=bt709:r=limited,format=yuv420p")
        .arg(QLatin1String(transfer), QLatin1String(primaries), QLatin1String(matrix), QLatin1String(range));
}

} // namespace PictureColour
