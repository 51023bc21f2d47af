#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <cstdlib>

// Pixel checks on grabbed widgets.
namespace pixels {

// Colours equal within a small tolerance per channel (rounding, blending).
inline bool near(const QColor &a, const QColor &b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

inline int distance(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// The pixel of the rectangle that stands out most from the background: the
// heart of a text's strokes.
inline QColor inkOn(const QImage &image, const QRect &rect, const QColor &background)
{
    QColor ink = background;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (distance(image.pixelColor(x, y), background) > distance(ink, background))
                ink = image.pixelColor(x, y);
    return ink;
}

// Text in the colour, legible on the background: the strongest ink of the
// rectangle is much nearer the colour than the background (thin strokes of
// small text never reach the colour itself).
inline bool textIn(const QImage &image, const QRect &rect, const QColor &colour, const QColor &background)
{
    const QColor ink = inkOn(image, rect, background);
    return distance(ink, colour) * 3 < distance(ink, background);
}

// A run of inked columns and the blank columns on either side of it up to
// the next ink (or the image's edge).
struct InkRun {
    int left = 0, right = -1, blankLeft = 0, blankRight = 0;
};

// The run of columns holding `middle` among those `inked(x)` says hold ink,
// in an image `width` columns wide.
template <typename Inked>
InkRun inkRunAround(int width, int middle, Inked inked)
{
    InkRun run;
    run.left = run.right = middle;
    while (inked(run.left - 1))
        --run.left;
    while (inked(run.right + 1))
        ++run.right;
    for (int x = run.left - 1; x >= 0 && !inked(x); --x)
        ++run.blankLeft;
    for (int x = run.right + 1; x < width && !inked(x); ++x)
        ++run.blankRight;
    return run;
}

} // namespace pixels
