#include "Pixels.h"
#include "WindowsFixture.h"

#include "ui/kit/KitButton.h"
#include "ui/kit/ToastOverlay.h"
#include "ui/windows/HelpModel.h"
#include "ui/windows/HelpPages.h"
#include "ui/windows/HelpSearch.h"
#include "ui/windows/HelpView.h"
#include "ui/windows/ResourceFolders.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

void write(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

struct HelpTest : WindowsFixture {
    QString help() const { return dir.filePath(QStringLiteral("Help")); }
    std::optional<QString> savePath;
    int asked = 0;

    void SetUp() override
    {
        WindowsFixture::SetUp();
        QByteArray filler;
        for (int i = 0; i < 80; ++i)
            filler += "<p>Filler paragraph to make the page long.</p>";
        write(QDir(help()).filePath(QStringLiteral("en.html")),
              "<h1>Manual</h1><p>The editor's search.</p>" + filler
                  + "<p>Écran and ecran; a back\\slash.</p><p>ÉCRAN again.</p>");
        write(QDir(help()).filePath(QStringLiteral("fr.html")), "<h1>Manuel</h1><p>Page française.</p>");
    }

    std::unique_ptr<HelpView> window(HelpModel &model)
    {
        auto view = std::make_unique<HelpView>(model, [this](const QString &name) {
            ++asked;
            EXPECT_EQ(name, HelpModel::suggestedFileName());
            return savePath;
        });
        view->resize(1000, 700);
        view->show();
        return view;
    }
};

} // namespace

TEST(HelpFolder, InstalledFolderFirstElseTheSourceTree)
{
    QTemporaryDir root;
    const QString bin = root.filePath(QStringLiteral("prefix/bin"));
    const QString source = root.filePath(QStringLiteral("src/resources"));
    QDir().mkpath(bin);
    QDir().mkpath(source + QStringLiteral("/Help"));
    EXPECT_EQ(ResourceFolders::find(QStringLiteral("Help"), bin, source), source + QStringLiteral("/Help"));
    const QString installed = root.filePath(QStringLiteral("prefix/share/palomet/Help"));
    QDir().mkpath(installed);
    // Installed wins even where the development folder exists.
    EXPECT_EQ(ResourceFolders::find(QStringLiteral("Help"), bin, source), installed);
    EXPECT_EQ(ResourceFolders::find(QStringLiteral("Licenses"), bin, source), source + QStringLiteral("/Licenses"));
}

