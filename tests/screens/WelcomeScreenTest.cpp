#include "ui/kit/KitButton.h"
#include "ui/shell/RowButton.h"
#include "ui/shell/WelcomeParts.h"
#include "ui/shell/WelcomeScreen.h"

#include "ScreensFixture.h"

#include "model/ProjectFolders.h"

#include <QTest>

TEST_F(ScreensFixture, WelcomeWithoutProjects)
{
    WelcomeScreen screen(*store, *model);
    EXPECT_TRUE(screen.isNoRecentLineShown());
    EXPECT_TRUE(screen.recentRows().isEmpty());
    screen.importButton()->click(); // a project is asked for first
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

TEST_F(ScreensFixture, WelcomeNewProjectButtonAsksForTheDialog)
{
    WelcomeScreen screen(*store, *model);
    screen.newProjectButton()->click();
    EXPECT_TRUE(model->showNewProject());
    EXPECT_FALSE(model->pendingImportPanel());
}
