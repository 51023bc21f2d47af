#pragma once

#include <QString>

// A recognised word before cleaning, in source time. `p` is the mean token
// probability, 0 to 1. Made by the transcription, filtered by quality control.
struct RawWord {
    QString text;
    double start = 0;
    double end = 0;
    double p = 0;
    bool operator==(const RawWord &) const = default;
};
