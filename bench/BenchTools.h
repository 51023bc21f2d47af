#pragma once

// What the benchmarks make their sources with: programs run to their end,
// sources kept only once whole, and the generated two-voice interview with
// the recogniser stand-in's script for it.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <stdexcept>

namespace BenchTools {

// Runs a program to its end; anything but a clean exit stops the benchmark
// with what the program said.
inline void run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error((program + ": " + QString::fromUtf8(p.readAllStandardError())).toStdString());
}

// A source kept at `path`, made by `make` into the partial name it is given:
// a run stopped midway leaves nothing that looks whole.
template <typename Make>
QString kept(const QString &path, Make make)
{
    if (QFileInfo::exists(path))
        return path;
    const QFileInfo info(path);
    const QString partial = info.dir().filePath(QStringLiteral("partial-") + info.fileName());
    QFile::remove(partial);
    make(partial);
    if (!QFile::rename(partial, path))
        throw std::runtime_error(("cannot keep " + path).toStdString());
    return path;
}

// Two voices with pauses, about 20 s, repeated to `seconds`: an interview's
// rhythm. Made in `folder`, kept there for later calls.
inline QString interview(const QString &folder, int seconds)
{
    const QDir dir(folder);
    const QString block = kept(dir.filePath(QStringLiteral("block.wav")), [&](const QString &partial) {
        const QString pause = dir.filePath(QStringLiteral("pause.wav"));
        run("sox", {"-n", "-r", "22050", "-c", "1", "-b", "16", pause, "trim", "0", "1.2"});
        const char *lines[][2] = {{"en-us", "How did the town change after the river flooded that spring?"},
                                  {"en+f3", "Most of the shops on the main street closed for a whole year."},
                                  {"en-us", "And what did the families living near the bridge decide to do?"},
                                  {"en+f3", "Many of them moved up the hill, and a few never came back at all."}};
        QStringList parts{pause};
        int i = 0;
        for (const auto &line : lines) {
            const QString part = dir.filePath(QStringLiteral("line%1.wav").arg(i++));
            run("espeak-ng", {"-v", line[0], "-w", part, line[1]});
            parts << part << pause;
        }
        run("sox", parts << partial);
    });
    return kept(dir.filePath(QStringLiteral("interview-%1s.wav").arg(seconds)), [&](const QString &partial) {
        run("sox", {block, partial, "repeat", QString::number(seconds / 20 + 1), "trim", "0",
                    QString::number(seconds)});
    });
}

// The stand-in's script: one segment of a few words for every piece.
inline QString standinScript(const QString &folder)
{
    QJsonArray tokens;
    double t = 0.2;
    for (const char *w : {" Most", " of", " the", " shops", " closed", "."}) {
        tokens.append(QJsonObject{{"text", w}, {"start", t}, {"end", t + 0.3}, {"p", 0.8}});
        t += 0.3;
    }
    const QJsonObject entry{{"language", "en"}, {"segments", QJsonArray{QJsonObject{{"tokens", tokens}}}}};
    const QString path = QDir(folder).filePath(QStringLiteral("script.json"));
    kept(path, [&](const QString &partial) {
        QFile file(partial);
        if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(QJsonObject{{"*", entry}}).toJson()) < 0
            || !file.flush())
            throw std::runtime_error(("cannot write " + partial).toStdString());
    });
    return path;
}

} // namespace BenchTools
