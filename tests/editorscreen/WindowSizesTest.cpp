// The main window as a small screen, or one at twice the scale, leaves it:
// the transcript still reads whole words on lines of about 40 characters,
// and the parts beside it keep their full width wherever there is room.

#include "ScreenFixture.h"

#include "app/ClipExportState.h"
#include "pipeline/Pipeline.h"
#include "ui/editor/EditorScreen.h"
#include "ui/editor/EditorWidgets.h"
#include "ui/editor/SidePanel.h"
#include "ui/kit/KitButton.h"
#include "ui/shell/RootView.h"
#include "ui/shell/Sidebar.h"
#include "ui/shell/WindowRegistry.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

// Paragraphs of ordinary speech, with a few long words.
Transcript longInterview()
{
    const char *spoken[] = {
        "Mother example, there was nothing extraordinary about the house where we grew up, but the neighbourhood "
        "was full of people who had come from everywhere and who talked late into the night about their work.",
        "I remember the responsibilities we were given very early, the market on Saturdays, the accounts in the "
        "evening, and the long walks to school along the river when the buses were on strike again.",
        "When I think about it now, it was an education of its own, probably more useful than anything I learned "
        "afterwards at the university, even if nobody would have called it that at the time.",
    };
    Transcript t;
    t.language = QStringLiteral("en");
    double at = 0;
    int speaker = 0;
    for (const char *paragraphText : spoken) {
        Paragraph p;
        p.speakerID = speaker++ % 2 ? QStringLiteral("S2") : QStringLiteral("S1");
        for (const QString &w : QString::fromUtf8(paragraphText).split(QLatin1Char(' '))) {
            p.words.append(Word{w, at, at + 0.3, false, std::nullopt});
            at += 0.35;
        }
        t.paragraphs.append(p);
    }
    return t;
}

// Every line of the text as laid out, whether a paragraph (or a line break
// of the paragraph's) ends it, and how many characters of its own kind it
// has room for.
struct ShownLine {
    QString text;
    bool ends = false;
    double room = 0;
};

QList<ShownLine> shownLines(const QTextDocument *document)
{
    QList<ShownLine> lines;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        const QString text = block.text();
        for (int i = 0; layout && i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const qsizetype after = line.textStart() + line.textLength();
            const bool ends = i == layout->lineCount() - 1 || (after < text.size() && text.at(after) == lineSeparator)
                              || (line.textLength() > 0 && text.at(after - 1) == lineSeparator);
            const double room = line.naturalTextWidth() > 0 ? line.width() / line.naturalTextWidth() * line.textLength() : 0;
            lines.append({text.mid(line.textStart(), line.textLength()), ends, room});
        }
    }
    return lines;
}

struct WindowSizesTest : ScreenFixture {
    std::unique_ptr<Pipeline> pipeline;
    std::unique_ptr<WindowRegistry> windows;
    ClipExportState clip;

    void SetUp() override
    {
        ScreenFixture::SetUp();
        pipeline = std::make_unique<Pipeline>();
        windows = std::make_unique<WindowRegistry>();
        store->mutateMedia(project, first, false, [](MediaItem &m) { m.transcript = longInterview(); });
        model->openMedia(project, first);
    }

    void TearDown() override
    {
        windows.reset();
        pipeline.reset();
        ScreenFixture::TearDown();
    }

    // The main window's content, as the application builds it.
    RootView::Screens screens()
    {
        RootView::Screens s;
        s.sidebar = [this] { return new Sidebar(*store, *model, *pipeline, toasts, *windows); };
        s.editor = [this](const QUuid &, const QUuid &media) -> QWidget * { return new EditorScreen(0, context(media)); };
        return s;
    }
};

} // namespace

