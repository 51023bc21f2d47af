#pragma once

// A processing job as the application wires it, over a data root of its own,
// transcribing with the development engine's tiny model.

#include "base/Settings.h"
#include "base/ToastCenter.h"
#include "model/ProjectStore.h"
#include "pipeline/Pipeline.h"
#include "pipeline/ProcessingJob.h"

#include <QDir>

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