TEST(HelpFolder, ShipsTheThreePagesThePictureAndTheLicences)
{
    const QString help = HelpModel::defaultHelpDir();
    for (const char *file : {"fr.html", "en.html", "bilingual.html", "help.css", "img/editor-fr.jpg", "img/editor-en.jpg"})
        EXPECT_TRUE(QFile::exists(QDir(help).filePath(QLatin1String(file)))) << file;
    EXPECT_FALSE(QDir(ResourceFolders::licensesDir()).entryList(QDir::Files).isEmpty());
    // Every picture a page shows is there and reads as a picture.
    static const QRegularExpression img(QStringLiteral("<img src=\"([^\"]+)\""));
    int pictures = 0;
    for (const char *page : {"fr.html", "en.html"}) {
        QFile file(QDir(help).filePath(QLatin1String(page)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        for (auto it = img.globalMatch(QString::fromUtf8(file.readAll())); it.hasNext(); ++pictures) {
            const QString picture = QDir(help).filePath(it.next().captured(1));
            EXPECT_FALSE(QImage(picture).isNull()) << page << " " << picture.toStdString();
        }
    }
    EXPECT_EQ(pictures, 2);
}

TEST(HelpSearchText, IgnoresCaseAndAccentsAndTakesEveryCharacterLiterally)
{
    struct Case {
        const char *text;
        const char *keyword;
        QList<int> expected;
    };
    const QList<Case> cases{
        {"Écran, ecran, ÉCRAN", "ecran", {0, 7, 14}},
        {"Écran", "ÉCRAN", {0}},
        {"l'éditeur et l'editeur", "l'édit", {0, 13}},
        {"a back\\slash", "\\", {6}},
        {"say \"hi\" <b>", "\"hi\" <b", {4}},
        {"nothing here", "", {}},
        {"aaaa", "aa", {0, 2}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HelpSearch::matches(QString::fromUtf8(c.text), QString::fromUtf8(c.keyword)), c.expected)
            << c.text << " / " << c.keyword;
}

TEST_F(HelpTest, TypingAKeywordMarksEveryMatchAndScrollsToTheFirst)
{
    HelpModel model(help());
    auto view = window(model);
    EXPECT_TRUE(view->page()->toPlainText().startsWith(QStringLiteral("Manual"))); // English interface
    QTest::keyClicks(view->searchField(), QStringLiteral("ecran"));
    EXPECT_EQ(view->matchCount(), 3);
    EXPECT_EQ(view->page()->extraSelections().size(), 3);
    EXPECT_GT(view->page()->verticalScrollBar()->value(), 0); // the matches lie far down
    EXPECT_EQ(view->page()->extraSelections().first().cursor.selectedText(), QStringLiteral("Écran"));
    EXPECT_EQ(model.query(), QStringLiteral("ecran"));

    // Clearing the field clears the marks.
    view->searchField()->selectAll();
    QTest::keyClick(view->searchField(), Qt::Key_Backspace);
    EXPECT_EQ(view->page()->extraSelections().size(), 0);

    // The keyword survives the window; the page loads in the interface language.
    QTest::keyClicks(view->searchField(), QStringLiteral("back\\"));
    EXPECT_EQ(view->matchCount(), 1);
    view.reset();
    LanguageGuard french(QStringLiteral("fr"));
    auto again = window(model);
    EXPECT_EQ(again->searchField()->text(), QStringLiteral("back\\"));
    EXPECT_TRUE(again->page()->toPlainText().startsWith(QStringLiteral("Manuel")));
    EXPECT_EQ(again->page()->extraSelections().size(), 0); // searched again only when it changes
}

// The keyword field switched live between the appearances, both ways: its
// text and its background take the new colours.
TEST_F(HelpTest, TheKeywordFieldFollowsALiveSwitchOfAppearance)
{
    HelpModel model(help());
    for (const bool toDark : {true, false}) {
        Theme::applyAppearance(toDark ? QStringLiteral("light") : QStringLiteral("dark"));
        auto view = window(model);
        QLineEdit *field = view->searchField();
        field->clear();
        QTest::keyClicks(field, QStringLiteral("MMMM"));
        view->page()->setFocus(); // no caret to count as text
        Theme::applyAppearance(toDark ? QStringLiteral("dark") : QStringLiteral("light"));
        QCoreApplication::processEvents();
        const QImage image = view->grab().toImage();
        image.save(QStringLiteral(PALOMET_BINARY_DIR "/windows/help-switched-%1.png")
                       .arg(toDark ? QLatin1String("dark") : QLatin1String("light")));
        const QRect rect(field->mapTo(view.get(), QPoint(0, 0)), field->size());
        const QColor surface = Theme::surface.resolve(toDark);
        // The corner of the field, where no text is drawn.
        EXPECT_TRUE(pixels::near(image.pixelColor(rect.topRight() - QPoint(2, -2)), surface))
            << image.pixelColor(rect.topRight() - QPoint(2, -2)).name().toStdString();
        EXPECT_TRUE(pixels::textIn(image, rect, Theme::text.resolve(toDark), surface))
            << pixels::inkOn(image, rect, surface).name().toStdString();
    }
    Theme::applyAppearance(QStringLiteral("light"));
}

TEST_F(HelpTest, ExportWritesThePdfBeforeSayingSo)
{
    HelpModel model(help());
    auto view = window(model);
    savePath.reset();
    click(view->exportButton()); // cancelled: nothing
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(view->toasts().message());

    savePath = dir.filePath(QStringLiteral("out/manual.pdf"));
    QDir().mkpath(dir.filePath(QStringLiteral("out")));
    click(view->exportButton());
    EXPECT_TRUE(QFile::exists(*savePath));
    EXPECT_EQ(view->toasts().message(), QStringLiteral("Manual exported as PDF"));
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("manual.pdf")}); // no temporary file left

    view->toasts().setMessage(std::nullopt);
    savePath = dir.filePath(QStringLiteral("missing/folder/manual.pdf"));
    click(view->exportButton());
    QMessageBox *box = dialog(*view, QStringLiteral("exportFailed"));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->informativeText().isEmpty());
    EXPECT_FALSE(view->toasts().message());
    box->close();
}

// The toast of the export shows in the help window, where the user asked,
// over the page at the window's bottom edge; the main window's message line
// is left alone.
TEST_F(HelpTest, TheExportsToastShowsInTheHelpWindow)
{
    HelpModel model(help());
    auto view = window(model);
    savePath = dir.filePath(QStringLiteral("manual.pdf"));
    click(view->exportButton());
    auto *toast = view->findChild<ToastOverlay *>();
    ASSERT_NE(toast, nullptr);
    EXPECT_TRUE(waitFor([&] { return toast->isVisible(); }));
    toast->finishAnimation();
    EXPECT_EQ(toast->shownText(), QStringLiteral("Manual exported as PDF"));
    EXPECT_FALSE(toasts->message()); // nothing for the main window
    const QRect capsule(toast->mapTo(view.get(), QPoint(0, 0)), toast->size());
    EXPECT_TRUE(view->rect().contains(capsule));
    EXPECT_GT(capsule.top(), view->page()->mapTo(view.get(), QPoint(0, 0)).y()); // over the page
    const QImage image = view->grab().toImage();
    QDir().mkpath(QStringLiteral(PALOMET_BINARY_DIR "/windows"));
    image.save(QStringLiteral(PALOMET_BINARY_DIR "/windows/help-toast.png"));
    // The capsule drawn in front of the page: its colour beside the text.
    const QPoint side(capsule.left() + capsule.height() / 2, capsule.center().y());
    EXPECT_TRUE(pixels::near(image.pixelColor(side), Theme::primary(), 12)) << image.pixelColor(side).name().toStdString();
}

