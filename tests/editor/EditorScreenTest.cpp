/*
 * Tests the editor screen on a fixture whose first item is given a two-speaker French transcript
 * with an English translation, an h264 codec and a proxy. The change is made in SetUp, before any
 * screen exists, so each screen loads this conversation. The tests cover opening and edit mode,
 * handing the shared editor from one item to another, and a drawn check of gutter colours and the
 * playback underline.
 */
#include "EditorFixture.h"
#include "LanguageGuard.h"

#include "base/L.h"
#include "ui/editor/EditorScreen.h"
#include "ui/editor/TranscriptTextView.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/Theme.h"

#include <QImage>
#include <QLabel>
#include <QTest>

namespace {

// Word i starts at start + 0.42·i and lasts 0.38 s. It is highlighted when highlightFrom ≤ i ≤
// highlightTo, so the defaults of -1 highlight nothing, and uncertain -1 matches no word.
Paragraph paragraph(const char *speaker, double start, const QStringList &words, const QString &translation,
                    int highlightFrom = -1, int highlightTo = -1, int uncertain = -1)
{
    Paragraph p;
    p.speakerID = QString::fromLatin1(speaker);
    double t = start;
    for (int i = 0; i < words.size(); ++i) {
        Word w{words[i], t, t + 0.38, i >= highlightFrom && i <= highlightTo, std::nullopt};
        if (i == uncertain)
            w.uncertain = true;
        p.words.append(w);
        t += 0.42;
    }
    // The single translated sentence ends at t, the time after the last step: three words from 1.0
    // end it at 2.26, just past the last word's end at 2.22.
    p.translation = QList<TranslatedSentence>{{start, t, translation}};
    return p;
}

// Two speakers with a translation, a highlighted passage and an uncertain word.
Transcript conversation()
{
    Transcript t;
    t.language = QStringLiteral("fr");
    t.translationLanguage = QStringLiteral("en");
    // Splitting on single spaces keeps punctuation attached, so "parcours." counts as one word.
    const auto split = [](const char *text) { return QString::fromUtf8(text).split(QLatin1Char(' ')); };
    // In the second paragraph, 5, 12, 15 highlights "Lyon" through "de" and marks "travaillait"
    // uncertain.
    t.paragraphs = {
        paragraph("S1", 1.0, split("Bonjour et merci d'avoir accepté de nous parler de votre parcours."),
                  QStringLiteral("Hello and thank you for agreeing to talk to us about your career.")),
        paragraph("S2", 6.0,
                  split("Avec plaisir. J'ai commencé à Lyon en 2009, dans une petite équipe de recherche qui "
                        "travaillait sur les sols agricoles."),
                  QStringLiteral("With pleasure. I started in Lyon in 2009, in a small research team working on "
                                 "farmland soils."),
                  5, 12, 15),
        paragraph("S1", 16.0, split("Qu'est-ce qui vous a amenée à changer de voie ?"),
                  QStringLiteral("What led you to change course?")),
        paragraph("S2", 20.0,
                  split("Une rencontre, surtout. Et l'envie de travailler au plus près du terrain, avec les "
                        "agriculteurs eux-mêmes."),
                  QStringLiteral("A meeting, above all. And the wish to work close to the field, with the farmers "
                                 "themselves.")),
    };
    return t;
}

struct ScreenFixture : EditorFixture {
    void SetUp() override
    {
        EditorFixture::SetUp();
        Theme::registerFonts();
        // The transcript is replaced before any EditorScreen is built, so every test's screen
        // opens this conversation.
        store->mutateMedia(project, first, false, [](MediaItem &m) {
            m.transcript = conversation();
            m.info.videoCodec = QStringLiteral("h264");
        });
        makeProxy(first);
    }

    // The colour appears somewhere in the rectangle.
    static bool holds(const QImage &image, const QRect &area, const QColor &colour)
    {
        // Bounds are inclusive, and only rgb() is compared, so alpha is ignored.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (image.pixelColor(x, y).rgb() == colour.rgb())
                    return true;
        return false;
    }
};

} // namespace

