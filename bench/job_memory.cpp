// Peak memory of a whole processing job (the application and every program it
// starts) on recordings of 10, 60 and 120 minutes: the longer ones against the
// 10-minute anchor, in alternating pairs. Goal: within 10 % of each other.
//
// Each job runs in a process of its own (this program with --one=MINUTES), so
// that no peak carries over; the parent samples the resident memory of that
// process and all its descendants, added up, every 20 ms ("tree_MB"), and the
// job process also reports its own peak and the largest peak among its
// programs from the kernel ("self_MB", "programs_MB"). Each program's own peak
// (the kernel's high-water mark, by program name, as last sampled: one that
// lives less than a sample may be read early or missed) is printed too, so
// that the part that grows can be told. The engines are those
// the application finds (the real speech detector when set-up installed it;
// the recogniser's stand-in in its scripted mode). One speaker and a given
// language: the speaker detection and language detection programs are handed
// the whole speech file, and are not what this measures.
//
// --minutes=A,B,... the lengths (default 10,60,120; the first is the anchor);
// --pairs=N pairs per length (default 2, each order once).

#include "BenchTools.h"
#include "JobRig.h"
#include "Measure.h"

#include "base/Settings.h"
#include "base/ToastCenter.h"
#include "model/ProjectStore.h"
#include "pipeline/MediaProbe.h"
#include "pipeline/Pipeline.h"
#include "pipeline/ProcessingJob.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <sys/resource.h>

namespace JobMemoryBench {

QList<int> g_minutes{10, 60, 120};
int g_pairs = 2;

QString workDir()
{
    static QTemporaryDir dir;
    return dir.path();
}

// The job process: one full job, then its own and its programs' peaks.
int runOne(const QString &source)
{
    const SourceInfo info = QCoro::waitFor(MediaProbe::probe(source)).info;
    QTemporaryDir root;
    JobRig rig(root.path());
    ProjectStore &store = rig.store;
    const QUuid project = store.createProject("Bench").id;
    MediaItem item;
    item.name = "interview";
    item.sourcePath = source;
    item.info = info;
    item.audio = AudioChoice{0, std::nullopt, 1, "pcm_s16le", "Stream 1"};
    item.speakerCount = 1;
    item.requestedLanguage = "en";
    item.proxyFileName = "proxy.m4a";
    store.addMedia(item, project);
    rig.waitUntilIdle();
    const auto done = store.media(project, item.id);
    if (!done || done->status != MediaStatus::Ready) {
        std::fprintf(stderr, "the job did not end ready: %s\n",
                     done ? qPrintable(done->errorMessage.value_or(QString())) : "gone");
        return 1;
    }
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    std::printf("PEAKS %.1f %.1f %lld\n", double(self.ru_maxrss) / 1024.0, double(children.ru_maxrss) / 1024.0,
                qlonglong(done->qc ? done->qc->speechRegions : -1));
    return 0;
}

// What /proc says of a process: its name, resident and peak resident kB
// (nothing once it is gone).
struct Status {
    QString name;
    qint64 residentKB = 0, peakKB = 0;
};

Status status(const QString &pid)
{
    Status s;
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return s;
    const auto kB = [](const QByteArray &rest) { return rest.trimmed().split(' ').first().toLongLong(); };
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("Name:"))
            s.name = QString::fromUtf8(line.mid(5).trimmed());
        else if (line.startsWith("VmRSS:"))
            s.residentKB = kB(line.mid(6));
        else if (line.startsWith("VmHWM:"))
            s.peakKB = kB(line.mid(6));
    }
    return s;
}

// The process and all its descendants.
QStringList tree(const QString &root)
{
    QStringList all{root};
    for (qsizetype i = 0; i < all.size(); ++i) {
        QDirIterator tasks(QStringLiteral("/proc/%1/task").arg(all[i]), QDir::Dirs | QDir::NoDotAndDotDot);
        while (tasks.hasNext()) {
            QFile children(tasks.next() + QStringLiteral("/children"));
            if (children.open(QIODevice::ReadOnly))
                for (const QByteArray &pid : children.readAll().split(' '))
                    if (!pid.trimmed().isEmpty())
                        all << QString::fromLatin1(pid.trimmed());
        }
    }
    return all;
}

struct Peaks {
    double tree = 0, self = 0, programs = 0;
    std::map<QString, double> byProgram; // MB, by the name the kernel gives
    qint64 regions = 0;
    double seconds = 0;
};

