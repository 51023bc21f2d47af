/*
 * Plans and renders short previews of a source's audio so the voice track can be picked. plan()
 * builds an ffmpeg filter graph: each multichannel stream is split into one mono output per kept
 * channel plus an equal-weight mix, and each mono stream becomes one mono output. plan() appends
 * graphParts, choices and outputLabels together, so choice i, output label i and preview_i.wav all
 * refer to the same candidate, and analyze() reads the previews back in that order. After the
 * single ffmpeg run, each preview's RMS level marks it silent or not. markDuplicates() then
 * compares the samples pairwise and lets a stream's mix stand for channels that all carry one
 * signal.
 */
#include "pipeline/TrackAnalyzer.h"

#include "base/L.h"
#include "pipeline/MediaProbe.h"
#include "pipeline/Proxy.h"
#include "pipeline/CodecNames.h"
#include "pipeline/ToolProcess.h"
#include "pipeline/Wav.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <optional>

namespace TrackAnalyzer {

namespace {

// Caps the per-channel candidates: a 10-channel stream yields channels 0 to 7 and a mix of those
// eight only, while channelsInStream still records 10.
constexpr qint64 kMaxChannels = 8;
constexpr double kSilentBelow = -55;
// At least this many samples are needed on each side before two non-silent previews are compared
// by correlation; at the 16 kHz used for previews that is 62.5 ms.
constexpr size_t kMinCompared = 1000;

// Equal gain per channel, written with three decimals for the pan expression: 3 channels give
// "0.333", so the mix stays near the level of a single channel.
QString weight(qint64 channels)
{
    return QString::asprintf("%.3f", 1.0 / double(channels));
}

QString trackName(qint64 ordinal)
{
    return L::tr(QStringLiteral("Piste"), QStringLiteral("Track")) + QLatin1Char(' ') + QString::number(ordinal + 1);
}

// Only two-channel streams get left and right names; every other count is numbered from 1.
QString channelName(qint64 channel, qint64 channels)
{
    if (channels == 2)
        return channel == 0 ? L::tr(QStringLiteral("gauche"), QStringLiteral("left"))
                            : L::tr(QStringLiteral("droite"), QStringLiteral("right"));
    return L::tr(QStringLiteral("canal"), QStringLiteral("channel")) + QLatin1Char(' ') + QString::number(channel + 1);
}

// The label is filled here so every planned choice carries one, and choices and outputLabels grow
// together so their indices stay paired.
void addCandidate(Plan &plan, AudioChoice choice, const QString &outputLabel)
{
    choice.label = label(choice);
    plan.choices.append(choice);
    plan.outputLabels.append(outputLabel);
}

// Stream 1 with 2 channels gives "[0:a:1]asplit=3[xc1_0][xc1_1][xm1]", then
// "[xc1_0]pan=mono|c0=c0[c1_0]", "[xc1_1]pan=mono|c0=c1[c1_1]" and
// "[xm1]pan=mono|c0=0.500*c0+0.500*c1[m1]".
void planMultichannel(Plan &plan, const AudioStreamInfo &stream, const QString &codec)
{
    const qint64 k = stream.ordinal;
    const qint64 n = stream.channels;
    const qint64 m = std::min(n, kMaxChannels);
    const QString mixLabel = QStringLiteral("m%1").arg(k);
    QStringList channelLabels;
    for (qint64 i = 0; i < m; ++i)
        channelLabels.append(QStringLiteral("c%1_%2").arg(k).arg(i));

    // The split count m+1 matches the m channel labels plus the mix label appended just below;
    // each copy's input pad carries an "x" prefix.
    QString split = QStringLiteral("[0:a:%1]asplit=%2").arg(k).arg(m + 1);
    for (const QString &label : channelLabels)
        split += QStringLiteral("[x%1]").arg(label);
    split += QStringLiteral("[x%1]").arg(mixLabel);
    plan.graphParts.append(split);

    for (qint64 i = 0; i < m; ++i) {
        // Each copy keeps channel i alone and ends on the bare label, which is the one -map uses.
        plan.graphParts.append(QStringLiteral("[x%1]pan=mono|c0=c%2[%1]").arg(channelLabels[i]).arg(i));
        addCandidate(plan, AudioChoice{k, i, n, codec, QString()}, channelLabels[i]);
    }
    QStringList terms;
    for (qint64 j = 0; j < m; ++j)
        terms.append(weight(m) + QStringLiteral("*c") + QString::number(j));
    plan.graphParts.append(QStringLiteral("[x%1]pan=mono|c0=%2[%1]").arg(mixLabel, terms.join(QLatin1Char('+'))));
    // An empty channel marks the mix; it is planned after its stream's channels, so it sits later
    // in candidate order.
    addCandidate(plan, AudioChoice{k, std::nullopt, n, codec, QString()}, mixLabel);
}

// A mono stream gets one candidate, labelled s<k>; aformat forces a mono layout on it.
void planMono(Plan &plan, const AudioStreamInfo &stream, const QString &codec)
{
    const qint64 k = stream.ordinal;
    const QString label = QStringLiteral("s%1").arg(k);
    plan.graphParts.append(QStringLiteral("[0:a:%1]aformat=channel_layouts=mono[%2]").arg(k).arg(label));
    addCandidate(plan, AudioChoice{k, std::nullopt, 1, codec, QString()}, label);
}

struct Sums {
    qint64 aa = 0;
    qint64 bb = 0;
    qint64 ab = 0;
};

// Sums over the shorter length only; each product of two 16-bit samples is below 2^31, so the
// 64-bit totals hold long previews.
Sums sums(const std::vector<qint16> &a, const std::vector<qint16> &b)
{
    const size_t count = std::min(a.size(), b.size());
    Sums s;
    for (size_t i = 0; i < count; ++i) {
        s.aa += qint64(a[i]) * a[i];
        s.bb += qint64(b[i]) * b[i];
        s.ab += qint64(a[i]) * b[i];
    }
    return s;
}

// Two silent previews always match, whatever they hold. Otherwise both need more than kMinCompared
// samples, levels within 3 dB and a normalised correlation above 0.97: levels of -20 and -24 dB
// fail before any correlation is computed.
bool sameSignal(const TrackCandidate &j, const std::vector<qint16> &a, const TrackCandidate &k,
                const std::vector<qint16> &b)
{
    if (j.isSilent && k.isSilent)
        return true;
    if (a.size() <= kMinCompared || b.size() <= kMinCompared || std::abs(j.levelDB - k.levelDB) >= 3)
        return false;
    const Sums s = sums(a, b);
    if (s.aa > 0 && s.bb > 0)
        return double(s.ab) / std::sqrt(double(s.aa) * double(s.bb)) > 0.97;
    // Reached only when one energy is zero; the two then match only when both are zero.
    return s.aa == s.bb;
}

// A stream whose channels all carry one signal is best taken whole: its mix
// stands for it, and the channels point at the mix.
void preferMix(QList<TrackCandidate> &candidates, const AudioStreamInfo &stream)
{
    // Finds this stream's channel candidates and its mix by the choice's channel field.
    QList<qsizetype> channels;
    qsizetype mix = -1;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        if (candidates[i].choice.streamOrdinal != stream.ordinal)
            continue;
        if (candidates[i].choice.channel)
            channels.append(i);
        else
            mix = i;
    }
    if (mix < 0)
        return;
    QStringList channelIds;
    for (qsizetype i : channels)
        channelIds.append(candidates[i].choice.id());
    // A channel counts as distinct unless it duplicates another channel of this same stream; one
    // marked as a duplicate of another stream's candidate still counts. Identical left and right
    // give right duplicateOf left, so one distinct channel.
    const auto distinct = std::count_if(channels.cbegin(), channels.cend(), [&](qsizetype i) {
        const auto &dup = candidates[i].duplicateOf;
        return !dup || !channelIds.contains(*dup);
    });
    if (distinct != 1)
        return;
    const QString mixId = candidates[mix].choice.id();
    for (qsizetype i : channels)
        candidates[i].duplicateOf = mixId;
    // The mix comes after its channels, so markDuplicates may have tied it to one of them;
    // clearing that keeps the mix as the candidate the channels point at.
    candidates[mix].duplicateOf.reset();
}

} // namespace

