#pragma once

#include "ui/editor/EditorContext.h"
#include "ui/shell/CentralRoom.h"

#include <QTimer>
#include <QWidget>

class BadgeButton;
class Badge;
class FileMenuButton;
class FillBox;
class KitButton;
class QAbstractButton;
class QMenu;
class SearchField;
class SidePanel;
class SymbolView;
class TextLabel;
class ToolBarLayout;
class TranscriptTextView;

// The screen of a ready media item: a top bar (back to the project, the
// file menu, badges, last save, search, export), a tool bar (edit mode,
// highlight, copy, translate, clip, and the selection's timecodes or the
// key hint), the transcript and the side panel. It opens its item in the
// editor; taking it down leaves the editor open. On a narrow window the side
// panel and then the text's gutter give up width, down to what they need,
// before a line of the transcript gets shorter than lineCharacters.
class EditorScreen : public QWidget, public CentralRoom
{
    Q_OBJECT
public:
    // The side panel starts on the tab PL_TAB names (0 when unset or unreadable).
    explicit EditorScreen(const EditorContext &context, QWidget *parent = nullptr);
    EditorScreen(qint64 initialTab, const EditorContext &context, QWidget *parent = nullptr);

    // About this many characters of the transcript make a line that reads
    // well; the width is taken from the text's own font and size.
    static constexpr int lineCharacters = 42;
    int roomWanted() const override;

    // Shows another media item of the project in place: the side panel keeps its tab.
    void showMedia(const QUuid &media);
    QUuid media() const { return m_context.media; }

    TranscriptTextView *textView() const { return m_text; }
    SidePanel *sidePanel() const { return m_panel; }
    SearchField *searchField() const { return m_search; }
    KitButton *backButton() const { return m_back; }
    FileMenuButton *fileMenuButton() const { return m_fileButton; }
    QMenu *fileMenu() const { return m_fileMenu; }
    BadgeButton *timecodeBadge() const { return m_tcBadge; }
    Badge *rateBadge() const { return m_rateBadge; }
    Badge *languageBadge() const { return m_languageBadge; }
    Badge *offlineBadge() const { return m_offlineBadge; }
    QWidget *savedLabel() const { return m_saved; }
    TextLabel *savedText() const { return m_savedText; }
    KitButton *exportButton() const { return m_export; }
    KitButton *editButton() const { return m_edit; }
    KitButton *highlightButton() const { return m_highlight; }
    KitButton *copyButton() const { return m_copy; }
    KitButton *translateButton() const { return m_translate; }
    KitButton *clipButton() const { return m_clip; }
    TextLabel *hintLabel() const { return m_hint; }
    TextLabel *selectionLabel() const { return m_selectionText; }
    QWidget *toolBar() const { return m_toolBar; }
    ToolBarLayout *toolBarLayout() const { return m_toolRow; }
    // "No speech was found in this file", over the text of a file without words.
    TextLabel *noSpeechLabel() const { return m_noSpeech; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int lineWidth() const;
    void fitWidths();
    QWidget *buildTopBar();
    QWidget *buildToolBar();
    void wire();
    void refreshTopBar();
    void refreshSaved();
    void refreshToolBar();
    void refreshSearch();
    void fillFileMenu();
    void checkSource();

    EditorContext m_context;
    TranscriptTextView *m_text = nullptr;
    SidePanel *m_panel = nullptr;
    SearchField *m_search = nullptr;
    KitButton *m_back = nullptr;
    FileMenuButton *m_fileButton = nullptr;
    QMenu *m_fileMenu = nullptr;
    BadgeButton *m_tcBadge = nullptr;
    Badge *m_rateBadge = nullptr;
    Badge *m_languageBadge = nullptr;
    Badge *m_offlineBadge = nullptr;
    QWidget *m_saved = nullptr;
    TextLabel *m_savedText = nullptr;
    SymbolView *m_savedIcon = nullptr;
    // The unsaved state and its reason wrap at this width.
    static constexpr int unsavedWidth = 420;
    KitButton *m_export = nullptr;
    KitButton *m_edit = nullptr;
    KitButton *m_highlight = nullptr;
    KitButton *m_copy = nullptr;
    KitButton *m_translate = nullptr;
    KitButton *m_clip = nullptr;
    FillBox *m_selectionBox = nullptr;
    TextLabel *m_selectionText = nullptr;
    TextLabel *m_hint = nullptr;
    QWidget *m_toolBar = nullptr;
    ToolBarLayout *m_toolRow = nullptr;
    TextLabel *m_noSpeech = nullptr;
    QTimer m_sourceTimer;
};