TEST_F(ScreenFixture, OpensItsItemAndSwitchesEditMode)
{
    const int revision = editor->revision();
    EditorScreen screen(*store, *editor, project, first);
    EXPECT_EQ(editor->mediaID(), first);
    // Opening the screen loads the item exactly once, raising the revision by one.
    EXPECT_EQ(editor->revision(), revision + 1); // loaded once, already in the theme's colours
    EXPECT_FALSE(screen.editButton()->isActive());
    const QString hint = screen.hintLabel()->text();
    screen.editButton()->click();
    EXPECT_TRUE(editor->editMode());
    EXPECT_TRUE(screen.editButton()->isActive());
    EXPECT_EQ(screen.editButton()->text(), L::tr(QStringLiteral("Édition (Échap pour quitter)"),
                                                QStringLiteral("Editing (Esc to leave)")));
    EXPECT_NE(screen.hintLabel()->text(), hint);

    // Starting playback must not leave edit mode; a nonzero rate shows the player is running.
    screen.playButton()->click(); // plays: edit mode stays
    EXPECT_NE(editor->player()->rate(), 0);
    EXPECT_TRUE(editor->editMode());
}

TEST_F(ScreenFixture, ASecondScreenForAnotherItemSwitchesTheEditor)
{
    // Held in a unique_ptr so the first screen is destroyed only after the second has taken over
    // the editor.
    auto screen = std::make_unique<EditorScreen>(*store, *editor, project, first);
    editor->setEditMode(true);
    QTextCursor(editor->document()).insertText(QStringLiteral("Alors "));
    EditorScreen next(*store, *editor, project, second);
    screen.reset();
    EXPECT_EQ(editor->mediaID(), second);
    // "Alors " was typed into the first item's document, so its first stored word shows the edit
    // was saved when the editor switched items.
    EXPECT_EQ(storedWords(first).first(), QStringLiteral("Alors"));
}

// Draws the screen in both languages into the build folder, to be looked at.
TEST_F(ScreenFixture, LooksRightInBothLanguages)
{
    for (const char *language : {"fr", "en"}) {
        LanguageGuard guard(QString::fromLatin1(language));
        EditorScreen screen(*store, *editor, project, first);
        screen.resize(1280, 720);
        screen.show();
        QTest::qWait(20);
        // The second paragraph starts at 6.0, so 7.3 falls inside word 3, "commencé", which spans
        // 7.26 to 7.64.
        editor->player()->seek(7.3); // underlines a word and its translated word
        {
            QTextCursor cursor(editor->document());
            // Selects "changer" from its start to the end of the word, so the selection is also
            // drawn.
            const qsizetype at = editor->document()->toRawText().indexOf(QStringLiteral("changer"));
            cursor.setPosition(int(at));
            cursor.movePosition(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
            screen.textView()->setTextCursor(cursor);
        }
        QCoreApplication::processEvents();
        const QImage image = screen.grab().toImage();
        const QString path = QStringLiteral(PALOMET_BINARY_DIR "/editor-look-%1.png").arg(QLatin1String(language));
        ASSERT_TRUE(image.save(path));

        // Both speakers' names stand in the gutter, in their colours.
        const QImage text = screen.textView()->viewport()->grab().toImage();
        // The gutter is the strip left of dividerX, where the speakers' names are painted.
        const QRect gutter(0, 0, int(TranscriptTextView::dividerX), text.height());
        EXPECT_TRUE(holds(text, gutter, Theme::speakerColor(0)));
        EXPECT_TRUE(holds(text, gutter, Theme::speakerColor(1)));
        EXPECT_TRUE(holds(text, text.rect(), Theme::primary())); // the spoken word's underline
        // Closing the editor lets the next language open the item afresh.
        editor->close();
    }
}
