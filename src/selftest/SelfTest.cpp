/*
 * Runs one media file headlessly through probing, track analysis, processing, export and clip
 * cutting, printing one line per stage and ending the process with status 0 or 1. runIfRequested
 * reads the "--selftest" paths and starts drive, which awaits run and turns its outcome, or any
 * exception, into the final line through finish. run and its helpers share the ProjectStore
 * singleton: run adds the item, waitProcessed polls it, and the later steps read it back. finish
 * flushes and waits for saves, ends tool processes, removes temporary folders and calls _exit, so
 * no code runs after it.
 */
#include "selftest/SelfTest.h"

#include "selftest/SelfTestSteps.h"

#include "app/QuitSignals.h"
#include "base/Settings.h"
#include "base/TempFolder.h"
#include "model/Errors.h"
#include "model/FrameRate.h"
#include "model/ProjectStore.h"
#include "pipeline/MediaProbe.h"
#include "pipeline/Pipeline.h"
#include "pipeline/ToolProcess.h"
#include "pipeline/ToolProcessGroups.h"
#include "pipeline/TrackAnalyzer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <QCoro/QCoroTimer>

#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace SelfTest {

namespace {

// Formats one double through a printf-style format: fixed("%.1f", 12.345) gives "12.3".
QString fixed(const char *format, double value)
{
    return QString::asprintf(format, value);
}

// Prints the final line and ends the process without Qt's normal exit,
// which can crash after offscreen printing.
[[noreturn]] void finish(const QString &line, int status)
{
    // What the run changed is on disk before the process ends.
    ProjectStore::shared().flushAll();
    // flushAll only starts the writes; waiting here keeps _exit from cutting a save short.
    ProjectStore::waitForSaves();
    // No program of the run outlives it, nor what the program started.
    ProcessGroups::shared().endAllNow();
    // _exit runs no destructors, so temporary folders would otherwise stay behind.
    TempFolder::removeAll();
    print(line);
    // _exit does not flush stdio buffers, so both streams are flushed by hand.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

// SkipRest counts as success and falls through to "SELFTEST OK". ToolError gives its own message,
// and any other exception gives its what() text or "unknown error". Each failure path exits inside
// finish and never reaches the last line.
QCoro::Task<void> drive(QString source, QString work)
{
    try {
        co_await run(source, work);
    } catch (const SkipRest &) {
    } catch (const ToolError &error) {
        finish(QStringLiteral("SELFTEST FAILED: ") + error.message(), 1);
    } catch (const std::exception &error) {
        finish(QStringLiteral("SELFTEST FAILED: ") + QString::fromUtf8(error.what()), 1);
    } catch (...) {
        finish(QStringLiteral("SELFTEST FAILED: unknown error"), 1);
    }
    finish(QStringLiteral("SELFTEST OK"), 0);
}

// Fills the defaults the probe may leave open: a 25/1 rate, start timecode "00:00:00:00" with
// timecodeFromSource false, language "auto" and speaker count 0.
MediaItem buildItem(const QString &source, const SourceInfo &info, const AudioChoice &audio)
{
    MediaItem item;
    item.name = QFileInfo(source).fileName();
    item.sourcePath = source;
    item.info = info;
    item.audio = audio;
    item.rate = info.rate.value_or(FrameRate{25, 1, false});
    item.startTimecode = info.sourceTimecode.value_or(QStringLiteral("00:00:00:00"));
    item.timecodeFromSource = info.sourceTimecode.has_value();
    item.requestedLanguage = QStringLiteral("auto");
    item.speakerCount = 0;
    item.status = MediaStatus::Queued;
    // The proxy is a .mov only when the probe found a video codec; audio-only sources get an .m4a.
    item.proxyFileName = info.videoCodec ? QStringLiteral("proxy.mov") : QStringLiteral("proxy.m4a");
    return item;
}

// Polls every 300 ms until the item is Ready, Failed or gone, and throws once the deadline passes.
// The item is then read again: a missing item throws "missing", and a Failed one throws its error
// message or "failed".
QCoro::Task<MediaItem> waitProcessed(QUuid project, QUuid media, std::chrono::seconds limit)
{
    ProjectStore &store = ProjectStore::shared();
    const QDateTime deadline = QDateTime::currentDateTimeUtc().addSecs(limit.count());
    for (;;) {
        const std::optional<MediaItem> item = store.media(project, media);
        if (!item || item->status == MediaStatus::Ready || item->status == MediaStatus::Failed)
            break;
        if (QDateTime::currentDateTimeUtc() > deadline)
            throw ToolError(QStringLiteral("processing did not end within %1 s").arg(limit.count()));
        co_await QCoro::sleepFor(std::chrono::milliseconds(300));
    }
    const std::optional<MediaItem> item = store.media(project, media);
    if (!item)
        throw ToolError(QStringLiteral("missing"));
    if (item->status == MediaStatus::Failed)
        throw ToolError(item->errorMessage.value_or(QStringLiteral("failed")));
    co_return *item;
}

} // namespace

bool isRequested(const QStringList &arguments)
{
    return !paths(arguments).isEmpty();
}

QStringList paths(const QStringList &arguments)
{
    // Only the first "--selftest" counts, and anything after the two paths is ignored.
    const qsizetype at = arguments.indexOf(QStringLiteral("--selftest"));
    // This counts the arguments after the switch: ["app", "--selftest", "a.mov"] leaves 1, so the
    // result is empty.
    if (at < 0 || arguments.size() - at - 1 < 2)
        return {};
    return {arguments.at(at + 1), arguments.at(at + 2)};
}

bool runIfRequested()
{
    const QStringList found = paths(QCoreApplication::arguments());
    if (found.isEmpty())
        return false;
    // The run ends only through its final line: a stop asked from outside
    // (SIGTERM, SIGINT) is a failure, never the loop's plain exit status 0.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] {
        // A signal number of 0 means no signal was recorded, so the quit came from inside.
        const int signal = QuitSignals::signalNumber();
        finish(signal != 0 ? QStringLiteral("SELFTEST FAILED: stopped by signal %1").arg(signal)
                           : QStringLiteral("SELFTEST FAILED: stopped before its end"),
               1);
    });
    // Both paths are made absolute against the current directory. The task is not awaited: it
    // suspends at its first co_await and goes on in the event loop.
    drive(QFileInfo(found.at(0)).absoluteFilePath(), QFileInfo(found.at(1)).absoluteFilePath());
    return true;
}