Peaks measure(int minutes)
{
    const QString source = BenchTools::interview(workDir(), minutes * 60);
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PL_STANDIN_SCRIPT", BenchTools::standinScript(workDir()));
    child.setProcessEnvironment(env);
    Peaks peaks;
    QEventLoop loop;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, &loop, [&] {
        if (child.state() != QProcess::Running)
            return;
        const QString root = QString::number(child.processId());
        qint64 kb = 0;
        for (const QString &pid : tree(root)) {
            const Status s = status(pid);
            kb += s.residentKB;
            if (pid != root && !s.name.isEmpty())
                peaks.byProgram[s.name] = std::max(peaks.byProgram[s.name], double(s.peakKB) / 1024.0);
        }
        peaks.tree = std::max(peaks.tree, double(kb) / 1024.0);
    });
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    peaks.seconds = seconds([&] {
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--one=") + source});
        sample.start(20);
        loop.exec();
    });
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    const qsizetype at = out.indexOf("PEAKS ");
    if (child.exitCode() != 0 || at < 0)
        throw std::runtime_error(("job failed: " + out + QString::fromUtf8(child.readAllStandardError())).toStdString());
    const QStringList fields = out.mid(at + 6).section('\n', 0, 0).split(' ');
    peaks.self = fields.value(0).toDouble();
    peaks.programs = fields.value(1).toDouble();
    peaks.regions = fields.value(2).toLongLong();
    std::printf("    %3d min: tree %.1f MB, app %.1f MB, largest program %.1f MB, %lld speech regions, %.0f s\n",
                minutes, peaks.tree, peaks.self, peaks.programs, qlonglong(peaks.regions), peaks.seconds);
    for (const auto &[name, mb] : peaks.byProgram)
        std::printf("             %-16s %.1f MB\n", qPrintable(name), mb);
    std::fflush(stdout);
    return peaks;
}

void BM_JobPeakMemory(benchmark::State &state)
{
    const int anchor = g_minutes.first();
    for (auto _ : state) {
        for (qsizetype k = 1; k < g_minutes.size(); ++k) {
            const int minutes = g_minutes[k];
            std::vector<double> ratios, programRatios;
            std::map<QString, std::vector<double>> byProgram;
            for (int i = 0; i < g_pairs; ++i) {
                Peaks a, b;
                if (i % 2 == 0) {
                    a = measure(anchor);
                    b = measure(minutes);
                } else {
                    b = measure(minutes);
                    a = measure(anchor);
                }
                ratios.push_back(b.tree / a.tree);
                programRatios.push_back(b.programs / a.programs);
                for (const auto &[name, mb] : b.byProgram)
                    if (a.byProgram.count(name) && a.byProgram.at(name) > 0)
                        byProgram[name].push_back(mb / a.byProgram.at(name));
                std::printf("  pair %d: %d min %.1f MB / %d min %.1f MB = %.3f\n", i + 1, minutes, b.tree, anchor,
                            a.tree, ratios.back());
                std::fflush(stdout);
            }
            const Spread r = Spread::of(ratios);
            const Spread p = Spread::of(programRatios);
            spread(state, "ratio_" + std::to_string(minutes), ratios);
            std::printf("%d min against %d min: whole-job peak ratio min/median/max %.3f / %.3f / %.3f "
                        "(goal <= 1.10); largest program's %.3f / %.3f / %.3f; %zu alternating pairs\n",
                        minutes, anchor, r.min, r.median, r.max, p.min, p.median, p.max, ratios.size());
            for (const auto &[name, values] : byProgram) {
                const Spread s = Spread::of(values);
                std::printf("  %-16s peak ratio %.3f / %.3f / %.3f\n", qPrintable(name), s.min, s.median, s.max);
            }
            std::fflush(stdout);
        }
    }
}

// The job process this program starts of itself ("--one=SOURCE"); -1 when
// not asked for one.
int childMain(int argc, char **argv)
{
    if (argc != 2 || std::strncmp(argv[1], "--one=", 6) != 0)
        return -1;
    QCoreApplication app(argc, argv);
    return runOne(QString::fromLocal8Bit(argv[1] + 6));
}

void registerBenchmarks(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--minutes=", 10) == 0) {
            g_minutes.clear();
            for (const QString &m : QString::fromLatin1(argv[i] + 10).split(','))
                g_minutes << std::max(1, m.toInt());
        }
        if (std::strncmp(argv[i], "--pairs=", 8) == 0)
            g_pairs = std::max(2, std::atoi(argv[i] + 8));
    }
    benchmark::RegisterBenchmark("job_memory/BM_JobPeakMemory", BM_JobPeakMemory)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
}

} // namespace JobMemoryBench
