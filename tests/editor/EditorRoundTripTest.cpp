#include "EditorFixture.h"

#include "app/AppModel.h"
#include "app/ClipExportState.h"
#include "base/ToastCenter.h"
#include "app/SourceAvailability.h"
#include "ui/editor/EditorScreen.h"
#include "ui/editor/TranscriptTextView.h"
#include "ui/kit/KitButton.h"
#include "ui/shell/RootView.h"

#include <QTest>

// The main road: a ready item chosen in the main window opens in the
// editor; a correction typed in edit mode and the application stopped at
// once (the stop sequence: the editor's flush, then the store's writes) is
// there when the projects are read again.
TEST(EditorRoundTrip, ACorrectionTypedInEditModeSurvivesARestart)
{
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("settings.conf")));
    const QString root = dir.filePath(QStringLiteral("root"));
    QUuid project;
    QUuid media;
    {
        ProjectStore store(root, settings);
        ToastCenter toasts;
        AppModel model(store, toasts);
        ClipExportState clip;
        project = store.createProject(QStringLiteral("Entretiens")).id;
        const MediaItem item = editorfixture::item(QStringLiteral("entretien.m4a"), editorfixture::interview());
        media = item.id;
        store.addMedia(item, project);

        RootView::Screens screens;
        screens.editor = [&](const QUuid &p, const QUuid &m) -> QWidget * {
            return new EditorScreen(
                EditorContext{store, model, model.editor(), SourceAvailability::shared(), settings, p, m});
        };
        RootView view(store, model, toasts, clip, screens);
        view.resize(1200, 700);
        view.show();
        model.openMedia(project, media);
        auto *screen = qobject_cast<EditorScreen *>(view.currentWidget());
        ASSERT_TRUE(screen);
        EXPECT_EQ(model.editor().mediaID(), media);

        QTest::mouseClick(screen->editButton(), Qt::LeftButton);
        TranscriptTextView *text = screen->textView();
        QTextCursor cursor = text->textCursor();
        cursor.setPosition(7); // after "Bonjour"
        text->setTextCursor(cursor);
        QTest::keyClicks(text, QStringLiteral("s"));

        model.editor().flushPendingRebuild();
        store.flushAll();
    }
    ProjectStore reopened(root, settings);
    const auto item = reopened.media(project, media);
    ASSERT_TRUE(item && item->transcript);
    EXPECT_EQ(item->transcript->paragraphs.first().words.first().text, QStringLiteral("Bonjours"));
}
