/*
 * Sets up a temporary settings file, a project store rooted in a temporary folder, and an editor
 * that counts its saving rebuilds, for the export UI tests. SetUp builds them in that order,
 * because each constructor takes the ones before it by reference. It then creates one project,
 * adds three media items built by media(), and selects that project. TearDown frees the editor
 * before the store.
 */
#pragma once

#include "WaitFor.h"
#include "base/Settings.h"
#include "base/ToastCenter.h"
#include "editor/EditorController.h"
#include "model/ProjectStore.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

// An editor that records the rebuilds a caller forces.
class RecordingEditor : public EditorController
{
public:
    using EditorController::EditorController;
    // Lets a test mark the editor as changed from outside the class.
    void edit() { markEdited(); }
    void rebuild(bool save) override
    {
        // Only saving rebuilds are counted, and the base rebuild still runs for every call.
        if (save)
            ++savedRebuilds;
        EditorController::rebuild(save);
    }
    int savedRebuilds = 0;
};

// A store with one project "Docs": "Interview 3.mov" (transcript, translated),
// "B.wav" (transcript) and "Queued.mov" (no transcript yet).
struct ExportUiFixture : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<ProjectStore> store;
    std::unique_ptr<RecordingEditor> editor;
    ToastCenter toasts;
    QUuid project;
    MediaItem interview, audio, queued;

    // For "B.wav" as audio, this gives sourcePath "/media/disk/B.wav" and proxy "proxy.m4a" with
    // no video codec. A transcript adds status Ready and one French paragraph: "Bonjour" from 1 to
    // 1.5. Translated adds "Hello" over that same span.
    static MediaItem media(const QString &name, bool transcript, bool translated, bool video)
    {
        MediaItem m;
        m.name = name;
        m.sourcePath = QStringLiteral("/media/disk/") + name;
        m.startTimecode = QStringLiteral("10:00:00:00");
        m.proxyFileName = video ? QStringLiteral("proxy.mov") : QStringLiteral("proxy.m4a");
        if (video)
            m.info.videoCodec = QStringLiteral("hevc");
        if (transcript) {
            m.status = MediaStatus::Ready;
            Transcript t;
            t.language = QStringLiteral("fr");
            Paragraph p;
            p.speakerID = QStringLiteral("S1");
            p.words = {Word{QStringLiteral("Bonjour"), 1, 1.5, true, std::nullopt}};
            if (translated) {
                p.translation = QList<TranslatedSentence>{{1, 1.5, QStringLiteral("Hello")}};
                t.translationLanguage = QStringLiteral("en");
            }
            t.paragraphs = {p};
            m.transcript = t;
        }
        return m;
    }

    void SetUp() override
    {
        settings = std::make_unique<Settings>(dir.filePath(QStringLiteral("settings.conf")));
        store = std::make_unique<ProjectStore>(dir.filePath(QStringLiteral("root")), *settings);
        editor = std::make_unique<RecordingEditor>(*store, *settings);
        project = store->createProject(QStringLiteral("Docs")).id;
        interview = media(QStringLiteral("Interview 3.mov"), true, true, true);
        audio = media(QStringLiteral("B.wav"), true, false, false);
        queued = media(QStringLiteral("Queued.mov"), false, false, true);
        // The fixture keeps its own copies, so tests can use their ids.
        for (const MediaItem &m : {interview, audio, queued})
            store->addMedia(m, project);
        store->setSelectedProjectID(project);
    }

    void TearDown() override
    {
        // The editor goes first because it holds the store. Settings and the temporary folder go
        // later, as members, in reverse declaration order.
        editor.reset();
        store.reset();
    }

    // Saves what the widget shows, for a look at it.
    static void grab(QWidget *widget, const QString &name)
    {
        // Sizing before show makes the picture match the layout's preferred size.
        widget->adjustSize();
        widget->show();
        const QString folder = QDir::temp().filePath(QStringLiteral("palomet-exportui-shots"));
        QDir().mkpath(folder);
        widget->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }
};
