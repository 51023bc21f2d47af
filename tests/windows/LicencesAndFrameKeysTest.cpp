#include "EditorFixture.h"
#include "WindowsFixture.h"

#include "app/QtTranslations.h"
#include "editor/PlayerController.h"
#include "ui/editor/TranscriptTextView.h"
#include "ui/kit/KitButton.h"
#include "ui/windows/AboutView.h"
#include "ui/windows/HelpModel.h"
#include "ui/windows/HelpPages.h"
#include "ui/windows/ResourceFolders.h"

#include <QMessageBox>
#include <QRegularExpression>
#include <QTextDocument>

namespace {

// The environment of a desktop without a program to open folders with:
// nothing on the search path, no browser named.
struct NoLauncher {
    QTemporaryDir empty;
    QByteArray path = qgetenv("PATH"), browser = qgetenv("BROWSER"), defaultBrowser = qgetenv("DEFAULT_BROWSER");
    NoLauncher()
    {
        qputenv("PATH", empty.path().toLocal8Bit());
        qunsetenv("BROWSER");
        qunsetenv("DEFAULT_BROWSER");
        Desktop::setOpener({});
    }
    ~NoLauncher()
    {
        qputenv("PATH", path);
        if (!browser.isEmpty())
            qputenv("BROWSER", browser);
        if (!defaultBrowser.isEmpty())
            qputenv("DEFAULT_BROWSER", defaultBrowser);
    }
};

using LicencesTest = WindowsFixture;

} // namespace

// With no file manager to show the licence folder, the button says where
// the texts are, in either language, the path selectable for a copy.
TEST_F(LicencesTest, WithoutAFileManagerTheButtonSaysWhereTheTextsAre)
{
    struct Case {
        const char *language, *title, *text;
    };
    const Case cases[] = {
        {"fr", "Textes des licences",
         "Aucun gestionnaire de fichiers n'a pu ouvrir le dossier. Les textes des licences se trouvent dans :"},
        {"en", "Licence texts", "No file manager could open the folder. The licence texts are in:"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        LanguageGuard lang(QString::fromUtf8(c.language));
        NoLauncher none;
        AboutView view;
        view.resize(view.sizeHint());
        view.show();
        click(view.licencesButton());
        QMessageBox *box = dialog(view, QStringLiteral("licenceFolder"));
        ASSERT_NE(box, nullptr) << "nothing said";
        EXPECT_EQ(box->windowTitle().toStdString(), c.title);
        EXPECT_EQ(box->text().toStdString(), c.text);
        EXPECT_EQ(box->informativeText(), ResourceFolders::licensesDir());
        EXPECT_TRUE(box->textInteractionFlags() & Qt::TextSelectableByMouse);
        const QString shots = QDir::temp().filePath(QStringLiteral("palomet-windows-shots"));
        QDir().mkpath(shots);
        box->grab().save(QDir(shots).filePath(QStringLiteral("licences-%1.png").arg(QString::fromUtf8(c.language))));
        box->button(QMessageBox::Ok)->click();
        EXPECT_TRUE(waitFor([&] { return view.findChild<QMessageBox *>(QStringLiteral("licenceFolder")) == nullptr; }));
    }
    // Where a file manager takes the folder, nothing more is said.
    Desktop::setOpener([this](const QString &what) { opened << what; });
    AboutView view;
    view.show();
    click(view.licencesButton());
    EXPECT_EQ(opened, QStringList{ResourceFolders::licensesDir()});
    EXPECT_EQ(view.findChild<QMessageBox *>(QStringLiteral("licenceFolder")), nullptr);
}

namespace {
struct FrameKeysTest : EditorFixture {};
} // namespace

// The help's table of keys has the frame steps on a row of their own, in
// both languages, and outside edit mode those keys step one frame back and
// forward in the editor.
TEST_F(FrameKeysTest, TheHelpListsTheFrameStepsAndTheyStepAFrame)
{
    struct Case {
        bool french;
        const char *row;
    };
    const Case cases[] = {{true, "Gauche, Droite\nImage précédente / suivante"},
                          {false, "Left, Right\nPrevious / Next Frame"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.french ? "French" : "English");
        LanguageGuard lang(c.french ? "fr" : "en");
        QtTranslations qtTexts(*settings);
        QTextDocument page;
        ASSERT_TRUE(HelpPages::load(page, HelpModel::defaultHelpDir(), HelpPages::pageFor(c.french)));
        const QString text = page.toPlainText();
        // After the 5-second jumps.
        const QString jumps = c.french ? QStringLiteral("Avancer de 5 secondes\n") : QStringLiteral("Forward 5 Seconds\n");
        EXPECT_TRUE(text.contains(jumps + QString::fromUtf8(c.row))) << text.toStdString();
    }

    makeProxy(first);
    TranscriptTextView view(editor.get());
    view.resize(900, 500);
    view.show();
    editor->open(project, first);
    ASSERT_FALSE(editor->editMode());
    const FrameRate rate = store->media(project, first)->rate;
    engine->pos = 2.0;
    const double forward = frameStepTarget(2.0, 1, rate, engine->dur);
    ASSERT_GT(forward, 2.0);
    const QList<QKeySequence> keys = HelpPages::frameStepKeys();
    ASSERT_EQ(keys.size(), 2);
    QTest::keyClick(&view, keys[1][0].key(), keys[1][0].keyboardModifiers());
    EXPECT_DOUBLE_EQ(engine->pos, forward);
    QTest::keyClick(&view, keys[0][0].key(), keys[0][0].keyboardModifiers());
    EXPECT_DOUBLE_EQ(engine->pos, frameStepTarget(forward, -1, rate, engine->dur));
    EXPECT_LT(engine->pos, forward);
}
