#include "ui/kit/Card.h"
#include "ui/kit/Kit.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/Theme.h"
#include "ui/shell/RowButton.h"
#include "ui/shell/Sidebar.h"
#include "ui/shell/TextLabel.h"
#include "ui/shell/WelcomeParts.h"
#include "ui/shell/WelcomeScreen.h"

#include "ScreensFixture.h"
#include "WaitFor.h"

#include "model/ProjectFolders.h"

#include <QApplication>
#include <QTest>

TEST_F(ScreensFixture, WelcomeWithoutProjects)
{
    WelcomeScreen screen(*store, *model);
    EXPECT_TRUE(screen.isNoRecentLineShown());
    EXPECT_TRUE(screen.recentRows().isEmpty());
    screen.show();
    QTest::mouseClick(screen.importButton(), Qt::LeftButton); // a project is asked for first
    EXPECT_TRUE(model->showNewProject());
    EXPECT_TRUE(model->pendingImportPanel());
}

TEST_F(ScreensFixture, WelcomeListsTheFiveMostRecent)
{
    QList<Project> made;
    for (int i = 1; i <= 7; ++i)
        made.prepend(project(QStringLiteral("Project %1").arg(i), i == 7 ? QList<MediaItem>{} : QList<MediaItem>{media(QStringLiteral("a.mov"), MediaStatus::Ready)}));
    store->setSelectedProjectID(std::nullopt);
    WelcomeScreen screen(*store, *model);
    EXPECT_FALSE(screen.isNoRecentLineShown());
    ASSERT_EQ(screen.recentRows().size(), WelcomeScreen::recentCount);
    for (int i = 0; i < WelcomeScreen::recentCount; ++i)
        EXPECT_EQ(screen.recentRows()[i]->accessibleName(), made[i].name);

    // A project created meanwhile comes first.
    project(QStringLiteral("Newest"));
    store->setSelectedProjectID(std::nullopt);
    EXPECT_EQ(screen.recentRows().first()->accessibleName(), QStringLiteral("Newest"));

    store->setSelectedMediaID(QUuid::createUuid()); // a stale media id is cleared
    QTest::mouseClick(screen.recentRows()[2], Qt::LeftButton);
    EXPECT_EQ(store->selectedProjectID(), made[1].id);
    EXPECT_FALSE(store->selectedMediaID());
    EXPECT_EQ(settings->lastProject(), ProjectFolders::idText(made[1].id));
}

// "Welcome back" is for someone who has been here: a first start, with no
// project made yet, is greeted without it; once a project exists, it is.
TEST_F(ScreensFixture, WelcomeGreetsAFirstStartWithoutWelcomeBack)
{
    for (const char *lang : {"fr", "en"}) {
        SCOPED_TRACE(lang);
        LanguageGuard language(lang);
        const bool fr = QByteArray(lang) == "fr";
        const QString back = fr ? QStringLiteral("Bonjour, bon retour") : QStringLiteral("Hey there, welcome back");
        // A data root and settings of a first start.
        const QString root = dir.filePath(QStringLiteral("first-") + QLatin1String(lang));
        Settings first(root + QStringLiteral(".conf"));
        ProjectStore fresh(root, first);
        AppModel app(fresh, *toasts);
        WelcomeScreen screen(fresh, app);
        EXPECT_EQ(screen.headlineText(), fr ? QStringLiteral("Bonjour, bienvenue") : QStringLiteral("Hey there, welcome"));
        fresh.createProject(QStringLiteral("Interviews"));
        fresh.setSelectedProjectID(std::nullopt);
        EXPECT_EQ(screen.headlineText(), back);
        // On disk before the next start reads the folder.
        fresh.flushAll();
        ProjectStore::waitForSaves();

        // Started again: that project is in the folder, read in the background.
        ProjectStore again(root, first, ProjectStore::Loading::InBackground);
        WelcomeScreen returning(again, app);
        EXPECT_EQ(returning.headlineText(), back);
        ASSERT_TRUE(waitFor([&] { return again.isLoaded(); }));
        EXPECT_EQ(returning.headlineText(), back);
    }
}

// A count reads "1 fichier", "2 fichiers" ("1 file", "2 files"): French
// keeps 0 singular, English does not.
TEST_F(ScreensFixture, WelcomeCountsFilesInSingularAndPlural)
{
    project(QStringLiteral("Two"), {media(QStringLiteral("a.mov"), MediaStatus::Ready),
                                    media(QStringLiteral("b.mov"), MediaStatus::Ready)});
    project(QStringLiteral("One"), {media(QStringLiteral("a.mov"), MediaStatus::Ready)});
    project(QStringLiteral("None"));
    store->setSelectedProjectID(std::nullopt);
    for (const char *lang : {"fr", "en"}) {
        SCOPED_TRACE(lang);
        LanguageGuard language(lang);
        WelcomeScreen screen(*store, *model);
        QStringList counts;
        for (RowButton *row : screen.recentRows()) {
            const QList<TextLabel *> labels = row->findChildren<TextLabel *>();
            ASSERT_FALSE(labels.isEmpty());
            counts << labels.constLast()->text();
        }
        EXPECT_EQ(counts, QByteArray(lang) == "fr"
                              ? (QStringList{QStringLiteral("0 fichier"), QStringLiteral("1 fichier"), QStringLiteral("2 fichiers")})
                              : (QStringList{QStringLiteral("0 files"), QStringLiteral("1 file"), QStringLiteral("2 files")}));
    }
}

