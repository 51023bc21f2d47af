#pragma once

#include <QUuid>
#include <QWidget>

class EditorController;
class KitButton;
class ProjectStore;
class QLabel;
class QVideoWidget;
class TranscriptTextView;

// The screen of a ready media item: a tool bar with edit mode and the key
// hint, the transcript beside the player. Opens the item in the editor when
// made; taking it down leaves the editor open.
class EditorScreen : public QWidget
{
    Q_OBJECT
public:
    EditorScreen(ProjectStore &store, EditorController &editor, const QUuid &project, const QUuid &media,
                 QWidget *parent = nullptr);
    ~EditorScreen() override;

    TranscriptTextView *textView() const { return m_text; }
    KitButton *editButton() const { return m_edit; }
    KitButton *playButton() const { return m_play; }
    QLabel *hintLabel() const { return m_hint; }

private:
    QWidget *buildToolBar();
    QWidget *buildPlayerColumn(bool hasVideo);
    void refreshEditMode();
    void refreshTransport();

    ProjectStore &m_store;
    EditorController &m_editor;
    QUuid m_project;
    QUuid m_media;
    TranscriptTextView *m_text = nullptr;
    KitButton *m_edit = nullptr;
    KitButton *m_play = nullptr;
    QLabel *m_hint = nullptr;
    QLabel *m_time = nullptr;
    QVideoWidget *m_video = nullptr;
};
