#pragma once

// A processing job as the application wires it, over a data root of its own,
// transcribing with the development engine's tiny model.

#include "base/Settings.h"
#include "base/ToastCenter.h"
#include "model/ProjectStore.h"
#include "pipeline/Pipeline.h"
#include "pipeline/ProcessingJob.h"

#include <QDir>
#include <QEventLoop>
#include <QTimer>

struct JobRig {
    Settings settings;
    ProjectStore store;
    ToastCenter toasts;
    Pipeline pipeline;
    ProcessingJob job;

    explicit JobRig(const QString &root)
        : settings(QDir(root).filePath(QStringLiteral("settings.ini")))
        , store(root, settings)
        , job(pipeline, store, toasts, options(settings))
    {
        store.setJobQueue(&pipeline);
        pipeline.setJobBody([this](Pipeline::Job j) { return job.process(j); });
    }

    // Runs the event loop until the queue has no job left (looked at every
    // 20 ms: the queue has no signal for its end).
    void waitUntilIdle()
    {
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (!pipeline.isActive())
                loop.quit();
        });
        check.start(20);
        loop.exec();
    }

    static ProcessingJob::Options options(Settings &settings)
    {
        ProcessingJob::Options options;
        options.settings = &settings;
        options.model = [](const std::optional<QString> &) {
            return std::optional<ActiveModel>(
                ActiveModel{QStringLiteral(PALOMET_DEV_TOOLS_DIR) + "/models/ggml-tiny.bin", "tiny"});
        };
        return options;
    }
};
