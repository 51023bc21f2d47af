#pragma once

#include <QImage>
#include <QVideoFrame>

// The picture a video frame holds, in the colours it was made in: its
// colour matrix (BT.601, BT.709, BT.2020) and range honoured, as the paused
// picture's decode honours them, so that playing and paused pictures show
// the same colours. Frames already in RGB go through Qt's own conversion.
namespace PlayerPicture {

QImage imageOf(const QVideoFrame &frame);

} // namespace PlayerPicture
