/*
 * Builds a four-turn, two-voice spoken dialogue WAV with sox and espeak-ng, and lists the words it
 * says. `make` writes the recording once per folder and reuses it afterwards. `vocabulary` reads
 * the same turn table, so the audio and the expected words always match.
 */
#include "Dialogue.h"

#include "TestMedia.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace Dialogue {

namespace {

struct Turn {
    const char *voice;
    const char *text;
};

// Turns alternate between two voices; editing a turn changes both the audio and the vocabulary.
const Turn kTurns[] = {
    {"en-us", "How was your trip to the coast last week?"},
    {"en+f3", "It was lovely, thank you, warm and sunny."},
    {"en-us", "Did you visit the old lighthouse?"},
    {"en+f3", "Yes, we climbed all the way to the top."},
};

} // namespace

QString make(const QString &dir)
{
    const QString path = QDir(dir).filePath(QStringLiteral("dialogue.wav"));
    // An existing file is reused, so after changing `kTurns` the old recording must be deleted.
    if (QFileInfo::exists(path))
        return path;
    const QString pause = QDir(dir).filePath(QStringLiteral("dialogue-pause.wav"));
    // Writes 1.5 s of silence, mono 16-bit at 22050 Hz.
    TestMedia::run(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("22050"),
                                           QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                                           QStringLiteral("16"), pause, QStringLiteral("trim"), QStringLiteral("0"),
                                           QStringLiteral("1.5")});
    QStringList parts{pause};
    int i = 0;
    for (const Turn &turn : kTurns) {
        const QString part = QDir(dir).filePath(QStringLiteral("dialogue-turn%1.wav").arg(i++));
        TestMedia::run(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QString::fromLatin1(turn.voice),
                                                     QStringLiteral("-w"), part, QString::fromUtf8(turn.text)});
        // Order becomes pause, turn, pause, turn…, so every turn is bracketed by silence.
        parts << part << pause;
    }
    const QString partial = QDir(dir).filePath(QStringLiteral("making-dialogue.wav"));
    TestMedia::run(QStringLiteral("sox"), parts << partial);
    QFile::rename(partial, path);
    return path;
}

QStringList vocabulary()
{
    QStringList words;
    for (const Turn &turn : kTurns)
        for (QString w : QString::fromUtf8(turn.text).toLower().split(u' ', Qt::SkipEmptyParts))
            words << w.remove(QRegularExpression(QStringLiteral("[^a-z]")));
    return words;
}

} // namespace Dialogue
