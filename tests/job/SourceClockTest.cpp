// Each kind of file whole, cut short and damaged in its middle through the
// whole job: the working audio keeps the source's clock, so a word after
// the damage stands where the whole file's does, and what the file lost is
// told ("Damaged file", "Incomplete file"), never passed in silence.

#include "JobFixture.h"
#include "LanguageGuard.h"
#include "TestMedia.h"
#include "pipeline/Proxy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace sourceclock {

// Four passages of the test voice, each longer than half a piece, so that
// every passage is transcribed in a piece of its own, 1.5 s apart.
QString speech(const QString &dir)
{
    const QString path = QDir(dir).filePath(QStringLiteral("clock-speech.wav"));
    if (QFileInfo::exists(path))
        return path;
    const QString voice = TestMedia::voice(dir);
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                     QStringLiteral("-y")};
    QString graph;
    for (int i = 0; i < 4; ++i) {
        args << QStringLiteral("-i") << voice;
        // The voice twice over, a passage of some 8 s, then a pause.
        graph += QStringLiteral("[%1]asplit[a%1][b%1];[a%1][b%1]concat=n=2:v=0:a=1,"
                                "aresample=48000,apad=pad_dur=1.5[p%1];")
                     .arg(i);
    }
    graph += QStringLiteral("[p0][p1][p2][p3]concat=n=4:v=0:a=1[out]");
    const QString partial = QDir(dir).filePath(QStringLiteral("making-clock-speech.wav"));
    TestMedia::run(QStringLiteral("ffmpeg"), args << QStringLiteral("-filter_complex") << graph
                                                  << QStringLiteral("-map") << QStringLiteral("[out]")
                                                  << QStringLiteral("-ac") << QStringLiteral("1")
                                                  << QStringLiteral("-c:a") << QStringLiteral("pcm_s16le") << partial);
    QFile::rename(partial, path);
    return path;
}

struct Kind {
    const char *name;
    const char *suffix;
    QStringList encoding;
    bool pipe = false;
    bool video = false;
    bool damageTold = true; // plain samples carry no check to fail
};

QStringList words(const char *text)
{
    return QString::fromLatin1(text).split(u' ');
}

const std::vector<Kind> &kinds()
{
    static const std::vector<Kind> all{
        {"opus", ".opus", words("-c:a libopus -b:a 48k -f ogg")},
        {"vorbis", ".ogg", words("-c:a libvorbis -f ogg")},
        // Encoded at a pace of its own: libvpx's realtime mode follows the
        // machine's load, which would move the bytes the damage falls on.
        {"webm", ".webm", words("-c:v libvpx -deadline good -cpu-used 5 -threads 1 -b:v 100k -c:a libopus -b:a 48k -f webm"), false, true},
        {"m4a", ".m4a", words("-c:a aac -b:a 64k -movflags +faststart -f mp4")},
        {"caf", ".caf", words("-c:a pcm_s16le -f caf"), false, false, false},
        {"caf-pipe", ".caf", words("-c:a pcm_s16le -f caf"), true, false, false},
    };
    return all;
}

QString whole(const QString &dir, const Kind &kind)
{
    const QString path = QDir(dir).filePath(QStringLiteral("clock-%1%2").arg(QString::fromLatin1(kind.name),
                                                                          QString::fromLatin1(kind.suffix)));
    if (QFileInfo::exists(path))
        return path;
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                     QStringLiteral("-y"), QStringLiteral("-i"), speech(dir)};
    if (kind.video)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("testsrc=size=160x120:rate=25") << QStringLiteral("-shortest") << QStringLiteral("-map")
             << QStringLiteral("1:v") << QStringLiteral("-map") << QStringLiteral("0:a");
    args << kind.encoding;
    if (kind.pipe) {
        // Written where it cannot go back to its header.
        QProcess writer;
        writer.setStandardInputFile(QProcess::nullDevice());
        writer.start(QStringLiteral("ffmpeg"), args << QStringLiteral("pipe:1"));
        if (!writer.waitForFinished(120000) || writer.exitCode() != 0)
            throw std::runtime_error("ffmpeg could not write to a pipe");
        return TestMedia::publish(dir, QFileInfo(path).fileName(), writer.readAllStandardOutput());
    }
    const QString partial = QDir(dir).filePath(QStringLiteral("making-") + QFileInfo(path).fileName());
    TestMedia::run(QStringLiteral("ffmpeg"), args << partial);
    QFile::rename(partial, path);
    return path;
}

// Its first 60 % of bytes, one more when that ends between two samples.
QString cut(const QString &dir, const Kind &kind)
{
    const QByteArray bytes = TestMedia::bytesOf(whole(dir, kind));
    return TestMedia::publish(dir, QStringLiteral("clock-%1-cut%2").arg(QString::fromLatin1(kind.name),
                                                                         QString::fromLatin1(kind.suffix)),
                              bytes.left(bytes.size() * 6 / 10 | 1));
}

// The fraction of its bytes where 4 KB of zeros are written: well inside the
// second passage (a half would fall on the third one's start, where a shift
// of the bytes' timing moves the damage into another passage).
constexpr double kDamageAt = 0.4;

QString damaged(const QString &dir, const Kind &kind)
{
    QByteArray bytes = TestMedia::bytesOf(whole(dir, kind));
    const qsizetype at = qsizetype(double(bytes.size()) * kDamageAt);
    bytes.replace(at, 4096, QByteArray(4096, '\0'));
    return TestMedia::publish(dir, QStringLiteral("clock-%1-damaged%2").arg(QString::fromLatin1(kind.name),
                                                                             QString::fromLatin1(kind.suffix)),
                              bytes);
}

