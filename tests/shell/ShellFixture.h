/*
 * Each test gets a fresh temporary directory holding a settings file and a project root. SetUp
 * builds the store, toast center and application model over them, and the fields are public so
 * tests reach them directly.
 */
#pragma once

#include "WaitFor.h"
#include "app/AppModel.h"
#include "base/Settings.h"
#include "base/ToastCenter.h"
#include "model/ProjectStore.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A store on a temporary data root with its own settings, and the
// application state over it.
struct ShellFixture : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<ProjectStore> store;
    std::unique_ptr<ToastCenter> toasts;
    std::unique_ptr<AppModel> model;

    void SetUp() override
    {
        settings = std::make_unique<Settings>(dir.filePath(QStringLiteral("settings.conf")));
        store = std::make_unique<ProjectStore>(dir.filePath(QStringLiteral("root")), *settings);
        toasts = std::make_unique<ToastCenter>();
        model = std::make_unique<AppModel>(*store, *toasts);
    }

    void TearDown() override
    {
        // The model is built over references to the store and toasts, so it goes first. The rest
        // is destroyed in reverse declaration order, ending with dir, whose destruction removes
        // the temporary files.
        model.reset();
        store.reset();
    }

    // Only builds a local-file URL under a fixed directory, in the form drops and imports pass
    // around; nothing is written there.
    static QUrl file(const QString &name) { return QUrl::fromLocalFile(QStringLiteral("/media/disk/") + name); }
};
