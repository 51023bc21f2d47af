#include "editor/EditorController.h"

EditorController::EditorController(QObject *parent)
    : QObject(parent), m_player(new PlayerController(this))
{
}

void EditorController::flushPendingRebuild()
{
    if (!m_rebuildPending)
        return;
    m_rebuildPending = false;
    rebuild(true);
}

void EditorController::rebuild(bool) {}

void EditorController::close()
{
    flushPendingRebuild();
    m_player->unload();
    const bool wasOpen = m_projectID || m_mediaID;
    m_projectID.reset();
    m_mediaID.reset();
    if (wasOpen)
        emit openChanged();
}

void EditorController::requestFocusSearch()
{
    emit focusSearchRequested();
}

void EditorController::searchNext(int) {}
void EditorController::nextUncertain() {}
void EditorController::copyWithTimecode() { flushPendingRebuild(); }
void EditorController::toggleHighlight() { flushPendingRebuild(); }
void EditorController::exportClip() { flushPendingRebuild(); }

void EditorController::setEditMode(bool on)
{
    if (m_editMode == on)
        return;
    m_editMode = on;
    if (on)
        m_player->pause();
    emit editModeChanged(on);
}
