/*
 * Tests the editor's side tabs against the fixture's project store. The speakers tab counts
 * paragraphs per speaker and saves names after a pause in typing. The information tab builds its
 * rows from a media item, whether the source is reachable (true, false or unknown) and the proxy's
 * state, in French or English. The quality panel shows a report's texts and its removed passages.
 * Most tests change the stored item through store->mutateMedia first, then open the editor or
 * build the tab with context(), and read back what is drawn through texts() or the rows returned.
 */
#include "ScreenFixture.h"

#include "pipeline/TrackAnalyzer.h"
#include "base/L.h"
#include "ui/editor/InfoTab.h"
#include "ui/editor/QualityPanel.h"
#include "ui/editor/SpeakersTab.h"
#include "ui/kit/KitButton.h"
#include "ui/shell/TextLabel.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

using TabsTest = ScreenFixture;

} // namespace

// --- Speakers ---------------------------------------------------------------

TEST_F(TabsTest, SpeakerRowsCountParagraphsAndStoreNamesWhenTypingPauses)
{
    // Five paragraphs: three copies of the first and two of the second. A third speaker with no
    // paragraph is added, so the rows below must count 3, 2 and 0.
    store->mutateMedia(project, first, false, [](MediaItem &m) {
        Paragraph p = m.transcript->paragraphs.first();
        m.transcript->paragraphs = {p, p, p, m.transcript->paragraphs.at(1), m.transcript->paragraphs.at(1)};
        m.speakers.append({QStringLiteral("S3"), QStringLiteral("Claire"), 10});
    });
    editor->open(project, first);
    // Built after the item is open, so its rows come from that item's speakers, in the order the
    // counts below expect.
    auto tab = std::make_unique<SpeakersTab>(context());
    tab->show();
    const QList<SpeakerRow *> rows = tab->rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->countLabel()->text(), QStringLiteral("3 ¶"));
    EXPECT_EQ(rows[1]->countLabel()->text(), QStringLiteral("2 ¶"));
    EXPECT_EQ(rows[2]->countLabel()->text(), QStringLiteral("0 ¶"));

    // A name is stored once typing pauses (each store writes the project),
    // never empty.
    const auto stored = [&](const QUuid &media) { return store->media(project, media)->speakerName(QStringLiteral("S2")); };
    // Counts store writes, so the test can check that a pause in typing gives one write, not one
    // per key.
    QSignalSpy writes(store.get(), &ProjectStore::mediaChanged);
    QLineEdit *name = rows[1]->nameField();
    name->setFocus();
    name->selectAll();
    QTest::keyClick(name, Qt::Key_Backspace);
    QTest::keyClicks(name, QStringLiteral("Jo"));
    // Straight after typing, nothing is written yet: the save waits SpeakerRow::saveDelayMs, so
    // the old name is still stored.
    EXPECT_EQ(stored(first), QStringLiteral("Bruno"));
    // Allows ten times the save delay before failing, so a slow machine does not break the test
    // while the save still has to come.
    EXPECT_TRUE(waitFor([&] { return stored(first) == QLatin1String("Jo"); }, SpeakerRow::saveDelayMs * 10));
    // Backspace, "J" and "o" all fall within one delay, so they give a single write of the
    // finished name.
    EXPECT_EQ(writes.count(), 1);

    // The store's change refreshes the tab: same rows, same text.
    EXPECT_EQ(tab->rows(), rows);
    EXPECT_EQ(name->text(), QStringLiteral("Jo"));

    // Return on an emptied field keeps the name, and shows it again.
    name->selectAll();
    QTest::keyClick(name, Qt::Key_Backspace);
    // Return on an empty field must not store an empty name; the field shows the stored name
    // again.
    QTest::keyClick(name, Qt::Key_Return);
    // A save the field had scheduled would have run before a timer of the
    // same delay started now.
    bool passed = false;
    // Qt fires timers with the same interval in the order they were started. Once this one has
    // run, a save scheduled by the Backspace or Return above would already have run, so the checks
    // below would see it.
    QTimer::singleShot(SpeakerRow::saveDelayMs, name, [&passed] { passed = true; });
    // The long limit only guards against a hang; the timer itself runs after saveDelayMs.
    ASSERT_TRUE(waitFor([&] { return passed; }, 180000));
    EXPECT_EQ(stored(first), QStringLiteral("Jo"));
    EXPECT_EQ(name->text(), QStringLiteral("Jo"));
    // Return stores at once.
    QTest::keyClicks(name, QStringLiteral("se"));
    QTest::keyClick(name, Qt::Key_Return);
    // No waiting here: Return writes the name at once.
    EXPECT_EQ(stored(first), QStringLiteral("Jose"));

    // A name typed just before the editor shows another item goes to its own.
    QTest::keyClicks(name, QStringLiteral("phine"));
    // The item changes and the tab is destroyed before the delay ends. The pending name must still
    // go to the item it was typed for, and the second item's S2 keeps its own name.
    editor->open(project, second);
    tab.reset();
    EXPECT_EQ(stored(first), QStringLiteral("Josephine"));
    EXPECT_EQ(stored(second), QStringLiteral("Bruno"));
}

