/*
 * Builds the sidebar's row list and its running-job line from plain data, so both can be checked
 * without widgets.
 */
#include "app/SidebarRows.h"

#include "base/L.h"
#include "model/ProjectStore.h"
#include "pipeline/Pipeline.h"

QList<SidebarRow> sidebarRows(const QList<Project> &projects, const std::optional<QUuid> &selectedProject,
                              const std::optional<QUuid> &selectedMedia)
{
    QList<SidebarRow> rows;
    for (const Project &project : projects) {
        const bool open = selectedProject == project.id;
        // e.g. an open project with media M selected gives its row open true and selected false,
        // and M's row selected.
        rows.append({SidebarRow::Kind::Project, project.id, {}, open, open && !selectedMedia});
        if (!open)
            continue;
        for (const MediaItem &item : project.media)
            rows.append({SidebarRow::Kind::Media, project.id, item.id, false, selectedMedia == item.id});
    }
    return rows;
}

std::optional<QString> runningJobLine(const ProjectStore &store, const Pipeline &pipeline)
{
    const std::optional<Pipeline::Job> &job = pipeline.current();
    if (!job)
        return std::nullopt;
    const std::optional<MediaItem> item = store.media(job->project, job->media);
    // A job whose item is no longer found under the job's project shows no line rather than a
    // stale name.
    if (!item)
        return std::nullopt;
    return L::tr(QStringLiteral("En cours : "), QStringLiteral("Working: ")) + item->name;
}
