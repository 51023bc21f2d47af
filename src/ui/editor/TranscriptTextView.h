#pragma once

#include "editor/EditorController.h"
#include "editor/EditorMaps.h"

#include <QPointer>
#include <QTimer>
#include <QTextEdit>

#include <optional>
#include <utility>

class QMenu;

// The editor's text view over the controller's document: speakers and
// paragraph timecodes in a gutter on the left, the word being spoken
// underlined, a click seeks playback. Text changes are the user's only in
// edit mode and never on a translation line; Qt has no single hook for that,
// so every way in (keys, input method, paste, middle-click, drop, cut, the
// context menu's delete) is gated here, and text is never dragged.
class TranscriptTextView : public QTextEdit
{
    Q_OBJECT
public:
    // Geometry with the gutter at full width, in pixels from the view's left edge.
    static constexpr qreal textLeft = 204;   // where the text begins
    static constexpr qreal textTop = 26;
    static constexpr qreal textRight = 28;
    static constexpr qreal gutterClick = 196; // clicks left of this are gutter clicks
    static constexpr qreal dividerX = 190;
    // The gutter's full width, its divider included; the text begins
    // textLeft - fullGutter after it whatever its width.
    static constexpr int fullGutter = int(dividerX) + 1;

    explicit TranscriptTextView(EditorController *controller, QWidget *parent = nullptr);

    // Right of the text, what a narrow window leaves of its margin.
    static constexpr int leastTextRight = 8;
    // The gutter and the margin right of the text, at full width.
    static constexpr int fullSides = fullGutter + int(textRight) - leastTextRight;

    // The width the gutter and the margin right of the text share: fullSides
    // where the window has room. Less takes the right margin down to
    // leastTextRight first, then the gutter down to its least (the names are
    // shortened, the timecodes stay whole). Only the view's margins change,
    // never the document, so the undo history keeps its steps.
    void setSideWidth(int width);
    // The gutter's width, its divider included.
    int gutterWidth() const { return m_gutterWidth; }
    // The least width that still shows every timecode whole.
    int leastGutterWidth() const;
    // The view's width that gives a line of the text that many pixels
    // with that much for the sides (its scroll bar counted).
    int widthFor(int sides, int text) const;
    // The gutter, left of the text's viewport.
    QWidget *gutter() const { return m_gutter; }

    EditorController *controller() const { return m_controller; }
    bool editMode() const { return m_editMode; }

    // The edit gate for a change of the characters in range: the editor's own
    // changes pass; the user's only in edit mode and off translation lines
    // (refused with a beep there, and a toast naming what was refused).
    enum class Change { Edit, Cut };
    bool shouldChangeText(TextRange range, Change change = Change::Edit);
    // A range of one character or more that overlaps a translation line
    // (with the separators around it), or a caret strictly inside one (its
    // two edges do not count).
    bool touchesTranslation(TextRange range) const;
    // The paragraph (index into the controller's paragraph map) whose lines,
    // 10 px above and 4 below, hold the viewport y; the earlier one wins.
    std::optional<int> paragraphIndexAtY(qreal y) const;
    // The words a range covers, one rectangle per line, in content coordinates.
    QList<QRectF> rangeRects(TextRange range) const;

    // The context menu: highlight, copy with timecode, export, then the
    // standard items (their cut, copy and delete routed through the gate).
    QMenu *createContextMenu(const QPoint &viewportPos);

public slots:
    // These hide QTextEdit's own (which are not virtual): callers that hold
    // the view as itself, such as the Edit menu, reach these.
    // Outside edit mode copy with timecode when something is selected; in
    // edit mode plain text (copy with timecode keeps its own command).
    void copy();
    // Outside edit mode the same as copy(); in edit mode a gated cut of
    // plain text.
    void cut();
    // Outside edit mode only a step that keeps the words (a highlight, a
    // speaker) is undone or redone, whatever asks (the Edit menu's
    // application shortcuts reach these, not the key handler).
    void undo();
    void redo();

public:
    // Ctrl+Shift+Z and Ctrl+Y, besides the platform's own redo key.
    static bool isRedoKey(const QKeyEvent &event);
    // Besides Ctrl+Space (often the input-method switch on Linux), this key
    // plays and pauses in edit mode.
    static constexpr Qt::Key secondPlayKey = Qt::Key_F5;
    // The key hint of edit mode, with both play keys.
    static QString editModeHint();
    // The speaker menu of a paragraph (index into the paragraph map): the
    // item's speakers, a new speaker, play from here.
    QMenu *createSpeakerMenu(int paragraph);

signals:
    // A click on a paragraph's speaker in the gutter (pending edits applied first).
    void speakerMenuRequested(int paragraph, const QPoint &globalPos);
    // A user change was refused (with a beep).
    void changeRefused();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    static QString refusalText(Change change, bool selected);
    void applyEditMode(bool on);
    void copyPlainText();
    void undoRedo(bool redo);
    bool startsWord(const QTextCursor &cursor) const;
    void applyTheme();
    void onScrollRequested(TextRange word);
    bool scrollIntoView(TextRange range, qreal bottomBand);
    std::optional<TextRange> rangeChangedByKey(const QKeyEvent &event) const;
    void presetTypingFormat(const std::optional<QTextCharFormat> &inherited = std::nullopt);
    std::optional<QTextCharFormat> replacedFormat(const QTextCursor &cursor) const;
    bool isTranslationCharacter(qsizetype index) const;
    void seekToCaret();
    void paintUnderlines(QPainter &painter);
    void updateSearchSelections();
    void onSelectRequested(TextRange range);
    void onRevealRequested(TextRange range);
    void syncSelection();
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    friend class TranscriptGutter;
    void paintGutter(QPainter &painter, const QRect &exposed);
    // A click in the gutter at viewport height y: the speaker menu of the paragraph there.
    void gutterClicked(qreal y, const QPoint &globalPos);
    void followLayout();
    QRectF paragraphLines(const ParaInfo &paragraph) const;
    qreal scrollY() const;

    QPointer<EditorController> m_controller;
    bool m_editMode = false;
    bool m_themeDark = false; // the appearance the colours were last taken from
    bool m_gutterPress = false;
    std::optional<TextRange> m_flash; // a revealed range, shown briefly
    // Where a composition began over a selection, and what that selection
    // began with: the commit that ends it stands for the selection.
    std::optional<std::pair<qsizetype, QTextCharFormat>> m_composingOver;
    QTimer m_flashTimer;
    QWidget *m_gutter = nullptr;
    int m_gutterWidth = fullGutter;
    int m_rightSpare = int(textRight) - leastTextRight; // the right margin beyond its least
};

// Runs the user's own change of the text: the controller gives inserted text
// its typing look when the scope ends.
class UserInputScope
{
public:
    explicit UserInputScope(EditorController *controller, bool asOneStep = true,
                            const std::optional<QTextCharFormat> &replaced = std::nullopt);
    ~UserInputScope();
    UserInputScope(const UserInputScope &) = delete;
    UserInputScope &operator=(const UserInputScope &) = delete;

private:
    QPointer<EditorController> m_controller;
};
