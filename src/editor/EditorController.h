#pragma once

#include "editor/EditorAttributes.h"
#include "editor/EditorMaps.h"
#include "editor/MediaBackend.h"
#include "editor/PlayerController.h"
#include "editor/TranscriptClip.h"
#include "editor/TranscriptText.h"
#include "editor/TimecodeCopy.h"
#include "model/Records.h"

#include <QMarginsF>
#include <QObject>
#include <QSet>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class ProjectStore;
class QKeyEvent;
class QTextDocument;
class Settings;

// A span of media time, in seconds.
struct TimeSpan {
    double start = 0;
    double end = 0;
    bool operator==(const TimeSpan &) const = default;
};

// The words a character range touches: indexes into EditorMaps::words.
struct WordSpan {
    qsizetype first = 0;
    qsizetype last = 0;
    bool operator==(const WordSpan &) const = default;
};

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
    // The text of the open item. Every load makes a new document (filled
    // before any view lays it out) and announces it with documentReplaced.
    QTextDocument *document() const { return m_document; }

    std::optional<QUuid> projectID() const { return m_projectID; }
    std::optional<QUuid> mediaID() const { return m_mediaID; }
    // The open media item as the store has it now.
    std::optional<MediaItem> media() const;
    // The open item's speaker with that id, its name as shown (for the gutter).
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
    // The same for a change of what the text shows (the translation lines,
    // the font size, the colours): the undo history goes on across it.
    void relayText();

    bool hasPendingRebuild() const { return m_rebuildPending; }
    // Stores the pending edit at once (cancels the 0.35 s delay).
    void flushPendingRebuild();
    // Reads the text back into the transcript and the maps; stores it when asked.
    virtual void rebuild(bool save);

    const EditorMaps &maps() const { return m_maps; }
    // Reads the text back (without storing: the edit stays pending) when an
    // edit left the maps behind, so that they describe the text as it is.
    void refreshMaps();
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
    // Input that replaces a selection passes the format of the selection's
    // first character: the new text stands for the old and carries it (the
    // word's times, highlight, speaker), whatever lies before the selection.
    void beginUserInput(bool asOneStep = true, const std::optional<QTextCharFormat> &replaced = std::nullopt);
    void endUserInput();
    // The text the current input put in, when the view knows it better than
    // the document's reports of the change (an input method's cover its
    // whole paragraph): only this range gets the typing look.
    void noteInsertion(TextRange range);
    // Takes away the paragraph break at `position`, joining two paragraphs;
    // where two words meet across it, a space stands in its place (not
    // where a Return had split one word: it comes back whole).
    void joinParagraphs(int position);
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

    // Undo and redo of the text, run by `step` (the view's own, which keeps
    // its caret at the change). In edit mode every step; outside it only a
    // step that leaves the characters as they are (a highlight, a speaker),
    // stored at once: a step that would change words waits for edit mode,
    // and a toast says so. True when the text changed.
    bool undoRedo(bool redo, const std::function<void()> &step);

    // --- Selection, highlights and search ---
    // The words a character range touches; a caret touches the word it sits
    // in or before, not the one it follows.
    std::optional<WordSpan> wordSpan(TextRange range) const;
    // The media time a character range covers, widened by the translated
    // sentences it overlaps; nothing when it covers no time.
    std::optional<TimeSpan> timeRange(TextRange range) const;
    // The text view's selection (document positions), kept in step by the view.
    TextRange textSelection() const { return m_textSelection; }
    void setTextSelection(TextRange range);
    // Selects a range in the text (the view follows through selectRequested).
    void selectText(TextRange range);
    // The time span of the selected words, or nothing.
    std::optional<TimeSpan> selection() const { return m_selection; }
    // Recomputes selection() from the text selection.
    void selectionChanged();
    // Highlights the selected words, or removes their highlight when all of
    // them are highlighted: one undo step, stored at once.
    void toggleHighlight();

    QString searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &query);
    // Every match of the query (case and accents ignored), in text order.
    const QList<TextRange> &searchMatches() const { return m_searchMatches; }
    qsizetype searchIndex() const { return m_searchIndex; }
    void setSearchIndex(qsizetype index);
    // Finds and colours the matches; with scroll, reveals the current one.
    void applySearch(bool scroll);
    // +1 next, -1 previous, wrapping at both ends.
    void searchNext(int step);
    // Brings a range into view and seeks to the first word ending after its
    // start, or to the start of the translated sentence its start lies in.
    void reveal(TextRange range);
    // The start of the translated sentence whose line holds a text position
    // (either edge included); nothing outside translation lines.
    std::optional<double> translationStartAt(qsizetype position) const;
    // Selects a highlighted passage of the highlights list and seeks to it.
    void select(const HighlightRun &run);
    // The search field takes the focus when this is set; it sets it back.
    bool focusSearch() const { return m_focusSearch; }
    void setFocusSearch(bool on);
    void requestFocusSearch() { setFocusSearch(true); }

    // --- Uncertain words and removed passages ---
    // Selects and reveals the next uncertain stretch after the selection,
    // wrapping around; a toast when there is none.
    void nextUncertain();
    // Puts a passage removed by quality control back into the transcript as
    // uncertain words and drops it from the report.
    void restore(const QCItem &passage);

    // --- Copy and clip export ---
    // The selection as plain text framed by its timecodes, on the clipboard.
    void copyWithTimecode();
    // What copyWithTimecode() puts on the clipboard, or nothing when it copies nothing.
    std::optional<TimecodeCopy::Copied> timecodeCopyText();
    // The transcript characters of a range, without its translation lines.
    QString originalText(TextRange range) const;
    // A range as plain text for the standard copy: its transcript
    // characters as they stand, a line break between paragraphs, the
    // translation lines left out (or the translation line alone, when only
    // that is selected).
    QString plainText(TextRange range) const;
    // The copy of edit mode: plainText() on the clipboard, and beside it
    // the words with their times, marks, paragraphs and sentences
    // (TranscriptClip), so that a paste gives them back; `cut` when the
    // words leave the text.
    void copyPlain(TextRange range, bool cut = false);
    // The words of a range as copyPlain() puts them on the clipboard.
    TranscriptClip::Clip clipOf(TextRange range) const;
    // Inserts pasted text at the cursor (over its selection): the clip of
    // `structured` when it is one and matches the text, else the text as
    // plain, untimed text.
    void insertPasted(QTextCursor &cursor, const QString &text, const QByteArray &structured = {});
    // Hands the selection's time span to the clip exporter.
    void exportClip();
    using ClipExporter = std::function<void(const QUuid &project, const MediaItem &media, double start, double end)>;
    void setClipExporter(ClipExporter exporter) { m_clipExporter = std::move(exporter); }

    // --- Speakers ---
    // Gives a paragraph (index into maps().paragraphs) a speaker: one undo
    // step, stored at once.
    void setSpeaker(qsizetype paragraph, const QString &speakerId);
    // Creates the next speaker ("S" + n) and gives it the paragraph; its id.
    std::optional<QString> assignNewSpeaker(qsizetype paragraph);
    void renameSpeaker(const QString &speakerId, const QString &name);
    // The same for a speaker of any item (a name typed for the item shown
    // before a switch); the open item's labels follow when it is that one.
    void renameSpeaker(const QUuid &project, const QUuid &media, const QString &speakerId, const QString &name);
    // Seeks to the paragraph's start and plays, whether or not it was playing.
    void playFromParagraph(qsizetype paragraph);
    // The speaker a new one gets after these.
    static Speaker newSpeaker(const QList<Speaker> &speakers);

