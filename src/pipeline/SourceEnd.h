#pragma once

#include <QString>

#include <optional>

class QIODevice;

// What a source file's own structure says of its end: whole or cut, and the
// length it truly names. A length ffprobe estimates from the bit rate, or a
// size a writer left open because it could not go back, is no promise; a
// frame, block or sample the file ends inside is a cut. Every reader here
// takes untrusted bytes: reads are bounded, sizes checked against the file,
// and nothing fails (what cannot be read is judged Unknown). Files are told
// apart by their content, never by their name.
namespace SourceEnd {

enum class Kind { Other, Wav, Mp3, Adts, Flac, Ogg, Matroska, Mp4, MpegTs, Au };

enum class End {
    Unknown, // the structure cannot tell (or is not understood)
    Whole,   // the last frame, block, page or sample is all there
    Cut,     // the file ends inside what it began
};

struct Judgement {
    Kind kind = Kind::Other;
    End end = End::Unknown;
    // The length of the chosen audio that the structure names: a WAV's or
    // an AU's data size, FLAC's total samples, an MP3's frame count. None
    // where it names none.
    std::optional<double> promised = std::nullopt;
    // The file names its length somewhere ffprobe reads it (a header, an
    // index, its last page): false where ffprobe can only guess from the
    // bit rate or the size (an MP3 without a length header, raw AAC, FLAC
    // from a pipe, a WAV or AU whose writer left the size open, a fragmented
    // MP4, whose length is the sum of the fragments there are).
    bool namesLength = true;
    // An MP4 written in fragments: its index names no length.
    bool fragmented = false;
    // ffprobe's stream lengths come from the structure (MP4/MOV sample
    // tables, and the kinds not read here): they may be compared with. An
    // MPEG-TS's are its first and last timestamps, what is there.
    bool probedLengthsHold() const { return kind == Kind::Other || (kind == Kind::Mp4 && !fragmented); }
    bool operator==(const Judgement &) const = default;
};

// The file at `path`, its `audioOrdinal`-th audio stream being the one read.
Judgement judge(const QString &path, qint64 audioOrdinal = 0);
// The same over any readable, seekable device (a file, bytes in memory).
Judgement judge(QIODevice &device, qint64 audioOrdinal = 0);

// An Ogg file whose end is missing: its last page is torn, or a stream
// that began in it never reached its end-of-stream page. False for a whole
// Ogg file and for any other file.
bool oggEndMissing(const QString &path);

} // namespace SourceEnd
