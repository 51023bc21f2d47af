/*
 * Checks that the manual and the interface agree, in French and English: the table of keys and the
 * text around it name keys as the menus draw them, and the edit-mode play keys are documented and
 * really play and pause the text view. It also checks that dark help headings and unchecked boxes
 * have enough contrast, that Escape closes the secondary windows, that Qt's own words come in
 * French, and that quitting the program prints no translator warning. keyRows turns the plain text
 * of a loaded page into key/description pairs. contrast gives the ratio both colour tests measure.
 * Each language test sets up LanguageGuard and QtTranslations before it loads pages or builds
 * menus.
 */
#include "EditorFixture.h"
#include "WindowsFixture.h"

#include "app/QtTranslations.h"
#include "ui/editor/TranscriptTextView.h"
#include "ui/kit/KitStyle.h"
#include "ui/shell/KeyNames.h"
#include "ui/shell/MenuBar.h"
#include "ui/shell/WindowRegistry.h"
#include "ui/windows/HelpModel.h"
#include "ui/windows/HelpPages.h"
#include "ui/windows/SecondaryWindows.h"

#include <QCheckBox>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextTable>
#include <QTextDocument>

namespace {

using ManualContentTest = WindowsFixture;

// WCAG's contrast ratio of two opaque colours.
double contrast(const QColor &a, const QColor &b)
{
    // Each sRGB channel is made linear, then weighted. White gives 1.0 and black 0, so white
    // against black is (1 + 0.05) / (0 + 0.05) = 21.
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // Taking max over min makes the ratio the same whichever colour is passed first, and never
    // below 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The keys column and the description of each row of the page's table of keys.
QList<QPair<QString, QString>> keyRows(const QTextDocument &document)
{
    QList<QPair<QString, QString>> rows;
    // In the plain text of a QTextDocument each table cell stands on its own line, so a two-column
    // row becomes two lines, keys then description.
    const QStringList lines = document.toPlainText().split(QLatin1Char('\n'));
    // The heading numbered "10." is the anchor. Without it, start is -1, the loop condition fails
    // at once and no rows are returned.
    const qsizetype start = lines.indexOf(QRegularExpression(QStringLiteral("^10\\. .*")));
    // Every pair of lines after the heading, up to the end of the document, is read as a row, and
    // an odd last line is dropped. Callers only search rows by content, so pairs that are not
    // table rows simply never match.
    for (qsizetype i = start + 1; start >= 0 && i + 1 < lines.size(); i += 2)
        rows.append({lines[i].trimmed(), lines[i + 1].trimmed()});
    return rows;
}

} // namespace

TEST_F(ManualContentTest, TheManualNamesEveryKeyAsTheMenusShowIt)
{
    // MenuBar::build needs a registry to attach window commands to.
    WindowRegistry windows;
    // Both languages' keys, asked for under each interface language: the
    // bilingual manual names both in one run.
    QList<QStringList> named;
    for (const bool french : {true, false}) {
        SCOPED_TRACE(french ? "French" : "English");
        LanguageGuard lang(french ? "fr" : "en");
        QtTranslations qtTexts(Settings::shared()); // as the application runs: Qt's own words in French
        // Both manual languages' shortcut lists are collected under each interface language. This
        // gives named four lists (fr-UI fr, fr-UI en, en-UI fr, en-UI en), which are compared
        // after the loop.
        for (const bool language : {true, false}) {
            QStringList keys;
            for (const MenuBar::Shortcut &s : MenuBar::shortcuts(language))
                keys.append(s.keys);
            named.append(keys);
        }
        QMenuBar bar;
        MenuBar::build(&bar, *model, windows);
        QTextDocument page;
        ASSERT_TRUE(HelpPages::load(page, HelpModel::defaultHelpDir(), HelpPages::pageFor(french)));
        const auto rows = keyRows(page);
        QStringList shown;
        for (const MenuBar::Entry &e : MenuBar::entries(&bar)) {
            if (e.shortcut.isEmpty())
                continue;
            // What the menu draws beside the item's title.
            const QString keys = e.shortcut.toString(QKeySequence::NativeText);
            shown.append(keys);
            QString title = e.title;
            // The Ctrl+E item is matched against a fixed table description rather than its menu
            // title.
            if (e.shortcut == QKeySequence(QStringLiteral("Ctrl+E")))
                title = french ? QStringLiteral("Mode édition du texte") : QStringLiteral("Text Edit Mode");
            // Each key stands on the row of its own menu item.
            const bool found = std::any_of(rows.begin(), rows.end(), [&](const auto &row) {
                // A row may list several keys joined by ", ", as in "Ctrl+Espace, F5". So the key
                // must be one of them, and the description must equal the title exactly.
                return row.first.split(QStringLiteral(", ")).contains(keys) && row.second == title;
            });
            EXPECT_TRUE(found) << keys.toStdString() << " " << title.toStdString();
        }
        // This proves the native key names really were translated. A French run showing "Alt+Left"
        // would mean Qt's translations were not in effect.
        EXPECT_TRUE(shown.contains(french ? QStringLiteral("Alt+Gauche") : QStringLiteral("Alt+Left")))
            << shown.join(u' ').toStdString();
        // Keys the editor answers without a menu shortcut are there too.
        const auto space = std::find_if(rows.begin(), rows.end(), [&](const auto &row) {
            // Space has no menu shortcut, yet the table must still have a row for it.
            return row.first == (french ? QStringLiteral("Espace") : QStringLiteral("Space"));
        });
        EXPECT_NE(space, rows.end());

        // Keys the text view answers in edit mode, named as the menus name keys.
        for (const QKeySequence &k : HelpPages::editModePlayKeys())
            shown.append(KeyNames::text(k, french));
        // The text around the table names keys as the menus do, modifiers
        // in the same order.
        static const QRegularExpression combination(
            QStringLiteral("(?:(?:Ctrl|Alt|Maj|Shift|Meta)\\+)+[^\\s,;.)]+"));
        // This counts every combination found in the prose. It must end above zero, so that an
        // empty match set can't pass the test.
        int inText = 0;
        for (QTextBlock b = page.begin(); b.isValid(); b = b.next()) {
            // Table cells were already checked through keyRows, so only prose blocks are scanned
            // here.
            if (QTextCursor(b).currentTable())
                continue;
            for (auto it = combination.globalMatch(b.text()); it.hasNext(); ++inText) {
                const QString keys = it.next().captured(0);
                EXPECT_TRUE(shown.contains(keys)) << keys.toStdString() << " in \"" << b.text().toStdString() << "\"";
            }
        }
        EXPECT_GT(inText, 0);
    }
    // The keys for each manual language must not change with the interface language: index 0
    // equals 2 (French) and 1 equals 3 (English).
    ASSERT_EQ(named.size(), 4);
    EXPECT_EQ(named[0], named[2]);
    EXPECT_EQ(named[1], named[3]);
    // Each key the pages' text names belongs to a command of the menus, or
    // plays in edit mode.
    QStringList ids{QStringLiteral("editPlay")};
    for (const MenuBar::Shortcut &s : MenuBar::shortcuts(true))
        ids.append(s.id);
    // The raw HTML is read because markers of the form <!-- key id --> are HTML comments and don't
    // appear in the loaded document's text.
    static const QRegularExpression marker(QStringLiteral("<!--\\s*key\\s+(\\w+)\\s*-->"));
    for (const bool french : {true, false}) {
        QFile file(QDir(HelpModel::defaultHelpDir()).filePath(HelpPages::pageFor(french)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        for (auto it = marker.globalMatch(QString::fromUtf8(file.readAll())); it.hasNext();) {
            const QString id = it.next().captured(1);
            EXPECT_TRUE(ids.contains(id)) << id.toStdString();
        }
    }
}

namespace {

struct ManualEditModeKeys : EditorFixture {
};

} // namespace

// In edit mode Space types a space: the manual says so where it names the
// playback keys, and names the keys that play and pause there, in both
// languages, in its text and in its table of keys. Those keys do play and
// pause the text view in edit mode.
TEST_F(ManualEditModeKeys, TheManualSaysHowToPlayInEditMode)
{
    struct Case {
        bool french;
        const char *sentence;
        const char *keys;
        const char *row;
    };
    const Case cases[] = {
        {true, "En mode édition, Espace tape une espace, et J, K et L tapent des lettres : la lecture et la pause se "
               "font alors avec Ctrl+Espace ou F5.",
         "Ctrl+Espace, F5", "Lecture / Pause en mode édition"},
        {false, "In edit mode Space types a space, and J, K and L type letters: there Ctrl+Space or F5 plays and "
                "pauses.",
         "Ctrl+Space, F5", "Play / Pause in Edit Mode"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.french ? "French" : "English");
        LanguageGuard lang(c.french ? "fr" : "en");
        QtTranslations qtTexts(*settings);
        // bilingual.html is checked for the sentence only; its table is skipped below.
        for (const QString &page : {HelpPages::pageFor(c.french), QStringLiteral("bilingual.html")}) {
            QTextDocument document;
            ASSERT_TRUE(HelpPages::load(document, HelpModel::defaultHelpDir(), page));
            const QString text = document.toPlainText();
            // The sentence follows the playback keys, in the same paragraph.
            const QString sentence = QString::fromUtf8(c.sentence);
            // A failed find gives a null cursor, whose block is invalid, and the assert then stops
            // with the page's text.
            const QTextBlock block = document.find(sentence).block();
            ASSERT_TRUE(block.isValid()) << page.toStdString() << ": " << text.toStdString();
            // The sentence must share a block with the playback key list, not merely appear
            // somewhere on the page.
            EXPECT_TRUE(block.text().contains(c.french ? QStringLiteral("Touches : Espace lecture/pause")
                                                       : QStringLiteral("Keys: Space play/pause")))
                << block.text().toStdString();
            if (page == QLatin1String("bilingual.html"))
                continue;
            const auto rows = keyRows(document);
            EXPECT_TRUE(rows.contains(qMakePair(QString::fromUtf8(c.keys), QString::fromUtf8(c.row))))
                << text.toStdString();
        }
    }

    // What the manual names is what the text view answers in edit mode.
    makeProxy(first);
    TranscriptTextView view(editor.get());
    view.resize(900, 500);
    view.show();
    editor->open(project, first);
    editor->setEditMode(true);
    QTextCursor caret(editor->document());
    // The caret is placed inside the text so that any key the view types would change text().
    caret.setPosition(7); // after "Bonjour"
    view.setTextCursor(caret);
    const QString before = text();
    bool playing = editor->player()->isPlaying();
    // Each key must flip the playing state from the previous one. With two keys this means play,
    // then pause.
    for (const QKeySequence &keys : HelpPages::editModePlayKeys()) {
        QTest::keyClick(&view, Qt::Key(keys[0].key()), keys[0].keyboardModifiers());
        EXPECT_NE(editor->player()->isPlaying(), playing) << keys.toString().toStdString();
        playing = editor->player()->isPlaying();
    }
    EXPECT_EQ(text(), before); // nothing typed
    // Plain Space in edit mode must leave playback alone and insert exactly one character.
    QTest::keyClick(&view, Qt::Key_Space);
    EXPECT_EQ(editor->player()->isPlaying(), playing); // Space types
    EXPECT_EQ(text().size(), before.size() + 1);
}

TEST_F(ManualContentTest, DarkHelpHeadingsAndNotesAreLegible)
{
    for (const bool dark : {false, true}) {
        QTextDocument page;
        ASSERT_TRUE(HelpPages::load(page, HelpModel::defaultHelpDir(), HelpPages::pageFor(false), dark));
        // Headings are measured against the theme's surface colour for the same appearance.
        const QColor background = Theme::surface.resolve(dark);
        int headings = 0;
        for (QTextBlock b = page.begin(); b.isValid(); b = b.next()) {
            if (b.blockFormat().headingLevel() == 0 || b.text().isEmpty())
                continue;
            // Only the first fragment's colour is checked. A heading with no brush of its own is
            // drawn in the theme's text colour.
            const QBrush fg = b.begin().fragment().charFormat().foreground();
            const QColor color = fg.style() == Qt::NoBrush ? Theme::text.resolve(dark) : fg.color();
            // 4.5 is WCAG's minimum ratio for normal text.
            EXPECT_GE(contrast(color, background), 4.5) << b.text().toStdString() << " dark " << dark;
            ++headings;
        }
        // Requiring more than five headings keeps the loop from passing on a page where none were
        // found.
        EXPECT_GT(headings, 5);
    }
}

TEST(KitStyleTest, AnUncheckedBoxStandsOutInBothAppearances)
{
    // The style is set application-wide, so every box grabbed here is drawn by KitStyle.
    QApplication::setStyle(new KitStyle);
    for (const bool dark : {false, true}) {
        const QPalette palette = Theme::palette(dark ? Theme::Appearance::Dark : Theme::Appearance::Light);
        QCheckBox box(QStringLiteral("x"));
        box.setPalette(palette);
        box.resize(box.sizeHint());
        const QImage image = box.grab().toImage();
        const QColor window = palette.color(QPalette::Window);
        // The indicator: the strongest colour left of the label.
        double best = 0;
        // Only a square as wide as the box is tall is scanned, from the left edge, where the
        // indicator sits. For a box 20 high, that is x from 0 to 19.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.height() && x < image.width(); ++x)
                best = std::max(best, contrast(image.pixelColor(x, y), window));
        // 3.0 is WCAG's minimum ratio for graphical parts of a control.
        EXPECT_GE(best, 3.0) << "dark " << dark;
    }
}

TEST_F(ManualContentTest, EscapeClosesTheSecondaryWindows)
{
    WindowRegistry windows;
    SecondaryWindows::install(windows);
    for (const char *id : {"help", "prefs", "about", "projects"}) {
    QWidget *w = windows.open(QString::fromLatin1(id));
    ASSERT_TRUE(QTest::qWaitForWindowActive(w)) << id;
    // From the widget that has the focus, or the window itself.
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : w;
    QTest::keyClick(target, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible()) << id;
    }
    windows.open(QStringLiteral("help"));
    QWidget *help = windows.window(QStringLiteral("help"));
    ASSERT_NE(help, nullptr);
    help->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(help));
    QLineEdit *search = help->findChild<QLineEdit *>();
    ASSERT_NE(search, nullptr);
    // With focus in the help search field, Escape must still close the window rather than being
    // used up by the field.
    search->setFocus();
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_FALSE(help->isVisible());
}

TEST_F(ManualContentTest, QtFileDialogColumnsInFrench)
{
    LanguageGuard lang("fr");
    QtTranslations translations(Settings::shared());
    QFileSystemModel files;
    // Columns 0 and 3 are the name and modification-date headers of Qt's file model, which only
    // read in French once Qt's translations are installed.
    EXPECT_EQ(files.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Nom"));
    EXPECT_EQ(files.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Date de modification"));
}

TEST(QuitMessages, AQuitPrintsNoTranslatorWarning)
{
    QTemporaryDir dir;
    QProcess app;
    // The root, the configuration home and the snapshot path all point into the temporary
    // directory. The offscreen platform lets the program run without a display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PL_ROOT"), dir.filePath(QStringLiteral("root")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("PL_SNAPSHOT"), dir.filePath(QStringLiteral("shot.png")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(PALOMET_EXE), {});
    // The run gets 60 seconds to finish before the test fails.
    ASSERT_TRUE(app.waitForFinished(60000));
    const QString err = QString::fromUtf8(app.readAllStandardError());
    EXPECT_FALSE(err.contains(QStringLiteral("removeTranslator"))) << err.toStdString();
}
