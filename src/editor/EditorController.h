#pragma once

#include "editor/PlayerController.h"

#include <QObject>
#include <QUuid>

#include <optional>

// The one transcript editor of the application. This holds what the shell
// uses of it; the text system grows here with the editor screen.
class EditorController : public QObject
{
    Q_OBJECT
public:
    explicit EditorController(QObject *parent = nullptr);

    PlayerController *player() const { return m_player; }

    std::optional<QUuid> projectID() const { return m_projectID; }
    std::optional<QUuid> mediaID() const { return m_mediaID; }
    bool editMode() const { return m_editMode; }
    bool hasPendingRebuild() const { return m_rebuildPending; }

    // Stores the pending edit at once (cancels the 0.35 s delay).
    void flushPendingRebuild();
    virtual void rebuild(bool save);
    // Stores pending edits, pauses and unloads; harmless when nothing is open.
    void close();

    void requestFocusSearch();
    void searchNext(int step);
    void nextUncertain();
    void copyWithTimecode();
    void toggleHighlight();
    void exportClip();
    void setEditMode(bool on);

signals:
    void openChanged();
    void editModeChanged(bool on);
    void focusSearchRequested();

protected:
    void markEdited() { m_rebuildPending = true; }

private:
    PlayerController *m_player;
    std::optional<QUuid> m_projectID;
    std::optional<QUuid> m_mediaID;
    bool m_editMode = false;
    bool m_rebuildPending = false;
};
