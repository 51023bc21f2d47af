/*
 * Cuts the speech out of a 16-bit mono WAV and reads what a speech detector printed. parseVAD and
 * regionsFromOutput turn the detector's lines into sorted, merged regions in seconds. sampleSpans
 * maps those regions to sample ranges, which writeSpeechWav, writeWavPart and writeSpeechWavs copy
 * through WavOut; WavOut writes a header sized in advance, checks the final length and deletes its
 * file on any failure. pieces groups regions into runs of bounded length, and writeSpeechWavs
 * fills their files in the same pass as the whole. WindowPlan steps a fixed-length window over
 * long audio: each take() receives one window's regions, picks a seam in a silence, keeps what
 * lies before it and starts the next window just before that seam.
 */
#include "pipeline/SpeechDetection.h"

#include "model/Errors.h"
#include "base/L.h"
#include "base/SafeWrite.h"
#include "pipeline/Proxy.h"
#include "pipeline/Wav.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace QualityControl {

namespace {

// Only ASCII digits and the point belong to a number; a sign, comma or exponent ends the run.
bool isNumberChar(QChar c)
{
    return (c >= u'0' && c <= u'9') || c == u'.';
}

// Every run of digits and points that reads as a decimal number.
QList<double> numbersIn(QStringView line)
{
    QList<double> numbers;
    qsizetype i = 0;
    while (i < line.size()) {
        if (!isNumberChar(line[i])) {
            ++i;
            continue;
        }
        const qsizetype begin = i;
        while (i < line.size() && isNumberChar(line[i]))
            ++i;
        // A run that is not one number, such as "1.2.3" or a lone ".", fails here and is skipped;
        // the scan goes on after it.
        bool ok = false;
        const double value = line.sliced(begin, i - begin).toDouble(&ok);
        if (ok)
            numbers.append(value);
    }
    return numbers;
}

// A time in seconds as a sample index, toward zero, within [0, count].
qsizetype sampleIndex(double seconds, qsizetype count)
{
    // The negated test sends NaN, negative and zero times to 0; times at or past the end give
    // count, so a span may end exactly after the last sample.
    const double index = std::trunc(seconds * kSampleRate);
    if (!(index > 0))
        return 0;
    return index >= double(count) ? count : qsizetype(index);
}

// A half-open range of sample indices, [first, last).
struct Span {
    qsizetype first = 0;
    qsizetype last = 0;
};

// One span per region, in region order. A region ending before it starts gives an empty span (last
// = first), not a negative one, so writtenLength never sums a negative length.
QList<Span> sampleSpans(qsizetype count, const QList<Region> &regions)
{
    QList<Span> spans;
    spans.reserve(regions.size());
    for (const Region &region : regions) {
        const qsizetype first = sampleIndex(region.start, count);
        spans.append({first, std::max(first, sampleIndex(region.end, count))});
    }
    return spans;
}

void putLE32(char *at, quint32 value) { qToLittleEndian<quint32>(value, at); }
void putLE16(char *at, quint16 value) { qToLittleEndian<quint16>(value, at); }

// The 44-byte header of a 16-bit mono PCM WAV: the RIFF size counts the 36 header bytes after it
// plus the data, the byte rate is two bytes per sample and the block align is 2. dataBytes is
// 32-bit, so the sample count must already be bounded by checkSize.
void writeHeader(char *at, quint32 dataBytes)
{
    memcpy(at, "RIFF", 4);
    putLE32(at + 4, 36 + dataBytes);
    memcpy(at + 8, "WAVEfmt ", 8);
    putLE32(at + 16, 16);
    putLE16(at + 20, 1); // PCM
    putLE16(at + 22, 1); // mono
    putLE32(at + 24, kSampleRate);
    putLE32(at + 28, kSampleRate * 2);
    putLE16(at + 32, 2);
    putLE16(at + 34, 16);
    memcpy(at + 36, "data", 4);
    putLE32(at + 40, dataBytes);
}

} // namespace

