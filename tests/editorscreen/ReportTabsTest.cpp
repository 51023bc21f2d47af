// The information and quality tabs say what happened to the file: which
// engine transcribed it, whether speaker detection failed and why, counts in
// the right number, and labels drawn whole.

#include "ScreenFixture.h"

#include "ui/editor/InfoTab.h"
#include "ui/editor/QualityPanel.h"
#include "base/L.h"
#include "ui/shell/TextLabel.h"

#include <QImage>
#include <QPainter>
#include <QRegularExpression>

namespace {

struct ReportTabsTest : ScreenFixture {
    void setReport(const std::optional<QCReport> &qc)
    {
        store->mutateMedia(project, first, false, [&qc](MediaItem &m) { m.qc = qc; });
    }
};

// The rows of ink of a picture: those with a pixel darker than the background.
QList<int> inkRows(const QImage &image, const QColor &background)
{
    QList<int> rows;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green())
                    + std::abs(c.blue() - background.blue())
                > 60) {
                rows.append(y);
                break;
            }
        }
    return rows;
}

} // namespace

// The model row names what transcribed: the development stand-in says so,
// whatever model name it was given; Whisper's model by its catalogue name.
TEST_F(ReportTabsTest, TheModelRowNamesWhatTranscribed)
{
    const auto modelRow = [&] {
        InfoTab tab(context());
        const QStringList shown = texts(&tab);
        const qsizetype label = shown.indexOf(L::tr(QStringLiteral("MODÈLE DE TRANSCRIPTION"),
                                                    QStringLiteral("TRANSCRIPTION MODEL")));
        return label < 0 ? QString() : shown.value(label + 1);
    };
    QCReport qc = speechReport(true, 3);
    qc.transcriptionEngine = QStringLiteral("stand-in");
    store->mutateMedia(project, first, false, [&qc](MediaItem &m) {
        m.whisperModel = QStringLiteral("ggml-tiny.bin");
        m.qc = qc;
    });
    {
        LanguageGuard french(QStringLiteral("fr"));
        EXPECT_EQ(modelRow(), QStringLiteral("Moteur de développement (substitut de Whisper, anglais seulement)"));
    }
    LanguageGuard english(QStringLiteral("en"));
    EXPECT_EQ(modelRow(), QStringLiteral("Development engine (Whisper stand-in, English only)"));

    qc.transcriptionEngine = QStringLiteral("whisper.cpp 1.9.3");
    setReport(qc);
    EXPECT_EQ(modelRow(), QStringLiteral("Tiny"));
    setReport(std::nullopt); // a document from before engines were kept
    EXPECT_EQ(modelRow(), QStringLiteral("Tiny"));
}

// Capitals keep the tops of their accents ("MODÈLE", "DÉTAILS"): every row of
// ink the text has when drawn with room to spare is in the label on screen.
TEST_F(ReportTabsTest, UpperCaseLabelsAreDrawnWhole)
{
    LanguageGuard french(QStringLiteral("fr"));
    store->mutateMedia(project, first, false, [](MediaItem &m) {
        m.details = QStringLiteral("Lyon");
        m.whisperModel = QStringLiteral("ggml-tiny.bin");
    });
    InfoTab tab(context());
    tab.resize(320, 900);
    tab.show();
    QCoreApplication::processEvents();
    int checked = 0;
    for (TextLabel *label : tab.findChildren<TextLabel *>()) {
        const QString text = label->text();
        if (text.isEmpty() || text != text.toUpper() || !text.contains(QRegularExpression(QStringLiteral("[ÀÂÉÈÊÎÔÙÛ]"))))
            continue;
        ++checked;
        const QColor background(Qt::white);
        QImage roomy(label->width() + 40, label->height() * 3, QImage::Format_ARGB32);
        roomy.fill(background);
        {
            QPainter p(&roomy);
            p.setFont(label->font());
            p.setPen(label->palette().color(QPalette::WindowText));
            p.drawText(QPointF(20, label->height() * 1.5), text);
        }
        QImage shown(label->size(), QImage::Format_ARGB32);
        shown.fill(background);
        label->render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_EQ(inkRows(shown, background).size(), inkRows(roomy, background).size()) << qPrintable(text);
    }
    tab.grab().save(QStringLiteral(PALOMET_BINARY_DIR "/info-tab-capitals-fr.png"));
    EXPECT_GE(checked, 3); // DÉTAILS, MODÈLE DE TRANSCRIPTION, ÉTAT DE LA SOURCE, VIDÉO, ...
}