struct Timed {
    QString text;
    double start;
};

std::vector<Timed> wordsOf(const MediaItem &m)
{
    std::vector<Timed> all;
    if (m.transcript)
        for (const Paragraph &p : m.transcript->paragraphs)
            for (const Word &w : p.words)
                all.push_back({w.text, w.start});
    return all;
}

// The words of `a` from `after` on (and before `before`) that have no word
// of the same text in `b` within 0.1 s.
QStringList unmatched(const std::vector<Timed> &a, const std::vector<Timed> &b, double after,
                      double before = 1e9)
{
    QStringList missing;
    for (const Timed &w : a) {
        if (w.start < after || w.start >= before)
            continue;
        bool found = false;
        for (const Timed &v : b)
            found = found || (v.text == w.text && std::abs(v.start - w.start) <= 0.1);
        if (!found)
            missing << QStringLiteral("%1 at %2 s").arg(w.text).arg(w.start, 0, 'f', 2);
    }
    return missing;
}

std::string told(const MediaItem &m, const char *language)
{
    const LanguageGuard guard(QString::fromLatin1(language));
    return m.shortRead ? m.shortRead->text().toStdString() : std::string();
}

class SourceClock : public JobFixture, public ::testing::WithParamInterface<Kind>
{
};

TEST_P(SourceClock, WordsKeepTheSourcesTimeAndWhatWasLostIsTold)
{
    const Kind &kind = GetParam();
    const QString dir = mediaFolder();
    // Fourteen words in every piece, too many to be taken for a repetition
    // loop from one piece to the next.
    QList<std::tuple<QString, double, double, double>> tokens;
    for (int i = 0; i < 14; ++i)
        tokens.append({QStringLiteral(" w%1").arg(i), 0.2 + 0.45 * i, 0.5 + 0.45 * i, 0.95});
    script(heard(tokens));

    const QUuid wholeId = addAudio(whole(dir, kind), 1, QStringLiteral("en"));
    const QUuid cutId = addAudio(cut(dir, kind), 1, QStringLiteral("en"));
    const QUuid damagedId = kind.pipe ? QUuid() : addAudio(damaged(dir, kind), 1, QStringLiteral("en"));
    ASSERT_TRUE(waitIdle(900));

    const MediaItem w = item(wholeId);
    ASSERT_EQ(w.status, MediaStatus::Ready) << w.errorMessage.value_or("").toStdString();
    EXPECT_EQ(told(w, "fr"), "") << "a whole file";
    const std::vector<Timed> reference = wordsOf(w);
    ASSERT_GE(reference.size(), 56u) << "a piece for each of the four passages";

    const MediaItem c = item(cutId);
    ASSERT_EQ(c.status, MediaStatus::Ready) << c.errorMessage.value_or("").toStdString();
    EXPECT_TRUE(told(c, "fr").starts_with("Fichier incomplet : seules ")) << told(c, "fr");
    EXPECT_TRUE(told(c, "en").starts_with("Incomplete file: only ")) << told(c, "en");
    EXPECT_LT(c.length(), w.length() * 0.75);
    // What was read stands where it stood (the passage cut short aside).
    EXPECT_EQ(unmatched(wordsOf(c), reference, 0, c.length() - 9.0), QStringList());

    if (kind.pipe)
        return;
    const MediaItem d = item(damagedId);
    ASSERT_EQ(d.status, MediaStatus::Ready) << d.errorMessage.value_or("").toStdString();
    // The damaged stretch is silence of its length: one length everywhere.
    EXPECT_NEAR(d.length(), w.length(), 0.15);
    EXPECT_NEAR(Proxy::wavSeconds(QDir(mediaDir(damagedId)).filePath(QStringLiteral("audio16k.wav"))),
                Proxy::wavSeconds(QDir(mediaDir(wholeId)).filePath(QStringLiteral("audio16k.wav"))), 0.05);
    if (!kind.damageTold) {
        EXPECT_EQ(told(d, "fr"), "") << "zeros in plain samples are silence, not damage";
        EXPECT_EQ(unmatched(wordsOf(d), reference, 0), QStringList());
        return;
    }
    EXPECT_EQ(told(d, "fr"), "Fichier endommagé : FFmpeg a signalé des erreurs de décodage, des passages peuvent "
                             "manquer.");
    EXPECT_EQ(told(d, "en"), "Damaged file: FFmpeg reported decoding errors, some passages may be missing.");
    // Every word after the passage the damage fell in, where the whole
    // file has it, and none of those missing.
    const double after = w.length() * kDamageAt + 8.0;
    const std::vector<Timed> heard = wordsOf(d);
    EXPECT_EQ(unmatched(heard, reference, after), QStringList());
    EXPECT_EQ(unmatched(reference, heard, after), QStringList());
    EXPECT_GE(std::count_if(reference.begin(), reference.end(), [&](const Timed &t) { return t.start >= after; }), 14);
}

std::string nameOf(const ::testing::TestParamInfo<Kind> &info)
{
    QString name = QString::fromLatin1(info.param.name);
    name.remove(u'-');
    return name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryKind, SourceClock, ::testing::ValuesIn(kinds()), nameOf);

} // namespace sourceclock
