// The speech-only WAVs written from the working WAV on disk, and the check
// that a working WAV is whole.

#include "pipeline/SpeechDetection.h"
#include "pipeline/Wav.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

using QualityControl::Region;

QByteArray le32(quint32 v)
{
    // Zero-filled buffer of exactly four bytes that qToLittleEndian writes into, since every WAV
    // header field is stored little-endian.
    QByteArray b(4, '\0');
    qToLittleEndian<quint32>(v, b.data());
    return b;
}

QByteArray le16(quint16 v)
{
    // Same as le32 but for the two-byte header fields and for each 16-bit sample.
    QByteArray b(2, '\0');
    qToLittleEndian<quint16>(v, b.data());
    return b;
}

// A 16 kHz mono WAV as ffmpeg writes it: a LIST chunk (odd, padded) before the samples.
QByteArray ffmpegStyleWav(const std::vector<qint16> &samples)
{
    // Standard PCM fmt chunk: body size 16, format 1 (integer PCM), 1 channel, 16000 Hz, byte rate
    // 32000 (16000 samples × 2 bytes), block align 2, 16 bits per sample.
    QByteArray fmt = "fmt " + le32(16) + le16(1) + le16(1) + le32(16000) + le32(32000) + le16(2) + le16(16);
    // The LIST chunk declares 5 bytes, so one zero pad byte follows to keep the next chunk on an
    // even offset; a reader must skip it rather than expect data right after fmt.
    QByteArray list = "LIST" + le32(5) + "INFOx" + QByteArray(1, '\0');
    QByteArray data = "data" + le32(quint32(2 * samples.size()));
    for (qint16 s : samples)
        data += le16(quint16(s));
    const QByteArray body = "WAVE" + fmt + list + data;
    // The RIFF size counts everything after its own eight bytes, so it equals the body size; the
    // "RIFF size off" case below breaks exactly this.
    return "RIFF" + le32(quint32(body.size())) + body;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // Yields an empty array when the file cannot be opened.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class SpeechFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Six seconds of audio at 16 kHz.
        samples.resize(16000 * 6);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = qint16(int(i % 30011) - 15000);
        source = dir.filePath(QStringLiteral("audio16k.wav"));
        writeAll(source, ffmpegStyleWav(samples));
    }
    QString path(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    std::vector<qint16> samples;
    QString source;
};

TEST_F(SpeechFiles, StreamedFromDiskAsFromMemory)
{
    // Clamped at both ends, a region of no samples, and groups of several regions.
    const QList<Region> regions{{-1, 0.4}, {0.75, 2.5}, {3, 3.2}, {3.9, 3.9}, {4.1, 5.3}, {5.9, 9}};
    // The test needs at least three groups so that several piece files are streamed in one call.
    const QList<QList<Region>> groups = QualityControl::pieces(regions, 2.5);
    ASSERT_GT(groups.size(), 2);
    QStringList paths;
    for (qsizetype i = 0; i < groups.size(); ++i)
        paths.append(path(QStringLiteral("piece%1.wav").arg(i)));
    QualityControl::writeSpeechWavs(source, regions, path(QStringLiteral("speech16k.wav")), groups, paths);

    QualityControl::writeSpeechWav(samples, regions, path(QStringLiteral("expected.wav")));
    EXPECT_EQ(readAll(path(QStringLiteral("speech16k.wav"))), readAll(path(QStringLiteral("expected.wav"))));
    for (qsizetype i = 0; i < groups.size(); ++i) {
        QualityControl::writeSpeechWav(samples, groups[i], path(QStringLiteral("expected.wav")));
        EXPECT_EQ(readAll(paths[i]), readAll(path(QStringLiteral("expected.wav")))) << i;
        EXPECT_TRUE(Wav::isWhole(paths[i]));
    }
    // The speech file alone, as a speakers job asks for it.
    QualityControl::writeSpeechWavs(source, {{1, 2}}, path(QStringLiteral("alone.wav")));
    // Region {1, 2} at 16 kHz covers samples 16000 up to 32000, so the file holds exactly those
    // 16000 samples.
    EXPECT_EQ(Wav::read16(path(QStringLiteral("alone.wav"))),
              std::vector<qint16>(samples.begin() + 16000, samples.begin() + 32000));
}

TEST_F(SpeechFiles, AFailedWriteLeavesNoHalfFile)
{
    const QList<Region> regions{{0, 1}, {2, 3}};
    const QList<QList<Region>> groups{{regions[0]}, {regions[1]}};
    const QString speech = path(QStringLiteral("speech16k.wav"));
    // The second piece cannot be made.
    EXPECT_THROW(QualityControl::writeSpeechWavs(source, regions, speech, groups,
                                                 {path(QStringLiteral("p0.wav")), path(QStringLiteral("no/p1.wav"))}),
                 ToolError);
    // The missing "no" folder makes the second piece fail, and the speech file written before it
    // must not remain.
    EXPECT_FALSE(QFile::exists(speech));
    // A source that is not a WAV is said, and nothing is written.
    writeAll(source, {});
    // An empty source is not a WAV, so the call throws before anything is written.
    EXPECT_THROW(QualityControl::writeSpeechWavs(source, regions, speech), ToolError);
    EXPECT_FALSE(QFile::exists(speech));
}

TEST_F(SpeechFiles, AWorkingWavIsWholeOnlyWithMatchingSizes)
{
    const QByteArray whole = ffmpegStyleWav(samples);
    EXPECT_TRUE(Wav::isWhole(source));
    struct Case {
        const char *what;
        QByteArray bytes;
    };
    QByteArray riffOff = whole;
    // Writing the whole file length here makes the RIFF size 8 bytes too large.
    qToLittleEndian<quint32>(quint32(whole.size()), riffOff.data() + 4);
    QByteArray float32 = whole;
    // Offset 20 is the format field (12-byte RIFF header plus the 8-byte fmt chunk header); 3
    // marks IEEE float instead of integer PCM.
    float32.replace(20, 2, le16(3));
    // The first 44 bytes stop inside the LIST chunk, so no data chunk is present.
    const Case cases[] = {
        {"empty", {}},
        {"header only", whole.left(44)},
        {"cut in the samples", whole.left(whole.size() - 1000)},
        {"RIFF size off", riffOff},
        {"not 16-bit PCM", float32},
        {"not RIFF", "RIFX" + whole.mid(4)},
    };
    for (const Case &c : cases) {
        writeAll(source, c.bytes);
        EXPECT_FALSE(Wav::isWhole(source)) << c.what;
    }
    // A file that does not exist is not whole either.
    EXPECT_FALSE(Wav::isWhole(path(QStringLiteral("missing.wav"))));
}

} // namespace
