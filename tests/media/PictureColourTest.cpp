/*
 * Checks how PictureColour turns an ffprobe JSON report into a Colour, and how that Colour becomes
 * zscale filter text, both on its own and inside Proxy's filter graph. Each case gives only one
 * stream's tags, and the report helper wraps them in the envelope of programs and streams.
 */
#include "pipeline/PictureColour.h"
#include "pipeline/Proxy.h"

#include <gtest/gtest.h>

namespace {

using PictureColour::Colour;
using PictureColour::Transfer;

// The stream text is pasted in as it stands, so an empty string gives a report with no streams.
QByteArray report(const char *stream)
{
    return QByteArray("{\"programs\": [], \"streams\": [") + stream + "]}";
}

} // namespace

// What ffprobe says of the first video stream decides the mapping, through
// fixed choices: an unknown or hostile value is standard video, and nothing
// it says reaches the filter text.
TEST(PictureColour, TheStreamsTagsDecideThroughFixedChoices)
{
    struct Case {
        const char *stream;
        Colour expected;
    };
    const Case cases[] = {
        {R"({"color_range": "tv", "color_space": "bt2020nc", "color_transfer": "smpte2084", "color_primaries": "bt2020"})",
         Colour{Transfer::PQ, false, Colour::Matrix::BT2020NonConstant, false}},
        {R"({"color_range": "pc", "color_space": "bt2020c", "color_transfer": "arib-std-b67"})",
         Colour{Transfer::HLG, false, Colour::Matrix::BT2020Constant, true}},
        {R"({"color_space": "bt709", "color_transfer": "smpte2084", "color_primaries": "bt709"})",
         Colour{Transfer::PQ, true, Colour::Matrix::BT709, false}},
        {R"({"color_range": "tv", "color_space": "bt709", "color_transfer": "bt709", "color_primaries": "bt709"})",
         Colour{Transfer::Standard, true, Colour::Matrix::BT709, false}},
        {R"({"color_transfer": "smpte2084,drawtext=text=x", "color_space": "bt2020nc:t=linear"})", Colour{}},
        {R"({})", Colour{}},
    };
    // A tag value with extra filter syntax appended matches no known name, so the fifth case falls
    // back to the default Colour, as do empty tags, text that is not JSON and a report with no
    // streams.
    for (const Case &c : cases)
        EXPECT_EQ(PictureColour::read(report(c.stream)), c.expected) << c.stream;
    EXPECT_EQ(PictureColour::read("not json"), Colour{});
    EXPECT_EQ(PictureColour::read(report("")), Colour{});

    // The default Colour adds no mapping step at all.
    EXPECT_TRUE(PictureColour::toStandard(Colour{}).isEmpty());
    const QString hlg = PictureColour::toStandard(Colour{Transfer::HLG, false, Colour::Matrix::BT2020Constant, true});
    // Full range in the HLG case shows as rin=full, after tin, pin and min.
    EXPECT_TRUE(hlg.startsWith(QLatin1String("zscale=tin=arib-std-b67:pin=bt2020:min=bt2020c:rin=full:t=linear:p=bt2020:")))
        << hlg.toStdString();
}

TEST(PictureColour, TheProxyOfAnHdrPictureIsMappedOnceSmall)
{
    MediaItem item;
    item.info.videoCodec = QStringLiteral("hevc");
    item.audio = AudioChoice{0, std::nullopt, 2, QStringLiteral("AAC"), QStringLiteral("Track 1")};
    // Only the transfer is given, yet the graph names bt2020 primaries, the non-constant matrix
    // and limited range. The picture is scaled to at most 720 lines before the single tone-map
    // chain.
    EXPECT_EQ(Proxy::filterGraph(item, Colour{Transfer::PQ}).toStdString(),
              "[0:v:0]scale=-2:'min(720,ih)':flags=bicubic,"
              "zscale=tin=smpte2084:pin=bt2020:min=bt2020nc:rin=limited:t=linear:p=bt2020:npl=203,format=gbrpf32le,"
              "zscale=p=bt709,tonemap=mobius:param=0.8:peak=4.926,zscale=t=bt709:m=bt709:r=limited,format=yuv420p[v];"
              "[0:a:0]aformat=channel_layouts=stereo,aresample=48000,aresample@gaps=async=1:min_hard_comp=0.02,"
              "aresample@start=async=1:min_hard_comp=0.001:first_pts=0[ap]");
}
