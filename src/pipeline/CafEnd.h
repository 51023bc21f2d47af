#pragma once

#include "pipeline/SourceEnd.h"

#include <QString>

#include <optional>

class QIODevice;

// What a Core Audio Format file's own chunks say of its end. Its data chunk
// names its size, or -1 when its writer could not go back (a pipe); a
// packet table names the frames of compressed sound. ffmpeg reads plain
// samples in fixed-size packets and calls the short last one corrupt: in
// such a file that is no damage. Bytes are untrusted: every size is
// checked against the file before use, and nothing fails.
namespace CafEnd {

struct Judgement {
    bool isCaf = false;
    // Plain samples (a fixed size per packet): they carry no check.
    bool plainSamples = false;
    SourceEnd::End end = SourceEnd::End::Unknown;
    // The length the chunks name, in seconds; none for a size left open.
    std::optional<double> promised = std::nullopt;
    bool operator==(const Judgement &) const = default;
};

Judgement judge(QIODevice &device);
Judgement judge(const QString &path);

} // namespace CafEnd
