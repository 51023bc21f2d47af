#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

class ToolProcess;

// How a film's picture encodes light, as its stream says. A phone records
// HDR by default: 10-bit BT.2020 pictures whose levels follow PQ or HLG, not
// the gamma of standard video. Shown or encoded as 8-bit standard pictures
// without mapping they come out washed out and dark, so every 8-bit picture
// made of them (the proxy, a re-encoded clip) is mapped to BT.709 first.
namespace PictureColour {

enum class Transfer { Standard, PQ, HLG };

struct Colour {
    Transfer transfer = Transfer::Standard;
    // Only read for HDR pictures; an HDR stream that does not say them is BT.2020.
    bool bt709Primaries = false;
    enum class Matrix { BT2020NonConstant, BT2020Constant, BT709 } matrix = Matrix::BT2020NonConstant;
    bool fullRange = false;

    bool isHdr() const { return transfer != Transfer::Standard; }
    bool operator==(const Colour &) const = default;
};

// ffprobe's arguments reporting the colour of the first video stream (the
// one the proxy's graph reads, [0:v:0]).
QStringList probeArguments(const QString &path);
// Reads that report (JSON); values it does not know count as standard video.
Colour read(const QByteArray &ffprobeJson);
// Probes `path` in `process`: standard video when ffprobe cannot tell (the
// film's own run then says what is wrong). Throws CancelledError.
QCoro::Task<Colour> probe(ToolProcess *process, QString path);

// The filters (a chain for ffmpeg's filter graph) that map an HDR picture to
// 8-bit BT.709, tagged so, ending on yuv420p; empty for standard video. The
// levels of the film's reference white (203 cd/m²) become the standard
// picture's white; brighter highlights are rolled off up to 1000 cd/m².
// Built from fixed texts only, whatever the stream said.
QString toStandard(const Colour &colour);

} // namespace PictureColour
