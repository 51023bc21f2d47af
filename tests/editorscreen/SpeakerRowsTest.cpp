#include "ScreenFixture.h"

#include "export/DocumentBuilder.h"
#include "ui/editor/SpeakersTab.h"
#include "ui/shell/TextLabel.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "Wheel.h"

namespace {

struct SpeakerRowsTest : ScreenFixture {
    // The tab of the first item with `count` speakers ("Voice n"), in a
    // scrolling area as the side panel holds it, shown.
    SpeakersTab *showVoices(QScrollArea &area, int count)
    {
        store->mutateMedia(project, first, false, [&](MediaItem &m) {
            m.speakers.clear();
            for (int i = 0; i < count; ++i)
                m.speakers.append({QStringLiteral("S%1").arg(i + 1), QStringLiteral("Voice %1").arg(i + 1), i});
        });
        editor->open(project, first);
        area.setWidgetResizable(true);
        auto *tab = new SpeakersTab(context());
        area.setWidget(tab);
        area.resize(320, 600);
        area.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&area));
        QCoreApplication::processEvents();
        return tab;
    }
};

struct Shown {
    QString name;
    QString count;
    QColor colour;
    bool operator==(const Shown &) const = default;
};

void PrintTo(const Shown &s, std::ostream *os)
{
    *os << s.name.toStdString() << " " << s.count.toStdString() << " " << s.colour.name().toStdString();
}

// What each row shows, top to bottom: its name, its count and the colour of
// its dot as painted.
QList<Shown> shown(SpeakersTab &tab)
{
    // As on screen: rows added are shown and laid out, rows gone are gone.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<Shown> out;
    const QImage image = tab.grab().toImage();
    const qreal scale = image.devicePixelRatio();
    int previousTop = -1;
    for (SpeakerRow *row : tab.rows()) {
        EXPECT_GT(row->y(), previousTop); // laid out in this order
        previousTop = row->y();
        QWidget *dot = nullptr;
        for (QWidget *child : row->findChildren<QWidget *>())
            if (child->size() == QSize(12, 12))
                dot = child;
        EXPECT_TRUE(dot);
        const QPoint centre = dot ? dot->mapTo(&tab, dot->rect().center()) : QPoint();
        out.append({row->nameField()->text(), row->countLabel()->text(),
                    image.pixelColor(QPoint(int(centre.x() * scale), int(centre.y() * scale)))});
    }
    return out;
}

QColor colour(int index)
{
    return Theme::speakerColor(index).toRgb();
}

} // namespace

// The rows in stored order with their names, counts and colours (the index
// reduced to its three low bits), through a refresh that reorders, drops and
// adds speakers; a row that stays keeps its field and the name being typed.
TEST_F(SpeakerRowsTest, RowsFollowTheStoredSpeakers)
{
    store->mutateMedia(project, first, false, [](MediaItem &m) {
        Paragraph p = m.transcript->paragraphs.at(1);
        m.transcript->paragraphs.append(p); // S2 speaks twice
        m.speakers = {{QStringLiteral("S2"), QStringLiteral("Bruno"), 1},
                      {QStringLiteral("S4"), QStringLiteral("Dora"), 12},
                      {QStringLiteral("S1"), QStringLiteral("Anne Martin"), 0},
                      {QStringLiteral("S2"), QStringLiteral("Bruno again"), 5}, // one row per id
                      {QStringLiteral("S3"), QStringLiteral("Claire"), 7}};
    });
    editor->open(project, first);
    SpeakersTab tab(context());
    tab.resize(320, 600);
    tab.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));
    EXPECT_EQ(shown(tab), (QList<Shown>{{QStringLiteral("Bruno"), QStringLiteral("2 ¶"), colour(1)},
                                        {QStringLiteral("Dora"), QStringLiteral("0 ¶"), colour(4)},
                                        {QStringLiteral("Anne Martin"), QStringLiteral("1 ¶"), colour(0)},
                                        {QStringLiteral("Claire"), QStringLiteral("0 ¶"), colour(7)}}));

    // A name being typed in Claire's row.
    QPointer<SpeakerRow> claire = tab.rows().at(3);
    claire->nameField()->setFocus();
    QTest::keyClicks(claire->nameField(), QStringLiteral(" B"));

    store->mutateMedia(project, first, false, [](MediaItem &m) {
        m.speakers = {{QStringLiteral("S3"), QStringLiteral("Claire"), 15},
                      {QStringLiteral("S5"), QStringLiteral("Émile"), 2},
                      {QStringLiteral("S2"), QStringLiteral("Bruno"), 3}};
    });
    ASSERT_EQ(tab.rows().size(), 3);
    EXPECT_EQ(tab.rows().at(0), claire.data());
    EXPECT_TRUE(claire->nameField()->hasFocus());
    EXPECT_EQ(shown(tab), (QList<Shown>{{QStringLiteral("Claire B"), QStringLiteral("0 ¶"), colour(7)},
                                        {QStringLiteral("Émile"), QStringLiteral("0 ¶"), colour(2)},
                                        {QStringLiteral("Bruno"), QStringLiteral("2 ¶"), colour(3)}}));
}

