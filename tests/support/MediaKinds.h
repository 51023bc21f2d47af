#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Files of every kind users bring, as their writers leave them: written to a
// file (the writer went back to its header), written to a pipe (it could
// not), and cut short by an interrupted copy. The sound is 6 s of the test
// voice (10 s with 4 s of silence first for "mp3-vbr-silence"); a video's
// picture is 160x120 at 25 fps and, in Matroska and WebM, runs 5 s past the
// sound, as screen and browser recorders leave it. Each file is written
// into `dir` once and its path returned; std::runtime_error when a program
// fails.
namespace MediaKinds {

struct Kind {
    const char *name;
    // The file's length: its sound's, or its picture's where that is longer.
    double seconds;
    // What a cut file of this kind is told: "of Y s" with Y the length its
    // structure (or its sample tables) promised, or, none, that its end is
    // missing. `cutTold` false: the kind cannot tell that it was cut.
    std::optional<double> promised;
    bool cutTold = true;
    bool video = false;
};

// Every kind, in the order of the tables that use them.
const QList<Kind> &all();
const Kind &kind(const QString &name);

QString whole(const QString &dir, const QString &name);
// Its first `percent` per cent of bytes.
QString cut(const QString &dir, const QString &name, int percent);
// Its bytes up to the first boundary of its units (a frame, an Ogg page, a
// Matroska cluster, a fragment, a PES packet, a sample) at or after
// `percent` per cent: cut where nothing is torn.
QString cutBetween(const QString &dir, const QString &name, int percent);
// Its bytes from 40 % to 60 % overwritten with noise, its end whole.
QString damaged(const QString &dir, const QString &name);

} // namespace MediaKinds