TEST_F(TabsTest, CopyOptionsReadAndWriteTheirSettings)
{
    editor->open(project, first);
    SpeakersTab tab(context());
    tab.show();
    EXPECT_TRUE(tab.copySpeakerBox()->isChecked());
    EXPECT_FALSE(tab.copyFileNameBox()->isChecked());
    // Clicks six pixels from the left, halfway down, where the check box's indicator is drawn.
    // Each click flips the default state: speaker on, file name off.
    QTest::mouseClick(tab.copySpeakerBox(), Qt::LeftButton, {}, QPoint(6, tab.copySpeakerBox()->height() / 2));
    QTest::mouseClick(tab.copyFileNameBox(), Qt::LeftButton, {}, QPoint(6, tab.copyFileNameBox()->height() / 2));
    // Both settings are written as soon as the boxes are clicked.
    EXPECT_EQ(settings->readBool(QStringLiteral("copySpeaker")), false);
    EXPECT_EQ(settings->readBool(QStringLiteral("copyFileName")), true);
    // Set elsewhere (the settings window): shown at the next refresh.
    settings->setValue(QStringLiteral("copySpeaker"), true);
    // A setting changed elsewhere shows only after refresh(); the tab does not watch settings
    // itself.
    tab.refresh();
    EXPECT_TRUE(tab.copySpeakerBox()->isChecked());
}

// --- Information --------------------------------------------------------------

