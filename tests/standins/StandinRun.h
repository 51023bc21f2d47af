#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Running the built stand-ins and making short spoken test audio.
namespace standin {

// A file of the development tools folder.
QString devTool(const QString &rel);

struct ToolRun {
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
};

ToolRun run(const QString &program, const QStringList &args,
        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());

// One spoken turn: espeak-ng's voice (with extra espeak-ng arguments), made
// 16 kHz mono 16-bit and trimmed of the silence around it.
struct Turn {
    QString voice;
    QString text;
    QStringList espeakArgs;
};

// Speaks the turns one after another with `pause` seconds of silence after
// each (and `lead` before the first) into `wav`. Fills `spans` with where
// each turn's speech lies, in seconds. False when a tool failed.
struct Span {
    double start = 0, end = 0;
};
bool speak(const QList<Turn> &turns, double pause, double lead, const QString &wav, QList<Span> &spans);

// The eight turns of an interview, questions and answers alternating: a few
// seconds each when spoken.
inline constexpr const char *kInterviewLines[8] = {
    "How did you first get interested in building boats?",
    "My grandfather had a small yard by the river, and I spent every summer there.",
    "What was the hardest part of your first year?",
    "Money, mostly. Timber is expensive and nobody pays before the boat floats.",
    "Did your family support the decision?",
    "My mother worried a lot, but my father lent me his old tools.",
    "How long does one boat take to finish?",
    "A small rowing boat takes about three months of steady work.",
};

// A voice of espeak-ng: its name and extra arguments. Note that espeak-ng
// takes no variant after "en-gb" ("en-gb+f3" is its plain man's voice): the
// British woman is "en+f3".
struct Voice {
    const char *name;
    QStringList args;
};

// The interview's eight lines, questions in voice `a` and answers in voice
// `b`, 0.6 s apart after 0.3 s, and where each turn's speech lies. Made once
// for each pair of voices in a test program, only to be read: an empty path
// when a tool failed.
struct Interview {
    QString wav;
    QList<Span> spans;
};
Interview interview(const Voice &a, const Voice &b);

// A WAV of `seconds` of digital silence.
bool silence(double seconds, const QString &wav);

// Duration of a sound file in seconds (soxi), -1 on failure.
double duration(const QString &path);

// The two numbers closing a "start = ..., end = ..." line, in seconds.
QList<Span> vadSegments(const QString &output);

// Turns "<start> -- <end> speaker_NN" of the diarization output.
struct SpeakerTurn {
    double start = 0, end = 0;
    int speaker = -1;
};
QList<SpeakerTurn> speakerTurns(const QString &output);

} // namespace standin
