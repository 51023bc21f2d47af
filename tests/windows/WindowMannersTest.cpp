/*
 * Checks two behaviours of secondary windows opened through a WindowRegistry: Escape closes the
 * preferences, about and project manager windows, both from the focused part and from the window
 * itself, and the preferences window grows to fit the models pane's error line and then returns to
 * its height. SetUp registers a content factory for each window id, with a model manager over
 * offline options in the temporary folder. TearDown deletes the three windows before releasing
 * that manager, then hands over to the base fixture.
 */
#include "OfflineModels.h"
#include "WindowsFixture.h"

#include "pipeline/ModelManager.h"
#include "ui/shell/WindowRegistry.h"
#include "ui/windows/AboutView.h"
#include "ui/windows/ModelsPane.h"
#include "ui/windows/PreferencesView.h"
#include "ui/windows/ProjectManagerView.h"

#include <QDir>
#include <QLineEdit>

namespace {

struct WindowMannersTest : WindowsFixture {
    WindowRegistry windows;
    std::unique_ptr<ModelManager> manager;

    void SetUp() override
    {
        WindowsFixture::SetUp();
        // The models folder lies in the fixture's temporary folder.
        ModelManager::Options options = offlineModelOptions(dir.filePath(QStringLiteral("Models")), settings.get());
        manager = std::make_unique<ModelManager>(options);
        windows.setContentFactory(QStringLiteral("prefs"), [this] {
            // The general tab is a blank QWidget; only the models pane is real.
            return new PreferencesView(*settings, [] { return new QWidget; },
                                       [this] { return new ModelsPane(*manager); });
        });
        windows.setContentFactory(QStringLiteral("about"), [] { return new AboutView; });
        windows.setContentFactory(QStringLiteral("projects"), [this] {
            ProjectManagerView::Services services;
            // The free-space service answers with an empty optional, that is, an unknown amount.
            services.freeSpace = [] { return std::optional<qint64>(); };
            return new ProjectManagerView(*store, *model, services);
        });
    }
    void TearDown() override
    {
        // The windows are deleted before the manager is reset, because the models pane was built
        // over *manager.
        for (const char *id : {"prefs", "about", "projects"})
            delete windows.window(QString::fromLatin1(id));
        manager.reset();
        WindowsFixture::TearDown();
    }

    QWidget *shown(const char *id)
    {
        QWidget *w = windows.open(QString::fromLatin1(id));
        // EXPECT rather than ASSERT, so the window is returned and the test goes on even when it
        // never becomes active.
        EXPECT_TRUE(QTest::qWaitForWindowActive(w)) << id;
        return w;
    }
};

} // namespace

// Escape closes each of these windows, wherever the focus is in it.
TEST_F(WindowMannersTest, EscapeClosesPreferencesAboutAndTheProjectManager)
{
    store->createProject(QStringLiteral("P"));
    for (const char *id : {"prefs", "about", "projects"}) {
        QWidget *w = shown(id);
        ASSERT_TRUE(w->isVisible());
        // The key goes to the focused widget when there is one, otherwise to the window.
        QWidget *target = w->focusWidget() ? w->focusWidget() : w;
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_TRUE(waitFor([&] { return !w->isVisible(); })) << id;
        // Opened again, it closes again.
        w = shown(id);
        QTest::keyClick(w, Qt::Key_Escape);
        EXPECT_TRUE(waitFor([&] { return !w->isVisible(); })) << id << " again";
    }
}

// The preferences window grows with the models pane's error line instead of
// squeezing its rows, and comes back when the line goes.
TEST_F(WindowMannersTest, PreferencesGrowForTheModelsPanesErrorLine)
{
    // Tab 1 makes the preferences view open on the models pane.
    settings->setValue(QStringLiteral("prefsTab"), 1);
    QWidget *w = shown("prefs");
    auto *view = w->findChild<PreferencesView *>();
    ASSERT_NE(view, nullptr);
    auto *pane = qobject_cast<ModelsPane *>(view->modelsPane());
    ASSERT_NE(pane, nullptr);
    const int before = w->height();
    // True when every catalog row is at least as tall as its size hint.
    const auto rowsWhole = [&] {
        for (const WhisperModelInfo &m : ModelManager::catalog())
            if (pane->row(m.id)->height() < pane->row(m.id)->sizeHint().height())
                return false;
        return true;
    };
    ASSERT_TRUE(rowsWhole());

    const QString picked = dir.filePath(QStringLiteral("a model with a name that says nothing about what it is.bin"));
    // No file exists at that path, and the assertion next requires that the install leaves error
    // text in the pane.
    manager->installFromFile(picked);
    ASSERT_FALSE(pane->errorText().isEmpty());
    EXPECT_TRUE(waitFor([&] { return w->height() > before; })) << before << " " << w->height();
    EXPECT_TRUE(rowsWhole());
    const QWidget *error = pane->findChild<QWidget *>(QStringLiteral("error"));
    // The error line is at least as tall as its text needs at its width, so the text is not cut.
    EXPECT_GE(error->height(), error->heightForWidth(error->width()));
    QDir().mkpath(QStringLiteral(PALOMET_BINARY_DIR "/windows"));
    w->grab().save(QStringLiteral(PALOMET_BINARY_DIR "/windows/prefs-models-error-window.png"));

    manager->clearLastError();
    // Clearing the error must bring the window back to exactly its first height.
    EXPECT_TRUE(waitFor([&] { return w->height() == before; })) << before << " " << w->height();
}
