/*
 * Sets up, in a temporary folder, a settings file, a project store rooted at "root", a toast
 * center and the application model, in English with the theme's fonts, and it records in opened
 * whatever Desktop would have opened. TearDown clears the opener first, then releases the model
 * before the store it was built on, and the language guard after both. The helpers build a ready
 * media item with a one-word transcript, wait for a named message box, and click a button only
 * after asserting that it is there, shown and enabled.
 */
#pragma once

#include "LanguageGuard.h"
#include "WaitFor.h"
#include "app/AppModel.h"
#include "base/Settings.h"
#include "base/ToastCenter.h"
#include "editor/EditorController.h"
#include "model/ProjectStore.h"
#include "ui/kit/Theme.h"
#include "ui/windows/Desktop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// A store on a temporary data root with the application state and its
// editor; folders and pages that would open on the desktop are caught.
struct WindowsFixture : ::testing::Test {
    // Declared first, so it is destroyed after the members below, which are built on files inside
    // it.
    QTemporaryDir dir;
    std::unique_ptr<LanguageGuard> language;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<ProjectStore> store;
    std::unique_ptr<ToastCenter> toasts;
    std::unique_ptr<AppModel> model;
    QStringList opened; // what Desktop would have opened

    void SetUp() override
    {
        Theme::registerFonts();
        language = std::make_unique<LanguageGuard>(QStringLiteral("en"));
        settings = std::make_unique<Settings>(dir.filePath(QStringLiteral("settings.conf")));
        store = std::make_unique<ProjectStore>(dir.filePath(QStringLiteral("root")), *settings);
        toasts = std::make_unique<ToastCenter>();
        model = std::make_unique<AppModel>(*store, *toasts);
        // The opener captures this, which is why TearDown clears it before the fixture goes away.
        Desktop::setOpener([this](const QString &what) { opened << what; });
    }

    void TearDown() override
    {
        Desktop::setOpener({});
        model.reset();
        store.reset();
        language.reset();
    }

    // A ready item with a short transcript.
    static MediaItem readyItem(const QString &name)
    {
        MediaItem m;
        m.name = name;
        m.sourcePath = QStringLiteral("/media/disk/") + name;
        m.status = MediaStatus::Ready;
        m.rate = FrameRate{25, 1, false};
        m.startTimecode = QStringLiteral("00:00:00:00");
        // A French transcript with one paragraph by "S1" and one word spanning 0 to 0.5 seconds.
        Transcript t;
        t.language = QStringLiteral("fr");
        Paragraph p;
        p.speakerID = QStringLiteral("S1");
        p.words = {Word{QStringLiteral("Bonjour"), 0, 0.5, false, std::nullopt}};
        t.paragraphs = {p};
        m.transcript = t;
        return m;
    }

    // The message box the widget opened, once it is on screen.
    template<typename Box = QMessageBox> static Box *dialog(QWidget &owner, const QString &name)
    {
        Box *box = nullptr;
        waitFor([&] {
            // Looks among the owner's children by object name, repeating until the box is there
            // and visible; after waitFor's limit it returns whatever it last found, possibly null.
            box = owner.findChild<Box *>(name);
            return box && box->isVisible();
        });
        return box;
    }

    static void click(QAbstractButton *button)
    {
        // These asserts end only this helper, so the caller goes on after a failure, which gtest
        // records.
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible());
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    }
};