namespace {

// The share of a picture's pixels that the part of `image` whose top left
// is at `at` draws clearly otherwise (by more than 40 of 255 in a channel).
double differingShare(const QImage &image, const QPoint &at, const QImage &picture)
{
    qint64 differing = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb a = image.pixel(at.x() + x, at.y() + y), b = picture.pixel(x, y);
            differing += std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                   std::abs(qBlue(a) - qBlue(b))})
                > 40;
        }
    return double(differing) / (double(picture.width()) * picture.height());
}

} // namespace

// The picture of the editor (1200 px wide, shown 480 px wide) is drawn as a
// smooth reduction of its file, as an image viewer shows it, not sampled one
// pixel in two or three, which breaks up the text in it.
TEST_F(HelpTest, ThePictureOfTheEditorIsScaledSmoothly)
{
    HelpModel model(HelpModel::defaultHelpDir());
    auto view = window(model);
    view->resize(1100, 800);
    QTextDocument *document = view->page()->document();
    QTextImageFormat picture;
    QTextCursor at(document);
    for (QTextBlock b = document->begin(); b.isValid() && picture.name().isEmpty(); b = b.next())
        for (auto it = b.begin(); !it.atEnd() && picture.name().isEmpty(); ++it)
            if (it.fragment().charFormat().isImageFormat()) {
                picture = it.fragment().charFormat().toImageFormat();
                at.setPosition(it.fragment().position());
            }
    ASSERT_FALSE(picture.name().isEmpty());
    const QImage file(QDir(model.helpDir()).filePath(picture.name()));
    ASSERT_FALSE(file.isNull()) << model.helpDir().toStdString() << " " << picture.name().toStdString();
    ASSERT_GT(file.width(), 2 * picture.width()); // shown well below its size
    const QSize shown(int(picture.width()), int(std::lround(picture.width() * file.height() / file.width())));
    const QImage smooth =
        file.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    const QImage sampled =
        file.scaled(shown, Qt::IgnoreAspectRatio, Qt::FastTransformation).convertToFormat(QImage::Format_RGB32);

    QCoreApplication::processEvents();
    const QImage grabbed = view->page()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QDir().mkpath(QStringLiteral(PALOMET_BINARY_DIR "/windows"));
    grabbed.save(QStringLiteral(PALOMET_BINARY_DIR "/windows/help-picture.png"));
    const QPoint corner = view->page()->cursorRect(at).topLeft();
    ASSERT_TRUE(grabbed.rect().contains(QRect(corner, shown).adjusted(-2, -2, 2, 2)))
        << corner.x() << "," << corner.y();
    // Where the picture lies exactly, within a pixel or two of its line's corner.
    double best = 255, bestSampled = 255;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            best = std::min(best, differingShare(grabbed, corner + QPoint(dx, dy), smooth));
            bestSampled = std::min(bestSampled, differingShare(grabbed, corner + QPoint(dx, dy), sampled));
        }
    EXPECT_LT(best, 0.002) << "as sampled: " << bestSampled;
    // The check tells the two apart: sampling breaks up about 2 % of the pixels.
    EXPECT_GT(differingShare(sampled, QPoint(0, 0), smooth), 0.01);
}

TEST(HelpPagesInclude, ABilingualPageTakesInTheBodiesOfPagesBesideIt)
{
    QTemporaryDir help;
    write(help.filePath(QStringLiteral("fr.html")), "<html><head><title>x</title></head><body><p>Bonjour</p></body></html>");
    const QString html = QStringLiteral("<p>A</p><!-- include fr.html --><p>B</p><!-- include ../fr.html -->"
                                        "<!-- include missing.html -->");
    EXPECT_EQ(HelpPages::expandIncludes(html, help.path()),
              QStringLiteral("<p>A</p><p>Bonjour</p><p>B</p><!-- include ../fr.html -->"));

    // The shipped manual: both languages, the English part after its marker.
    QTextDocument document;
    ASSERT_TRUE(HelpPages::load(document, HelpModel::defaultHelpDir(), QStringLiteral("bilingual.html")));
    const QString text = document.toPlainText();
    const qsizetype marker = text.indexOf(HelpPages::englishMarker());
    EXPECT_GT(text.indexOf(QStringLiteral("Premiers pas")), 0);
    EXPECT_GT(marker, text.indexOf(QStringLiteral("Premiers pas")));
    EXPECT_GT(text.indexOf(QStringLiteral("Getting started")), marker);
}
