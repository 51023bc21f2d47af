// The project list's status line shows both running steps whole while a
// video's proxy is built beside the text.

#include "app/StatusText.h"
#include "ui/shell/ProjectMediaRow.h"
#include "ui/shell/ProjectScreen.h"
#include "ui/shell/TextLabel.h"

#include "ScreensFixture.h"

#include <QTest>

// A Queued item is turned in turn to each running step with a proxy built beside it, and the
// status label must show the whole combined text.
TEST_F(ScreensFixture, TheProjectListShowsTheProxyBesideTheTextWhole)
{
    const Project p = project(QStringLiteral("P"), {media(QStringLiteral("interview.mov"), MediaStatus::Queued)});
    const QUuid id = p.media[0].id;
    for (const char *language : {"fr", "en"}) {
        // Built in its language, as a language switch rebuilds the window.
        LanguageGuard lang(QString::fromLatin1(language));
        // Built inside the guard, so its text is in that language.
        ProjectScreen screen(*store, *model, *pipeline, *toasts, *sources, p.id);
        screen.resize(1100, 700);
        screen.show();
        for (const MediaStatus status : {MediaStatus::Transcribing, MediaStatus::Diarizing}) {
            store->mutateMedia(p.id, id, false, [status](MediaItem &m) {
                m.status = status;
                m.progress = 1.0;
                // Full progress on both the step and the proxy.
                m.proxyBeside = ProxyBeside{1.0, false};
            });
            // Lets the screen apply the store change before its labels are read.
            QCoreApplication::processEvents();
            const QString wanted = statusText(*store->media(p.id, id));
            // Makes sure the proxy part is in the text being checked, in both languages.
            ASSERT_TRUE(wanted.contains(QStringLiteral(" · proxy 100 %"))) << qPrintable(wanted);
            TextLabel *line = nullptr;
            // The status label is found by its full text; if several match, the last found is
            // kept.
            for (TextLabel *label : screen.findChildren<TextLabel *>())
                if (label->text() == wanted)
                    line = label;
            ASSERT_TRUE(line) << qPrintable(wanted);
            // Equal only when the label drew the text without eliding it.
            EXPECT_EQ(line->shownText(), wanted) << qPrintable(line->shownText());
        }
    }
}