// Lines are cut at LF only; a trailing CR stays but holds no number. sawSegmentLine reports
// whether any line had both markers and two numbers, even when its times were then rejected.
QList<Region> parseVAD(const QString &text, double duration, double pad, double mergeGap, bool *sawSegmentLine)
{
    QList<Region> found;
    bool sawLine = false;
    for (QStringView line : QStringView(text).split(u'\n', Qt::SkipEmptyParts)) {
        if (!line.contains(u"start =") || !line.contains(u"end ="))
            continue;
        const QList<double> numbers = numbersIn(line);
        if (numbers.size() < 2)
            continue;
        sawLine = true;
        // Hundredths of a second; earlier numbers (a segment index) are not times.
        const double s = numbers[numbers.size() - 2] / 100;
        const double e = numbers.last() / 100;
        // Rejects reversed, empty and NaN times. Example: last numbers 150 and 320 give 1.5 s to
        // 3.2 s, the earlier numbers ignored.
        if (!(s < e))
            continue;
        double start = std::max(s - pad, 0.0);
        double end = e + pad;
        if (duration > 0) {
            // Both ends: a line beyond the end must not give end < start.
            start = std::min(start, duration);
            end = std::min(end, duration);
        }
        // Example: with duration 2, a line giving 2.5 to 3.0 s clamps to 2 to 2 and is dropped
        // here.
        if (start < end)
            found.append({start, end});
    }
    if (sawSegmentLine)
        *sawSegmentLine = sawLine;

    // Sorted by start, then merged: a gap under mergeGap, or an overlap (a negative gap), extends
    // the previous region. Example with mergeGap 0.8: [1,2] and [2.5,3] become [1,3]; [1,2] and
    // [3,4] stay apart.
    std::stable_sort(found.begin(), found.end(),
                     [](const Region &a, const Region &b) { return a.start < b.start; });
    QList<Region> merged;
    for (const Region &region : std::as_const(found)) {
        if (!merged.isEmpty() && region.start - merged.last().end < mergeGap)
            merged.last().end = std::max(merged.last().end, region.end);
        else
            merged.append(region);
    }
    return merged;
}

namespace {

void checkSize(qint64 samples, const QString &path)
{
    if (samples <= kMaxWavSamples)
        return;
    throw ToolError(L::tr(
        QStringLiteral("Le fichier de parole \u00ab\u00a0%1\u00a0\u00bb dépasserait la taille maximale "
                       "d'un fichier WAV (environ 37 heures à 16 kHz).")
            .arg(path),
        QStringLiteral("The speech file \"%1\" would exceed the largest size a WAV file can hold "
                       "(about 37 hours at 16 kHz).")
            .arg(path)));
}

// The samples of `spans` laid end to end, a gap between two.
qint64 writtenLength(const QList<Span> &spans)
{
    // Example: spans of 100 and 200 samples give 300 + kGapSamples; one span gives its own length,
    // none gives 0.
    qint64 total = 0;
    for (const Span &span : spans)
        total += span.last - span.first;
    if (!spans.isEmpty())
        total += kGapSamples * (spans.size() - 1);
    return total;
}

// A speech-only WAV written as it goes: the header first (the length is
// known), then the samples. Removed unless finished whole.
class WavOut
{
public:
    WavOut(const QString &path, qint64 samples) : m_file(path), m_expected(samples)
    {
        // Checked before opening, so an oversized result fails without truncating what is at the
        // path. A throwing constructor runs no destructor, so fail() removes a file it opened
        // itself.
        checkSize(samples, path);
        errno = 0;
        // Unbuffered, so a failed write is seen by the put that made it rather than at close.
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            fail(errno);
        char header[44];
        // The data length is fixed here; finish() fails unless exactly that many bytes followed.
        writeHeader(header, quint32(2 * samples));
        put(header, 44);
    }
    WavOut(const WavOut &) = delete;
    WavOut &operator=(const WavOut &) = delete;
    ~WavOut()
    {
        // Left unfinished, by an exception through the writer or a missing finish(): the partial
        // file is deleted.
        if (!m_done) {
            m_file.close();
            QFile::remove(m_file.fileName());
        }
    }

