/*
 * Converts a Qt video frame to an RGB32 image with libswscale, so its colour matrix and range
 * decide the colours. avFormatOf maps Qt's YUV pixel formats to FFmpeg's, matrixOf picks the
 * matrix, and imageOf maps the frame read-only for one sws_scale call. Formats with no mapping
 * fall back to QVideoFrame::toImage. Every return after a successful map unmaps the frame first.
 */
#include "editor/PlayerPicture.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <QVideoFrameFormat>

#include <memory>

namespace PlayerPicture {

namespace {

// YV12 holds V before U, so it is read as YUV420P with planes 1 and 2 swapped by imageOf. Any
// other unlisted format gives AV_PIX_FMT_NONE.
AVPixelFormat avFormatOf(QVideoFrameFormat::PixelFormat format, bool &swapChroma)
{
    swapChroma = false;
    switch (format) {
    case QVideoFrameFormat::Format_YUV420P:
        return AV_PIX_FMT_YUV420P;
    case QVideoFrameFormat::Format_YV12:
        swapChroma = true;
        return AV_PIX_FMT_YUV420P;
    case QVideoFrameFormat::Format_YUV422P:
        return AV_PIX_FMT_YUV422P;
    case QVideoFrameFormat::Format_NV12:
        return AV_PIX_FMT_NV12;
    case QVideoFrameFormat::Format_NV21:
        return AV_PIX_FMT_NV21;
    case QVideoFrameFormat::Format_UYVY:
        return AV_PIX_FMT_UYVY422;
    case QVideoFrameFormat::Format_YUYV:
        return AV_PIX_FMT_YUYV422;
    case QVideoFrameFormat::Format_P010:
        return AV_PIX_FMT_P010LE;
    case QVideoFrameFormat::Format_YUV420P10:
        return AV_PIX_FMT_YUV420P10LE;
    default:
        return AV_PIX_FMT_NONE;
    }
}

// Unmarked frames by height: 1280x720 gives BT.709, 720x576 gives BT.601.
int matrixOf(const QVideoFrameFormat &format)
{
    switch (format.colorSpace()) {
    case QVideoFrameFormat::ColorSpace_BT709:
        return SWS_CS_ITU709;
    case QVideoFrameFormat::ColorSpace_BT2020:
        return SWS_CS_BT2020;
    case QVideoFrameFormat::ColorSpace_BT601:
        return SWS_CS_ITU601;
    default:
        // Unmarked pictures of 720 lines and more are high definition, as
        // the paused picture's decode takes them.
        return format.frameHeight() >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

// Deleter for unique_ptr, so the scaler is freed on each return path.
struct ScalerFree {
    void operator()(SwsContext *c) const { sws_freeContext(c); }
};

} // namespace

QImage imageOf(const QVideoFrame &frame)
{
    if (!frame.isValid())
        return {};
    const QVideoFrameFormat format = frame.surfaceFormat();
    bool swapChroma = false;
    const AVPixelFormat source = avFormatOf(format.pixelFormat(), swapChroma);
    if (source == AV_PIX_FMT_NONE)
        return QVideoFrame(frame).toImage();
    const int w = frame.width();
    const int h = frame.height();
    if (w <= 0 || h <= 0)
        return {};
    QVideoFrame mapped(frame);
    if (!mapped.map(QVideoFrame::ReadOnly))
        return {};
    // Input and output sizes match, so only the pixel format and colours change.
    std::unique_ptr<SwsContext, ScalerFree> scaler(
        sws_getContext(w, h, source, w, h, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    QImage image(w, h, QImage::Format_RGB32); // B, G, R, 255 in memory
    if (!scaler || image.isNull()) {
        mapped.unmap();
        return {};
    }
    const bool full = format.colorRange() == QVideoFrameFormat::ColorRange_Full;
    // The destination is full range with default coefficients. Brightness is 0, and contrast and
    // saturation are 1 << 16, which is 1.0 in libswscale's 16.16 fixed point.
    sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(matrixOf(format)), full ? 1 : 0,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    const uint8_t *planes[4] = {};
    int lines[4] = {};
    // At most four planes are taken; the rest stay null with zero stride.
    for (int p = 0; p < std::min(mapped.planeCount(), 4); ++p) {
        planes[p] = mapped.bits(p);
        lines[p] = mapped.bytesPerLine(p);
    }
    if (swapChroma) {
        std::swap(planes[1], planes[2]);
        std::swap(lines[1], lines[2]);
    }
    uint8_t *out[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int outLines[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(scaler.get(), planes, lines, 0, h, out, outLines);
    mapped.unmap();
    return image;
}

} // namespace PlayerPicture