// The rate in the interface's number format, and codecs and containers by
// the names users know, labels an earlier version stored in ffmpeg's words
// included.
TEST_F(TabsTest, InformationRowsSayRatesAndCodecsAsUsersDo)
{
    MediaItem item = editorfixture::item(QStringLiteral("a.mp4"), editorfixture::interview());
    item.sourcePath = QStringLiteral("/m/a.mp4");
    // The Container row is expected to read "MP4" for this .mp4 source, not the stored container
    // label.
    item.info.container = QStringLiteral("QuickTime / MOV");
    item.info.videoCodec = QStringLiteral("prores");
    // Codec "prores" with profile "Standard" must be named "Apple ProRes 422".
    item.info.videoProfile = QStringLiteral("Standard");
    item.info.width = 1280;
    item.info.height = 720;
    // 30000/1001 is about 29.97. With the drop-frame flag this gives "29.97 fps DF" in English and
    // "29,97 i/s DF" in French, with the decimal mark of the interface language.
    item.rate = FrameRate{30000, 1001, true};
    item.startTimecode = QStringLiteral("10:00:00;00");
    item.audio.label = QStringLiteral("Track 1");
    const struct {
        const char *language;
        const char *storedCodec;
        const char *rate;
        const char *video;
        const char *audio;
        const char *proxy;
    } cases[] = {
        {"fr", "WMAV2", "29,97 i/s DF", "Apple ProRes 422 · 1280×720", "Piste 1 · WMA",
         "H.265 (HEVC) 1280×720 · AAC 160 kb/s · 29,97 i/s DF · TC 10:00:00;00"},
        {"en", "WMAV2", "29.97 fps DF", "Apple ProRes 422 · 1280×720", "Track 1 · WMA",
         "H.265 (HEVC) 1280×720 · AAC 160 kb/s · 29.97 fps DF · TC 10:00:00;00"},
        {"fr", "PCM s24le", "29,97 i/s DF", "Apple ProRes 422 · 1280×720", "Piste 1 · PCM 24 bits",
         "H.265 (HEVC) 1280×720 · AAC 160 kb/s · 29,97 i/s DF · TC 10:00:00;00"},
        {"en", "AAC (m4a)", "29.97 fps DF", "Apple ProRes 422 · 1280×720", "Track 1 · AAC",
         "H.265 (HEVC) 1280×720 · AAC 160 kb/s · 29.97 fps DF · TC 10:00:00;00"},
    };
    // Each case stores a different audio codec label: the older form in ffmpeg's words ("PCM
    // s24le", "WMAV2") or a display form ("AAC (m4a)"). The row must show the name users know
    // ("PCM 24 bits", "WMA", "AAC").
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        // Switches the interface language for this case only; the guard restores it when the loop
        // body ends.
        LanguageGuard language(QString::fromLatin1(c.language));
        item.audio.codec = QString::fromLatin1(c.storedCodec);
        QHash<QString, QString> byLabel;
        // The second argument says whether the source is reachable. The proxy row takes the item's
        // rate and start timecode, but its own codecs and size.
        for (const InfoTab::Row &r : InfoTab::rows(item, true))
            byLabel.insert(r.label, r.value);
        const bool french = QLatin1String(c.language) == "fr";
        EXPECT_EQ(byLabel.value(french ? QStringLiteral("Cadence") : QStringLiteral("Frame rate")),
                  QString::fromUtf8(c.rate));
        EXPECT_EQ(byLabel.value(french ? QStringLiteral("Vidéo") : QStringLiteral("Video")), QString::fromUtf8(c.video));
        EXPECT_EQ(byLabel.value(french ? QStringLiteral("Piste audio transcrite") : QStringLiteral("Transcribed audio track")),
                  QString::fromUtf8(c.audio));
        EXPECT_EQ(byLabel.value(french ? QStringLiteral("Proxy local") : QStringLiteral("Local proxy")),
                  QString::fromUtf8(c.proxy));
        EXPECT_EQ(byLabel.value(french ? QStringLiteral("Conteneur") : QStringLiteral("Container")),
                  QStringLiteral("MP4"));
    }
}

