#pragma once

#include <QString>

// What a proxy's own streams say, read from its container when it opens.
namespace PlayerStreams {

// The presented length of the first video track of a QuickTime / MP4 file
// (its track header's duration over the movie's time scale); 0 when the
// file is not one or holds no video.
double pictureSeconds(const QString &path);

} // namespace PlayerStreams
