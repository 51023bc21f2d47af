#include "ScreenFixture.h"

#include "ui/editor/SpeakersTab.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

namespace {

// Which character of the name is drawn at the field's left edge.
int firstShown(QLineEdit *field)
{
    field->grab(); // the field scrolls where it paints
    const QRect inside = field->contentsRect();
    return field->cursorPositionAt(QPoint(inside.left() + 2, inside.center().y()));
}

} // namespace

// A name longer than its field reads from its start: when the tab opens,
// once the field has been left after moving to the name's end, and when an
// emptied field that is left gives back the stored name.
TEST_F(ScreenFixture, ASpeakersLongNameShowsItsStart)
{
    const QString name = QStringLiteral("Marie-Hélène Dupont-Aignan de la Tour du Pin");
    store->mutateMedia(project, first, false, [&](MediaItem &m) {
        m.speakers = {{QStringLiteral("S1"), name, 0}, {QStringLiteral("S2"), QStringLiteral("Bruno"), 1}};
    });
    editor->open(project, first);
    QScrollArea area;
    area.setWidgetResizable(true);
    auto *tab = new SpeakersTab(context());
    area.setWidget(tab);
    area.resize(300, 500);
    area.show();
    area.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    QCoreApplication::processEvents();
    ASSERT_EQ(tab->rows().size(), 2);
    QLineEdit *field = tab->rows().at(0)->nameField();
    ASSERT_LT(field->width(), field->fontMetrics().horizontalAdvance(name)); // too long to show whole
    EXPECT_EQ(firstShown(field), 0);

    // Clicked, taken to its end: the end shows while the name is edited.
    QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClick(field, Qt::Key_End);
    EXPECT_GT(firstShown(field), 0);
    // Tab to the next field: the name reads from its start again.
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_FALSE(field->hasFocus());
    EXPECT_EQ(firstShown(field), 0);

    // Emptied and left: the stored name comes back, from its start.
    QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    ASSERT_TRUE(field->text().isEmpty());
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_FALSE(field->hasFocus());
    EXPECT_EQ(field->text(), name);
    EXPECT_EQ(firstShown(field), 0);
    EXPECT_EQ(store->media(project, first)->speakers.at(0).name, name);
}
