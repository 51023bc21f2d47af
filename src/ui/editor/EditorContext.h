#pragma once

#include "model/Records.h"

#include <QUuid>

#include <optional>

class AppModel;
class EditorController;
class ProjectStore;
class Settings;
class SourceAvailability;

// What the editor screen and its panels work with: the shared objects and
// the media item shown. The item itself is always read from the store.
struct EditorContext {
    ProjectStore &store;
    AppModel &model;
    EditorController &editor;
    SourceAvailability &sources;
    Settings &settings;
    QUuid project;
    QUuid media;

    std::optional<Project> projectRecord() const;
    std::optional<MediaItem> item() const;
};