QString codecLabel(const QString &codecName)
{
    return CodecNames::audio(codecName);
}

QString label(const AudioChoice &choice)
{
    const QString track = trackName(choice.streamOrdinal);
    const QString dash = QStringLiteral(" — ");
    if (choice.channel)
        return track + dash + channelName(*choice.channel, choice.channelsInStream);
    if (choice.channelsInStream > 1)
        return track + dash + L::tr(QStringLiteral("mixage de tous les canaux"), QStringLiteral("mix of all channels"));
    return track;
}

// Streams are planned in the order of info.audioStreams; a stream reporting 0 or 1 channel takes
// the mono path.
Plan plan(const SourceInfo &info)
{
    Plan result;
    for (const AudioStreamInfo &stream : info.audioStreams) {
        const QString codec = codecLabel(stream.codec);
        if (stream.channels > 1)
            planMultichannel(result, stream, codec);
        else
            planMono(result, stream, codec);
    }
    return result;
}

// A 20 s source gives start 0 and length 20; 600 s gives start 60 and length 30; 1300 s hits the
// 120 s start cap; 0 s or a non-finite duration gives start 0 and length 1.
Window window(double duration)
{
    const double d = std::isfinite(duration) ? duration : 0;
    Window w;
    w.start = d <= 40 ? 0 : std::min(0.1 * d, 120.0);
    w.length = std::clamp(d - w.start, 1.0, 30.0);
    return w;
}

QString previewPath(const QString &workDir, qsizetype index)
{
    return QDir(workDir).filePath(QStringLiteral("preview_%1.wav").arg(index));
}

