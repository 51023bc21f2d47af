#pragma once

#include "NumberedProxy.h"

#include "app/AppModel.h"
#include "app/SourceAvailability.h"
#include "base/Settings.h"
#include "base/ToastCenter.h"
#include "editor/EditorController.h"
#include "editor/PlayerController.h"
#include "editor/QtMediaBackend.h"
#include "model/ProjectStore.h"
#include "ui/editor/EditorContext.h"
#include "ui/editor/EditorScreen.h"
#include "ui/editor/PlayerSurface.h"
#include "ui/editor/SidePanel.h"
#include "ui/kit/Theme.h"
#include "ui/shell/TextLabel.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The editor screen, as the application builds it, open on a ready item
// whose proxy is a film made by the application's own proxy stage.
struct EditorOnFilm {
    static constexpr int kWaitMs = numberedproxy::kWaitMs;

    QTemporaryDir root;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<ProjectStore> store;
    ToastCenter toasts;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<SourceAvailability> sources;
    std::unique_ptr<EditorController> editor;
    std::unique_ptr<EditorScreen> screen;
    PlayerSurface *surface = nullptr;

    // Opens the screen; false (with a failure) when the film does not play.
    void open(MediaItem item, const QString &film)
    {
        QUuid project;
        ASSERT_NO_FATAL_FAILURE(project = add(item, film));
        show(project, item.id);
        ASSERT_TRUE(QTest::qWaitFor([&] { return player()->duration() > 0; }, kWaitMs));
    }

    // The store with a project holding the item, `film` as its proxy.
    QUuid add(const MediaItem &item, const QString &film)
    {
        settings = std::make_unique<Settings>(root.filePath(QStringLiteral("settings.conf")));
        store = std::make_unique<ProjectStore>(root.filePath(QStringLiteral("root")), *settings);
        model = std::make_unique<AppModel>(*store, toasts);
        sources = std::make_unique<SourceAvailability>([](const QString &) { return true; });
        Theme::registerFonts();
        const QUuid project = store->createProject(QStringLiteral("Entretiens")).id;
        numberedproxy::addWithProxy(*store, project, item, film);
        return project;
    }

    // The editor screen on the item, as the application builds it.
    void show(const QUuid &project, const QUuid &media)
    {
        editor = std::make_unique<EditorController>(*store, *settings, std::make_unique<QtMediaBackend>());
        screen = std::make_unique<EditorScreen>(
            EditorContext{*store, *model, *editor, *sources, *settings, project, media});
        screen->resize(1400, 900);
        screen->show();
        surface = screen->sidePanel()->surface();
        ASSERT_TRUE(surface);
    }

    // An item's transcript of one French word said by Marie.
    static void giveOneWord(MediaItem &item)
    {
        Transcript t;
        t.language = QStringLiteral("fr");
        Paragraph p;
        p.speakerID = QStringLiteral("S1");
        p.words.append(Word{QStringLiteral("bonjour"), 0.2, 1.0, false, std::nullopt});
        t.paragraphs = {p};
        item.transcript = t;
        item.speakers = {Speaker{QStringLiteral("S1"), QStringLiteral("Marie"), {}}};
    }

    void close()
    {
        screen.reset();
        editor.reset();
        sources.reset();
        model.reset();
        store.reset();
    }

    PlayerController *player() const { return editor->player(); }
    QString label() const { return screen->sidePanel()->positionLabel()->text(); }
};
