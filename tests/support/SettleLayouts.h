#pragma once

#include <QCoreApplication>
#include <QEvent>

// Lays out what waits to be laid out, to the window. A widget whose size
// hint changes asks its parent by a posted request, which the parent's
// layout answers with a request of its own: one round per level, so a single
// pass of the event loop may leave the outer levels as they were, and how
// many levels one pass reaches depends on the machine's load.
inline void settleLayouts()
{
    constexpr int kLevels = 16; // deeper than any widget tree of ours
    for (int level = 0; level < kLevels; ++level)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
}
