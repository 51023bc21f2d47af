#include "ScreenFixture.h"

#include "ui/editor/EditorScreen.h"
#include "ui/editor/SidePanel.h"

#include <QApplication>
#include <QImage>
#include <QTest>

namespace {

// A report with removed passages and a detected language, for the quality tab.
QCReport reportWithLongRemovals()
{
    QCReport qc;
    qc.totalSeconds = 65;
    qc.speechSeconds = 42.4;
    qc.speechRegions = 3;
    qc.languageDetected = QStringLiteral("fr");
    qc.languageProbability = 0.987;
    qc.removed = {QCItem{QUuid::createUuid(), 12.0, 14.5,
                         QStringLiteral("Sous-titres réalisés par la communauté d'Amara.org"), QStringLiteral("phrase")},
                  QCItem{QUuid::createUuid(), 30.2, 33.0,
                         QStringLiteral("merci merci merci merci merci merci merci merci merci merci merci merci merci "
                                        "merci merci merci merci merci merci merci merci merci merci merci merci"),
                         QStringLiteral("loop")}};
    return qc;
}

} // namespace

// Draws the screen with each tab, in both languages and both appearances,
// into the build folder, to be looked at; and checks what must show in each.
TEST_F(ScreenFixture, LooksRightWithEachTabLanguageAndAppearance)
{
    store->mutateMedia(project, first, false, [](MediaItem &m) {
        m.qc = reportWithLongRemovals();
        m.details = QStringLiteral("Entretien avec Anne Martin, Lyon");
        m.whisperModel = QStringLiteral("ggml-large-v3-turbo-q5_0.bin");
        m.info.container = QStringLiteral("mov,mp4,m4a,3gp,3g2,mj2");
        m.info.width = 1920;
        m.info.height = 1080;
        m.audio.label = QStringLiteral("Piste 1 — canal gauche");
        m.audio.codec = QStringLiteral("aac");
    });
    for (const char *appearance : {"light", "dark"}) {
        Theme::applyAppearance(QString::fromLatin1(appearance));
        for (const char *language : {"fr", "en"}) {
            LanguageGuard guard(QString::fromLatin1(language));
            for (int tab = 0; tab < 4; ++tab) {
                EditorScreen screen(tab, context());
                screen.resize(1440, 860);
                screen.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
                editor->player()->seek(1.6);
                selectWord(screen.textView(), QStringLiteral("Merci"), QStringLiteral("beaucoup."));
                QCoreApplication::processEvents();
                const QImage image = screen.grab().toImage();
                const QString path = QStringLiteral(PALOMET_BINARY_DIR "/editorscreen-%1-%2-tab%3.png")
                                         .arg(QLatin1String(appearance), QLatin1String(language))
                                         .arg(tab);
                ASSERT_TRUE(image.save(path));
                // The picture area is black from the start (no frame in the fake engine).
                const QPoint inPicture = screen.sidePanel()->mapTo(&screen, QPoint(210, 60));
                EXPECT_EQ(image.pixelColor(inPicture).rgb(), QColor(Qt::black).rgb());
                editor->close();
            }
        }
    }
    Theme::applyAppearance(QStringLiteral("light"));

    // An audio file in a narrow window, in edit mode: the placeholder, and
    // the key hint shortened at its end.
    LanguageGuard french(QStringLiteral("fr"));
    EditorScreen screen(0, context(second));
    screen.resize(1180, 700);
    screen.show();
    editor->setEditMode(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    ASSERT_TRUE(screen.grab().save(QStringLiteral(PALOMET_BINARY_DIR "/editorscreen-audio-narrow.png")));
    editor->close();
}
