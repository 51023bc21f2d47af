#include "pipeline/SpeechDetection.h"

#include "model/Errors.h"
#include "base/L.h"
#include "pipeline/Proxy.h"
#include "pipeline/Wav.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace QualityControl {

namespace {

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
    const double index = std::trunc(seconds * kSampleRate);
    if (!(index > 0))
        return 0;
    return index >= double(count) ? count : qsizetype(index);
}

struct Span {
    qsizetype first = 0;
    qsizetype last = 0;
};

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
        if (!(s < e))
            continue;
        double start = std::max(s - pad, 0.0);
        double end = e + pad;
        if (duration > 0) {
            // Both ends: a line beyond the end must not give end < start.
            start = std::min(start, duration);
            end = std::min(end, duration);
        }
        if (start < end)
            found.append({start, end});
    }
    if (sawSegmentLine)
        *sawSegmentLine = sawLine;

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
        checkSize(samples, path);
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            fail();
        char header[44];
        writeHeader(header, quint32(2 * samples));
        put(header, 44);
    }
    WavOut(const WavOut &) = delete;
    WavOut &operator=(const WavOut &) = delete;
    ~WavOut()
    {
        if (!m_done) {
            m_file.close();
            QFile::remove(m_file.fileName());
        }
    }

    void put(const char *bytes, qint64 n)
    {
        if (n > 0 && m_file.write(bytes, n) != n)
            fail();
    }
    void gap()
    {
        static const QByteArray zeros(2 * kGapSamples, '\0');
        put(zeros.constData(), zeros.size());
    }
    void finish()
    {
        if (m_file.pos() != 44 + 2 * m_expected)
            fail();
        m_file.close();
        if (m_file.error() != QFileDevice::NoError)
            fail();
        m_done = true;
    }

private:
    [[noreturn]] void fail()
    {
        const QString why = m_file.errorString();
        const QString path = m_file.fileName();
        m_file.close();
        QFile::remove(path);
        m_done = true;
        const QString message = L::tr(QStringLiteral("Impossible d'écrire \u00ab\u00a0%1\u00a0\u00bb\u00a0: %2"),
                                      QStringLiteral("Cannot write \"%1\": %2"))
                                    .arg(path, why);
        const QString full = Proxy::diskFullLead(why, QFileInfo(path).absolutePath());
        throw ToolError(full.isEmpty() ? message : full + u'\n' + message);
    }

    QFile m_file;
    qint64 m_expected;
    bool m_done = false;
};

} // namespace

void writeSpeechWav(std::span<const qint16> samples, const QList<Region> &regions, const QString &path)
{
    const QList<Span> spans = sampleSpans(qsizetype(samples.size()), regions);
    // Counted before anything is written, so an oversized result fails at once.
    WavOut out(path, writtenLength(spans));
    constexpr qsizetype kBlock = 1 << 16;
    QByteArray block(2 * kBlock, Qt::Uninitialized);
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

void writeSpeechWavs(const QString &source, const QList<Region> &regions, const QString &speechPath,
                     const QList<QList<Region>> &groups, const QStringList &groupPaths)
{
    const Wav::DataSpan data = Wav::dataSpan(source);
    QFile in(source);
    if (data.bytes < 0 || !in.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        throw ToolError(L::tr(QStringLiteral("Impossible de lire l'audio de travail \u00ab\u00a0%1\u00a0\u00bb."),
                              QStringLiteral("Cannot read the working audio \"%1\"."))
                            .arg(source));
    }
    const qsizetype count = qsizetype(data.bytes / 2);
    const QList<Span> spans = sampleSpans(count, regions);
    WavOut all(speechPath, writtenLength(spans));

    // The group of each region, and each group's own file, opened in turn.
    QList<qsizetype> groupOf;
    for (qsizetype g = 0; g < std::min(groups.size(), groupPaths.size()); ++g)
        groupOf.append(QList<qsizetype>(groups[g].size(), g));
    std::unique_ptr<WavOut> piece;
    qsizetype pieceIndex = -1;

    constexpr qint64 kBlock = 1 << 18; // bytes
    QByteArray block(kBlock, Qt::Uninitialized);
    for (qsizetype k = 0; k < spans.size(); ++k) {
        const qsizetype g = k < groupOf.size() ? groupOf[k] : -1;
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
        if (left != 0) {
            throw ToolError(L::tr(QStringLiteral("Impossible de lire l'audio de travail \u00ab\u00a0%1\u00a0\u00bb."),
                                  QStringLiteral("Cannot read the working audio \"%1\"."))
                                .arg(source));
        }
    }
    if (piece)
        piece->finish();
    all.finish();
}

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

namespace {

// Sum of squares and count of the 16-bit samples in the file's next `bytes`.
void accumulate(QFile &file, qint64 bytes, double &sumSquares, qint64 &count)
{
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
        if (block.size() < std::min(bytes, kBlock))
            return; // end of file
        bytes -= block.size();
    }
}

// The detector's "Detected N speech segments" line.
bool hasCountLine(const QString &text)
{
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