TEST_F(WindowSizesTest, TheTranscriptReadsWholeWordsOnFullLinesAtEverySize)
{
    const struct {
        QSize window;
        bool roomForAll; // the sidebar, the panel and the gutter at full width
    } cases[] = {
        {{940, 500}, false},  // 1920 × 1080 at twice the scale
        {{1024, 600}, false},
        {{1366, 768}, true},
        {{1920, 1080}, true},
    };
    for (const char *language : {"fr", "en"}) {
        LanguageGuard guard(QString::fromLatin1(language));
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto *root = new RootView(*store, *model, toasts, clip, screens(), &window);
        column->addWidget(root);
        window.setMinimumSize(900, 480);
        window.show();
        auto *screen = qobject_cast<EditorScreen *>(root->currentWidget());
        ASSERT_NE(screen, nullptr);
        auto *sidebar = root->findChild<Sidebar *>();
        ASSERT_NE(sidebar, nullptr);
        TranscriptTextView *view = screen->textView();
        SidePanel *panel = screen->sidePanel();

        for (const auto &c : cases) {
            const std::string name = std::string(language) + " at " + std::to_string(c.window.width()) + "x"
                                     + std::to_string(c.window.height());
            window.resize(c.window);
            // Each part's width follows the room the one before it left.
            for (int settle = 0; settle < 5; ++settle)
                QCoreApplication::processEvents();
            ASSERT_EQ(window.size(), c.window) << name;

            const QString grab = QStringLiteral(PALOMET_BINARY_DIR "/window-%1x%2-%3.png")
                                     .arg(c.window.width())
                                     .arg(c.window.height())
                                     .arg(QString::fromLatin1(language));
            window.grab().save(grab);

            if (c.roomForAll) {
                EXPECT_EQ(sidebar->width(), 260) << name;
                EXPECT_EQ(panel->width(), SidePanel::fullWidth) << name;
                EXPECT_EQ(view->gutterWidth(), TranscriptTextView::fullGutter) << name;
            }
            // What gives way keeps what its own contents need.
            EXPECT_GE(sidebar->width(), sidebar->minimumSizeHint().width()) << name;
            for (KitButton *button : {sidebar->importButton(), sidebar->newProjectButton()})
                EXPECT_GE(button->width(), button->sizeHint().width()) << name;
            EXPECT_GE(panel->width(), panel->leastWidth()) << name;
            for (TransportButton *button : panel->transport())
                EXPECT_TRUE(panel->rect().contains(QRect(button->mapTo(panel, QPoint()), button->size()))) << name;
            EXPECT_GE(view->gutterWidth(), view->leastGutterWidth()) << name;

            EXPECT_FALSE(view->horizontalScrollBar()->isVisible()) << name;
            EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0) << name;
            const QList<ShownLine> lines = shownLines(view->document());
            ASSERT_GT(lines.size(), 3) << name;
            // The lines a paragraph fills: their characters, and their room.
            int fewest = std::numeric_limits<int>::max();
            int characters = 0;
            int full = 0;
            for (qsizetype i = 0; i < lines.size(); ++i) {
                const ShownLine &line = lines[i];
                if (line.ends)
                    continue;
                const QString next = lines[i + 1].text;
                // A line breaks after a space, never inside a word.
                EXPECT_TRUE(line.text.back().isSpace() || next.front().isSpace())
                    << name << ": \"" << line.text.toStdString() << "\" / \"" << next.toStdString() << "\"";
                // A long word that does not fit leaves a shorter line; the room stays.
                EXPECT_GE(line.room, 40) << name << ": \"" << line.text.toStdString() << "\"";
                const int shown = int(line.text.trimmed().size());
                fewest = std::min(fewest, shown);
                characters += shown;
                ++full;
            }
            ASSERT_GT(full, 0) << name;
            EXPECT_GE(characters / full, 40) << name;
            std::cout << name << ": sidebar " << sidebar->width() << ", panel " << panel->width() << ", gutter "
                      << view->gutterWidth() << ", characters a line " << characters / full << " (fewest " << fewest
                      << ")\n";
        }
    }
}