TEST_F(TabsTest, InformationRows)
{
    LanguageGuard english(QStringLiteral("en"));
    MediaItem item = editorfixture::item(QStringLiteral("a.mxf"), editorfixture::interview());
    item.sourcePath = QStringLiteral("/m/a.mxf");
    item.info.container = QStringLiteral("mxf");
    item.info.videoCodec = QStringLiteral("h264");
    item.info.width = 1920;
    item.info.height = 1080;
    item.info.interlaced = true;
    item.details = QStringLiteral("  ");
    item.whisperModel = QStringLiteral("ggml-large-v3-turbo-q5_0.bin");
    item.audio.label = QStringLiteral("Track 1");
    item.audio.codec = QStringLiteral("pcm_s24le");
    item.timecodeFromSource = true;

    QList<InfoTab::Row> rows = InfoTab::rows(item, true);
    QHash<QString, QString> byLabel;
    for (const InfoTab::Row &r : rows)
        byLabel.insert(r.label, r.value);
    // The first row is always the name, taken from the item's file name.
    EXPECT_EQ(rows.first(), (InfoTab::Row{QStringLiteral("Name"), QStringLiteral("a.mxf")}));
    // Details made only of spaces still count as details and get a row; an empty string gives none
    // (checked below).
    EXPECT_EQ(byLabel.value(QStringLiteral("Details")), QStringLiteral("  ")); // spaces are details too
    // A known model file name is turned into a readable name. An unknown one ("ggml-custom.bin"
    // below) is shown as it is.
    EXPECT_EQ(byLabel.value(QStringLiteral("Transcription model")), QStringLiteral("Large v3 Turbo (q5)"));
    EXPECT_EQ(byLabel.value(QStringLiteral("Translation")), QStringLiteral("English"));
    EXPECT_EQ(byLabel.value(QStringLiteral("Source status")), QStringLiteral("Connected"));
    EXPECT_TRUE(byLabel.value(QStringLiteral("Video")).endsWith(QStringLiteral(" · 1920×1080 · interlaced")));
    EXPECT_EQ(byLabel.value(QStringLiteral("Transcribed audio track")), QStringLiteral("Track 1 · pcm_s24le"));
    // With timecodeFromSource set, the timecode is marked as read from the source; below, the same
    // value is marked as entered manually.
    EXPECT_EQ(byLabel.value(QStringLiteral("Start timecode")), QStringLiteral("01:00:00:00 (read from source)"));
    EXPECT_EQ(byLabel.value(QStringLiteral("Local proxy")),
              QStringLiteral("H.265 (HEVC) 1280×720 · AAC 160 kb/s · 25 fps · TC 01:00:00:00"));
    // Counts the words of the fixture's interview transcript.
    EXPECT_EQ(byLabel.value(QStringLiteral("Words")), QStringLiteral("5"));

    // Audio only, no transcript, no model, typed timecode, source gone.
    item.info = SourceInfo{};
    item.info.width = 640; // a width without a height
    item.details = QString();
    item.whisperModel = QStringLiteral("ggml-custom.bin");
    item.transcript.reset();
    item.timecodeFromSource = false;
    byLabel.clear();
    for (const InfoTab::Row &r : InfoTab::rows(item, false))
        byLabel.insert(r.label, r.value);
    EXPECT_FALSE(byLabel.contains(QStringLiteral("Details")));
    EXPECT_FALSE(byLabel.contains(QStringLiteral("Translation")));
    EXPECT_EQ(byLabel.value(QStringLiteral("Transcription model")), QStringLiteral("ggml-custom.bin"));
    EXPECT_EQ(byLabel.value(QStringLiteral("Video")), QStringLiteral("Audio only · 640×0"));
    // With no video, the proxy row keeps only its audio part.
    EXPECT_EQ(byLabel.value(QStringLiteral("Local proxy")), QStringLiteral("AAC 160 kb/s"));
    EXPECT_EQ(byLabel.value(QStringLiteral("Start timecode")), QStringLiteral("01:00:00:00 (entered manually)"));
    EXPECT_EQ(byLabel.value(QStringLiteral("Source status")), QStringLiteral("Offline — playing from local proxy"));
    // With the transcript reset, the Translation row disappears and the word count is 0.
    EXPECT_EQ(byLabel.value(QStringLiteral("Words")), QStringLiteral("0"));
    // While the background check runs, the state is not guessed.
    for (const InfoTab::Row &r : InfoTab::rows(item, std::nullopt)) {
        if (r.label == QLatin1String("Source status")) {
            EXPECT_EQ(r.value, QStringLiteral("Checking…"));
        }
    }
}

