/*
 * Helpers shared by the tests of the development tool programs. run starts a program with standard
 * input closed off and with time limits; the rest build on it to measure audio with soxi,
 * synthesise speech with espeak-ng and SoX, make silence, and parse the printed lines of the
 * detector and diarizer. speak makes one trimmed 16 kHz mono part per turn, pads it, and joins the
 * parts into one WAV while recording each turn's exact span. interview caches those WAVs by voice
 * pair in a folder that lasts for the whole test process, so suites share the synthesis.
 */
#include "StandinRun.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace standin {

namespace {

bool tool(const QString &program, const QStringList &args)
{
    const ToolRun r = run(program, args);
    return r.finished && r.exitCode == 0;
}

} // namespace

// Paths resolve against the development tools folder compiled in as PALOMET_DEV_TOOLS_DIR.
QString devTool(const QString &rel) { return QDir(QStringLiteral(PALOMET_DEV_TOOLS_DIR)).filePath(rel); }

ToolRun run(const QString &program, const QStringList &args, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    // Standard input is the null device, so a program that reads it sees end of input instead of
    // waiting.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, args);
    ToolRun r;
    // The program gets 10 s to start and 120 s to run. On either timeout it is killed and given 5
    // s to end, and the default-constructed ToolRun is returned.
    if (!p.waitForStarted(10000) || !p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.finished = p.exitStatus() == QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

double duration(const QString &path)
{
    const ToolRun r = run(QStringLiteral("soxi"), {QStringLiteral("-D"), path});
    bool ok = false;
    // soxi -D prints the length in seconds; a failed run or an unparsable number gives −1, which
    // speak treats like a zero length.
    const double d = r.out.trimmed().toDouble(&ok);
    return r.finished && r.exitCode == 0 && ok ? d : -1;
}

namespace {

// SoX dithers with a new seed each run when it converts a rate: repeatable
// mode gives the same samples, so a recogniser hears the same words each time.
bool sox(const QStringList &args)
{
    return tool(QStringLiteral("sox"), QStringList{QStringLiteral("-R")} + args);
}

} // namespace

bool speak(const QList<Turn> &turns, double pause, double lead, const QString &wav, QList<Span> &spans)
{
    QTemporaryDir work;
    if (!work.isValid())
        return false;
    QStringList parts;
    double at = lead;
    spans.clear();
    for (qsizetype i = 0; i < turns.size(); ++i) {
        const QString raw = work.filePath(QStringLiteral("raw%1.wav").arg(i));
        const QString part = work.filePath(QStringLiteral("part%1.wav").arg(i));
        QStringList espeak = turns[i].espeakArgs;
        // The voice's own espeak-ng options come first, then the voice, the output file and the
        // text last.
        espeak << QStringLiteral("-v") << turns[i].voice << QStringLiteral("-w") << raw << turns[i].text;
        // Trim the synthesiser's own leading and trailing silence so the
        // spans are exact.
        const QStringList soxArgs = {raw, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                                 QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), part,
                                 QStringLiteral("silence"), QStringLiteral("1"), QStringLiteral("0.01"),
                                 QStringLiteral("0.1%"), QStringLiteral("reverse"), QStringLiteral("silence"),
                                 QStringLiteral("1"), QStringLiteral("0.01"), QStringLiteral("0.1%"),
                                 QStringLiteral("reverse")};
        // -r 16000 -c 1 -b 16 converts to 16 kHz mono 16-bit. silence 1 0.01 0.1% cuts leading
        // sound below 0.1%, and the pair of reverses around a second silence applies the same cut
        // to the end.
        if (!tool(QStringLiteral("espeak-ng"), espeak) || !sox(soxArgs))
            return false;
        const double d = duration(part);
        if (d <= 0)
            return false;
        // Traced with lead 0.3 and pause 0.6: a first part of 1.2 s spans 0.3..1.5, and the second
        // turn starts at 1.5 + 0.6 = 2.1.
        spans.append({at, at + d});
        at += d + pause;
        const QString padded = work.filePath(QStringLiteral("padded%1.wav").arg(i));
        // Only the first part gets the lead before it, and every part, the last included, gets the
        // pause after, so the joined file's timing matches the spans.
        const double before = i == 0 ? lead : 0.0;
        const double after = pause;
        if (!sox({part, padded, QStringLiteral("pad"), QString::number(before),
                                          QString::number(after)})) {
            return false;
        }
        parts.append(padded);
    }
    // SoX takes the last file as its output, so this joins the padded parts in order into wav.
    parts.append(wav);
    return sox(parts);
}

Interview interview(const Voice &a, const Voice &b)
{
    static const QTemporaryDir dir;
    static QHash<QString, Interview> made;
    // Keyed by name and arguments, so the same voice with different pitch options gets its own
    // interview.
    const auto name = [](const Voice &v) { return (QString::fromLatin1(v.name) + u' ' + v.args.join(u' ')).trimmed(); };
    const QString key = name(a) + u'|' + name(b);
    if (const auto found = made.constFind(key); found != made.cend())
        return *found;
    QList<Turn> turns;
    // Eight turns, voice a on even indexes and b on odd ones, the order the diarization tests
    // expect.
    for (int i = 0; i < 8; ++i) {
        const Voice &v = i % 2 == 0 ? a : b;
        turns.append({QString::fromLatin1(v.name), QString::fromUtf8(kInterviewLines[i]), v.args});
    }
    Interview spoken;
    // Named by the cache size, so each new voice pair gets its own file in the static folder.
    const QString wav = dir.filePath(QStringLiteral("interview%1.wav").arg(made.size()));
    if (speak(turns, 0.6, 0.3, wav, spoken.spans))
        spoken.wav = wav;
    // A failed synthesis is cached too, with an empty wav, and returned as is on later calls for
    // the same pair.
    made.insert(key, spoken);
    return spoken;
}

bool silence(double seconds, const QString &wav)
{
    // -n is SoX's null input; trim 0 with the given seconds keeps that much of its silence at 16
    // kHz mono 16-bit.
    return sox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"),
                                        QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                                        QStringLiteral("16"), wav, QStringLiteral("trim"), QStringLiteral("0"),
                                        QString::number(seconds)});
}

QList<Span> vadSegments(const QString &output)
{
    static const QRegularExpression number(QStringLiteral("[0-9.]+"));
    QList<Span> out;
    for (const QString &line : output.split(u'\n')) {
        if (!line.contains(QLatin1String("start =")) || !line.contains(QLatin1String("end =")))
            continue;
        QList<double> values;
        // Each run of digits and dots is a number, and only the last two on the line are kept,
        // divided by 100. So "Speech segment 3: start = 150, end = 420" gives 1.5..4.2.
        for (auto it = number.globalMatch(line); it.hasNext();)
            values.append(it.next().captured().toDouble());
        if (values.size() >= 2)
            out.append({values[values.size() - 2] / 100.0, values.last() / 100.0});
    }
    return out;
}

QList<SpeakerTurn> speakerTurns(const QString &output)
{
    QList<SpeakerTurn> out;
    for (const QString &line : output.split(u'\n')) {
        const QStringList f = line.split(u' ', Qt::SkipEmptyParts);
        if (f.size() != 4 || f[1] != QLatin1String("--") || !f[3].startsWith(QLatin1String("speaker_")))
            continue;
        // "0.31 -- 2.05 speaker_01" gives 0.31..2.05 with speaker 1, read from the digits after
        // the 8-character prefix.
        out.append({f[0].toDouble(), f[2].toDouble(), f[3].mid(8).toInt()});
    }
    return out;
}

} // namespace standin
