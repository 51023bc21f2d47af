#include "editor/FrameDecoder.h"

#include "model/FrameTimes.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <QFile>
#include <QThread>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace {

struct FrameFree {
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

qint64 stampOf(const AVFrame *frame)
{
    return frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
}

// Reading further from where the decoder stands beats a seek up to about two
// groups of pictures ahead (the proxy's groups last a second).
constexpr double kReadOnSeconds = 2.5;

} // namespace

struct FrameDecoder::State {
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    SwsContext *scaler = nullptr;
    AVPacket *packet = nullptr;
    int stream = -1;
    double tick = 1; // seconds per time-base unit
    qint64 origin = 0; // the first picture's stamp
    FramePtr held;   // the last picture taken from the decoder, at or before the last target
    FramePtr ahead;  // a picture taken past the last target, not used yet
    bool draining = false;
    bool ended = false;
    Picture last;
    FrameRate lastRate;

    ~State()
    {
        held.reset();
        ahead.reset();
        sws_freeContext(scaler);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    double secondsOf(const AVFrame *frame) const { return double(stampOf(frame) - origin) * tick; }

    // The next picture in presentation order; none at the end or on an error.
    FramePtr next()
    {
        if (ahead)
            return std::move(ahead);
        if (ended)
            return {};
        FramePtr frame(av_frame_alloc());
        if (!frame)
            return {};
        for (;;) {
            int result = avcodec_receive_frame(codec, frame.get());
            if (result == 0) {
                if (stampOf(frame.get()) == AV_NOPTS_VALUE) {
                    av_frame_unref(frame.get());
                    continue;
                }
                return frame;
            }
            if (result != AVERROR(EAGAIN) || draining) {
                ended = true;
                return {};
            }
            result = av_read_frame(format, packet);
            if (result < 0) {
                draining = true;
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (packet->stream_index == stream)
                avcodec_send_packet(codec, packet); // a damaged packet is skipped
            av_packet_unref(packet);
        }
    }

    // To the key picture at or before an instant (the file's start for 0 or less).
    bool seekBefore(double seconds)
    {
        avcodec_flush_buffers(codec);
        held.reset();
        ahead.reset();
        draining = ended = false;
        const qint64 stamp = seconds > 0 ? origin + qint64(std::floor(seconds / tick)) : std::numeric_limits<qint64>::min() / 2;
        if (av_seek_frame(format, stream, stamp, AVSEEK_FLAG_BACKWARD) >= 0)
            return true;
        return avformat_seek_file(format, stream, std::numeric_limits<qint64>::min(), stamp, stamp, 0) >= 0;
    }

    QImage imageOf(const AVFrame *frame, int rotation)
    {
        const int w = frame->width;
        const int h = frame->height;
        if (w <= 0 || h <= 0)
            return {};
        scaler = sws_getCachedContext(scaler, w, h, AVPixelFormat(frame->format), w, h, AV_PIX_FMT_BGRA,
                                      SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler)
            return {};
        // Unmarked pictures of 720 lines and more are high definition, as players take them.
        int space = SWS_CS_ITU601;
        if (frame->colorspace == AVCOL_SPC_BT709 || (frame->colorspace == AVCOL_SPC_UNSPECIFIED && h >= 720))
            space = SWS_CS_ITU709;
        else if (frame->colorspace == AVCOL_SPC_BT2020_NCL || frame->colorspace == AVCOL_SPC_BT2020_CL)
            space = SWS_CS_BT2020;
        sws_setColorspaceDetails(scaler, sws_getCoefficients(space), frame->color_range == AVCOL_RANGE_JPEG,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
        QImage image(w, h, QImage::Format_RGB32); // B, G, R, 255 in memory: BGRA
        if (image.isNull())
            return {};
        uint8_t *planes[4] = {image.bits(), nullptr, nullptr, nullptr};
        const int lines[4] = {int(image.bytesPerLine()), 0, 0, 0};
        sws_scale(scaler, frame->data, frame->linesize, 0, h, planes, lines);
        if (rotation != 0)
            image = image.transformed(QTransform().rotate(rotation));
        return image;
    }
};

FrameDecoder::FrameDecoder() = default;

FrameDecoder::~FrameDecoder() = default;

bool FrameDecoder::isOpen() const
{
    return d != nullptr;
}

void FrameDecoder::close()
{
    d.reset();
    m_aspect = 0;
    m_rotation = 0;
}

namespace {
// A file that is not a film says so by the answer, not on the terminal.
void quietLibraries()
{
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
}
} // namespace

bool FrameDecoder::isWhole(const QString &path)
{
    // What cannot be read as media at all is the engine's to report.
    return wholeness(path).value_or(true);
}

std::optional<bool> FrameDecoder::wholeness(const QString &path)
{
    quietLibraries();
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    int64_t end = 0;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream *stream = format->streams[i];
        const int count = avformat_index_get_entries_count(stream);
        for (int k = 0; k < count; ++k)
            if (const AVIndexEntry *entry = avformat_index_get_entry(stream, k))
                end = std::max<int64_t>(end, entry->pos + entry->size);
    }
    const int64_t size = format->pb ? avio_size(format->pb) : -1;
    avformat_close_input(&format);
    return !(size >= 0 && end > size);
}

bool FrameDecoder::open(const QString &path)
{
    close();
    quietLibraries();
    auto s = std::make_unique<State>();
    if (avformat_open_input(&s->format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return false;
    if (avformat_find_stream_info(s->format, nullptr) < 0)
        return false;
    const AVCodec *decoder = nullptr;
    const int index = av_find_best_stream(s->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (index < 0 || !decoder)
        return false;
    AVStream *stream = s->format->streams[index];
    if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)
        return false; // a cover picture is no video
    for (unsigned i = 0; i < s->format->nb_streams; ++i)
        if (int(i) != index)
            s->format->streams[i]->discard = AVDISCARD_ALL;
    s->codec = avcodec_alloc_context3(decoder);
    s->packet = av_packet_alloc();
    if (!s->codec || !s->packet || avcodec_parameters_to_context(s->codec, stream->codecpar) < 0)
        return false;
    s->codec->thread_count = std::clamp(QThread::idealThreadCount(), 1, 4);
    if (avcodec_open2(s->codec, decoder, nullptr) < 0)
        return false;
    s->stream = index;
    s->tick = av_q2d(stream->time_base);
    if (!(s->tick > 0))
        return false;

    // A phone's portrait film is stored sideways with a turn to apply.
    int rotation = 0;
    size_t size = 0;
    if (const uint8_t *matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
        matrix && size >= 9 * sizeof(int32_t)) {
        const double angle = -av_display_rotation_get(reinterpret_cast<const int32_t *>(matrix));
        if (std::isfinite(angle))
            rotation = ((int(std::lround(angle / 90)) % 4 + 4) % 4) * 90;
    }

    // The first picture: where frame 0 stands, and the pixels' shape.
    FramePtr first = s->next();
    if (!first || first->width <= 0 || first->height <= 0)
        return false;
    s->origin = stampOf(first.get());
    const AVRational sar = av_guess_sample_aspect_ratio(s->format, stream, first.get());
    const double pixel = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
    double aspect = first->width * pixel / first->height;
    if (rotation == 90 || rotation == 270)
        aspect = 1 / aspect;
    s->held = std::move(first);
    d = std::move(s);
    m_aspect = aspect;
    m_rotation = rotation;
    return true;
}

FrameDecoder::Picture FrameDecoder::decode(qint64 frame, const FrameRate &rate, const std::function<bool()> &stop)
{
    if (!d || frame < 0 || !rate.isValid())
        return {};
    if (d->last.frame == frame && d->lastRate == rate && !d->last.image.isNull())
        return d->last;
    const double target = FrameTimes::startOf(rate, frame);
    const double slack = 0.25 / rate.perSecond(); // stamps are rounded to the file's time base
    const auto answer = [&](qint64 named) {
        Picture picture{d->imageOf(d->held.get(), m_rotation), named};
        if (picture.image.isNull())
            return Picture{};
        d->last = picture;
        d->lastRate = rate;
        return picture;
    };

    // Read on from where the decoder stands when the target is a little
    // ahead; otherwise from the key picture before it.
    double from = target;
    const bool readOn = d->held && d->secondsOf(d->held.get()) <= target + slack
                        && target - d->secondsOf(d->held.get()) < kReadOnSeconds;
    if (!readOn && !d->seekBefore(from))
        return {};
    double back = 1;
    for (;;) {
        if (stop && stop())
            return {};
        FramePtr picture = d->next();
        if (!picture) {
            // Past the last picture: the last one shows, named as its own frame.
            if (!d->held)
                return {};
            return answer(std::min(frame, FrameTimes::frameAt(rate, d->secondsOf(d->held.get()) + slack)));
        }
        const double at = d->secondsOf(picture.get());
        if (at > target + slack) {
            if (d->held) {
                d->ahead = std::move(picture);
                return answer(frame);
            }
            if (from <= 0) {
                // Nothing starts before the target: the first picture shows.
                d->held = std::move(picture);
                return answer(FrameTimes::frameAt(rate, at + slack));
            }
            // The key picture found starts after the target (its group is
            // open, or the seek went by decoding order): start earlier.
            from = std::max(target - back, 0.0);
            back *= 2;
            if (!d->seekBefore(from))
                return {};
            continue;
        }
        d->held = std::move(picture);
        if (at >= target - slack)
            return answer(frame);
    }
}