// The proxy row describes the proxy only while it is on disk and whole;
// missing or damaged, it says so and how to make it again, in the
// interface's language.
TEST_F(TabsTest, InformationTabSaysWhenTheProxyIsMissing)
{
    MediaItem item = editorfixture::item(QStringLiteral("a.mov"), editorfixture::interview());
    item.info.videoCodec = QStringLiteral("h264");
    // Each case pairs a proxy state and a language with the only text the Local proxy row may
    // hold.
    struct Case {
        ProxyState::Kind kind;
        const char *language;
        const char *value;
    };
    const Case cases[] = {
        {ProxyState::Kind::Missing, "fr",
         "Introuvable — à refaire à partir du fichier source (Propriétés… ▸ «\u00A0Détecter les locuteurs\u00A0»)"},
        {ProxyState::Kind::Missing, "en", "Missing — build it again from the source file (Properties… ▸ “Detect speakers”)"},
        {ProxyState::Kind::Damaged, "fr",
         "Endommagé — à refaire à partir du fichier source (Propriétés… ▸ «\u00A0Détecter les locuteurs\u00A0»)"},
        {ProxyState::Kind::Damaged, "en", "Damaged — build it again from the source file (Properties… ▸ “Detect speakers”)"},
        {ProxyState::Kind::FolderLost, "fr",
         "Introuvable — le dossier du projet a été déplacé ; rouvrez-le avec «\u00A0Ouvrir un projet…\u00A0»"},
        {ProxyState::Kind::FolderLost, "en", "Missing — the project's folder was moved; open it again with “Open Project…”"},
    };
    for (const Case &c : cases) {
        LanguageGuard language(QString::fromLatin1(c.language));
        // L::tr picks the French or English label for the current language, so the same lookup
        // finds the proxy row in both.
        const QString label = L::tr(QStringLiteral("Proxy local"), QStringLiteral("Local proxy"));
        QStringList values;
        for (const InfoTab::Row &r : InfoTab::rows(item, true, c.kind))
            if (r.label == label)
                values << r.value;
        // Exactly one proxy row is expected, and it holds the notice instead of the proxy's
        // description.
        EXPECT_EQ(values, QStringList{QString::fromUtf8(c.value)}) << c.language;
    }
}

// The track chosen at import keeps the language of that moment in the
// document; the tab names it in the language of the interface.
TEST_F(TabsTest, InformationTabNamesTheAudioTrackInTheInterfaceLanguage)
{
    // Three audio streams. The candidate indices below pick entries from the list
    // TrackAnalyzer::plan makes from them, in its own order: 1, 7, 5 and 8 are the entries the
    // expected labels describe.
    SourceInfo source;
    source.audioStreams = {{0, QStringLiteral("pcm_s16le"), 2, 48000, std::nullopt},
                           {1, QStringLiteral("aac"), 4, 48000, std::nullopt},
                           {2, QStringLiteral("mp3"), 1, 44100, std::nullopt}};
    struct Case {
        qsizetype candidate; // in the analysis' order
        QString french;
        QString english;
    };
    const QList<Case> cases{
        {1, QStringLiteral("Piste 1 — droite · PCM 16 bits"), QStringLiteral("Track 1 — right · PCM 16-bit")},
        {7, QStringLiteral("Piste 2 — mixage de tous les canaux · AAC"),
         QStringLiteral("Track 2 — mix of all channels · AAC")},
        {5, QStringLiteral("Piste 2 — canal 3 · AAC"), QStringLiteral("Track 2 — channel 3 · AAC")},
        {8, QStringLiteral("Piste 3 · MP3"), QStringLiteral("Track 3 · MP3")},
    };
    for (const Case &c : cases) {
        for (const bool importedInFrench : {true, false}) {
            AudioChoice chosen;
            {
                // The plan runs under the language of the import, so the label it stores is in
                // that language. The guard ends with the block, before the tab is shown.
                LanguageGuard atImport(importedInFrench ? QStringLiteral("fr") : QStringLiteral("en"));
                chosen = TrackAnalyzer::plan(source).choices.at(c.candidate);
            }
            store->mutateMedia(project, first, false, [&](MediaItem &m) { m.audio = chosen; });
            // The document keeps what the import stored.
            EXPECT_EQ(store->media(project, first)->audio.label,
                      (importedInFrench ? c.french : c.english).section(QStringLiteral(" · "), 0, 0));
            for (const bool shownInFrench : {false, true}) {
                LanguageGuard shown(shownInFrench ? QStringLiteral("fr") : QStringLiteral("en"));
                // Built under the shown language. It must give the name in that language and never
                // the other, so the tab names the track afresh rather than showing the stored
                // label.
                InfoTab tab(context());
                const QStringList drawn = texts(&tab);
                const QString expected = shownInFrench ? c.french : c.english;
                EXPECT_TRUE(drawn.contains(expected)) << expected.toStdString() << " imported in "
                                                      << (importedInFrench ? "French" : "English");
                const QString other = shownInFrench ? c.english : c.french;
                EXPECT_FALSE(drawn.contains(other)) << other.toStdString();
                // Saves a picture only for candidate 1 when the import and display languages
                // differ, for checking the layout by eye.
                if (c.candidate == 1 && importedInFrench != shownInFrench) {
                    tab.resize(320, 900);
                    tab.grab().save(QStringLiteral(PALOMET_BINARY_DIR "/info-tab-track-%1.png")
                                        .arg(shownInFrench ? QLatin1String("fr") : QLatin1String("en")));
                }
            }
        }
    }
}

