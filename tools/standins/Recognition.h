#pragma once

#include <QString>
#include <QList>

#include <optional>

// What a recogniser heard in one file, on that file's own time line.
struct HeardToken {
    QString text;               // as whisper prints it: a leading space starts a word
    double start = 0;           // seconds
    double end = 0;
    std::optional<double> p;    // absent: no probability is written
};

struct HeardSegment {
    QString text;
    double start = 0;
    double end = 0;
    QList<HeardToken> tokens;
};

struct Heard {
    QString language;           // empty: the one asked for (or "en" for "auto")
    QList<HeardSegment> segments;
};
