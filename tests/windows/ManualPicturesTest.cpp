#include "BareText.h"
#include "RealEngines.h"

#include "pipeline/Transcription.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The interview that the help's pictures show (scripts/manual-pictures) is
// transcribed by the real whisper-cli: through the application's own
// arguments and reading, it comes back as the sentences the voices say, in
// the language they speak, each word within its sentence's time.

namespace {

// Whether the program ran and ended well; what it wrote in `output`.
bool succeeds(const QString &program, const QStringList &args, QString *output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    const bool ok = p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (output)
        *output = QString::fromUtf8(p.readAll());
    return ok;
}

} // namespace

TEST(ManualPictures, WhisperCliWritesTheInterviewInEachLanguage)
{
    if (const QString why = RealEngines::missing(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    for (const QString &language : {QStringLiteral("fr"), QStringLiteral("en")}) {
        SCOPED_TRACE(language.toStdString());
        QTemporaryDir dir;
        QString log;
        ASSERT_TRUE(succeeds(QStringLiteral("python3"),
                        {QStringLiteral(PALOMET_SOURCE_DIR "/scripts/manual-interview.py"), language, dir.path()},
                        &log))
            << log.toStdString();
        // The 16 kHz mono WAV the application transcribes.
        const QString wav = dir.filePath(QStringLiteral("audio16k.wav"));
        ASSERT_TRUE(succeeds(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-i"),
                                                  dir.filePath(QStringLiteral("interview.mov")), QStringLiteral("-ac"),
                                                  QStringLiteral("1"), QStringLiteral("-ar"), QStringLiteral("16000"),
                                                  QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), wav},
                        &log))
            << log.toStdString();

        QFile script(dir.filePath(QStringLiteral("interview.json")));
        ASSERT_TRUE(script.open(QIODevice::ReadOnly));
        const QJsonArray segments = QJsonDocument::fromJson(script.readAll()).object().value("segments").toArray();
        ASSERT_FALSE(segments.isEmpty());
        const double duration = segments.last().toObject().value("end").toDouble() + 1;

        const QList<Transcription::Piece> pieces{{wav, QualityControl::SpeechMap({{0.0, duration}})}};
        const ActiveModel model{dir.filePath(QStringLiteral("scripted-%1.bin").arg(language)), QString()};
        ASSERT_TRUE(succeeds(RealEngines::program(QStringLiteral("whisper-cli")),
                        Transcription::transcribeArguments(model, QStringLiteral("auto"), 4, pieces), &log))
            << log.toStdString();
        const Transcription::Result result = Transcription::readResults(pieces, QStringLiteral("auto"));
        EXPECT_EQ(result.language, language);

        // Each sentence, word by word, at its time.
        qsizetype next = 0;
        for (const QJsonValue &value : segments) {
            const QJsonObject segment = value.toObject();
            const double start = segment.value("start").toDouble(), end = segment.value("end").toDouble();
            const QString sentence = segment.value("text").toString();
            QString heard;
            while (next < result.words.size() && bare(heard).size() < bare(sentence).size()) {
                const RawWord &word = result.words[next++];
                EXPECT_GE(word.start, start - 0.05) << word.text.toStdString();
                EXPECT_LE(word.end, end + 0.05) << word.text.toStdString();
                heard += word.text;
            }
            // French "?" follows its word after a narrow no-break space, as the editor shows it.
            EXPECT_EQ(bare(heard), bare(sentence)) << sentence.toStdString();
        }
        EXPECT_EQ(next, result.words.size());
    }
}
