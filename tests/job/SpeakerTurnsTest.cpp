// A speaker program that ends well without telling anyone apart, and one
// that talks a lot before it fails: what the job keeps, what the card and
// the lists say, and that a detection asked for by the user never rewrites
// a transcript it could not cut.

#include "JobFixture.h"
#include "TestMedia.h"
#include "app/AppModel.h"
#include "app/StatusText.h"
#include "base/L.h"
#include "ui/shell/MediaActionMenu.h"
#include "ui/shell/ProcessingScreen.h"
#include "ui/shell/ProjectMediaRow.h"
#include "ui/shell/StageView.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

using S = MediaStatus;

namespace {

const QString kProgram = QStringLiteral("sherpa-onnx-offline-speaker-diarization");
const QString kNoTurn = kProgram + QStringLiteral(" (0): no speaker turn in the program's output");
const QString kUncovered = kProgram + QStringLiteral(" (0): no speaker turn in the program's output covers a word heard");
const QString kNoUsable = kProgram + QStringLiteral(" (0): no usable turn in the program's output");

// A line that looks like a turn but names no speaker, then nothing at all.
const char *const kTurnLike = "#!/bin/sh\necho '0.0 -- 1.0 spk_0'\nexit 0\n";
// Turn lines whose times are words, or written with a decimal comma.
const char *const kWordTimes = "#!/bin/sh\necho 'abc -- def speaker_0'\necho '0,500 -- 1,200 speaker_1'\n";
const char *const kSilent = "#!/bin/sh\nexit 0\n";
// Three thousand progress lines, then the reason, as a chatty program fails.
const char *const kChatty = "#!/bin/sh\n"
                            "i=1; while [ $i -le 3000 ]; do echo \"progress line $i of 3000, 0.00 s done\" >&2; "
                            "i=$((i+1)); done\n"
                            "echo 'fatal: cannot read the embedding model' >&2\nexit 1\n";
// Turns that do not fit a recording of a few seconds whose words lie in its
// first second: past its end, before its start, backwards, not numbers.
const char *const kPastTheEnd = "#!/bin/sh\necho '140.6 -- 150.6 speaker_00'\necho '150.6 -- 160.0 speaker_01'\n";
const char *const kNegative = "#!/bin/sh\necho '-5.0 -- -1.0 speaker_00'\necho '-1.0 -- 0.8 speaker_01'\n";
const char *const kBackwards = "#!/bin/sh\necho '0.9 -- 0.1 speaker_00'\necho '1.0 -- 0.5 speaker_01'\n";
const char *const kNotANumber = "#!/bin/sh\necho 'nan -- nan speaker_00'\necho '0.1 -- nan speaker_01'\n";
// Seven turn lines, not one time among them that is a number.
const char *const kNotANumberOnly = "#!/bin/sh\nfor t in 'nan -- nan' '-nan -- 2.0' 'inf -- inf' '0.5 -- inf' "
                                    "'-inf -- 1.0' 'nan -- 3.0' '1.0 -- -nan'; do echo \"$t speaker_00\"; done\n";
// An uncaught exception: the C++ runtime's two lines, the cause indented, then the abort.
const char *const kAbort = "#!/bin/sh\n"
                           "echo \"terminate called after throwing an instance of 'Ort::Exception'\" >&2\n"
                           "echo '  what():  Load model from /x/diar/segmentation.onnx failed:Protobuf parsing failed.' >&2\n"
                           "kill -ABRT $$\n";
// A logger's prefix before its reason, progress lines after it.
const char *const kReasonMidLine =
    "#!/bin/sh\necho '/b/sherpa-onnx/csrc/offline-speaker-diarization-pyannote-impl.cc:Init:88 Error: cannot open "
    "model' >&2\ni=1; while [ $i -le 7 ]; do echo \"Processing chunk $i/7\" >&2; i=$((i+1)); done\nexit 1\n";
// Progress, then a segmentation fault.
const char *const kCrash = "#!/bin/sh\necho 'Processing chunk 1/7' >&2\nkill -SEGV $$\n";
// Garbage: escape sequences, a bell, a NUL, carriage returns, then exit 2.
const char *const kGarbage = "#!/bin/sh\nprintf '\\033[31mboom\\033[0m\\007\\000x\\r50%%\\rdone\\n' >&2\nexit 2\n";

} // namespace

