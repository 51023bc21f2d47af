#pragma once

#include "base/Settings.h"
#include "pipeline/ModelManager.h"

#include <QString>
#include <QUrl>

// The options of a model manager over a test's own folder: nothing listens at
// its download address, so a download fails instead of reaching out.
inline ModelManager::Options offlineModelOptions(const QString &folder, Settings *settings,
                                                 QList<WhisperModelInfo> catalog = ModelManager::catalog())
{
    ModelManager::Options options;
    options.folder = folder;
    options.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:1/"));
    options.catalog = std::move(catalog);
    options.settings = settings;
    return options;
}
