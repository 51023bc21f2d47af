#pragma once

#include "model/Records.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class Pipeline;
class ProjectStore;

// What the sidebar lists, decided from the store alone: one row per project
// and, under the open project only, one row per media item.
struct SidebarRow {
    enum class Kind { Project, Media };
    Kind kind = Kind::Project;
    QUuid project;
    QUuid media;       // media rows only
    bool open = false; // project rows: its media items are listed
    bool selected = false;
    bool operator==(const SidebarRow &) const = default;
};

// A project is open when it is the selected project; its row is selected
// when no media item is; a media row is selected when its id is the
// selected media id (the project is not compared).
QList<SidebarRow> sidebarRows(const QList<Project> &projects, const std::optional<QUuid> &selectedProject,
                              const std::optional<QUuid> &selectedMedia);

// "Working: <name>" for the running job whose media item still exists.
std::optional<QString> runningJobLine(const ProjectStore &store, const Pipeline &pipeline);
