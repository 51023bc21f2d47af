#pragma once

#include <QString>

// Codec names as users know them ("Theora", "WMA"), from the names ffmpeg
// gives its codecs ("theora", "wmav2").
namespace CodecNames {
// The known name of an ffmpeg codec, else the codec name upper-cased.
QString shown(const QString &ffmpegName);
// A label stored by an earlier version as the upper-cased ffmpeg name
// ("WMAV2"): the known name; any other label unchanged.
QString relabelled(const QString &storedLabel);
} // namespace CodecNames