    void put(const char *bytes, qint64 n)
    {
        // Zero or negative counts write nothing.
        if (n <= 0)
            return;
        errno = 0;
        if (m_file.write(bytes, n) != n)
            fail(errno);
    }
    void gap()
    {
        // kGapSamples samples of silence, built once and shared by every writer.
        static const QByteArray zeros(2 * kGapSamples, '\0');
        put(zeros.constData(), zeros.size());
    }
    void finish()
    {
        // A shortfall or excess against the header's length fails with errno 0, so the file is
        // removed rather than kept with a wrong header.
        if (m_file.pos() != 44 + 2 * m_expected)
            fail(0);
        errno = 0;
        m_file.close();
        if (m_file.error() != QFileDevice::NoError)
            fail(errno);
        m_done = true;
    }

private:
    // `error` is the errno of the failed call: Qt's own text for a short
    // unbuffered write carries none ("Unknown error").
    [[noreturn]] void fail(int error)
    {
        // A write that fell short without setting errno, which Qt marks as a resource error, is
        // taken for a full disk.
        if (error == 0 && m_file.error() == QFileDevice::ResourceError)
            error = ENOSPC;
        const QString why = SafeWrite::reason(error, m_file.errorString());
        const QString path = m_file.fileName();
        m_file.close();
        QFile::remove(path);
        // Set before throwing, so the destructor, when it runs, does not remove the path again.
        m_done = true;
        const QString message = L::tr(QStringLiteral("Impossible d'écrire \u00ab\u00a0%1\u00a0\u00bb\u00a0: %2"),
                                      QStringLiteral("Cannot write \"%1\": %2"))
                                    .arg(path, why);
        // Said as the proxy stage says it, so that the user knows what to do.
        const bool full = error == ENOSPC || error == EDQUOT || error == EFBIG;
        // On a full disk, a quota or a file-size limit, the proxy stage's disk-full lead for that
        // folder comes first, then the precise message.
        const QString lead =
            full ? Proxy::diskFullLead(QString::fromLocal8Bit(std::strerror(ENOSPC)), QFileInfo(path).absolutePath())
                 : QString();
        throw ToolError(lead.isEmpty() ? message : lead + u'\n' + message);
    }

    QFile m_file;
    qint64 m_expected;
    bool m_done = false;
};

} // namespace

// Converts in blocks of 65536 samples, each written little-endian into a 128 KiB buffer, so memory
// stays bounded whatever the span lengths.
void writeSpeechWav(std::span<const qint16> samples, const QList<Region> &regions, const QString &path)
{
    const QList<Span> spans = sampleSpans(qsizetype(samples.size()), regions);
    // Counted before anything is written, so an oversized result fails at once.
    WavOut out(path, writtenLength(spans));
    constexpr qsizetype kBlock = 1 << 16;
    QByteArray block(2 * kBlock, Qt::Uninitialized);
    // A gap goes between spans but not before the first or after the last, as writtenLength counts
    // it.
    for (qsizetype k = 0; k < spans.size(); ++k) {
        if (k > 0)
            out.gap();
        for (qsizetype i = spans[k].first; i < spans[k].last; i += kBlock) {
            const qsizetype n = std::min(kBlock, spans[k].last - i);
            for (qsizetype j = 0; j < n; ++j)
                qToLittleEndian<qint16>(samples[i + j], block.data() + 2 * j);
            out.put(block.constData(), 2 * n);
        }
    }
    out.finish();
}

namespace {

ToolError cannotRead(const QString &source)
{
    return ToolError(L::tr(QStringLiteral("Impossible de lire l'audio de travail \u00ab\u00a0%1\u00a0\u00bb."),
                           QStringLiteral("Cannot read the working audio \"%1\"."))
                         .arg(source));
}

} // namespace