TEST_F(ScreensFixture, WelcomeNewProjectButtonAsksForTheDialog)
{
    WelcomeScreen screen(*store, *model);
    screen.show();
    QTest::mouseClick(screen.newProjectButton(), Qt::LeftButton);
    EXPECT_TRUE(model->showNewProject());
    EXPECT_FALSE(model->pendingImportPanel());
}

// The central area of the main window at its minimum size (1100 × 680, less
// the sidebar and its divider): the left column gives way, the card does not.
TEST_F(ScreensFixture, WelcomeAtTheMinimumWindowSizeCutsNothing)
{
    Theme::registerFonts();
    for (int i = 1; i <= 7; ++i)
        project(QStringLiteral("Project %1").arg(i));
    store->setSelectedProjectID(std::nullopt);
    for (const char *lang : {"fr", "en"}) {
        LanguageGuard language(lang);
        WelcomeScreen screen(*store, *model);
        const QSize central(1100 - 261, 680);
        EXPECT_LE(screen.minimumSizeHint().width(), central.width()) << lang;
        screen.resize(central);
        screen.show();
        QApplication::processEvents();
        const QRect inside = screen.rect();

        auto *card = screen.findChild<Card *>();
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->width(), 460);
        EXPECT_TRUE(inside.contains(QRect(card->mapTo(&screen, QPoint()), card->size()))) << lang;

        auto *headline = screen.findChild<WelcomeHeadline *>();
        ASSERT_NE(headline, nullptr);
        EXPECT_LT(headline->width(), headline->sizeHint().width()) << "the left column gave way";
        const QFont font = headline->fontFor(headline->width());
        const bool fr = QByteArray(lang) == "fr";
        for (const char *line : {fr ? "Bonjour," : "Hey there,", fr ? "bon retour" : "welcome back"})
            EXPECT_LE(Kit::textWidth(font, QString::fromUtf8(line)), headline->width()) << line;
        EXPECT_GE(headline->height(), headline->heightForWidth(headline->width()));

        // Every text of the column is whole: wrapped texts get their height,
        // one-line texts their width.
        for (auto *label : screen.findChildren<TextLabel *>()) {
            if (!label->isVisible())
                continue;
            if (label->wordWrap())
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
            else
                EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
            EXPECT_TRUE(inside.contains(QRect(label->mapTo(&screen, QPoint()), label->size())))
                << label->text().toStdString();
        }
        auto *features = screen.findChild<FeatureStrip *>();
        ASSERT_NE(features, nullptr);
        EXPECT_TRUE(features->isStacked());
        screen.resize(1440 - 261, 880);
        QApplication::processEvents();
        EXPECT_FALSE(features->isStacked()) << "side by side when there is room";
    }
}

// At start-up the store reads the projects in the background: until it has
// ended, the welcome screen and the sidebar say the projects are being read,
// never that there are none; then they list every project.
TEST_F(ScreensFixture, WhileTheProjectsAreReadTheScreensSaySo)
{
    QStringList names;
    for (int i = 1; i <= 4; ++i)
        names.append(project(QStringLiteral("Interviews %1").arg(i)).name);
    store->flushAll();
    const QString root = store->dataRoot();
    model.reset();
    store.reset();

    const struct {
        const char *language;
        const char *reading;
    } cases[] = {{"fr", "Lecture des projets…"}, {"en", "Reading projects…"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        LanguageGuard language(QString::fromLatin1(c.language));
        ProjectStore reading(root, *settings, ProjectStore::Loading::InBackground);
        AppModel app(reading, *toasts);
        ASSERT_FALSE(reading.isLoaded());
        WelcomeScreen welcome(reading, app);
        Sidebar sidebar(reading, app, *pipeline, *toasts, *windows);
        ASSERT_TRUE(reading.projects().isEmpty()); // none listed yet
        EXPECT_TRUE(welcome.isNoRecentLineShown());
        EXPECT_EQ(welcome.noRecentText(), QString::fromUtf8(c.reading));
        EXPECT_TRUE(sidebar.isEmptyLineShown());
        EXPECT_EQ(sidebar.emptyLineText(), QString::fromUtf8(c.reading));

        ASSERT_TRUE(waitFor([&] { return reading.isLoaded(); }));
        EXPECT_FALSE(welcome.isNoRecentLineShown());
        EXPECT_FALSE(sidebar.isEmptyLineShown());
        QStringList listed;
        for (const RowButton *row : welcome.recentRows())
            listed.append(row->accessibleName());
        listed.sort();
        EXPECT_EQ(listed, names);
    }

    // Once read, an empty store says there is none.
    LanguageGuard english(QStringLiteral("en"));
    QTemporaryDir empty;
    ProjectStore none(empty.path(), *settings, ProjectStore::Loading::InBackground);
    AppModel app(none, *toasts);
    WelcomeScreen welcome(none, app);
    Sidebar sidebar(none, app, *pipeline, *toasts, *windows);
    ASSERT_TRUE(waitFor([&] { return none.isLoaded(); }));
    EXPECT_TRUE(welcome.isNoRecentLineShown());
    EXPECT_EQ(welcome.noRecentText(), QStringLiteral("No recent projects."));
    EXPECT_EQ(sidebar.emptyLineText(), QStringLiteral("No projects yet"));
}
