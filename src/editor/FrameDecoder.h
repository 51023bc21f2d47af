#pragma once

#include "model/FrameRate.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Decodes the picture of a given frame from a media file with FFmpeg's
// libraries: the paused picture of the editor, so that the picture and the
// timecode come from one frame number, whatever the playing engine does.
// Not thread-safe: one thread uses one decoder.
class FrameDecoder
{
public:
    struct Picture {
        QImage image;     // upright, in the file's own pixels (not square ones)
        qint64 frame = -1; // the frame it is the picture of
    };

    FrameDecoder();
    ~FrameDecoder();
    FrameDecoder(const FrameDecoder &) = delete;
    FrameDecoder &operator=(const FrameDecoder &) = delete;

    // Whether a media file holds every byte its own index points to (a copy
    // or a write cut short does not). A file that does not open as media
    // says nothing here.
    static bool isWhole(const QString &path);
    // The same, and none for a file that does not open as media at all.
    static std::optional<bool> wholeness(const QString &path);

    // Opens a file and reads its first picture. False for a file without
    // video or one that cannot be read.
    bool open(const QString &path);
    void close();
    bool isOpen() const;

    // The picture's width over its height as it is shown: its pixel shape
    // (non-square pixels of a tape capture or an anamorphic film) and its
    // rotation applied. 0 before a file is open.
    double displayAspect() const { return m_aspect; }
    // Clockwise turn that makes the picture upright (0, 90, 180 or 270).
    int rotation() const { return m_rotation; }

    // The picture on show during `frame` at `rate`: the last picture that
    // starts at or before that frame's start (for a film of that rate, the
    // frame itself, counted from the first picture). Past the last picture,
    // the last one, named by its own frame. An empty picture on failure, or
    // when `stop` answers true while decoding.
    Picture decode(qint64 frame, const FrameRate &rate, const std::function<bool()> &stop = {});

private:
    struct State;
    std::unique_ptr<State> d;
    double m_aspect = 0;
    int m_rotation = 0;
};