void keepUserSettings(Settings &settings, const QStringList &arguments)
{
    // Settings stay in memory only when the self-test is requested and PL_ROOT is set; either one
    // alone changes nothing.
    if (isRequested(arguments) && qEnvironmentVariableIsSet("PL_ROOT"))
        settings.keepChangesInMemory();
}

void print(const QString &line)
{
    // The line is written as raw UTF-8 and flushed at once, so it shows before any later _exit.
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

QString list(const QStringList &texts)
{
    QStringList quoted;
    for (QString text : texts) {
        // Backslashes are doubled before quotes are escaped; the other order would double the
        // backslash just added. b"c becomes "b\"c".
        text.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
        quoted.append(QLatin1Char('"') + text + QLatin1Char('"'));
    }
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString probeLine(const SourceInfo &info)
{
    QStringList streams;
    for (const AudioStreamInfo &stream : info.audioStreams)
        streams.append(stream.codec + QLatin1Char('/') + QString::number(stream.channels) + QStringLiteral("ch"));
    // Fields in order: container, codec label, rate label or "-", "TC" and timecode or "none",
    // then "audio" and a list like ["aac/2ch"].
    return QStringList{QStringLiteral("probe:"), info.container, MediaProbe::codecLabel(info),
                       info.rate ? info.rate->label() : QStringLiteral("-"), QStringLiteral("TC"),
                       info.sourceTimecode.value_or(QStringLiteral("none")), QStringLiteral("audio"), list(streams)}
        .join(QLatin1Char(' '));
}

QString trackLine(const TrackCandidate &candidate)
{
    return QStringList{QStringLiteral("  track"), candidate.choice.label, fixed("%.1f dB", candidate.levelDB),
                       candidate.isSilent ? QStringLiteral("silent") : QString(),
                       candidate.duplicateOf ? QStringLiteral("dup of ") + *candidate.duplicateOf
                                             : QStringLiteral("distinct")}
        .join(QLatin1Char(' '));
}

QString tc(const MediaItem &item, double seconds)
{
    // A start timecode that doesn't parse counts as frame 0.
    const qint64 start = Timecode::frames(item.startTimecode, item.rate).value_or(0);
    return Timecode::string(seconds, start, item.rate);
}

QString qcLine(const QCReport &qc)
{
    // A missing language shows "-", and a missing probability shows 0.00.
    return QStringLiteral("QC: speech %1s of %2s in %3 regions; language %4 (p=%5); uncertain words %6")
        .arg(fixed("%.1f", qc.speechSeconds), fixed("%.1f", qc.totalSeconds), QString::number(qc.speechRegions),
             qc.languageDetected.value_or(QStringLiteral("-")), fixed("%.2f", qc.languageProbability.value_or(0)),
             QString::number(qc.uncertainWords));
}

QString removedLine(const MediaItem &item, const QCItem &removed)
{
    // The span is joined by an en dash (U+2013).
    return QStringLiteral("  QC removed [") + tc(item, removed.start) + QChar(0x2013) + tc(item, removed.end)
           + QStringLiteral("] ") + removed.reason + QStringLiteral(": ") + removed.text;
}

QString paragraphLine(const MediaItem &item, const Paragraph &paragraph)
{
    QStringList words;
    for (const Word &word : paragraph.words)
        words.append(word.text);
    // An empty paragraph gets its timecode at media time 0.
    const double start = paragraph.words.isEmpty() ? 0 : paragraph.words.constFirst().start;
    return QStringLiteral("  [") + tc(item, start) + QStringLiteral("] ") + item.speakerName(paragraph.speakerID)
           + QStringLiteral(": ") + words.join(QLatin1Char(' '));
}

QString proxyText(const QByteArray &ffprobeOutput)
{
    return QString::fromUtf8(ffprobeOutput).replace(QLatin1Char('\n'), QStringLiteral(" | "));
}

qsizetype wordCount(const MediaItem &item)
{
    // 0 when the item has no transcript.
    qsizetype count = 0;
    if (item.transcript)
        for (const Paragraph &paragraph : item.transcript->paragraphs)
            count += paragraph.words.size();
    return count;
}

std::chrono::seconds processingLimit(double sourceDuration)
{
    // Generous: the slowest engine on a modest computer, plus start-up.
    const double duration = std::isfinite(sourceDuration) && sourceDuration > 0 ? sourceDuration : 0;
    // 600 s plus 8 s per source second, with the duration capped at 48 h. A 90 s source gives 600
    // + 720 = 1320 s, and a non-finite or non-positive duration gives 600 s.
    return std::chrono::seconds(qint64(600 + 8 * std::min(duration, 48.0 * 3600)));
}

void check(bool condition, const QString &text, const std::optional<QString> &reason)
{
    // The ✘ line is printed before the throw, so the failed check shows in the output even though
    // the error ends the run.
    print((condition ? QStringLiteral("  \u2714 ") : QStringLiteral("  \u2718 ")) + text);
    if (!condition)
        throw ToolError(QStringLiteral("check failed: ") + text + (reason ? QStringLiteral(": ") + *reason : QString()));
}

QCoro::Task<void> waitReady(QUuid project, QUuid media)
{
    ProjectStore &store = ProjectStore::shared();
    const std::optional<MediaItem> before = store.media(project, media);
    // A missing item counts as duration 0, which gives 600 s.
    const auto limit = processingLimit(before ? before->info.duration : 0);
    const QDateTime deadline = QDateTime::currentDateTimeUtc().addSecs(limit.count());
    // The first isBusy check comes only after one 300 ms pause.
    co_await QCoro::sleepFor(std::chrono::milliseconds(300));
    while (Pipeline::shared().isBusy(media)) {
        if (QDateTime::currentDateTimeUtc() > deadline)
            throw ToolError(QStringLiteral("processing did not end within %1 s").arg(limit.count()));
        co_await QCoro::sleepFor(std::chrono::milliseconds(300));
    }
    const std::optional<MediaItem> item = store.media(project, media);
    // An item without an error message is done. One with a message passes only if a fresh read
    // finds it Ready.
    if (!item || !item->errorMessage)
        co_return;
    const std::optional<MediaItem> again = store.media(project, media);
    if (!again || again->status != MediaStatus::Ready)
        throw ToolError(*item->errorMessage);
}

QCoro::Task<void> run(QString source, QString work)
{
    if (!QDir().mkpath(work))
        throw ToolError(QStringLiteral("cannot create the folder ") + work);
    // Taken before the probe, so "pipeline done" includes probing and track analysis.
    const QDateTime t0 = QDateTime::currentDateTimeUtc();
    const MediaProbe::Result probed = co_await MediaProbe::probe(source);
    const SourceInfo info = probed.info;
    print(probeLine(info));

    const QList<TrackCandidate> candidates
        = co_await TrackAnalyzer::analyze(source, info, QDir(work).filePath(QStringLiteral("tracks")));
    QList<TrackCandidate> usable;
    for (const TrackCandidate &candidate : candidates) {
        print(trackLine(candidate));
        // Silent tracks and duplicates are printed but left out of the choice; "needs choice" is
        // true only when more than one track is left.
        if (!candidate.isSilent && !candidate.duplicateOf)
            usable.append(candidate);
    }
    print(QStringLiteral("needs choice: ") + (usable.size() > 1 ? QStringLiteral("true") : QStringLiteral("false")));
    // Checked after the printing, so a file without audio still prints "needs choice: false"
    // before failing.
    if (candidates.isEmpty())
        throw ToolError(QStringLiteral("the file has no audio track"));
    // When every track is silent or a duplicate, the first candidate is used anyway.
    const TrackCandidate chosen = usable.isEmpty() ? candidates.constFirst() : usable.constFirst();

    ProjectStore &store = ProjectStore::shared();
    const Project project = store.createProject(QStringLiteral("selftest"));
    const MediaItem built = buildItem(source, info, chosen.choice);
    store.addMedia(built, project.id);

    MediaItem item = co_await waitProcessed(project.id, built.id, processingLimit(info.duration));
    print(QStringLiteral("pipeline done in %1s")
              .arg(fixed("%.1f", double(t0.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0)));
    print(describeEngines(item));

    const QString proxy = QDir(store.mediaDir(project.id, item.id)).filePath(item.proxyFileName);
    // compact output prints one line per stream; proxyText then joins those lines with " | ".
    const QStringList probeArgs{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                QStringLiteral("stream=codec_name,width,height,r_frame_rate:stream_tags=timecode"),
                                QStringLiteral("-of"), QStringLiteral("compact"), MediaProbe::pathArgument(proxy)};
    ToolProcess ffprobe;
    const ToolOutput report
        = co_await ffprobe.run(Tools::find(QStringLiteral("ffprobe"), QStringLiteral("bin/ffprobe")), probeArgs);
    print(QStringLiteral("proxy: ") + proxyText(report.out));

    QStringList names;
    for (const Speaker &speaker : item.speakers)
        names.append(speaker.name);
    print(QStringLiteral("speakers: ") + list(names) + QStringLiteral(" language: ")
          + (item.transcript ? item.transcript->language : QStringLiteral("?")));
    // The transcript still came, but a stage failed: no success to report.
    if (item.shortRead)
        throw ToolError(item.shortRead->text());
    // A speaker detection error also fails the run, even though a transcript came.
    if (item.qc && item.qc->speakerDetectionError)
        throw ToolError(QStringLiteral("speaker detection failed: ") + *item.qc->speakerDetectionError);
    if (item.qc) {
        print(qcLine(*item.qc));
        for (const QCItem &removed : item.qc->removed)
            print(removedLine(item, removed));
    }
    if (item.transcript)
        for (const Paragraph &paragraph : item.transcript->paragraphs)
            print(paragraphLine(item, paragraph));

    // Marks up to four words of the second paragraph as highlighted, so the Highlights export
    // written below has content; items with fewer than two paragraphs are left as they are.
    store.mutateMedia(project.id, item.id, false, [](MediaItem &m) {
        if (!m.transcript || m.transcript->paragraphs.size() < 2)
            return;
        QList<Word> &words = m.transcript->paragraphs[1].words;
        for (qsizetype i = 0; i < std::min<qsizetype>(4, words.size()); ++i)
            words[i].highlighted = true;
    });
    // item is a copy taken before the change, so it is read again from the store.
    const std::optional<MediaItem> fresh = store.media(project.id, item.id);
    const std::optional<Project> freshProject = store.project(project.id);
    if (!fresh || !freshProject)
        throw ToolError(QStringLiteral("missing"));
    item = *fresh;

    exportDocuments(*freshProject, item, work);
    print(QStringLiteral("exports written"));

    // SkipRest thrown by v03Checks is taken by drive as success, and in that case the clip steps
    // below are not reached.
    if (qEnvironmentVariableIsSet("PL_V03"))
        co_await v03Checks(project.id, item.id);

    // Clips need a video source and a second paragraph.
    if (!item.info.videoCodec || !item.transcript || item.transcript->paragraphs.size() < 2)
        co_return;
    const Paragraph &second = item.transcript->paragraphs.at(1);
    if (second.words.isEmpty())
        co_return; // nothing to cut
    // The cut spans the second paragraph, from its first word's start to its last word's end.
    const double start = second.words.constFirst().start;
    const double end = second.words.constLast().end;
    co_await exportClips(item, proxy, start, end, work);
    print(QStringLiteral("clips for ") + tc(item, start) + QStringLiteral(" \u2192 ") + tc(item, end)
          + QStringLiteral(" written"));
}

} // namespace SelfTest
