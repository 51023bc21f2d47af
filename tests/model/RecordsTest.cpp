/*
 * Tests record behaviour: equality under canonical text equivalence and exact times, fresh
 * identities, status text, audio choice ids, highlight runs, speaker names, translations and QC
 * labels. The helpers paragraph and transcriptOf build small transcripts whose word times follow
 * from their index, so run starts and ends can be worked out by hand.
 */
#include "Samples.h"

#include "model/Records.h"

#include <gtest/gtest.h>

using namespace Samples;

namespace {

// Builds one word per flag, named "<speaker>w<index>" and lasting half a second from from + index.
// E.g. speaker S1, from 10, index 1 gives "S1w1" over 11 to 11.5, highlighted as its flag says.
Paragraph paragraph(const QString &speaker, const QList<bool> &highlighted, double from)
{
    Paragraph p;
    p.speakerID = speaker;
    for (qsizetype i = 0; i < highlighted.size(); ++i)
        p.words.append(word(QStringLiteral("%1w%2").arg(speaker).arg(i), from + i, from + i + 0.5, highlighted[i]));
    return p;
}

Transcript transcriptOf(QList<Paragraph> paragraphs)
{
    // A French transcript with no translation language.
    return Transcript{QStringLiteral("fr"), std::move(paragraphs), std::nullopt};
}

TEST(RecordEquality, TextsCompareUnderCanonicalEquivalence)
{
    const QString composed = QStringLiteral("Caf\u00e9");
    const QString decomposed = QStringLiteral("Cafe\u0301");
    // A precomposed e acute and e followed by a combining accent count as the same text.
    EXPECT_TRUE(textEqual(composed, decomposed));
    EXPECT_FALSE(textEqual(composed, QStringLiteral("Cafe")));
    EXPECT_EQ(word(composed, 1, 2), word(decomposed, 1, 2));
    // Times compare exactly: a millionth of a second makes two words unequal.
    EXPECT_NE(word(composed, 1, 2), word(composed, 1, 2.000001));
    EXPECT_TRUE(textEqual(std::optional<QString>(), std::optional<QString>()));
    // An empty string is still a present text and differs from an absent one.
    EXPECT_FALSE(textEqual(std::optional<QString>(QString()), std::optional<QString>()));
}

TEST(RecordEquality, EveryFieldTakesPart)
{
    const MediaItem base = fullMedia();
    EXPECT_EQ(base, base);
    // Copies the full sample, applies one change and reports whether the copy no longer equals the
    // original.
    auto differs = [&](auto change) {
        MediaItem other = base;
        change(other);
        return !(other == base);
    };
    // Each change reaches a different nested part: rate, stream list, per-paragraph translation,
    // QC report, optional bookmark, date and speaker list.
    EXPECT_TRUE(differs([](MediaItem &m) { m.rate.dropFrame = false; }));
    EXPECT_TRUE(differs([](MediaItem &m) { m.info.audioStreams[1].language = QStringLiteral("eng"); }));
    EXPECT_TRUE(differs([](MediaItem &m) { m.transcript->paragraphs[0].translation.reset(); }));
    EXPECT_TRUE(differs([](MediaItem &m) { m.transcript->paragraphs[1].translation->append({1, 2, {}}); }));
    EXPECT_TRUE(differs([](MediaItem &m) { m.qc->removed[0].reason = QStringLiteral("loop"); }));
    EXPECT_TRUE(differs([](MediaItem &m) { m.sourceBookmark.reset(); }));
    EXPECT_TRUE(differs([](MediaItem &m) { m.added = m.added.addSecs(1); }));
    EXPECT_TRUE(differs([](MediaItem &m) { m.speakers[1].colorIndex = 1; }));
    // The same instant in another time zone is the same date.
    EXPECT_FALSE(differs([](MediaItem &m) { m.added = m.added.toLocalTime(); }));
}

TEST(RecordValues, NewRecordsHaveFreshIdentitiesAndWholeSecondDates)
{
    const Project a, b;
    EXPECT_NE(a.id, b.id);
    // A new project's created and modified dates are one UTC instant with milliseconds at zero.
    EXPECT_EQ(a.created, a.modified);
    EXPECT_EQ(a.created.time().msec(), 0);
    EXPECT_EQ(a.created.timeSpec(), Qt::UTC);
    EXPECT_NE(Paragraph().id, Paragraph().id);
    EXPECT_NE(QCItem().id, QCItem().id);
    const MediaItem m;
    EXPECT_FALSE(m.id.isNull());
    // The optional bookmark and QC report start absent.
    EXPECT_FALSE(m.sourceBookmark || m.qc);
}

TEST(MediaStatusText, SixValuesInOrder)
{
    const QStringList texts = {QStringLiteral("queued"), QStringLiteral("proxy"), QStringLiteral("transcribing"),
                               QStringLiteral("diarizing"), QStringLiteral("ready"), QStringLiteral("failed")};
    for (int i = 0; i < texts.size(); ++i) {
        // Statuses are built from their integer position, so this list must follow the enum's
        // order.
        const auto status = MediaStatus(i);
        EXPECT_EQ(statusText(status), texts[i]);
        EXPECT_EQ(statusFromText(texts[i]), status);
        // Only the first four statuses, queued to diarizing, count as unfinished.
        EXPECT_EQ(isUnfinished(status), i < 4) << i;
    }
    EXPECT_FALSE(statusFromText(QStringLiteral("paused")));
    // Reading is case-sensitive, and an unknown word gives an empty optional.
    EXPECT_FALSE(statusFromText(QStringLiteral("Ready")));
}

TEST(AudioChoiceId, StreamAndChannelOrAll)
{
    AudioChoice choice{2, std::nullopt, 2, QStringLiteral("AAC"), QStringLiteral("Piste 3")};
    // With no channel the id is the first field followed by "all"; with channel 0 it becomes
    // "2-0".
    EXPECT_EQ(choice.id(), QStringLiteral("2-all"));
    choice.channel = 0;
    EXPECT_EQ(choice.id(), QStringLiteral("2-0"));
}

TEST(HighlightRuns, ARunCrossesParagraphsWithOnePiecePerParagraph)
{
    // Paragraph 0 starts at 0 with words 3 to 5 highlighted, and paragraph 1 starts at 10 with
    // words 0 and 1 highlighted. One run therefore goes from word 3's start, 3, to the end of
    // paragraph 1's word 1, 11.5.
    const Transcript t = transcriptOf({paragraph(QStringLiteral("S1"), {0, 0, 0, 1, 1, 1}, 0),
                                       paragraph(QStringLiteral("S1"), {1, 1, 0}, 10)});
    const auto runs = t.highlightRuns();
    ASSERT_EQ(runs.size(), 1);
    // The id names the paragraph and the word index where the run starts.
    EXPECT_EQ(runs[0].id(), QStringLiteral("0-3"));
    EXPECT_EQ(runs[0].start, 3);
    EXPECT_EQ(runs[0].end, 11.5);
    ASSERT_EQ(runs[0].pieces.size(), 2);
    EXPECT_EQ(runs[0].pieces[0].text, QStringLiteral("S1w3 S1w4 S1w5"));
    EXPECT_EQ(runs[0].pieces[1].text, QStringLiteral("S1w0 S1w1"));
    // The run's text joins its pieces with one space.
    EXPECT_EQ(runs[0].text(), QStringLiteral("S1w3 S1w4 S1w5 S1w0 S1w1"));
}

TEST(HighlightRuns, PiecesCarryTheirParagraphsSpeakerAndEmptyParagraphsDoNotBreakARun)
{
    // The empty S3 paragraph adds no piece and no break. The run goes on from S1's word 1 (1 to
    // 1.5) to S2's word 0 (10 to 10.5).
    const Transcript t = transcriptOf({paragraph(QStringLiteral("S1"), {0, 1}, 0), paragraph(QStringLiteral("S3"), {}, 5),
                                       paragraph(QStringLiteral("S2"), {1}, 10)});
    const auto runs = t.highlightRuns();
    ASSERT_EQ(runs.size(), 1);
    ASSERT_EQ(runs[0].pieces.size(), 2);
    EXPECT_EQ(runs[0].pieces[0].speaker, QStringLiteral("S1"));
    EXPECT_EQ(runs[0].pieces[1].speaker, QStringLiteral("S2"));
    EXPECT_EQ(runs[0].end, 10.5);
}

TEST(HighlightRuns, GapsEndsAndNone)
{
    // Words 0 and 2 are highlighted with word 1 between them, so the gap splits two runs.
    const auto gap = transcriptOf({paragraph(QStringLiteral("S1"), {1, 0, 1}, 0)}).highlightRuns();
    ASSERT_EQ(gap.size(), 2);
    EXPECT_EQ(gap[0].id(), QStringLiteral("0-0"));
    EXPECT_EQ(gap[1].id(), QStringLiteral("0-2"));
    EXPECT_EQ(gap[1].end, 2.5); // the transcript's last word still closes its run

    EXPECT_TRUE(transcriptOf({paragraph(QStringLiteral("S1"), {0, 0}, 0)}).highlightRuns().isEmpty());
    EXPECT_TRUE(transcriptOf({}).highlightRuns().isEmpty());
}

TEST(HighlightRuns, EqualityIgnoresPieceSpeakers)
{
    // Same numbers and end; only the piece speakers and the split of "a b" into two pieces differ.
    HighlightRun a{1, 2, 3.0, 4.0, {{QStringLiteral("S1"), QStringLiteral("a b")}}};
    HighlightRun b{1, 2, 3.0, 4.0, {{QStringLiteral("S2"), QStringLiteral("a")}, {QStringLiteral("S2"), QStringLiteral("b")}}};
    EXPECT_EQ(a, b);
    b.end = 4.5;
    EXPECT_NE(a, b);
}

TEST(SpeakerName, FirstMatchOrTheIdItself)
{
    MediaItem m;
    m.speakers = {Speaker{QStringLiteral("S1"), QStringLiteral("Anne"), 0},
                  Speaker{QStringLiteral("S1"), QStringLiteral("Bruno"), 1}};
    // With duplicate ids the first speaker wins, and an unknown id is returned as the name.
    EXPECT_EQ(m.speakerName(QStringLiteral("S1")), QStringLiteral("Anne"));
    EXPECT_EQ(m.speakerName(QStringLiteral("S9")), QStringLiteral("S9"));
}

TEST(Translation, HasTranslationNeedsALanguageAndOneSentence)
{
    // Paragraph 1 holds the only sentences; paragraph 0 has no translation.
    Transcript t = transcriptOf({paragraph(QStringLiteral("S1"), {0}, 0), paragraph(QStringLiteral("S1"), {0}, 5)});
    t.paragraphs[1].translation = QList<TranslatedSentence>{{5, 6, QStringLiteral("Hello")}};
    EXPECT_FALSE(t.hasTranslation()); // sentences but no language
    t.translationLanguage = QStringLiteral("en");
    EXPECT_TRUE(t.hasTranslation());
    t.paragraphs[1].translation = QList<TranslatedSentence>{};
    // An empty sentence list counts as no translation.
    EXPECT_FALSE(t.hasTranslation());
}

TEST(Translation, TranslatedTextLeavesOutSentencesThatOnlyTouchThePassage)
{
    Transcript t = transcriptOf({paragraph(QStringLiteral("S1"), {0}, 0), paragraph(QStringLiteral("S1"), {0}, 10),
                                 paragraph(QStringLiteral("S2"), {0}, 20)});
    t.paragraphs[1].translation = QList<TranslatedSentence>{{10.0, 12.0, QStringLiteral("One.")},
                                                            {12.0, 15.0, QStringLiteral("Two.")}};
    t.paragraphs[2].translation = QList<TranslatedSentence>{{20.0, 22.0, QStringLiteral("Three.")}};
    // translationLanguage is not consulted.
    EXPECT_EQ(t.translatedText({1}, 11.995, 20), QStringLiteral("Two."));
    // From 11.98, "One." (10 to 12) overlaps the passage by 0.02 s and is kept. From 11.995 its
    // 0.005 s overlap only touches the passage.
    EXPECT_EQ(t.translatedText({1}, 11.98, 20), QStringLiteral("One. Two."));
    // "Three." begins at 20, overlapping a passage ending at 20.005 by just 0.005 s, so it is left
    // out.
    EXPECT_EQ(t.translatedText({1, 2}, 0, 20.005), QStringLiteral("One. Two."));
    // Sentences follow the order of the paragraph list, and a repeated index repeats its
    // sentences.
    EXPECT_EQ(t.translatedText({2, 1}, 0, 100), QStringLiteral("Three. One. Two."));
    EXPECT_EQ(t.translatedText({2, 2}, 0, 100), QStringLiteral("Three. Three."));
    // Paragraph 0 has no translation, and 7 and -1 are out of range. Each is skipped, leaving an
    // empty text.
    EXPECT_EQ(t.translatedText({0, 7, -1}, 0, 100), QString());
}

TEST(QCItemReason, LabelsInTheInterfaceLanguage)
{
    QCItem item;
    // "other" gets the same label as "lowconf" in both languages.
    const char *reasons[] = {"loop", "phrase", "lowconf", "other"};
    const char *french[] = {"Répétition en boucle (texte répété par Whisper)", "Formule typique inventée par Whisper",
                            "Confiance très faible", "Confiance très faible"};
    const char *english[] = {"Repetition loop (text repeated by Whisper)", "Typical phrase invented by Whisper",
                             "Very low confidence", "Very low confidence"};
    for (int i = 0; i < 4; ++i) {
        item.reason = QString::fromLatin1(reasons[i]);
        {
            LanguageGuard fr(QStringLiteral("fr"));
            EXPECT_EQ(item.reasonLabel(), QString::fromUtf8(french[i]));
        }
        LanguageGuard en(QStringLiteral("en"));
        EXPECT_EQ(item.reasonLabel(), QString::fromUtf8(english[i]));
    }
}

} // namespace