QStringList previewArguments(const QString &sourcePath, const SourceInfo &info, const Plan &plan,
                             const QString &workDir)
{
    const Window w = window(info.duration);
    // -ss before -i seeks the input, and -y overwrites previews left from an earlier analysis in
    // the same folder.
    QStringList args{QStringLiteral("-hide_banner"),
                     QStringLiteral("-loglevel"),
                     QStringLiteral("error"),
                     QStringLiteral("-y"),
                     QStringLiteral("-ss"),
                     QString::asprintf("%.3f", w.start),
                     QStringLiteral("-t"),
                     QString::asprintf("%.3f", w.length),
                     QStringLiteral("-i"),
                     MediaProbe::pathArgument(sourcePath),
                     QStringLiteral("-filter_complex"),
                     plan.graphParts.join(QLatin1Char(';'))};
    // One output per planned label, each resampled to 16 kHz and written as 16-bit PCM to the
    // preview path with the same index.
    for (qsizetype i = 0; i < plan.outputLabels.size(); ++i) {
        args << QStringLiteral("-map") << QLatin1Char('[') + plan.outputLabels[i] + QLatin1Char(']')
             << QStringLiteral("-ar") << QStringLiteral("16000") << QStringLiteral("-c:a")
             << QStringLiteral("pcm_s16le") << MediaProbe::pathArgument(previewPath(workDir, i));
    }
    return args;
}

// Measured against full scale 32768: a constant amplitude of 3277 gives an RMS ratio of 0.1, so
// -20 dB.
double levelDB(const std::vector<qint16> &samples)
{
    if (samples.empty())
        return -120;
    double sum = 0;
    for (qint16 s : samples)
        sum += double(s) * double(s);
    const double rms = std::sqrt(sum / double(samples.size()));
    return rms > 0 ? 20 * std::log10(rms / 32768.0) : -120;
}

// Each later candidate is compared only with earlier ones not yet marked, and the first match
// wins, so duplicateOf never names a candidate already marked at that point. preferMix may then
// move a stream's channels onto its mix.
void markDuplicates(QList<TrackCandidate> &candidates, const std::vector<std::vector<qint16>> &samples,
                    const SourceInfo &info)
{
    for (qsizetype j = 1; j < candidates.size(); ++j) {
        for (qsizetype k = 0; k < j; ++k) {
            if (candidates[k].duplicateOf)
                continue;
            // samples is indexed like candidates, one vector per preview.
            if (sameSignal(candidates[j], samples[size_t(j)], candidates[k], samples[size_t(k)])) {
                candidates[j].duplicateOf = candidates[k].choice.id();
                break;
            }
        }
    }
    for (const AudioStreamInfo &stream : info.audioStreams) {
        if (stream.channels > 1)
            preferMix(candidates, stream);
    }
}

QCoro::Task<QList<TrackCandidate>> analyze(QString sourcePath, SourceInfo info, QString workDir)
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(workDir))
        throw ToolError(L::tr(QStringLiteral("Impossible de créer le dossier de travail : "),
                              QStringLiteral("Cannot create the work folder: "))
                        + workDir);
    const Plan thePlan = plan(info);
    // A source without audio streams returns here, before ffmpeg is looked up or run.
    if (thePlan.choices.isEmpty())
        co_return {};

    const QString program = Tools::find(QStringLiteral("ffmpeg"), QStringLiteral("bin/ffmpeg"));
    const QStringList args = previewArguments(sourcePath, info, thePlan, workDir);
    // A full disk is said as every other writer says it, ffmpeg's line below;
    // the cut previews go, being of no use and taking room.
    const auto fullDisk = [&](const ToolFailure &failure) -> std::optional<ToolError> {
        const QString full = Proxy::diskFullLead(failure.err(), workDir);
        if (full.isEmpty())
            return std::nullopt;
        for (qsizetype i = 0; i < thePlan.choices.size(); ++i)
            QFile::remove(previewPath(workDir, i));
        return ToolError(ToolProcess::explain(full, failure));
    };
    ToolOutput output;
    try {
        ToolProcess process;
        output = co_await process.run(program, args);
    } catch (const ToolFailure &failure) {
        if (std::optional<ToolError> full = fullDisk(failure))
            throw *full;
        throw;
    }
    // ffmpeg ends with status 0 when only the previews' last writes failed.
    if (std::optional<ToolError> full = fullDisk(ToolFailure(QString(), program, 0, false, output.err)))
        throw *full;

    QList<TrackCandidate> candidates;
    std::vector<std::vector<qint16>> samples;
    // Previews are read in plan order; one that cannot be read yields no samples, a level of -120
    // and so a silent candidate.
    for (qsizetype i = 0; i < thePlan.choices.size(); ++i) {
        TrackCandidate candidate;
        candidate.choice = thePlan.choices[i];
        candidate.previewPath = previewPath(workDir, i);
        samples.push_back(readWav16(candidate.previewPath));
        candidate.levelDB = levelDB(samples.back());
        candidate.isSilent = candidate.levelDB < kSilentBelow;
        candidates.append(candidate);
    }
    markDuplicates(candidates, samples, info);
    co_return candidates;
}

std::vector<qint16> readWav16(const QString &path)
{
    return Wav::read16(path);
}

} // namespace TrackAnalyzer