TEST_F(TabsTest, InformationTabShowsLabelsInCapitalsAndOpensTheProperties)
{
    LanguageGuard french(QStringLiteral("fr"));
    store->mutateMedia(project, first, false, [](MediaItem &m) { m.details = QStringLiteral("Lyon"); });
    InfoTab tab(context());
    // The label for the details row is drawn in capitals, accents kept.
    EXPECT_TRUE(texts(&tab).contains(QStringLiteral("DÉTAILS")));
    auto *properties = tab.findChild<KitButton *>(QStringLiteral("properties"));
    ASSERT_TRUE(properties);
    // The properties button asks the model to edit this item, which editMedia() then returns.
    QTest::mouseClick(properties, Qt::LeftButton);
    EXPECT_EQ(model->editMedia(), (MediaRef{project, first}));

    // A context naming an item that is not in the project gives a tab with no text at all.
    InfoTab missingItem(context(QUuid::createUuid()));
    EXPECT_TRUE(texts(&missingItem).isEmpty());
}

// --- Quality ------------------------------------------------------------------

TEST_F(TabsTest, QualityTexts)
{
    {
        LanguageGuard english(QStringLiteral("en"));
        // The figures come from speechReport(true): 0:42 of voice out of 1:05, in three passages.
        EXPECT_EQ(QualityPanel::voiceValue(speechReport(true)), QStringLiteral("0:42 of 1:05 (3 passages)"));
        // 0.987 is shown as a whole percent, rounded to 99.
        EXPECT_EQ(QualityPanel::languageValue(QStringLiteral("fr"), 0.987), QStringLiteral("French (99 %)"));
        EXPECT_EQ(QualityPanel::languageValue(QStringLiteral("fr"), std::nullopt), QStringLiteral("French"));
        // A code with no known language name is shown as it is.
        EXPECT_EQ(QualityPanel::languageValue(QStringLiteral("xx"), std::nullopt), QStringLiteral("xx"));
    }
    LanguageGuard french(QStringLiteral("fr"));
    EXPECT_EQ(QualityPanel::voiceValue(speechReport(true)), QStringLiteral("0:42 sur 1:05 (3 passages)"));
}

