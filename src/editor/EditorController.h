#pragma once

#include "editor/EditorAttributes.h"
#include "editor/EditorMaps.h"
#include "editor/MediaBackend.h"
#include "editor/PlayerController.h"
#include "model/Records.h"

#include <QMarginsF>
#include <QObject>
#include <QTextCursor>
#include <QTimer>
#include <QUuid>

#include <memory>
#include <optional>

class ProjectStore;
class QKeyEvent;
class QTextDocument;
class Settings;

// The one transcript editor of the application. It owns the player and the
// text of the open media item (a QTextDocument with the word maps); a text
// view attaches to that document to show it. Edits become the stored
// transcript 0.35 s after the last change, or at once on a flush.
class EditorController : public QObject
{
    Q_OBJECT
public:
    // Reads "editorFontSize" and "showTranslation" from Settings::shared().
    explicit EditorController(ProjectStore &store, QObject *parent = nullptr);
    // With other settings and, when given, another media engine (tests).
    EditorController(ProjectStore &store, Settings &settings, std::unique_ptr<MediaBackend> backend = {},
                     QObject *parent = nullptr);
    ~EditorController() override;

    PlayerController *player() const { return m_player; }
    QTextDocument *document() const { return m_document; }

    std::optional<QUuid> projectID() const { return m_projectID; }
    std::optional<QUuid> mediaID() const { return m_mediaID; }
    // The open media item as the store has it now.
    std::optional<MediaItem> media() const;
    // The open item's speaker with that id (for the gutter).
    std::optional<Speaker> speaker(const QString &id) const;
    // The open item's timecode of a media time; "00:00:00:00" when none is open.
    QString timecode(double seconds) const;

    // Shows the media item; nothing when it is already shown. Stores the
    // pending edit of the previous item first.
    void open(const QUuid &project, const QUuid &media);
    // Stores pending edits, pauses and unloads; harmless when nothing is open.
    void close();
    // Stores the pending edit, then builds the text again from the store.
    void reloadText();

    bool hasPendingRebuild() const { return m_rebuildPending; }
    // Stores the pending edit at once (cancels the 0.35 s delay).
    void flushPendingRebuild();
    // Reads the text back into the transcript and the maps; stores it when asked.
    virtual void rebuild(bool save);

    const EditorMaps &maps() const { return m_maps; }
    const QList<HighlightRun> &highlights() const { return m_highlights; }
    qsizetype uncertainCount() const { return m_uncertainCount; }
    int revision() const { return m_revision; }
    bool showTranslation() const;

    // The words under the playback position (see timeChanged).
    std::optional<TextRange> currentWord() const { return m_currentWord; }
    std::optional<TextRange> currentTranslatedWord() const { return m_currentTransWord; }
    // Index into maps().words of the word spoken at t: from 0.02 s before its
    // start until the next word starts, or 0.6 s after its end at most.
    std::optional<qsizetype> wordIndexAtTime(double t) const;
    bool autoScroll() const { return m_autoScroll; }
    void setAutoScroll(bool on) { m_autoScroll = on; }

    // Colours and face of the text, given by the view (they follow the
    // appearance); and the margins of the text inside the view.
    void setTextStyle(const EditorTextStyle &style);
    const EditorTextStyle &textStyle() const { return m_style; }
    void setTextMargins(const QMarginsF &margins);

    // Text the user brings in (typing, input method, paste, drop) gets its
    // look from EditorFormats::typing when the outermost scope ends, in the
    // same undo step as the change when asOneStep (plain typing leaves that
    // off so that Qt merges keystrokes, and sets typingFormat beforehand).
    void beginUserInput(bool asOneStep = true);
    void endUserInput();
    // The format text typed after `proposed` gets: never a translation
    // line's, never the uncertainty mark.
    QTextCharFormat typingFormat(const QTextCharFormat &proposed) const;
    // Changes of the text made by the editor itself (a load, a highlight, a
    // speaker) pass the view's gate in every mode and schedule no rebuild.
    void beginInternalChange() { ++m_internal; }
    void endInternalChange() { --m_internal; }
    bool isInternalChange() const { return m_internal > 0; }

    // Space, J, K, L and the arrows outside edit mode; true when taken.
    bool handleTransportKey(const QKeyEvent &event);

    bool editMode() const { return m_editMode; }
    void setEditMode(bool on);

    void requestFocusSearch();
    void searchNext(int step);
    void nextUncertain();
    void copyWithTimecode();
    void toggleHighlight();
    void exportClip();

public slots:
    // The processing job is about to replace, or has replaced, a transcript.
    void onTranscriptAboutToBeReplaced(const QUuid &project, const QUuid &media);
    void onTranscriptReplaced(const QUuid &project, const QUuid &media);

signals:
    void openChanged();
    void editModeChanged(bool on);
    void focusSearchRequested();
    // A new text was installed (the view scrolls to the top).
    void textLoaded();
    // A read-back refreshed the maps, highlights and uncertain count.
    void revisionChanged(int revision);
    void underlineChanged();
    // Playback moved to a word outside the comfortable band: bring it in view.
    void scrollRequested(TextRange word);
    void openItemChanged(); // the open item's speakers, rate or timecode may differ

protected:
    // As if the user had just typed (tests of the callers that must flush).
    void markEdited() { scheduleRebuild(); }

private:
    void setUp();
    void loadText(const std::optional<MediaItem> &item);
    void applyFrameMargins();
    void onContentsChange(int position, int removed, int added);
    void scheduleRebuild();
    void timeChanged(double t);
    void updateTranslatedWord(double t);
    void refreshOpenItem();
    void setIds(const std::optional<QUuid> &project, const std::optional<QUuid> &media);

    ProjectStore &m_store;
    Settings *m_settings;
    PlayerController *m_player;
    QTextDocument *m_document;
    EditorTextStyle m_style;
    std::optional<QMarginsF> m_margins;
    EditorMaps m_maps;
    QList<HighlightRun> m_highlights;
    qsizetype m_uncertainCount = 0;
    int m_revision = 0;
    std::optional<QUuid> m_projectID;
    std::optional<QUuid> m_mediaID;
    // What the gutter and the status need of the open item, without copying
    // its transcript at every paint.
    QList<Speaker> m_speakers;
    FrameRate m_rate;
    qint64 m_startFrames = 0;
    bool m_editMode = false;
    bool m_rebuildPending = false;
    QTimer m_rebuildTimer;
    int m_internal = 0;
    int m_userInput = 0;
    QList<QTextCursor> m_inserted;
    QTextCursor m_inputStep; // holds the undo step of the outermost input scope
    std::optional<TextRange> m_currentWord;
    std::optional<TextRange> m_currentTransWord;
    bool m_autoScroll = true;
};