// A document with many speakers opens with the rows of the first ones only;
// scrolling the panel brings those in view, in stored order, each with its
// own name and count, down to the last.
TEST_F(SpeakerRowsTest, ManySpeakersComeAsThePanelScrolls)
{
    const int speakers = 1007;
    QScrollArea area;
    SpeakersTab *tab = showVoices(area, speakers);
    EXPECT_EQ(tab->speakerCount(), speakers);

    // The rows made: consecutive speakers, in order, covering the view.
    const auto made = [&] {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        QList<int> numbers;
        const QList<SpeakerRow *> rows = tab->rows();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const int n = rows[i]->speakerId().mid(1).toInt();
            numbers.append(n);
            EXPECT_EQ(rows[i]->nameField()->text(), QStringLiteral("Voice %1").arg(n));
            EXPECT_EQ(rows[i]->countLabel()->text(), n <= 2 ? QStringLiteral("1 ¶") : QStringLiteral("0 ¶"));
            if (i > 0) {
                EXPECT_EQ(n, numbers[i - 1] + 1);
                EXPECT_GT(rows[i]->y(), rows[i - 1]->y());
            }
        }
        EXPECT_LT(rows.size(), 60); // a few views' worth, not the document
        return numbers;
    };
    QList<int> numbers = made();
    ASSERT_FALSE(numbers.isEmpty());
    EXPECT_EQ(numbers.first(), 1);

    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum() / 2);
    numbers = made();
    ASSERT_FALSE(numbers.isEmpty());
    EXPECT_GT(numbers.first(), 400);
    EXPECT_LT(numbers.last(), 600);

    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    numbers = made();
    ASSERT_FALSE(numbers.isEmpty());
    EXPECT_EQ(numbers.last(), speakers);
    area.grab().save(QStringLiteral(PALOMET_BINARY_DIR "/editorscreen-many-speakers-end.png"));

    // A name being typed stays with its row while the row is scrolled away.
    area.verticalScrollBar()->setValue(0);
    made();
    QApplication::setActiveWindow(&area);
    QPointer<SpeakerRow> typing = tab->rows().first();
    QTest::mouseClick(typing->nameField(), Qt::LeftButton);
    QTest::keyClick(typing->nameField(), Qt::Key_End);
    QTest::keyClicks(typing->nameField(), QStringLiteral("Z"));
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(typing);
    EXPECT_EQ(typing->nameField()->text(), QStringLiteral("Voice 1Z"));
    EXPECT_TRUE(typing->nameField()->hasFocus());
}

// A notch of the wheel over the list moves it as many rows as a notch moves
// any list, down and back up, however many speakers there are.
TEST_F(SpeakerRowsTest, AWheelNotchMovesTheRowsOfAnyList)
{
    QScrollArea area;
    SpeakersTab *tab = showVoices(area, 2000);
    const QList<SpeakerRow *> rows = tab->rows();
    ASSERT_GE(rows.size(), 2);
    const int pitch = rows[1]->y() - rows[0]->y();
    const int notch = QApplication::wheelScrollLines() * pitch;
    QScrollBar *bar = area.verticalScrollBar();
    const int start = bar->value();
    const QPoint over = centreInWindow(rows[1]->countLabel());

    wheelNotch(&area, over);
    EXPECT_EQ(bar->value(), start + notch);
    wheelNotch(&area, over);
    EXPECT_EQ(bar->value(), start + 2 * notch);
    wheelNotch(&area, over, false);
    EXPECT_EQ(bar->value(), start + notch);

    // Whatever the pointer is over: a name's field, the gap between rows.
    QCoreApplication::processEvents();
    const QList<SpeakerRow *> now = tab->rows();
    ASSERT_FALSE(now.isEmpty());
    SpeakerRow *row = now[now.size() / 2];
    wheelNotch(&area, centreInWindow(row->nameField()));
    EXPECT_EQ(bar->value(), start + 2 * notch);
    wheelNotch(&area, row->mapTo(&area, QPoint(row->width() / 2, row->height() + 4)));
    EXPECT_EQ(bar->value(), start + 3 * notch);
}