// The speaker program of each test comes first on PATH, as an installed one would.
class SpeakerTurns : public JobFixture
{
protected:
    void SetUp() override
    {
        JobFixture::SetUp();
        m_path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(m_bin.path()) + ':' + m_path);
    }
    void TearDown() override
    {
        JobFixture::TearDown();
        qputenv("PATH", m_path);
    }
    void speakerProgram(const char *script)
    {
        QFile file(QDir(m_bin.path()).filePath(kProgram));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(script);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void removeSpeakerProgram() { QFile::remove(QDir(m_bin.path()).filePath(kProgram)); }

private:
    QTemporaryDir m_bin;
    QByteArray m_path;
};

// Words, and not one turn: the detection failed, said as a failed run is,
// and the card's short cause is the program's reason, not its first line.
TEST_F(SpeakerTurns, ARunThatToldNoOneApartFailsTheDetectionAndTheTextStillArrives)
{
    const struct {
        const char *what;
        const char *script;
        QString stored;
        QString cause;
    } cases[] = {
        {"a line that is no turn", kTurnLike, kNoTurn + QStringLiteral("\n0.0 -- 1.0 spk_0"), kNoTurn},
        {"times that are words", kWordTimes,
         kNoUsable + QStringLiteral("\nabc -- def speaker_0\n0,500 -- 1,200 speaker_1"), kNoUsable},
        {"nothing at all", kSilent, kNoTurn, kNoTurn},
        {"many lines, then its reason", kChatty, QString(),
         kProgram + QStringLiteral(" (1): fatal: cannot read the embedding model")},
        {"turns past the end", kPastTheEnd,
         kUncovered + QStringLiteral("\n140.6 -- 150.6 speaker_00\n150.6 -- 160.0 speaker_01"), kUncovered},
        {"turns before the start", kNegative,
         kUncovered + QStringLiteral("\n-5.0 -- -1.0 speaker_00\n-1.0 -- 0.8 speaker_01"), kUncovered},
        {"turns backwards", kBackwards, kUncovered + QStringLiteral("\n0.9 -- 0.1 speaker_00\n1.0 -- 0.5 speaker_01"),
         kUncovered},
        {"times that are no numbers", kNotANumber,
         kNoUsable + QStringLiteral("\nnan -- nan speaker_00\n0.1 -- nan speaker_01"), kNoUsable},
        {"only times that are no numbers", kNotANumberOnly, QString(), kNoUsable},
        {"a reason in the middle of its line", kReasonMidLine, QString(),
         kProgram + QStringLiteral(" (1): /b/sherpa-onnx/csrc/offline-speaker-diarization-pyannote-impl.cc:Init:88 "
                                   "Error: cannot open model")},
        {"a crash after progress", kCrash, kProgram + QStringLiteral(" crashed (signal 11)\nProcessing chunk 1/7"),
         kProgram + QStringLiteral(" crashed (signal 11)")},
        {"garbage", kGarbage, kProgram + QStringLiteral(" (2): done\nboomx\n50%"), kProgram + QStringLiteral(" (2): done")},
    };
    script(heard(kHello));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        speakerProgram(c.script);
        const QUuid id = addAudio(TestMedia::voice(mediaFolder())); // speakers detected automatically
        ASSERT_TRUE(waitIdle());
        const MediaItem m = item(id);
        ASSERT_EQ(m.status, S::Ready) << m.errorMessage.value_or("").toStdString();
        ASSERT_TRUE(m.transcript && m.qc);
        EXPECT_FALSE(m.transcript->paragraphs.isEmpty());
        EXPECT_EQ(m.speakers, (QList<Speaker>{{"S1", "Speaker 1", 0}}));
        ASSERT_TRUE(m.qc->speakerDetectionError);
        const QString stored = *m.qc->speakerDetectionError;
        if (!c.stored.isEmpty()) {
            EXPECT_EQ(stored, c.stored);
        } else { // the reason first, then the program's last lines
            EXPECT_EQ(stored.split(u'\n').first(), c.cause);
        }
        if (c.script == kChatty) {
            EXPECT_EQ(stored.split(u'\n'),
                      (QStringList{c.cause, "progress line 2996 of 3000, 0.00 s done",
                                   "progress line 2997 of 3000, 0.00 s done", "progress line 2998 of 3000, 0.00 s done",
                                   "progress line 2999 of 3000, 0.00 s done", "progress line 3000 of 3000, 0.00 s done"}));
        }
        for (const QChar ch : stored)
            EXPECT_TRUE(ch == u'\n' || ch.category() != QChar::Other_Control) << int(ch.unicode());

        // The card: an amber step with the program's reason, not a tick.
        ProcessingScreen card(*store, pipeline, projectId, id);
        card.resize(900, 700);
        card.show();
        EXPECT_EQ(card.stage(3)->state(), StageState::Failed);
        EXPECT_EQ(card.stage(3)->noteText(), QStringLiteral("Failed, all the text goes to one speaker: ") + c.cause);
        EXPECT_EQ(speakerFailureText(m),
                  QStringLiteral("Speaker detection failed: all the text goes to one speaker.\n") + stored);
        QDir().mkpath(QStringLiteral(PALOMET_BINARY_DIR "/screens"));
        card.grab().save(QStringLiteral(PALOMET_BINARY_DIR "/screens/processing-speakers-%1.png")
                             .arg(QString::fromLatin1(c.what).replace(u' ', u'-').remove(u',')));
    }
}

