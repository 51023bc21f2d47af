#include "ScreenFixture.h"

#include "ui/editor/EditorScreen.h"
#include "ui/editor/SearchField.h"
#include "ui/shell/TextLabel.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace {

struct SearchFieldTest : ScreenFixture {
    std::unique_ptr<EditorScreen> screen;
    SearchField *field = nullptr;

    void SetUp() override
    {
        ScreenFixture::SetUp();
        // "tous" twice, once with accents and capitals: a folded search finds both.
        store->mutateMedia(project, first, false, [](MediaItem &m) {
            m.transcript->paragraphs[1].words.append(editorfixture::word("TÔUS", 6.0, 6.5));
        });
        screen = std::make_unique<EditorScreen>(0, context());
        screen->resize(1400, 800);
        screen->show();
        QApplication::setActiveWindow(screen.get());
        field = screen->searchField();
    }

    void TearDown() override
    {
        screen.reset(); // before the editor whose document it shows
        ScreenFixture::TearDown();
    }

    bool extrasShown() const
    {
        return field->counter()->isVisible() && field->previousButton()->isVisible()
               && field->nextButton()->isVisible() && field->clearButton()->isVisible();
    }
    bool extrasHidden() const
    {
        return !field->counter()->isVisible() && !field->previousButton()->isVisible()
               && !field->nextButton()->isVisible() && !field->clearButton()->isVisible();
    }
};

} // namespace

TEST_F(SearchFieldTest, TypingSearchesAndShowsTheCounter)
{
    EXPECT_TRUE(extrasHidden());
    QTest::keyClicks(field->lineEdit(), QStringLiteral("tous"));
    EXPECT_EQ(editor->searchQuery(), QStringLiteral("tous"));
    EXPECT_TRUE(extrasShown());
    EXPECT_EQ(editor->searchMatches().size(), 2);
    EXPECT_EQ(field->counter()->text(), QStringLiteral("1/2"));
    EXPECT_EQ(field->counter()->color().light, Theme::text2.light);

    QTest::mouseClick(field->nextButton(), Qt::LeftButton);
    EXPECT_EQ(field->counter()->text(), QStringLiteral("2/2"));
    QTest::mouseClick(field->nextButton(), Qt::LeftButton); // wraps
    EXPECT_EQ(field->counter()->text(), QStringLiteral("1/2"));
    QTest::mouseClick(field->previousButton(), Qt::LeftButton);
    EXPECT_EQ(field->counter()->text(), QStringLiteral("2/2"));

    // Each change of the text starts again at the first match.
    QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(editor->searchIndex(), 0);
    EXPECT_EQ(field->counter()->text(), QStringLiteral("1/2"));

    QTest::keyClicks(field->lineEdit(), QStringLiteral("xyz"));
    EXPECT_EQ(field->counter()->text(), QStringLiteral("0"));
    EXPECT_EQ(field->counter()->color().light, Theme::rose.light);

    QTest::mouseClick(field->clearButton(), Qt::LeftButton);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(editor->searchQuery().isEmpty());
    EXPECT_TRUE(editor->searchMatches().isEmpty());
    EXPECT_TRUE(extrasHidden());
}

TEST_F(SearchFieldTest, SpacesOnlyShowZeroAndFindNothing)
{
    QTest::keyClicks(field->lineEdit(), QStringLiteral("   "));
    EXPECT_TRUE(extrasShown());
    EXPECT_EQ(field->counter()->text(), QStringLiteral("0"));
    EXPECT_TRUE(editor->searchMatches().isEmpty());
}

TEST_F(SearchFieldTest, ReturnStepsAndKeepsTheFocusEscapeClearsAndLeaves)
{
    field->takeFocus();
    ASSERT_TRUE(waitFor([&] { return field->lineEdit()->hasFocus(); }));
    QTest::keyClicks(field->lineEdit(), QStringLiteral("tous"));
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(editor->searchIndex(), 1);
    EXPECT_TRUE(field->lineEdit()->hasFocus());

    // Transport keys typed here go into the field.
    QTest::keyClicks(field->lineEdit(), QStringLiteral(" jkl"));
    EXPECT_EQ(field->text(), QStringLiteral("tous jkl"));
    EXPECT_EQ(editor->player()->rate(), 0);

    QTest::keyClick(field->lineEdit(), Qt::Key_Escape);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(editor->searchQuery().isEmpty());
    EXPECT_FALSE(field->lineEdit()->hasFocus());
}

TEST_F(SearchFieldTest, TheSearchCommandFocusesTheFieldAndAnotherItemEmptiesIt)
{
    screen->textView()->setFocus();
    editor->requestFocusSearch(); // what Edit ▸ Search does
    EXPECT_TRUE(waitFor([&] { return field->lineEdit()->hasFocus(); }));
    EXPECT_FALSE(editor->focusSearch());

    QTest::keyClicks(field->lineEdit(), QStringLiteral("tous"));
    editor->open(project, second);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(editor->searchQuery().isEmpty());
}

TEST_F(SearchFieldTest, AQuerySetElsewhereIsNotShown)
{
    editor->setSearchQuery(QStringLiteral("tous"));
    editor->applySearch(false);
    EXPECT_EQ(editor->searchMatches().size(), 2);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(extrasHidden());
}