// Copies samples [first, last) of the source's data chunk, as raw bytes, into a new WAV. Bounds
// are clamped: with 40 samples, first -10 and last 50 give 0 to 40; last below first gives a
// header with no data.
void writeWavPart(const QString &source, qint64 first, qint64 last, const QString &path)
{
    const Wav::DataSpan data = Wav::dataSpan(source);
    QFile in(source);
    if (data.bytes < 0 || !in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw cannotRead(source);
    const qint64 count = data.bytes / 2;
    first = std::clamp<qint64>(first, 0, count);
    last = std::clamp<qint64>(last, first, count);
    WavOut out(path, last - first);
    qint64 left = 2 * (last - first);
    if (left > 0 && !in.seek(data.offset + 2 * first))
        throw cannotRead(source);
    constexpr qint64 kBlock = 1 << 18; // bytes
    QByteArray block(kBlock, Qt::Uninitialized);
    while (left > 0) {
        // A read of zero or less before left reaches zero means a truncated or unreadable source;
        // the throw lets out's destructor delete the partial file.
        const qint64 n = in.read(block.data(), std::min(left, kBlock));
        if (n <= 0)
            throw cannotRead(source);
        out.put(block.constData(), n);
        left -= n;
    }
    out.finish();
}

// Precondition: groups lists the regions in order, as consecutive runs, as pieces() gives. Each
// group file is sized from its own regions, and its finish() throws if the regions copied into it
// differ.
void writeSpeechWavs(const QString &source, const QList<Region> &regions, const QString &speechPath,
                     const QList<QList<Region>> &groups, const QStringList &groupPaths)
{
    const Wav::DataSpan data = Wav::dataSpan(source);
    QFile in(source);
    if (data.bytes < 0 || !in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw cannotRead(source);
    const qsizetype count = qsizetype(data.bytes / 2);
    const QList<Span> spans = sampleSpans(count, regions);
    WavOut all(speechPath, writtenLength(spans));

    // The group of each region, and each group's own file, opened in turn.
    QList<qsizetype> groupOf;
    // groupOf[k] is the group of region k, found by laying group sizes end to end. Groups without
    // a path are left out; their regions, like any past all groups, get -1 and go only to the
    // all-speech file.
    for (qsizetype g = 0; g < std::min(groups.size(), groupPaths.size()); ++g)
        groupOf.append(QList<qsizetype>(groups[g].size(), g));
    std::unique_ptr<WavOut> piece;
    qsizetype pieceIndex = -1;

    constexpr qint64 kBlock = 1 << 18; // bytes
    QByteArray block(kBlock, Qt::Uninitialized);
    for (qsizetype k = 0; k < spans.size(); ++k) {
        const qsizetype g = k < groupOf.size() ? groupOf[k] : -1;
        // On a new group the previous file is finished, its length checked, and the next opened,
        // so at most one group file is open at a time. Within a group a gap separates its regions,
        // as in the whole file.
        if (g != pieceIndex) {
            if (piece)
                piece->finish();
            piece.reset();
            pieceIndex = g;
            if (g >= 0)
                piece = std::make_unique<WavOut>(groupPaths[g], writtenLength(sampleSpans(count, groups[g])));
        } else if (piece) {
            piece->gap();
        }
        if (k > 0)
            all.gap();
        qint64 from = data.offset + 2 * qint64(spans[k].first);
        qint64 left = 2 * qint64(spans[k].last - spans[k].first);
        // A failed seek sets left to -1, so the check below reports the source unreadable.
        if (left > 0 && !in.seek(from))
            left = -1;
        while (left > 0) {
            const qint64 n = in.read(block.data(), std::min(left, kBlock));
            if (n <= 0)
                break;
            // Little-endian in the file and in the output: copied as is.
            all.put(block.constData(), n);
            if (piece)
                piece->put(block.constData(), n);
            left -= n;
            from += n;
        }
        // Short read or failed seek: each unfinished writer deletes its file when destroyed, while
        // group files already finished stay.
        if (left != 0)
            throw cannotRead(source);
    }
    if (piece)
        piece->finish();
    all.finish();
}

// Greedy: a region joins the current group while the group's length, with kRegionGap counted
// between regions, stays within maxLength. A region longer than maxLength still forms a group of
// its own, and no group is empty. Example, were kRegionGap 1 s, with maxLength 25: regions of 10,
// 10 and 10 s give {10, 10} (21 s) and {10}.
QList<QList<Region>> pieces(const QList<Region> &regions, double maxLength)
{
    QList<QList<Region>> groups;
    QList<Region> group;
    double sum = 0;
    for (const Region &region : regions) {
        const double length = region.end - region.start;
        if (!group.isEmpty() && sum + length + kRegionGap > maxLength) {
            groups.append(group);
            group.clear();
            sum = 0;
        }
        sum += group.isEmpty() ? length : length + kRegionGap;
        group.append(region);
    }
    if (!group.isEmpty())
        groups.append(group);
    return groups;
}

} // namespace QualityControl

namespace SpeechDetection {

using QualityControl::Region;

// A negative sample count counts as none. The first window ends after length seconds' worth of
// samples, at least one, cut at the file's end.
WindowPlan::WindowPlan(qint64 samples, const Windows &windows)
    : m_samples(std::max<qint64>(samples, 0)), m_windows(windows)
{
    m_last = std::min(m_samples, std::max<qint64>(1, std::llround(windows.length * QualityControl::kSampleRate)));
}

double WindowPlan::start() const
{
    return double(m_first) / QualityControl::kSampleRate;
}

// Picks where this window's results stop: the midpoint of the last silence, before, between or
// after the found regions, that lies within [low, high], else high. Example: window 0 to 30 s,
// margin 5: low 15, high 25; regions [0,16] and [18,29] leave silences 16 to 18 and 29 to 30, and
// only the first is in range, so the seam is 17.
double WindowPlan::seam(const QList<Region> &found, double start, double end, const Windows &windows)
{
    // Far enough in for the next window to begin after this one.
    const double low = start + (end - start) / 2;
    const double high = std::max(low, end - windows.margin);
    double best = high;
    bool silence = false;
    double from = start; // the silence that begins here, up to the next region
    auto consider = [&](double a, double b) {
        a = std::max(a, low);
        b = std::min(b, high);
        if (a < b) {
            best = (a + b) / 2;
            silence = true;
        }
    };
    for (const Region &r : found) {
        consider(from, r.start);
        // A region reaching past a later one keeps from at its end, so no silence opens between
        // them.
        from = std::max(from, r.end);
    }
    consider(from, end);
    return silence ? best : high;
}

// Clips each region to [from, to) and merges it into the last one kept when the gap is under
// mergeGap. joined carries over between windows, so speech cut at a seam rejoins its continuation:
// [10,17] from one window and [17,20] from the next give [10,20].
void WindowPlan::join(QList<Region> &joined, const QList<Region> &found, double from, double to, double mergeGap)
{
    for (const Region &r : found) {
        const double start = std::max(r.start, from);
        const double end = std::min(r.end, to);
        if (!(start < end))
            continue;
        if (!joined.isEmpty() && start - joined.last().end < mergeGap)
            joined.last().end = std::max(joined.last().end, end);
        else
            joined.append({start, end});
    }
}

// Called once per window, in order, with that window's regions in seconds. For a window reaching
// the file's end it keeps everything from the last seam on and answers false; otherwise it keeps
// regions up to a new seam, moves to the next window and answers true.
bool WindowPlan::take(const QList<Region> &found)
{
    if (m_last >= m_samples) {
        join(m_joined, found, m_from, std::numeric_limits<double>::infinity(), m_windows.mergeGap);
        return false;
    }
    const double rate = QualityControl::kSampleRate;
    const double cut = seam(found, start(), double(m_last) / rate, m_windows);
    join(m_joined, found, m_from, cut, m_windows.mergeGap);
    // Regions before the seam are final; the next window's results are taken only from here, so
    // the overlap is not counted twice.
    m_from = cut;
    const qint64 length = m_last - m_first;
    // The next window starts margin before the seam, yet at least one sample past the old start,
    // so the plan always advances, and no later than the seam. Example: seam 17 s, margin 5 s,
    // length 30 s: the next window runs from 12 to 42 s, cut at the file's end.
    m_first = std::clamp<qint64>(qint64(std::floor((cut - m_windows.margin) * rate)), m_first + 1,
                                 qint64(std::floor(cut * rate)));
    m_last = std::min(m_samples, m_first + length);
    return true;
}

namespace {

// Sum of squares and count of the 16-bit samples in the file's next `bytes`.
void accumulate(QFile &file, qint64 bytes, double &sumSquares, qint64 &count)
{
    // Reads up to 1 MiB at a time; an odd trailing byte is not a sample and is ignored.
    constexpr qint64 kBlock = 1 << 20;
    while (bytes >= 2) {
        const QByteArray block = file.read(std::min(bytes, kBlock));
        const qint64 whole = block.size() / 2;
        const char *data = block.constData();
        for (qint64 i = 0; i < whole; ++i) {
            const double x = qFromLittleEndian<qint16>(data + 2 * i);
            sumSquares += x * x;
        }
        count += whole;
        // A short read means the file ended before the chunk's stated size; what was read still
        // counts.
        if (block.size() < std::min(bytes, kBlock))
            return; // end of file
        bytes -= block.size();
    }
}

// The detector's "Detected N speech segments" line.
bool hasCountLine(const QString &text)
{
    // Anchored at the text's start or after a newline, with leading white space allowed.
    static const QRegularExpression count(QStringLiteral("(^|\\n)\\s*Detected \\d+ speech segments"));
    return count.match(text).hasMatch();
}

// Leaves the file at the start of the "data" chunk and answers the bytes
// it holds within the file, or -1 without one.
qint64 seekData(QFile &file)
{
    const Wav::DataSpan data = Wav::dataSpan(file.fileName());
    if (data.bytes < 0 || !file.seek(data.offset))
        return -1;
    return data.bytes;
}

} // namespace

// RMS level in dBFS against a full scale of 32768; -120 stands for an unreadable file, no data
// chunk, no samples or pure silence. Example: a steady amplitude of 3277 gives 20 log10(0.1) =
// -20.
double wavLevelDB(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -120;
    const qint64 bytes = seekData(file);
    if (bytes < 0)
        return -120;
    double sumSquares = 0;
    qint64 count = 0;
    accumulate(file, bytes, sumSquares, count);
    const double rms = count > 0 ? std::sqrt(sumSquares / double(count)) : 0;
    return rms > 0 ? 20 * std::log10(rms / 32768) : -120;
}

double wavSeconds(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // A missing data chunk (-1) counts as 0 bytes; an odd byte is dropped by the integer division.
    return double(std::max<qint64>(seekData(file), 0) / 2) / QualityControl::kSampleRate;
}

QStringList detectorArguments(const QString &wavPath, const QString &modelPath)
{
    return {QStringLiteral("-f"),   wavPath,
            QStringLiteral("-vm"),  modelPath,
            QStringLiteral("-vt"),  QStringLiteral("0.35"),
            QStringLiteral("-vsd"), QStringLiteral("600"),
            QStringLiteral("-vp"),  QStringLiteral("250"),
            QStringLiteral("-vspd"), QStringLiteral("200"),
            // The model is tiny: with several threads each 32 ms window waits for
            // all of them, 30 times slower on a busy machine than with one.
            QStringLiteral("-t"),   QStringLiteral("1")};
}

// Standard output, read as UTF-8, then standard error on a new line, parsed together; regions get
// no padding and merge across gaps under 0.8 s.
QList<QualityControl::Region> regionsFromOutput(const ToolOutput &output, double duration, const QString &wavPath)
{
    const QString text = QString::fromUtf8(output.out) + u'\n' + output.err;
    bool sawSegmentLine = false;
    // The working WAV's own length bounds the regions: a probe that
    // under-reports the duration must not cut speech off.
    const double length = wavSeconds(wavPath);
    QList<QualityControl::Region> regions =
        QualityControl::parseVAD(text, length > 0 ? length : duration, 0, 0.8, &sawSegmentLine);
    // "Detected 0 speech segments" is an answer: no speech.
    if (sawSegmentLine || hasCountLine(text))
        return regions;
    // Nothing understood: only a silent recording may honestly have no speech.
    const double level = wavLevelDB(wavPath);
    // Without a segment line or a count line the regions are empty. That is accepted only when the
    // recording is quieter than kSilenceDB; louder audio means the output was not understood, so
    // the run fails, giving the level with one decimal in the interface's number format.
    if (level >= kSilenceDB) {
        const QString shown = QLocale(L::isFrench() ? QLocale::French : QLocale::English).toString(level, 'f', 1);
        throw ToolError(L::tr(
            QStringLiteral("Détection de la parole\u00a0: la sortie du détecteur ne contient aucun segment "
                           "lisible, alors que l'enregistrement n'est pas silencieux (%1 dBFS).")
                .arg(shown),
            QStringLiteral("Speech detection: the detector's output holds no readable segment, although the "
                           "recording is not silent (%1 dBFS).")
                .arg(shown)));
    }
    return regions;
}

} // namespace SpeechDetection