// With no word there was nobody to tell apart: no failure to report.
TEST_F(SpeakerTurns, NoWordsAndNoTurnIsNoFailure)
{
    script(heard({}));
    speakerProgram(kSilent);
    const QUuid id = addAudio(TestMedia::voice(mediaFolder()));
    ASSERT_TRUE(waitIdle());
    const MediaItem m = item(id);
    ASSERT_EQ(m.status, S::Ready) << m.errorMessage.value_or("").toStdString();
    ASSERT_TRUE(m.qc);
    EXPECT_FALSE(m.qc->speakerDetectionError) << m.qc->speakerDetectionError->toStdString();
}

namespace {

// A transcript as a user has it after a detection and some naming: sixteen
// paragraphs, two speakers taking turns, the second one named, a translation.
Transcript interview(QList<Speaker> &speakers)
{
    Transcript t;
    t.language = QStringLiteral("en");
    t.translationLanguage = QStringLiteral("fr");
    double at = 0.2;
    for (int p = 0; p < 16; ++p) {
        Paragraph paragraph;
        paragraph.id = QUuid::createUuid();
        paragraph.speakerID = p % 2 ? QStringLiteral("S2") : QStringLiteral("S1");
        const double start = at;
        for (const QString &text : {QStringLiteral("Question"), QStringLiteral("number"), QString::number(p + 1) + '.'}) {
            Word w;
            w.text = text;
            w.start = at;
            w.end = at + 0.3;
            paragraph.words.append(w);
            at += 0.35;
        }
        if (p == 3)
            paragraph.translation = QList<TranslatedSentence>{{start, at, QStringLiteral("Question numéro 4.")}};
        at += 2.0;
        t.paragraphs.append(paragraph);
    }
    speakers = {{"S1", "Speaker 1", 0}, {"S2", "Marie Dupont", 1}};
    return t;
}

QByteArray documentOf(ProjectStore &store, const QUuid &project)
{
    store.saveAllAndWait();
    QFile file(QDir(store.projectFolder(project)).filePath(QStringLiteral("project.json")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The document without what any failed re-run of a ready item changes: its
// message, the progress the job started from, and the project's date.
QByteArray withoutRunState(const QByteArray &document)
{
    static const QRegularExpression runState(QStringLiteral("^\\s*\"(errorMessage|progress|modified)\"\\s*:"));
    QList<QByteArray> kept;
    for (const QByteArray &line : document.split('\n'))
        if (!runState.match(QString::fromUtf8(line)).hasMatch())
            kept.append(line);
    return kept.join('\n');
}

} // namespace

// "Detect speakers" from the file's menu, with a program that gives no turn:
// the job fails as for any failed run (toast, message, still ready) and the
// transcript, its paragraphs, speakers and names stay byte for byte.
TEST_F(SpeakerTurns, DetectSpeakersWithoutATurnKeepsTheTranscriptByteForByte)
{
    script(heard(kHello));
    const QUuid id = addProcessed();
    ASSERT_EQ(item(id).status, S::Ready);
    QList<Speaker> speakers;
    const Transcript transcript = interview(speakers);
    store->mutateMedia(projectId, id, false, [&](MediaItem &m) {
        m.transcript = transcript;
        m.speakers = speakers;
    });
    AppModel app(*store, *toasts);
    const QString lead = QStringLiteral("Speakers couldn't be detected: the transcript and its speakers stay as they "
                                        "were.");
    const struct {
        const char *what;
        const char *script;
        QString told;
    } cases[] = {
        {"a line that is no turn", kTurnLike, kNoTurn + QStringLiteral("\n0.0 -- 1.0 spk_0")},
        {"times that are words", kWordTimes,
         kNoUsable + QStringLiteral("\nabc -- def speaker_0\n0,500 -- 1,200 speaker_1")},
        {"nothing at all", kSilent, kNoTurn},
        {"turns past the end", kPastTheEnd,
         kUncovered + QStringLiteral("\n140.6 -- 150.6 speaker_00\n150.6 -- 160.0 speaker_01")},
        {"turns before the start", kNegative,
         kUncovered + QStringLiteral("\n-5.0 -- -1.0 speaker_00\n-1.0 -- 0.8 speaker_01")},
        {"turns backwards", kBackwards, kUncovered + QStringLiteral("\n0.9 -- 0.1 speaker_00\n1.0 -- 0.5 speaker_01")},
        {"times that are no numbers", kNotANumber,
         kNoUsable + QStringLiteral("\nnan -- nan speaker_00\n0.1 -- nan speaker_01")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        speakerProgram(c.script);
        store->mutateMedia(projectId, id, false, [](MediaItem &m) { m.errorMessage.reset(); });
        const QByteArray before = documentOf(*store, projectId);
        ASSERT_TRUE(before.contains("Marie Dupont"));
        toasts->setMessage(std::nullopt);

        MediaActionMenu menu(*store, app, pipeline, *toasts, projectId, id);
        ASSERT_TRUE(menu.entry(QStringLiteral("detectSpeakers"))->isEnabled());
        menu.entry(QStringLiteral("detectSpeakers"))->trigger();
        ASSERT_TRUE(pipeline.isBusy(id));
        ASSERT_TRUE(waitIdle());

        const MediaItem m = item(id);
        EXPECT_EQ(m.status, S::Ready);
        EXPECT_EQ(m.errorMessage, std::optional<QString>(lead + u'\n' + c.told));
        // The toast: the sentence and the program's reason; the rest stays
        // in the item (the quality tab shows it).
        EXPECT_EQ(toasts->message(), std::optional<QString>(QStringLiteral("Failed: ") + lead + QStringLiteral(" — ")
                                                            + c.told.section(u'\n', 0, 0)));
        EXPECT_EQ(m.transcript, std::optional<Transcript>(transcript));
        EXPECT_EQ(m.speakers, speakers);
        const QByteArray after = documentOf(*store, projectId);
        EXPECT_EQ(withoutRunState(after), withoutRunState(before));
    }

    // A program that does tell the voices apart still re-cuts it.
    removeSpeakerProgram();
    MediaActionMenu(*store, app, pipeline, *toasts, projectId, id).entry(QStringLiteral("detectSpeakers"))->trigger();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(item(id).status, S::Ready);
    EXPECT_FALSE(item(id).errorMessage) << item(id).errorMessage.value_or("").toStdString();
    EXPECT_NE(item(id).transcript, std::optional<Transcript>(transcript));
}

namespace {

// Paragraph by paragraph: its speaker's name and its words.
QStringList cutOf(const MediaItem &m)
{
    QStringList out;
    if (!m.transcript)
        return out;
    for (const Paragraph &p : m.transcript->paragraphs) {
        QStringList words;
        for (const Word &w : p.words)
            words.append(w.text);
        out.append(m.speakerName(p.speakerID) + QStringLiteral(": ") + words.join(u' '));
    }
    return out;
}

} // namespace

// Turns that do not fit the recording, printed among good ones, change
// nothing: the cut is the good turns' alone, the named voice keeps its name.
TEST_F(SpeakerTurns, TurnsOutsideTheRecordingAmongGoodOnesChangeNothing)
{
    settings->setValue(QStringLiteral("qcEnabled"), false); // the whole WAV, its own time line
    script(heard(kHello));
    const QUuid id = addAudio(TestMedia::voice(mediaFolder()), 1);
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(item(id).status, S::Ready);
    ASSERT_GT(item(id).info.duration, 3.0);
    // Two voices over the first four seconds, the second one named.
    Transcript transcript;
    transcript.language = QStringLiteral("en");
    QList<Speaker> speakers{{"S1", "Speaker 1", 0}, {"S2", "Marie Dupont", 1}};
    for (int p = 0; p < 2; ++p) {
        Paragraph paragraph;
        paragraph.speakerID = speakers[p].id;
        for (int i = 0; i < 4; ++i) {
            const double at = p * 2.0 + 0.1 + i * 0.45;
            paragraph.words.append(Word{QStringLiteral("w%1%2").arg(p).arg(i), at, at + 0.4, false, std::nullopt});
        }
        transcript.paragraphs.append(paragraph);
    }
    const auto detect = [&](const char *program) {
        speakerProgram(program);
        store->mutateMedia(projectId, id, false, [&](MediaItem &m) {
            m.transcript = transcript;
            m.speakers = speakers;
            m.speakerCount = 0;
        });
        enqueue(id, Pipeline::Mode::Speakers);
        EXPECT_TRUE(waitIdle());
        const MediaItem m = item(id);
        EXPECT_EQ(m.status, S::Ready);
        EXPECT_FALSE(m.errorMessage) << m.errorMessage.value_or("").toStdString();
        return cutOf(m);
    };
    const QStringList good = detect("#!/bin/sh\necho '0.0 -- 1.9 speaker_00'\necho '1.9 -- 3.0 speaker_01'\n");
    EXPECT_EQ(good, (QStringList{"Speaker 1: w00 w01 w02 w03", "Marie Dupont: w10 w11 w12 w13"}));
    const QStringList mixed = detect("#!/bin/sh\n"
                                     "echo '140.6 -- 150.6 speaker_00'\n"
                                     "echo '0.0 -- 1.9 speaker_00'\n"
                                     "echo '3.4 -- 2.2 speaker_00'\n"
                                     "echo '-3.0 -- 2.5 speaker_00'\n"
                                     "echo '1.9 -- 3.0 speaker_01'\n"
                                     "echo 'inf -- 2.0 speaker_00'\n");
    EXPECT_EQ(mixed, good);
}

// "Detect speakers" on a ready file whose working audio was cleaned away:
// the file's row says that audio is prepared, then that speakers are
// detected; never that a proxy is built, which is there already.
TEST_F(SpeakerTurns, WhileDetectingTheRowSaysWhatRuns)
{
    script(heard(kHello));
    const QUuid id = addProcessed();
    ASSERT_EQ(item(id).status, S::Ready);
    ASSERT_FALSE(QFile::exists(QDir(mediaDir(id)).filePath(QStringLiteral("audio16k.wav"))));

    ProjectMediaRow row;
    row.display(item(id), false);
    QStringList shown{row.statusShown()};
    QObject::connect(store.get(), &ProjectStore::mediaChanged, &row, [&](const QUuid &, const QUuid &m) {
        if (m != id)
            return;
        row.display(item(id), false);
        if (shown.constLast() != row.statusShown())
            shown.append(row.statusShown());
    });
    AppModel app(*store, *toasts);
    MediaActionMenu(*store, app, pipeline, *toasts, projectId, id).entry(QStringLiteral("detectSpeakers"))->trigger();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(shown, (QStringList{"Transcribed", "Queued", "Preparing the audio", "Detecting speakers", "Transcribed"}));
}

// A program that aborts on an uncaught exception says why on its indented
// "what():" line: that line is the reason, beside the transcription and
// from "Detect speakers" alike.
TEST_F(SpeakerTurns, AnAbortIsToldByItsCauseOnEveryPath)
{
    const QString told = kProgram
                         + QStringLiteral(" crashed (signal 6): what():  Load model from /x/diar/segmentation.onnx "
                                          "failed:Protobuf parsing failed.\n"
                                          "terminate called after throwing an instance of 'Ort::Exception'");
    script(heard(kHello));
    speakerProgram(kAbort);
    const QUuid id = addAudio(TestMedia::voice(mediaFolder()));
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(item(id).status, S::Ready);
    ASSERT_TRUE(item(id).qc);
    EXPECT_EQ(item(id).qc->speakerDetectionError, std::optional<QString>(told));

    AppModel app(*store, *toasts);
    MediaActionMenu(*store, app, pipeline, *toasts, projectId, id).entry(QStringLiteral("detectSpeakers"))->trigger();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(item(id).status, S::Ready);
    EXPECT_EQ(item(id).errorMessage,
              std::optional<QString>(QStringLiteral("Speakers couldn't be detected: the transcript and its speakers "
                                                    "stay as they were.\n")
                                     + told));
}
