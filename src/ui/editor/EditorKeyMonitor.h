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

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;

    QPointer<EditorController> m_controller;
    QPointer<TranscriptTextView> m_view;
};