// The language line: the detected language, "none" when detection found none
// (no speech), and no line when the language was chosen by the user.
TEST_F(TabsTest, QualitySaysWhenNoLanguageWasDetected)
{
    struct Case {
        const char *what;
        std::optional<QString> detected; // in the report
        QString transcript;              // the transcript's language
        std::optional<QString> shown;    // in English, then in French
        std::optional<QString> shownFr;
    };
    // Stored "auto" reads as no detection, like a missing value. A transcript language with no
    // detected one ("de") counts as the user's choice and gives no line.
    const Case cases[] = {
        {"detected", QStringLiteral("fr"), QStringLiteral("fr"), QStringLiteral("French (97 %)"),
         QStringLiteral("Français (97 %)")},
        {"no speech", std::nullopt, QStringLiteral("?"), QStringLiteral("None"), QStringLiteral("Aucune")},
        {"stored by an earlier version", QStringLiteral("auto"), QStringLiteral("?"), QStringLiteral("None"),
         QStringLiteral("Aucune")},
        {"chosen by the user", std::nullopt, QStringLiteral("de"), std::nullopt, std::nullopt},
    };
    editor->open(project, first);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        store->mutateMedia(project, first, false, [&c](MediaItem &m) {
            m.qc = speechReport(true);
            m.qc->languageDetected = c.detected;
            // A probability is set only in the "fr" case, and it is shown as "97 %".
            m.qc->languageProbability = c.detected == QStringLiteral("fr") ? std::optional<double>(0.97) : std::nullopt;
            // The transcript's language lives on the transcript, so one is created when the item
            // has none.
            if (!m.transcript)
                m.transcript = Transcript{};
            m.transcript->language = c.transcript;
        });
        for (const bool french : {false, true}) {
            LanguageGuard language(french ? QStringLiteral("fr") : QStringLiteral("en"));
            QualityPanel panel(context());
            const QStringList shown = texts(&panel);
            const QString label = french ? QStringLiteral("Langue détectée") : QStringLiteral("Language detected");
            const std::optional<QString> value = french ? c.shownFr : c.shown;
            // The label appears only in the cases where a value is expected. The joined texts are
            // printed when the check fails.
            EXPECT_EQ(shown.contains(label), value.has_value()) << qPrintable(shown.join(u'|'));
            if (value) {
                EXPECT_TRUE(shown.contains(*value)) << qPrintable(shown.join(u'|'));
            }
            // No case may show the automatic-detection wording in either language.
            EXPECT_FALSE(shown.contains(QStringLiteral("Automatic detection"))
                         || shown.contains(QStringLiteral("Détection automatique")));
        }
    }
}

// The report says which engines made the transcript; older reports say nothing.
TEST_F(TabsTest, QualityNamesTheEngines)
{
    LanguageGuard english(QStringLiteral("en"));
    QCReport qc = speechReport(true);
    // The report from speechReport has no engine names, so there is no engines line.
    EXPECT_FALSE(QualityPanel::enginesText(qc));
    qc.transcriptionEngine = QStringLiteral("whisper.cpp 1.9.3");
    qc.speechEngine = QStringLiteral("stand-in");
    EXPECT_EQ(QualityPanel::enginesText(qc),
              QStringLiteral("Engines — transcription: whisper.cpp 1.9.3 · voice detection: development stand-in"));
    store->mutateMedia(project, first, false, [&](MediaItem &m) { m.qc = qc; });
    editor->open(project, first);
    QualityPanel panel(context());
    EXPECT_TRUE(texts(&panel).contains(*QualityPanel::enginesText(qc)));
    panel.resize(380, 420);
    panel.show();
    // Saves a picture of the panel to the build folder, for checking by eye.
    EXPECT_TRUE(panel.grab().save(QStringLiteral(PALOMET_BINARY_DIR "/quality-engines-en.png")));
}

