#pragma once

// What the benchmarks of whole screens share: the screen shown, painted,
// scrolled to its end and painted again, closed and gone; and their program,
// a large case against a small anchor in alternating pairs.

#include "RatioReporter.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace ScreenBench {

inline void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Shown at `size` up to its first painted frame, every scroll area taken to
// its end and painted, closed and deleted.
inline void showScrollAndClose(QWidget *screen, QSize size)
{
    screen->resize(size);
    screen->show();
    settle();
    benchmark::DoNotOptimize(screen->grab());
    for (QScrollArea *area : screen->findChildren<QScrollArea *>())
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    settle();
    benchmark::DoNotOptimize(screen->grab());
    screen->close();
    delete screen;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One case, with the size of its large side.
struct Case {
    const char *benchmark;  // the registered name
    const char *sizeFlag;   // e.g. "--items=": the large side's size
    const char *unit;       // e.g. "items", in the printed lines
    int size;               // the large side's default size
    int anchor;             // the anchor's size
    // Seconds of one open and close of a document of `size`, made once per side.
    std::function<std::function<double()>(int size)> prepare;
};

// The case's benchmark: --<size>=N (least 1) and --pairs=N (default and least
// 3), then the large side against the anchor in alternating pairs, reported
// as "open_close_s" and "ratio" (goal: under 2 s).
inline void registerCase(int argc, char **argv, Case c)
{
    int pairs = 3;
    const size_t flagLength = std::strlen(c.sizeFlag);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], c.sizeFlag, flagLength) == 0)
            c.size = std::max(1, std::atoi(argv[i] + flagLength));
        if (std::strncmp(argv[i], "--pairs=", 8) == 0)
            pairs = std::max(3, std::atoi(argv[i] + 8));
    }
    benchmark::RegisterBenchmark(c.benchmark,
                                 [c, pairs](benchmark::State &state) {
                                     const auto large = c.prepare(c.size);
                                     const auto anchor = c.prepare(c.anchor);
                                     const PairNames names{std::to_string(c.size) + ' ' + c.unit,
                                                           std::to_string(c.anchor) + ' ' + c.unit, 1};
                                     Pairs measured;
                                     for (auto _ : state)
                                         measured = alternate(pairs, large, anchor, names);
                                     reportAgainstAnchor(state, measured, names,
                                                         "open, paint, scroll to the end and close", "open_close_s",
                                                         2);
                                 })
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
}

} // namespace ScreenBench