public slots:
    // The processing job is about to replace, or has replaced, a transcript.
    void onTranscriptAboutToBeReplaced(const QUuid &project, const QUuid &media);
    void onTranscriptReplaced(const QUuid &project, const QUuid &media);

signals:
    void openChanged();
    void editModeChanged(bool on);
    void focusSearchRequested();
    void focusSearchChanged(bool on);
    // The time span of the selection changed (selection()).
    void selectionUpdated();
    // The view should select this range (and scroll it into view).
    void selectRequested(TextRange range);
    // The view should bring this range into view and flash it.
    void revealRequested(TextRange range);
    // The view should take the keyboard focus (a highlighted passage was chosen).
    void focusTextRequested();
    // Matches, current match or query changed.
    void searchChanged();
    // A load made a new document: views show it instead (the old one goes away).
    void documentReplaced(QTextDocument *document);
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
    void attachDocument(QTextDocument *document);
    void loadText(const std::optional<MediaItem> &item, bool keepHistory = false);
    // The transcripts the old document's undo and redo steps give, added to
    // those carried across earlier loads.
    void carryHistory(QTextDocument &old, const std::optional<MediaItem> &item);
    // An undo or redo past the document's own steps: the transcript carried
    // from before the last display change.
    bool carriedUndoRedo(bool redo);
    // Gives the paragraphs the current input made an id and a speaker of
    // their own.
    void idNewParagraphs();
    void insertClip(QTextCursor &cursor, const TranscriptClip::Clip &clip, const QSet<QUuid> &present,
                    const QSet<std::pair<double, double>> &spoken);
    // The transcript and maps the text holds now (nothing stored).
    ReadBackResult readNow() const;
    void applyFrameMargins();
    void onContentsChange(int position, int removed, int added);
    void scheduleRebuild();
    bool splitsOneWord(int position) const;
    void timeChanged(double t);
    void updateTranslatedWord(double t);
    void refreshOpenItem();
    void setIds(const std::optional<QUuid> &project, const std::optional<QUuid> &media);
    // Runs an attribute change of the editor's own over range as one undo
    // step and stores it at once.
    void changeAttributes(TextRange range, const std::function<void()> &change);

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
    int m_replaying = 0; // an undo or redo step of the document is running
    int m_userInput = 0;
    QList<QTextCursor> m_inserted;
    QTextCursor m_inputStep; // holds the undo step of the outermost input scope
    std::optional<QTextCharFormat> m_replaced; // what the outermost scope's input stands for
    QTextCursor m_notedInsertion;
    int m_blocksBefore = 0;           // blocks when the outermost input scope opened
    std::pair<int, int> m_touched;    // the positions its changes reached
    bool m_keepInserted = false; // what the outermost scope inserts keeps its formats
    bool m_mapsStale = false;
    int m_splitAt = -1; // the paragraph break the last edit inserted, or -1
    TextRange m_textSelection;
    std::optional<TimeSpan> m_selection;
    QString m_searchQuery;
    QList<TextRange> m_searchMatches;
    qsizetype m_searchIndex = 0;
    bool m_focusSearch = false;
    ClipExporter m_clipExporter;
    // The transcripts of the undo and redo steps from before the last
    // display change (the last one is the next step); dropped when another
    // text is loaded.
    QList<Transcript> m_pastUndo;
    QList<Transcript> m_pastRedo;
    std::optional<TextRange> m_currentWord;
    std::optional<TextRange> m_currentTransWord;
    bool m_autoScroll = true;
};
