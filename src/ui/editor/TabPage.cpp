/*
 * Finds the context's project and media item in the store, and gives TabPage its rebuild. The
 * constructor connects refresh only to the store, editor or source-file signals picked by the
 * sources bits. Each refresh has the subclass fill a new column, which then takes the old column's
 * place in the layout.
 */
#include "ui/editor/TabPage.h"

#include "app/SourceAvailability.h"
#include "editor/EditorController.h"
#include "model/ProjectStore.h"

#include <QVBoxLayout>

std::optional<Project> EditorContext::projectRecord() const
{
    return store.project(project);
}

std::optional<MediaItem> EditorContext::item() const
{
    return store.media(project, media);
}

TabPage::TabPage(const EditorContext &context, int spacing, int sources, QWidget *parent)
    : QWidget(parent), m_context(context), m_spacing(spacing)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 0, 16, 16);
    outer->setSpacing(0);
    if (sources & Item)
        connect(&m_context.store, &ProjectStore::mediaChanged, this, [this](const QUuid &project, const QUuid &media) {
            // The store signals changes to any item, so only this context's own project and media
            // pair rebuilds the tab.
            if (project == m_context.project && media == m_context.media)
                refresh();
        });
    if (sources & Editor)
        connect(&m_context.editor, &EditorController::revisionChanged, this, &TabPage::refresh);
    if (sources & SourceFiles)
        connect(&m_context.sources, &SourceAvailability::changed, this, &TabPage::refresh);
}

void TabPage::refresh()
{
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(m_spacing);
    fill(column);
    // The stretch keeps the filled rows at the top, however tall the tab is.
    column->addStretch(1);
    if (m_content) {
        layout()->removeWidget(m_content);
        m_content->hide();
        // Hidden and taken out of the layout now, the old content is freed only when control
        // returns to the event loop.
        m_content->deleteLater();
    }
    m_content = content;
    layout()->addWidget(content);
}
