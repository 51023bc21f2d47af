/*
 * Drives ClipExporter::run and ClipSaveDialog through an export fixture with an interview and a
 * sound file. services() wires the exporter to recorders. The save prompt appends the name it
 * would propose and returns answer, where an empty answer stands for a cancel. Reveal and alert
 * calls are collected in lists. run returns while the export is still going, with ClipExportState
 * reporting it as running, so tests poll that state until it stops. Proxies are real ffmpeg
 * outputs where the exporter must read them, or empty files where only their presence matters.
 */
#include "ui/export/ClipExport.h"
#include "ui/export/ClipSaveDialog.h"

#include "ExportUiFixture.h"
#include "LanguageGuard.h"
#include "TestMedia.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

class ClipExportTest : public ExportUiFixture
{
protected:
    // Handed to the exporter; a test can mark it running to make it look as if an export is
    // already underway.
    ClipExportState state;
    QStringList proposals, revealed, alerts;
    // Returned by the save prompt; left empty, the exporter sees a cancel.
    std::optional<ClipChoice> answer;

    ClipExporter::Services services()
    {
        ClipExporter::Services s;
        s.store = store.get();
        s.settings = settings.get();
        s.toasts = &toasts;
        s.state = &state;
        // The third argument is ignored; every prompt appends its proposed name, so an empty
        // proposals list shows that no prompt was shown.
        s.choose = [this](const MediaItem &, const QString &name, bool) {
            proposals.append(name);
            return answer;
        };
        s.report.reveal = [this](const QString &path) { revealed.append(path); };
        s.report.alert = [this](const QString &message) { alerts.append(message); };
        return s;
    }

    // Creates the item's media folder if needed, so a test can write the proxy into it, and
    // returns the proxy's path inside it.
    QString proxyOf(const MediaItem &m) const
    {
        const QString folder = store->mediaDir(project, m.id);
        QDir().mkpath(folder);
        return QDir(folder).filePath(m.proxyFileName);
    }
};

TEST_F(ClipExportTest, MissingProxyOrARunningExportIsToldAndAsksNothing)
{
    LanguageGuard en(QStringLiteral("en"));
    // No proxy file exists yet, so the exporter stops before prompting.
    ClipExporter::run(project, interview, 1, 2, services());
    EXPECT_EQ(toasts.message(), QStringLiteral("This file's proxy is missing. To build it again from the source file "
                                                "(which must be reachable), open the file's properties (Info ▸ "
                                                "Properties…) and run “Detect speakers” or “Retranscribe…”."));
    EXPECT_TRUE(proposals.isEmpty());

    QFile proxy(proxyOf(interview));
    ASSERT_TRUE(proxy.open(QIODevice::WriteOnly));
    proxy.close();
    // With a proxy present, a run marked as in progress blocks the new one and leaves its progress
    // untouched.
    state.set(true, 0.4, QStringLiteral("Exporting segment"));
    ClipExporter::run(project, interview, 1, 2, services());
    EXPECT_EQ(toasts.message(), QStringLiteral("A segment export is already running"));
    EXPECT_TRUE(proposals.isEmpty());
    EXPECT_DOUBLE_EQ(state.progress(), 0.4);
}

namespace {
// A small film the proxy check reads as whole.
void writeFilm(const QString &path)
{
    // Fifteen seconds of a 64×36 test pattern at 25 frames per second, encoded as MPEG-4 in a MOV
    // container, long enough for the selections the tests export.
    TestMedia::run(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                    QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("testsrc=size=64x36:rate=25:duration=15"), QStringLiteral("-c:v"),
                    QStringLiteral("mpeg4"), QStringLiteral("-f"), QStringLiteral("mov"), path});
}
}

TEST_F(ClipExportTest, CancelKeepsTheBurnInChoice)
{
    settings->setValue(QStringLiteral("burnTC"), true);
    writeFilm(proxyOf(interview));
    // answer is empty, so the prompt is cancelled; the burn-in setting turned on above must
    // survive the cancel, and no export may start.
    ClipExporter::run(project, interview, 12.5, 14, services());
    // The proposed name is the file's name without its extension, then the selection's start
    // timecode with dashes in place of colons.
    EXPECT_EQ(proposals, QStringList{QStringLiteral("Interview 3_10-00-12-12.mov")});
    EXPECT_TRUE(settings->burnTC());
    EXPECT_FALSE(state.running());
}

TEST_F(ClipExportTest, AudioClipExportsWithProgressToastAndReveal)
{
    LanguageGuard en(QStringLiteral("en"));
    settings->setValue(QStringLiteral("burnTC"), true);
    // A four-second 300 Hz sine, encoded as AAC in the ipod (M4A) format, serves as the sound
    // file's proxy.
    TestMedia::run(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                    QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=f=300:d=4"),
                    QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-f"), QStringLiteral("ipod"),
                    proxyOf(audio)});
    const QString out = dir.filePath(QStringLiteral("voice.m4a"));
    answer = ClipChoice{out, true};
    ClipExporter::run(project, audio, 1, 2, services());
    EXPECT_EQ(proposals, QStringList{QStringLiteral("B_10-00-01-00.m4a")});
    EXPECT_FALSE(settings->burnTC()); // no picture, no burn-in
    // run has returned while the export is still in progress; the label gives the start and end
    // timecodes of the selection.
    EXPECT_TRUE(state.running());
    EXPECT_EQ(state.label(), QStringLiteral("Exporting segment 10:00:01:00 → 10:00:02:00"));
    // Waits up to three minutes for the export to finish before checking how it was reported.
    ASSERT_TRUE(waitFor([&] { return !state.running(); }, 180000));
    EXPECT_EQ(toasts.message(), QStringLiteral("Segment exported"));
    EXPECT_EQ(revealed, QStringList{out});
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_TRUE(QFile::exists(out));
}

