#pragma once

#include <QObject>
#include <QPointer>

class EditorController;
class TranscriptTextView;

// The transport keys (Space, J, K, L, the arrows) for the whole main window
// while the editor is on screen, whichever of its views has the focus. One
// application event filter, installed with the first editor shown; it lets
// every key through unless the editor's text view is visible in the active
// window, an item is open, the focus is neither in the text view (which
// routes keys itself) nor in a field that takes text, and no dialog or menu
// is up.
class EditorKeyMonitor : public QObject
{
    Q_OBJECT
public:
    // Installs the monitor on first use and points it at this editor and view.
    static void install(EditorController *controller, TranscriptTextView *view);
    static EditorKeyMonitor *instance();
    // The editor's text view when Undo and Redo are its: an item is open,
    // the view is on screen in the active window, and the focus is the view
    // or a widget without an undo of its own (a button, a tab, a list).
    // Nothing otherwise: a field being typed in keeps its own undo.
    static TranscriptTextView *undoTarget();

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;

    QPointer<EditorController> m_controller;
    QPointer<TranscriptTextView> m_view;
};