// The panel's two forms: the report when applied, else the notice; the Next
// button carries its shortcut only in the first.
TEST_F(TabsTest, QualityPanelForms)
{
    LanguageGuard english(QStringLiteral("en"));
    editor->open(project, first);
    // Three cases: no report, a report that was not applied, and an applied one. Only the last
    // gives the report's form.
    const std::pair<std::optional<QCReport>, bool> cases[] = {
        {std::nullopt, false}, {speechReport(false), false}, {speechReport(true), true}};
    for (const auto &[qc, applied] : cases) {
        store->mutateMedia(project, first, false, [&qc = qc](MediaItem &m) { m.qc = qc; });
        QualityPanel panel(context());
        const QStringList shown = texts(&panel);
        EXPECT_EQ(shown.contains(QStringLiteral("Removed passages (0)")), applied);
        EXPECT_EQ(shown.contains(QStringLiteral("None.")), applied);
        // The "not applied" notice appears exactly once in the first two forms and never in the
        // applied one.
        EXPECT_EQ(shown.filter(QStringLiteral("Quality control wasn't applied")).size(), applied ? 0 : 1);
        EXPECT_TRUE(shown.contains(QStringLiteral("Words to check")));
        auto *next = panel.findChild<KitButton *>(QStringLiteral("nextUncertain"));
        ASSERT_TRUE(next);
        // The Next button's tooltip, which carries its shortcut, is set only in the applied form.
        EXPECT_EQ(next->toolTip().isEmpty(), !applied);
        EXPECT_FALSE(next->isEnabled()); // no uncertain word in the text
    }
    // An item missing from the project shows the "not applied" notice, like an item with no
    // report.
    QualityPanel gone(context(QUuid::createUuid()));
    EXPECT_EQ(texts(&gone).filter(QStringLiteral("Quality control wasn't applied")).size(), 1);
}

TEST_F(TabsTest, RemovedPassagesListenAndRestore)
{
    LanguageGuard english(QStringLiteral("en"));
    QCReport qc = speechReport(true);
    // Two removed passages. Their reasons "loop" and "other" must be shown as the texts checked
    // below.
    qc.removed = {QCItem{QUuid::createUuid(), 0.3, 0.9, QStringLiteral("un deux"), QStringLiteral("loop")},
                  QCItem{QUuid::createUuid(), 4.0, 4.6, QStringLiteral("trois quatre cinq"), QStringLiteral("other")}};
    store->mutateMedia(project, first, false, [&](MediaItem &m) { m.qc = qc; });
    editor->open(project, first);
    QualityPanel panel(context());
    panel.show();
    EXPECT_TRUE(texts(&panel).contains(QStringLiteral("Removed passages (2)")));
    EXPECT_TRUE(texts(&panel).contains(QStringLiteral("Repetition loop (text repeated by Whisper)")));
    EXPECT_TRUE(texts(&panel).contains(QStringLiteral("Very low confidence")));
    // 0.3 s and 0.9 s from a 01:00:00:00 start. The frames shown match 25 frames a second with
    // fractions dropped: 7.5 becomes 07 and 22.5 becomes 22.
    EXPECT_TRUE(texts(&panel).contains(QStringLiteral("01:00:00:07 → 01:00:00:22")));

    const auto card = [&](int i) {
        // Each passage's card is found by its object name, "passage-" followed by the passage id
        // without braces.
        return panel.findChild<QWidget *>(QStringLiteral("passage-") + qc.removed[i].id.toString(QUuid::WithoutBraces));
    };
    // Listen, paused, on a passage at 0.3 s: from 0, playing.
    editor->player()->seek(10);
    QTest::mouseClick(card(0)->findChild<KitButton *>(QStringLiteral("listen")), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(editor->player()->time(), 0);
    EXPECT_NE(editor->player()->rate(), 0);
    // While playing it only jumps, and keeps playing.
    QTest::mouseClick(card(1)->findChild<KitButton *>(QStringLiteral("listen")), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(editor->player()->time(), 3.5);
    EXPECT_NE(editor->player()->rate(), 0);

    // Restore takes the passage out of the list and removes its card. The count drops to 1, and
    // the passage's words are back in the stored transcript.
    QTest::mouseClick(card(1)->findChild<KitButton *>(QStringLiteral("restore")), Qt::LeftButton);
    EXPECT_TRUE(texts(&panel).contains(QStringLiteral("Removed passages (1)")));
    EXPECT_FALSE(card(1));
    EXPECT_TRUE(storedWords(first).contains(QStringLiteral("quatre")));
    // With uncertain words now in the text, the Next button is enabled, unlike in the forms test
    // above.
    EXPECT_EQ(editor->uncertainCount(), 3);
    auto *next = panel.findChild<KitButton *>(QStringLiteral("nextUncertain"));
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->isEnabled());
}