// Default names read in the interface language, whichever language the
// job that named the speakers ran in; names the user gave stay as given,
// and leaving a row as it was stores nothing.
TEST_F(SpeakerRowsTest, DefaultNamesReadInTheInterfaceLanguage)
{
    const QList<Speaker> speakers{{QStringLiteral("S1"), QStringLiteral("Speaker 1"), 0},
                                  {QStringLiteral("S2"), QStringLiteral("Locuteur 2"), 1},
                                  {QStringLiteral("S3"), QStringLiteral("Speaker Jones"), 2}};
    store->mutateMedia(project, first, false, [&](MediaItem &m) { m.speakers = speakers; });
    editor->open(project, first);
    const auto names = [&] {
        SpeakersTab tab(context());
        tab.resize(320, 600);
        tab.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&tab));
        QStringList out;
        for (SpeakerRow *row : tab.rows()) {
            out.append(row->nameField()->text());
            // In and out of the field without a change.
            QApplication::setActiveWindow(&tab);
            row->nameField()->setFocus();
            row->nameField()->clearFocus();
        }
        return out;
    };
    {
        LanguageGuard french(QStringLiteral("fr"));
        EXPECT_EQ(names(), (QStringList{QStringLiteral("Locuteur 1"), QStringLiteral("Locuteur 2"),
                                        QStringLiteral("Speaker Jones")}));
        const MediaItem item = *store->media(project, first);
        EXPECT_EQ(item.speakerName(QStringLiteral("S1")), QStringLiteral("Locuteur 1"));
        EXPECT_EQ(item.speakerName(QStringLiteral("S3")), QStringLiteral("Speaker Jones"));
        EXPECT_EQ(editor->speaker(QStringLiteral("S1"))->name, QStringLiteral("Locuteur 1"));
    }
    LanguageGuard english(QStringLiteral("en"));
    EXPECT_EQ(names(),
              (QStringList{QStringLiteral("Speaker 1"), QStringLiteral("Speaker 2"), QStringLiteral("Speaker Jones")}));
    EXPECT_EQ(store->media(project, first)->speakerName(QStringLiteral("S2")), QStringLiteral("Speaker 2"));
    EXPECT_EQ(store->media(project, first)->speakers, speakers);
}

// Blanks typed around a name are not stored: the store, the row and the
// exported text show the name alone; a name of blanks (spaces, zero-width
// characters) changes nothing.
TEST_F(SpeakerRowsTest, ANameIsStoredWithoutTheSpacesTypedAroundIt)
{
    QScrollArea area;
    SpeakersTab *tab = showVoices(area, 2);
    area.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
    const auto type = [&](int row, const QString &text) {
        QLineEdit *field = tab->rows().at(row)->nameField();
        QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
        EXPECT_TRUE(field->hasFocus());
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        // Pasted: zero-width characters come that way, not from keys.
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Return);
        QCoreApplication::processEvents();
    };
    type(0, QStringLiteral("\u200B Marie Curie \t\u200B "));
    // Blank by the one rule for blank text: spaces and zero-width characters.
    for (const QString &blank : {QStringLiteral("   "), QStringLiteral("\u200B\u200B"), QStringLiteral("\u200B \u2060\uFEFF")}) {
        type(1, blank);
        EXPECT_EQ(store->media(project, first)->speakers.at(1).name, QStringLiteral("Voice 2"));
    }
    const MediaItem item = *store->media(project, first);
    EXPECT_EQ(item.speakers.at(0).name, QStringLiteral("Marie Curie"));
    EXPECT_EQ(item.speakers.at(1).name, QStringLiteral("Voice 2"));
    EXPECT_EQ(tab->rows().at(0)->nameField()->text(), QStringLiteral("Marie Curie"));
    EXPECT_EQ(tab->rows().at(1)->nameField()->text(), QStringLiteral("Voice 2"));

    // The exported label ends with the name as stored.
    ExportOptions options;
    options.format = ExportFormat::Txt;
    const Project p = *store->project(project);
    QStringList labels;
    for (const DocBlock &block : DocumentBuilder::blocks(p, {item}, options))
        if (block.kind == DocBlock::Kind::Label)
            labels.append(block.text);
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_TRUE(labels.first().endsWith(QStringLiteral("]  Marie Curie"))) << labels.first().toStdString();
}
