#include "WindowsFixture.h"

#include "app/QtTranslations.h"
#include "ui/kit/KitStyle.h"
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
#include <QTextDocument>

namespace {

using ManualContentTest = WindowsFixture;

// WCAG's contrast ratio of two opaque colours.
double contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The keys column and the description of each row of the page's table of keys.
QList<QPair<QString, QString>> keyRows(const QTextDocument &document)
{
    QList<QPair<QString, QString>> rows;
    const QStringList lines = document.toPlainText().split(QLatin1Char('\n'));
    const qsizetype start = lines.indexOf(QRegularExpression(QStringLiteral("^10\\. .*")));
    for (qsizetype i = start + 1; start >= 0 && i + 1 < lines.size(); i += 2)
        rows.append({lines[i].trimmed(), lines[i + 1].trimmed()});
    return rows;
}

} // namespace

TEST_F(ManualContentTest, TheTableOfKeysIsEveryKeyOfTheMenusInBothLanguages)
{
    WindowRegistry windows;
    for (const bool french : {true, false}) {
        LanguageGuard lang(french ? "fr" : "en");
        QMenuBar bar;
        MenuBar::build(&bar, *model, windows);
        QTextDocument page;
        ASSERT_TRUE(HelpPages::load(page, HelpModel::defaultHelpDir(), HelpPages::pageFor(french)));
        const auto rows = keyRows(page);
        int checked = 0;
        for (const MenuBar::Entry &e : MenuBar::entries(&bar)) {
            if (e.shortcut.isEmpty())
                continue;
            QString keys = e.shortcut.toString(QKeySequence::PortableText);
            if (french)
                keys.replace(QStringLiteral("Shift"), QStringLiteral("Maj"));
            QString title = e.title;
            if (e.shortcut == QKeySequence(QStringLiteral("Ctrl+E")))
                title = french ? QStringLiteral("Mode édition du texte") : QStringLiteral("Text Edit Mode");
            // Each key stands on the row of its own menu item.
            const bool found = std::any_of(rows.begin(), rows.end(), [&](const auto &row) {
                return row.first.split(QStringLiteral(", ")).contains(keys) && row.second == title;
            });
            EXPECT_TRUE(found) << keys.toStdString() << " " << title.toStdString();
            ++checked;
        }
        EXPECT_GT(checked, 20);
        // Keys the editor answers without a menu shortcut are there too.
        const auto space = std::find_if(rows.begin(), rows.end(), [&](const auto &row) {
            return row.first == (french ? QStringLiteral("Espace") : QStringLiteral("Space"));
        });
        EXPECT_NE(space, rows.end());
    }
}

TEST_F(ManualContentTest, DarkHelpHeadingsAndNotesAreLegible)
{
    for (const bool dark : {false, true}) {
        QTextDocument page;
        ASSERT_TRUE(HelpPages::load(page, HelpModel::defaultHelpDir(), HelpPages::pageFor(false), dark));
        const QColor background = Theme::surface.resolve(dark);
        int headings = 0;
        for (QTextBlock b = page.begin(); b.isValid(); b = b.next()) {
            if (b.blockFormat().headingLevel() == 0 || b.text().isEmpty())
                continue;
            const QBrush fg = b.begin().fragment().charFormat().foreground();
            const QColor color = fg.style() == Qt::NoBrush ? Theme::text.resolve(dark) : fg.color();
            EXPECT_GE(contrast(color, background), 4.5) << b.text().toStdString() << " dark " << dark;
            ++headings;
        }
        EXPECT_GT(headings, 5);
    }
}

TEST(KitStyleTest, AnUncheckedBoxStandsOutInBothAppearances)
{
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
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.height() && x < image.width(); ++x)
                best = std::max(best, contrast(image.pixelColor(x, y), window));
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
    search->setFocus();
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_FALSE(help->isVisible());
}

TEST_F(ManualContentTest, QtFileDialogColumnsInFrench)
{
    LanguageGuard lang("fr");
    QtTranslations translations(Settings::shared());
    QFileSystemModel files;
    EXPECT_EQ(files.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Nom"));
    EXPECT_EQ(files.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Date de modification"));
}

TEST(QuitMessages, AQuitPrintsNoTranslatorWarning)
{
    QTemporaryDir dir;
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PL_ROOT"), dir.filePath(QStringLiteral("root")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("PL_SNAPSHOT"), dir.filePath(QStringLiteral("shot.png")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(PALOMET_EXE), {});
    ASSERT_TRUE(app.waitForFinished(60000));
    const QString err = QString::fromUtf8(app.readAllStandardError());
    EXPECT_FALSE(err.contains(QStringLiteral("removeTranslator"))) << err.toStdString();
}