TEST_F(ClipExportTest, FailedExportAlertsAndLeavesNoFile)
{
    // A whole proxy, and a clip ffmpeg cannot write: "clips" is a file.
    writeFilm(proxyOf(interview));
    // With a plain file named "clips" in place, no folder of that name can be created for the
    // output path.
    QFile blocker(dir.filePath(QStringLiteral("clips")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString out = dir.filePath(QStringLiteral("clips/clip.mov"));
    answer = ClipChoice{out, false};
    // The failure must come back as a single alert that names ffmpeg, with no toast and no reveal.
    ClipExporter::run(project, interview, 1, 2, services());
    ASSERT_TRUE(waitFor([&] { return !state.running(); }, 180000));
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.value(0).contains(QStringLiteral("ffmpeg")));
    EXPECT_FALSE(toasts.message());
    EXPECT_TRUE(revealed.isEmpty());
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("clips"))).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(ClipExportTest, SaveDialogOffersBurnInOnlyWithVideoAndAddsTheExtension)
{
    // Both dialogs are built in French and in English; the two flags after the name say whether
    // the clip has video and whether burn-in starts checked.
    for (const QString &language : {QStringLiteral("fr"), QStringLiteral("en")}) {
        LanguageGuard guard(language);
        ClipSaveDialog video(nullptr, QStringLiteral("Interview 3_10-00-12-12.mov"), true, true);
        ASSERT_NE(video.burnInBox(), nullptr);
        EXPECT_TRUE(video.burnInBox()->isChecked());
        grab(&video, QStringLiteral("clip-save-video-") + language);
        ClipSaveDialog sound(nullptr, QStringLiteral("B_10-00-01-00.m4a"), false, true);
        // Without video there is no burn-in box at all, and burnIn() reports false.
        EXPECT_EQ(sound.burnInBox(), nullptr);
        EXPECT_FALSE(sound.burnIn());
        // A sound clip starts at the selection: no key frame to speak of.
        const bool fr = language == QStringLiteral("fr");
        EXPECT_EQ(sound.note()->text(),
                  fr ? QStringLiteral("Le son du segment est recopié sans réencodage (rapide), à partir du début de la "
                                      "sélection.")
                     : QStringLiteral("The segment's sound is stream-copied (fast), from the start of the selection."));
        EXPECT_EQ(video.note()->text(),
                  fr ? QStringLiteral("Sans incrustation, le segment est recopié sans réencodage (rapide) à partir de "
                                      "l'image clé précédente.")
                     : QStringLiteral("Without burn-in the segment is stream-copied (fast) from the previous keyframe."));
        grab(&sound, QStringLiteral("clip-save-audio-") + language);
    }

    // A name typed without extension gets ".mov".
    ClipSaveDialog video(nullptr, QStringLiteral("x.mov"), true, false);
    video.setDirectory(dir.path());
    video.show();
    auto *name = video.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QStringLiteral("clip"));
    // Clicks at x = 8, on the box rather than its label, which turns burn-in on from its unchecked
    // start.
    QTest::mouseClick(video.burnInBox(), Qt::LeftButton, {}, QPoint(8, video.burnInBox()->height() / 2));
    // Return in the name field accepts the dialog; the chosen path gets ".mov" added and sits in
    // the folder set above.
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(video.result(), QDialog::Accepted);
    EXPECT_EQ(video.chosenPath(), QDir(dir.path()).filePath(QStringLiteral("clip.mov")));
    EXPECT_TRUE(video.burnIn());
}

// The project's folder moved by hand out of the projects folder: the export
// says so, and how to open it again, in the interface's language.
TEST_F(ClipExportTest, AProjectFolderMovedAwayIsToldWithHowToOpenItAgain)
{
    // An empty proxy file is enough here, since only where the folder is matters.
    QFile proxy(proxyOf(interview));
    ASSERT_TRUE(proxy.open(QIODevice::WriteOnly));
    proxy.close();
    // Waits for queued project saves to finish before the folder is renamed under the store.
    ProjectStore::waitForSaves();
    const QString folder = store->projectFolder(project);
    QTemporaryDir elsewhere;
    const QString moved = elsewhere.filePath(QStringLiteral("Entretiens"));
    ASSERT_TRUE(QDir().rename(folder, moved));
    // Each message carries the old folder path with native separators; the French one has
    // non-breaking spaces inside the guillemets.
    for (const auto &[language, said] :
         {std::pair{"fr", "Le dossier du projet «\u00a0%1\u00a0» a été déplacé, renommé ou supprimé : le proxy de ce fichier "
                          "est introuvable. Rouvrez le projet avec «\u00a0Ouvrir un projet…\u00a0»."},
          std::pair{"en", "The project's folder “%1” was moved, renamed or deleted: this file's proxy can't be "
                          "found. Open the project again with “Open Project…”."}}) {
        LanguageGuard guard(QString::fromLatin1(language));
        ClipExporter::run(project, interview, 1, 2, services());
        EXPECT_EQ(toasts.message(), QString::fromUtf8(said).arg(QDir::toNativeSeparators(folder))) << language;
        // proposals stays empty in both languages, so no save prompt was shown.
        EXPECT_TRUE(proposals.isEmpty());
    }
}
