/*
 * Runs pocketsphinx_continuous on samples written to its standard input, reports progress from its
 * timed word output, and parses that output into segments of word tokens. modelDir checks the
 * installation, and its result is passed to recognise. parseTimedWords splits utterances, and long
 * stretches at pauses. wordProbability maps each confidence to a token's p, which englishScore
 * averages.
 */
#include "SphinxRecogniser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <sys/prctl.h>
#include <stdexcept>

namespace sphinx {

namespace {

const char *const kModelDir = "/usr/share/pocketsphinx/model/en-us";
constexpr double kLongSegment = 8.0; // a pause after this many seconds ends a segment

QString program() { return QStandardPaths::findExecutable(QStringLiteral("pocketsphinx_continuous")); }

bool isFiller(const QString &word)
{
    // Markers such as "<sil>" begin with one of these characters, so they never become words.
    return word.startsWith(u'<') || word.startsWith(u'[') || word.startsWith(u'+');
}

} // namespace

QString modelDir()
{
    const QDir dir(QString::fromUtf8(kModelDir));
    const bool complete = dir.exists(QStringLiteral("en-us/mdef")) && dir.exists(QStringLiteral("en-us.lm.bin"))
        && dir.exists(QStringLiteral("cmudict-en-us.dict"));
    // Empty unless all three model files exist and the program is on the PATH, so callers test one
    // value for both.
    return complete && !program().isEmpty() ? dir.path() : QString();
}

double wordProbability(double posterior)
{
    // Clamping keeps pow defined for stray values. A posterior of 0.1 becomes about 0.25, and 0.5
    // becomes about 0.66.
    return std::pow(std::clamp(posterior, 0.0, 1.0), 0.6);
}

double englishScore(const Heard &heard)
{
    double sum = 0;
    int count = 0;
    for (const HeardSegment &segment : heard.segments)
        for (const HeardToken &token : segment.tokens) {
            // A token without a probability counts as 0 yet still adds to the count, lowering the
            // mean.
            sum += token.p.value_or(0.0);
            ++count;
        }
    return count > 0 ? sum / count : 0.0;
}

Heard parseTimedWords(const QString &output)
{
    Heard heard;
    HeardSegment current;
    bool pauseSeen = false;
    // close emits the current segment only when it holds words, then resets it and the pause flag.
    // It runs at each "<s>" and once at the end.
    const auto close = [&] {
        if (!current.tokens.isEmpty())
            heard.segments.append(current);
        current = {};
        pauseSeen = false;
    };
    // Strips a numbered suffix of the form "(2)" from a word, so "read(2)" becomes "read".
    static const QRegularExpression alternative(QStringLiteral("\\(\\d+\\)$"));
    for (const QString &line : output.split(u'\n')) {
        const QStringList f = line.split(u' ', Qt::SkipEmptyParts);
        // Only lines of exactly four fields with three numbers are word lines. Everything else in
        // the output is skipped.
        if (f.size() != 4)
            continue;
        bool ok1 = false, ok2 = false, ok3 = false;
        const double start = f[1].toDouble(&ok1), end = f[2].toDouble(&ok2), conf = f[3].toDouble(&ok3);
        if (!ok1 || !ok2 || !ok3)
            continue;
        if (f[0] == QLatin1String("<s>")) {
            close();
            continue;
        }
        if (isFiller(f[0])) {
            pauseSeen = pauseSeen || f[0] == QLatin1String("<sil>");
            continue;
        }
        // A segment is cut only after a silence, and only once it would run past 8 seconds. With
        // current.start at 0.0, a word ending at 8.5 after "<sil>" opens a new segment, while one
        // ending at 7.9 joins the current one.
        if (pauseSeen && !current.tokens.isEmpty() && end - current.start > kLongSegment)
            close();
        pauseSeen = false;
        QString word = f[0];
        word.remove(alternative);
        if (current.tokens.isEmpty())
            current.start = start;
        current.end = end;
        current.text += u' ' + word;
        current.tokens.append({u' ' + word, start, end, wordProbability(conf)});
    }
    close();
    return heard;
}

Heard recognise(const std::vector<int16_t> &samples, const QString &modelDir,
                const std::function<void(double)> &heardUpTo)
{
    // Raw samples through a pipe: nothing to clean up if we are stopped, and
    // pocketsphinx takes a ".wav" name only with the canonical 44-byte header.
    const QDir dir(modelDir);
    const QStringList args = {QStringLiteral("-infile"), QStringLiteral("/dev/stdin"),
                              QStringLiteral("-time"), QStringLiteral("yes"),
                              QStringLiteral("-samprate"), QStringLiteral("16000"),
                              QStringLiteral("-hmm"), dir.filePath(QStringLiteral("en-us")),
                              QStringLiteral("-lm"), dir.filePath(QStringLiteral("en-us.lm.bin")),
                              QStringLiteral("-dict"), dir.filePath(QStringLiteral("cmudict-en-us.dict")),
                              // A narrower search: about half the time for
                              // nearly the same words.
                              QStringLiteral("-maxhmmpf"), QStringLiteral("3000"),
                              QStringLiteral("-maxwpf"), QStringLiteral("5"),
                              QStringLiteral("-logfn"), QStringLiteral("/dev/null")};
    QProcess process;
    // The recogniser ends with us when we are terminated (a cancelled job).
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process.start(program(), args);
    if (!process.waitForStarted(-1))
        throw std::runtime_error("cannot run pocketsphinx_continuous");
    // All samples are written before any output is read. Closing the write channel gives the
    // recogniser the end of its input.
    process.write(reinterpret_cast<const char *>(samples.data()), qint64(samples.size() * sizeof(int16_t)));
    process.closeWriteChannel();
    QByteArray output;
    while (process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(250);
        const QByteArray chunk = process.readAllStandardOutput();
        output += chunk;
        if (chunk.isEmpty() || !heardUpTo)
            continue;
        // The end time of the last complete word line tells how far it got.
        const qsizetype end = output.lastIndexOf('\n');
        if (end <= 0)
            continue;
        // The text between the last two newlines is the latest complete line. Its third field is a
        // word's end time.
        const qsizetype begin = output.lastIndexOf('\n', end - 1) + 1;
        const QList<QByteArray> fields = output.mid(begin, end - begin).split(' ');
        if (fields.size() == 4)
            heardUpTo(fields[2].toDouble());
    }
    process.waitForFinished(-1);
    output += process.readAllStandardOutput();
    // A crash or a non-zero exit throws, carrying the recogniser's trimmed error output.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        throw std::runtime_error("pocketsphinx_continuous failed: "
                                 + QString::fromUtf8(process.readAllStandardError()).trimmed().toStdString());
    }
    return parseTimedWords(QString::fromUtf8(output));
}

} // namespace sphinx
