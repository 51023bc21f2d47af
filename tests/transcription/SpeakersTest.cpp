#include "LanguageGuard.h"
#include "pipeline/Speakers.h"

#include <gtest/gtest.h>

using namespace Speakers;

namespace {

// Words "w0", "w1"... one second each from `from`, or with given texts.
QList<Word> words(int n, double from = 0, const QString &last = {})
{
    QList<Word> out;
    for (int i = 0; i < n; ++i)
        out.append(Word{QStringLiteral("w%1").arg(i), from + i, from + i + 0.8, false, std::nullopt});
    if (!last.isEmpty() && n > 0)
        out.last().text = last;
    return out;
}

QList<qsizetype> sizes(const QList<Paragraph> &paragraphs)
{
    QList<qsizetype> out;
    for (const Paragraph &p : paragraphs)
        out.append(p.words.size());
    return out;
}

QStringList speakerIds(const QList<Paragraph> &paragraphs)
{
    QStringList out;
    for (const Paragraph &p : paragraphs)
        out.append(p.speakerID);
    return out;
}

} // namespace

TEST(Diarization, ArgumentsAndThreads)
{
    const QStringList common{"--segmentation.pyannote-model=/d/seg.onnx", "--embedding.model=/d/emb.onnx",
                             "--segmentation.num-threads=4", "--embedding.num-threads=4"};
    for (qint64 count : {-1, 0, 1})
        EXPECT_EQ(arguments("/d/seg.onnx", "/d/emb.onnx", 4, count, "/w/a.wav"),
                  common + QStringList({"--clustering.cluster-threshold=0.5", "/w/a.wav"}))
            << count;
    EXPECT_EQ(arguments("/d/seg.onnx", "/d/emb.onnx", 4, 3, "/w/a.wav"),
              common + QStringList({"--clustering.num-clusters=3", "/w/a.wav"}));
    EXPECT_EQ(Speakers::threadCount(2), 4);
    EXPECT_EQ(Speakers::threadCount(6), 6);
    EXPECT_EQ(Speakers::threadCount(12), 8);
}

TEST(Diarization, TurnLines)
{
    const QString output = "Started\n0.318 -- 6.865 speaker_00\n7.100 -- 9.000 speaker_01\n"
                           "1.0 -- 2.0 speaker_02 extra\n1.0 - 2.0 speaker_03\n1.0 -- x speaker_04\n"
                           "1.0 -- 2.0 speaker_x\n1.0 -- 2.0 voice_05\n  3.0   --   4.0   speaker_12  \n";
    EXPECT_EQ(parseTurns(output, {}), (QList<Turn>{{0.318, 6.865, 0}, {7.1, 9.0, 1}, {3.0, 4.0, 12}}));
    // Times on a speech-only WAV go back to the source.
    const QualityControl::SpeechMap map({{2, 4}, {10, 11}});
    EXPECT_EQ(parseTurns("0.5 -- 3.1 speaker_00", map), (QList<Turn>{{2.5, 10.5, 0}}));
}