// One passage is one passage, in both languages.
TEST_F(ReportTabsTest, TheVoiceLineCountsPassagesInTheRightNumber)
{
    editor->open(project, first);
    const struct {
        qint64 regions;
        const char *fr;
        const char *en;
    } cases[] = {
        {1, "0:42 sur 1:05 (1 passage)", "0:42 of 1:05 (1 passage)"},
        {3, "0:42 sur 1:05 (3 passages)", "0:42 of 1:05 (3 passages)"},
        {0, "0:42 sur 1:05 (0 passage)", "0:42 of 1:05 (0 passages)"},
    };
    for (const auto &c : cases) {
        setReport(speechReport(true, c.regions));
        for (const char *language : {"fr", "en"}) {
            LanguageGuard lang(QString::fromLatin1(language));
            QualityPanel panel(context());
            const QString wanted = QString::fromUtf8(L::isFrench() ? c.fr : c.en);
            EXPECT_TRUE(texts(&panel).contains(wanted)) << qPrintable(wanted) << " in "
                                                        << qPrintable(texts(&panel).join(u'|'));
        }
    }
}

// A speaker detection that failed beside the transcription is said in the
// quality tab, in the interface language with its cause, whether quality
// control was applied or not; nothing is said when it worked.
TEST_F(ReportTabsTest, AFailedSpeakerDetectionIsSaidWithItsCause)
{
    editor->open(project, first);
    const QString cause = QStringLiteral("sherpa-onnx-offline-speaker-diarization (1): Failed to load model '/x.onnx'");
    for (const bool applied : {true, false}) {
        QCReport qc = speechReport(applied, 3);
        qc.speakerDetectionError = cause;
        setReport(qc);
        for (const char *language : {"fr", "en"}) {
            LanguageGuard lang(QString::fromLatin1(language));
            QualityPanel panel(context());
            panel.resize(380, 700);
            panel.show();
            auto *note = panel.findChild<QWidget *>(QStringLiteral("speakerFailure"));
            ASSERT_TRUE(note);
            EXPECT_TRUE(note->isVisible());
            const QStringList shown = texts(note);
            EXPECT_EQ(shown, (QStringList{L::tr(QStringLiteral("Locuteurs"), QStringLiteral("Speakers")),
                                          L::tr(QStringLiteral("la détection a échoué : tout le texte est attribué à "
                                                               "un seul locuteur. Relancez-la avec Propriétés ▸ "
                                                               "Détecter les locuteurs."),
                                                QStringLiteral("detection failed: the whole text is given to one "
                                                               "speaker. Run it again with Properties ▸ Detect "
                                                               "speakers.")),
                                          cause}));
            if (applied)
                panel.grab().save(QStringLiteral(PALOMET_BINARY_DIR "/quality-speaker-failure-%1.png")
                                      .arg(QLatin1String(language)));
        }
    }
    setReport(speechReport(true, 3));
    QualityPanel fine(context());
    EXPECT_EQ(fine.findChild<QWidget *>(QStringLiteral("speakerFailure")), nullptr);
}

// A later run that failed on a ready file (a speaker detection that told no
// one apart) stays in the quality tab after its toast: its sentence, then
// the program's words; gone once a run ends well.
TEST_F(ReportTabsTest, AFailedLaterRunStaysInTheQualityTab)
{
    editor->open(project, first);
    const QString lead = QStringLiteral("Speakers couldn't be detected: the transcript and its speakers stay as they "
                                        "were.");
    const QString told = QStringLiteral("sherpa-onnx-offline-speaker-diarization (0): no speaker turn in the "
                                        "program's output covers a word heard\n140.6 -- 150.6 speaker_00");
    LanguageGuard english("en");
    for (const bool applied : {true, false}) {
        setReport(speechReport(applied, 3));
        store->mutateMedia(project, first, false, [&](MediaItem &m) {
            m.status = MediaStatus::Ready;
            m.errorMessage = lead + u'\n' + told;
        });
        QualityPanel panel(context());
        panel.resize(380, 700);
        panel.show();
        auto *failure = panel.findChild<QWidget *>(QStringLiteral("lastRunFailure"));
        ASSERT_TRUE(failure);
        EXPECT_TRUE(failure->isVisible());
        EXPECT_EQ(texts(failure), (QStringList{"Last run", lead, told}));
        if (applied)
            panel.grab().save(QStringLiteral(PALOMET_BINARY_DIR "/quality-last-run-failure.png"));
    }
    store->mutateMedia(project, first, false, [](MediaItem &m) { m.errorMessage.reset(); });
    QualityPanel fine(context());
    EXPECT_EQ(fine.findChild<QWidget *>(QStringLiteral("lastRunFailure")), nullptr);
}
