// A file read short lasts, in the editor and in the project's table, what
// could be read of it.

#include "ScreenFixture.h"

#include "ui/editor/SidePanel.h"
#include "ui/shell/ProjectMediaRow.h"

#include <QDir>
#include <QTest>

namespace {

// Uses the base fixture unchanged; the name only groups these tests.
struct CutFileLength : ScreenFixture {
};

} // namespace

TEST_F(CutFileLength, TheEditorShowsTheLengthThatWasRead)
{
    LanguageGuard english(QStringLiteral("en"));
    // In every case the expected length equals the first ShortRead value: 7.2 s reads 0:07 and
    // 50.0 s reads 0:50, even when 65.0 is also given. With no ShortRead at all, the full 1:05 is
    // shown.
    const struct {
        const char *what;
        std::optional<ShortRead> read;
        QString shown;
    } cases[] = {
        {"cut short", ShortRead{7.2, 65.0, true}, QStringLiteral("0:00 / 0:07")},
        {"its end missing, no length named", ShortRead{7.2, 7.2, false, true}, QStringLiteral("0:00 / 0:07")},
        {"damaged in the middle, read whole", ShortRead{65.0, 65.0, true}, QStringLiteral("0:00 / 1:05")},
        {"damaged in the middle, its end whole", ShortRead{50.0, 65.0, false, false, true},
         QStringLiteral("0:00 / 0:50")},
        {"whole", std::nullopt, QStringLiteral("0:00 / 1:05")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case sets the item's short-read state and then opens the editor again, so the panel
        // reads the new value.
        store->mutateMedia(project, first, false, [&c](MediaItem &m) { m.shortRead = c.read; });
        editor->open(project, first);
        SidePanel panel(context(first), 0);
        panel.resize(420, 800);
        panel.show();
        EXPECT_EQ(panel.timeLabel()->text(), c.shown);
        ProjectMediaRow row;
        row.display(*store->media(project, first), false);
        // The project table's row must give the same length, compared with the same "0:00 / "
        // prefix.
        EXPECT_EQ(QStringLiteral("0:00 / ") + row.durationText(), c.shown) << "the table";
        // Only cases that count as short are saved as pictures, into the build folder.
        if (c.read && c.read->isShort()) {
            QDir().mkpath(QStringLiteral(PALOMET_BINARY_DIR "/screens"));
            panel.grab().save(QStringLiteral(PALOMET_BINARY_DIR "/screens/side-panel-cut-file.png"));
        }
        // Closing here lets the next case open the item afresh.
        editor->close();
    }
}