// A program built elsewhere may end its lines with CR LF and part its fields
// with tabs: the same turns.
TEST(Diarization, TurnLinesWithAnyWhiteSpaceAndLineEnd)
{
    const struct {
        const char *name;
        const char *output;
    } cases[] = {
        {"CR LF", "0.318 -- 6.865 speaker_00\r\n7.100 -- 9.000 speaker_01\r\n"},
        {"lone CR", "progress 50%\r0.318 -- 6.865 speaker_00\r7.100 -- 9.000 speaker_01\r"},
        {"tabs", "0.318\t--\t6.865\tspeaker_00\n7.100\t--\t9.000\tspeaker_01\n"},
        {"tabs and CR LF", "\t0.318 \t-- 6.865\tspeaker_00\t\r\n7.100\t\t--\t9.000 speaker_01\r\n"},
        {"no-break and thin spaces", "0.318\u00a0--\u00a06.865\u2009speaker_00\n7.100 --\u202f9.000 speaker_01"},
        {"vertical tab and form feed", "0.318\v--\f6.865 speaker_00\n7.100 -- 9.000 speaker_01\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        qsizetype read = -1;
        EXPECT_EQ(parseTurns(QString::fromUtf8(c.output), {}, &read), (QList<Turn>{{0.318, 6.865, 0}, {7.1, 9.0, 1}}));
        EXPECT_EQ(read, 2);
    }
}

// Only turns that fit the recording are kept: a map would fold the others
// onto its first or last instant, where they would take every word nearby.
TEST(Diarization, TurnsOutsideTheRecordingOrBackwardsAreLeftOut)
{
    const QualityControl::SpeechMap whole({{0, 41}});
    const QString output = "0.0 -- 20.6 speaker_00\n"
                           "140.6 -- 150.6 speaker_00\n" // past the end
                           "41.0 -- 45.0 speaker_01\n"   // from the very end on
                           "-5.0 -- -1.0 speaker_01\n"   // before the start
                           "-1.0 -- 3.0 speaker_01\n"    // starts before it
                           "30.5 -- 20.6 speaker_01\n"   // backwards
                           "7.0 -- 7.0 speaker_01\n"     // no length
                           "nan -- 3.0 speaker_01\n1.0 -- inf speaker_01\n"
                           "20.6 -- 43.0 speaker_01\n";  // runs past the end: it starts inside
    qsizetype read = -1;
    qsizetype timed = -1;
    EXPECT_EQ(parseTurns(output, whole, &read, &timed), (QList<Turn>{{0.0, 20.6, 0}, {20.6, 41.0, 1}}));
    EXPECT_EQ(read, 10); // not-a-number and infinity are turn lines, if unusable ones
    EXPECT_EQ(timed, 8);
    // On a speech-only WAV the end is that WAV's: 2 + 0.6 + 1 seconds.
    const QualityControl::SpeechMap speech({{2, 4}, {10, 11}});
    const QList<Turn> kept = parseTurns("3.5 -- 3.6 speaker_00\n3.6 -- 9.0 speaker_01\n", speech);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_NEAR(kept[0].start, 10.9, 1e-9);
    EXPECT_NEAR(kept[0].end, 11.0, 1e-9);
    EXPECT_EQ(kept[0].speaker, 0);
}

// Words heard and no usable turn over any of them: the run told no one
// apart, whatever it printed.
TEST(Diarization, ARunFailsWhenNoTurnCoversAWordHeard)
{
    LanguageGuard english("en");
    const QList<QualityControl::Region> heard{{0.1, 0.5}, {0.5, 0.9}, {2.0, 2.0}};
    Detection d;
    d.program = "/opt/diar/sherpa-onnx-offline-speaker-diarization";
    d.output = "Started\n140.6 -- 150.6 speaker_00\n";
    d.turnLines = 1;
    d.timedLines = 1;
    EXPECT_EQ(failure(d, heard), std::optional<QString>("sherpa-onnx-offline-speaker-diarization (0): no speaker "
                                                        "turn in the program's output covers a word heard\n"
                                                        "Started\n140.6 -- 150.6 speaker_00"));
    EXPECT_EQ(failure(d, {}), std::nullopt) << "no word, nobody to tell apart";
    d.turns = {{0.9, 1.5, 0}}; // touches the second word's end only
    EXPECT_TRUE(failure(d, heard));
    d.turns = {{1.5, 2.5, 0}}; // holds the word of no length
    EXPECT_EQ(failure(d, heard), std::nullopt);
    d.turns = {{0.4, 0.45, 3}};
    EXPECT_EQ(failure(d, heard), std::nullopt);

    LanguageGuard french("fr");
    const Detection silent{{}, "/x/diar", "\n", 0};
    EXPECT_EQ(failure(silent, heard), std::optional<QString>("diar (0) : aucun tour de parole dans la sortie du programme"));
}

// Turn lines whose times are not numbers: printed, and not one usable.
TEST(Diarization, OnlyNotANumberTurnsAreNoUsableTurn)
{
    const QString output = "nan -- nan speaker_00\n-nan -- 2.0 speaker_01\ninf -- inf speaker_00\n"
                           "0.5 -- inf speaker_01\n-inf -- 1.0 speaker_00\nNaN -- 3.0 speaker_01\n"
                           "1.0 -- +inf speaker_00\nabc -- def speaker_00\n0,500 -- 1,200 speaker_01\n"
                           "1.0 -- 2,5 speaker_00\n"
                           // not shaped as turns: the program's log
                           "abc -- def\n0.5 -- 1.0 spk_00\n0.5 - 1.0 speaker_00\n";
    Detection d{{}, "/x/diar", output, 0};
    d.turns = parseTurns(output, QualityControl::SpeechMap({{0, 41}}), &d.turnLines, &d.timedLines);
    EXPECT_TRUE(d.turns.isEmpty());
    EXPECT_EQ(d.turnLines, 10);
    EXPECT_EQ(d.timedLines, 0);
    const QList<QualityControl::Region> heard{{0.1, 0.5}};
    for (const auto &[language, why] : {std::pair{"en", "no usable turn in the program's output"},
                                        std::pair{"fr", "aucun tour de parole utilisable dans la sortie du programme"}}) {
        LanguageGuard guard(QString::fromLatin1(language));
        const std::optional<QString> told = failure(d, heard);
        ASSERT_TRUE(told);
        EXPECT_EQ(told->section(u'\n', 0, 0),
                  QStringLiteral("diar (0)") + QString::fromLatin1(language == std::string("fr") ? " : " : ": ")
                      + QString::fromUtf8(why))
            << language;
    }
}

TEST(Paragraphs, SpeakersInOrderOfFirstWords)
{
    LanguageGuard english("en");
    // The word in the gap (3.0-3.8, middle 3.4) is nearer the second turn's start.
    const QList<Turn> turns{{0, 2.9, 1}, {3.8, 10, 0}};
    const Cut cut = paragraphs(words(6), turns);
    EXPECT_EQ(speakerIds(cut.paragraphs), (QStringList{"S1", "S2"}));
    EXPECT_EQ(sizes(cut.paragraphs), (QList<qsizetype>{3, 3}));
    EXPECT_EQ(cut.speakers, (QList<Speaker>{{"S1", "Speaker 1", 0}, {"S2", "Speaker 2", 1}}));

    LanguageGuard french("fr");
    const Cut none = paragraphs({}, {});
    EXPECT_TRUE(none.paragraphs.isEmpty());
    EXPECT_EQ(none.speakers, (QList<Speaker>{{"S1", "Locuteur 1", 0}}));
}

TEST(Paragraphs, OverlapDecidesAndTiesGoEarlier)
{
    const QList<Word> one{{"x", 1.0, 2.0, false, std::nullopt}};
    EXPECT_EQ(speakerOfWords(one, {{0, 1.3, 0}, {1.3, 5, 1}}), QList<int>{1});
    EXPECT_EQ(speakerOfWords(one, {{0, 1.5, 0}, {1.5, 5, 1}}), QList<int>{0});
    EXPECT_EQ(speakerOfWords(one, {}), QList<int>{0});
}

TEST(Paragraphs, BreaksOnPauseAndLength)
{
    // A 2 s pause after "?" cuts; after "," it does not.
    QList<Word> w = words(2);
    w[1].start = w[0].end + 2.0;
    w[1].end = w[1].start + 0.5;
    w[0].text = "vraiment ?";
    EXPECT_EQ(sizes(paragraphs(w, {}).paragraphs), (QList<qsizetype>{1, 1}));
    w[0].text = "alors,";
    EXPECT_EQ(sizes(paragraphs(w, {}).paragraphs), (QList<qsizetype>{2}));

    // From 110 words on, the first sentence end closes the paragraph.
    QList<Word> long1 = words(130);
    long1[50].text = "early.";
    long1[114].text = "end…";
    EXPECT_EQ(sizes(paragraphs(long1, {}).paragraphs), (QList<qsizetype>{115, 15}));
    // Without one, 260 words do.
    EXPECT_EQ(sizes(paragraphs(words(300), {}).paragraphs), (QList<qsizetype>{260, 40}));
    // A change of speaker always cuts.
    EXPECT_EQ(sizes(paragraphs(words(4), {{0, 1.9, 0}, {1.9, 2.9, 1}, {2.9, 9, 0}}).paragraphs),
              (QList<qsizetype>{2, 1, 1}));
}

TEST(DefaultNames, RecognisedInBothLanguages)
{
    for (const char *name : {"Locuteur 2", "Speaker 2", "Speaker 12"})
        EXPECT_TRUE(isDefaultName(QString::fromUtf8(name))) << name;
    for (const char *name : {"Marie", "Speaker Pelosi", "Locuteur", "speaker 2", "Speaker 2 bis"})
        EXPECT_FALSE(isDefaultName(QString::fromUtf8(name))) << name;
}

namespace {

// S1 speaks words 0-2, S2 words 3-5 (one second each).
Transcript twoSpeakers()
{
    const QList<Word> all = words(6);
    Transcript t;
    t.language = "fr";
    t.translationLanguage = "en";
    t.paragraphs = {Paragraph{QUuid::createUuid(), "S1", all.mid(0, 3), QList<TranslatedSentence>{{0, 2.8, "one"}}},
                    Paragraph{QUuid::createUuid(), "S2", all.mid(3, 3), QList<TranslatedSentence>{{3, 5.8, "two"}}}};
    return t;
}

} // namespace

TEST(ApplySpeakers, NamesFollowTheirVoices)
{
    LanguageGuard french("fr");
    const QList<Speaker> existing{{"S1", "Marie", 0}, {"S2", "Speaker 2", 1}};
    // The program numbers the voices the other way round this time.
    const Speakers::Result r = applySpeakers(twoSpeakers(), {{0, 2.9, 1}, {2.9, 9, 0}}, existing);
    EXPECT_EQ(speakerIds(r.transcript.paragraphs), (QStringList{"S1", "S2"}));
    // Marie keeps her voice; a default name from the other language is not a user's name.
    EXPECT_EQ(r.speakers, (QList<Speaker>{{"S1", "Marie", 0}, {"S2", "Locuteur 2", 1}}));
    EXPECT_EQ(r.transcript.language, "fr");
    EXPECT_EQ(r.transcript.translationLanguage, std::optional<QString>("en"));
}

TEST(ApplySpeakers, NewVoiceGetsAFreeIdAndOldOnesGo)
{
    LanguageGuard english("en");
    const QList<Speaker> existing{{"S1", "Marie", 0}, {"S2", "Paul", 1}};
    // Paul's words now split in two voices; the larger part stays Paul.
    const Speakers::Result r = applySpeakers(twoSpeakers(), {{0, 2.9, 7}, {2.9, 3.9, 8}, {3.9, 9, 9}}, existing);
    EXPECT_EQ(speakerIds(r.transcript.paragraphs), (QStringList{"S1", "S3", "S2"}));
    EXPECT_EQ(r.speakers, (QList<Speaker>{{"S1", "Marie", 0}, {"S3", "Speaker 3", 2}, {"S2", "Paul", 1}}));

    // One voice for everything: it takes the id of the speaker it shares most with.
    const Speakers::Result one = applySpeakers(twoSpeakers(), {{0, 9, 4}}, existing);
    EXPECT_EQ(one.speakers, (QList<Speaker>{{"S1", "Marie", 0}}));
    EXPECT_EQ(sizes(one.transcript.paragraphs), QList<qsizetype>{6});
}

TEST(ApplySpeakers, TranslationsFollowTheirParagraph)
{
    Transcript t = twoSpeakers();
    // A sentence whose middle lies before every paragraph goes to the first.
    t.paragraphs[1].translation->prepend({-3, -1, "before"});
    const Speakers::Result r = applySpeakers(t, {{0, 0.9, 0}, {0.9, 9, 1}}, {});
    ASSERT_EQ(r.transcript.paragraphs.size(), 2);
    EXPECT_EQ(sizes(r.transcript.paragraphs), (QList<qsizetype>{1, 5}));
    const auto textsOf = [](const Paragraph &p) {
        QStringList out;
        for (const TranslatedSentence &s : p.translation.value_or(QList<TranslatedSentence>{}))
            out << s.text;
        return out;
    };
    EXPECT_EQ(textsOf(r.transcript.paragraphs[0]), (QStringList{"before"}));
    EXPECT_EQ(textsOf(r.transcript.paragraphs[1]), (QStringList{"one", "two"}));
    // Words keep every field.
    EXPECT_EQ(r.transcript.paragraphs[1].words.first(), t.paragraphs[0].words[1]);

    const Speakers::Result plain = applySpeakers(twoSpeakers(), {{0, 0.9, 0}, {0.9, 9, 1}}, {});
    EXPECT_FALSE(plain.transcript.paragraphs[0].translation.has_value());
}
