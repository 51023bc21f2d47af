// A file cut short lasts, in the editor, what could be read of it.

#include "ScreenFixture.h"

#include "ui/editor/SidePanel.h"

#include <QTest>

namespace {

struct CutFileLength : ScreenFixture {
};

} // namespace

TEST_F(CutFileLength, TheEditorShowsTheLengthThatWasRead)
{
    LanguageGuard english(QStringLiteral("en"));
    const struct {
        const char *what;
        std::optional<ShortRead> read;
        QString shown;
    } cases[] = {
        {"cut short", ShortRead{7.2, 65.0, true}, QStringLiteral("0:00 / 0:07")},
        {"damaged in the middle, read whole", ShortRead{65.0, 65.0, true}, QStringLiteral("0:00 / 1:05")},
        {"whole", std::nullopt, QStringLiteral("0:00 / 1:05")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        store->mutateMedia(project, first, false, [&c](MediaItem &m) { m.shortRead = c.read; });
        editor->open(project, first);
        SidePanel panel(context(first), 0);
        panel.resize(420, 800);
        panel.show();
        EXPECT_EQ(panel.timeLabel()->text(), c.shown);
        editor->close();
    }
}
