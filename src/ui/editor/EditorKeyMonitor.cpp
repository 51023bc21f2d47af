/*
 * A single application-wide event filter, created on the first install and parented to qApp, sends
 * key presses to the editor controller's transport keys. It acts only while a media item is open,
 * the transcript view is visible and its window active, and focus is not in a widget that takes
 * text. Each install call rebinds the controller and view. undoTarget applies the same checks to
 * decide whether undo goes to the view.
 */
#include "ui/editor/EditorKeyMonitor.h"

#include "editor/EditorController.h"
#include "ui/editor/TranscriptTextView.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

EditorKeyMonitor *g_monitor = nullptr;

// Read-only text edits and non-editable combo boxes count as not taking text.
bool takesText(const QWidget *w)
{
    if (qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w))
        return true;
    if (const auto *combo = qobject_cast<const QComboBox *>(w))
        return combo->isEditable();
    if (const auto *edit = qobject_cast<const QTextEdit *>(w))
        return !edit->isReadOnly();
    if (const auto *edit = qobject_cast<const QPlainTextEdit *>(w))
        return !edit->isReadOnly();
    return false;
}

} // namespace

void EditorKeyMonitor::install(EditorController *controller, TranscriptTextView *view)
{
    if (!g_monitor) {
        // Created once; later installs only swap the targets.
        g_monitor = new EditorKeyMonitor(qApp);
        qApp->installEventFilter(g_monitor);
    }
    g_monitor->m_controller = controller;
    g_monitor->m_view = view;
}

EditorKeyMonitor *EditorKeyMonitor::instance()
{
    return g_monitor;
}

TranscriptTextView *EditorKeyMonitor::undoTarget()
{
    if (!g_monitor)
        return nullptr;
    TranscriptTextView *view = g_monitor->m_view;
    if (!g_monitor->m_controller || !g_monitor->m_controller->mediaID() || !view || !view->isVisible())
        return nullptr;
    if (QApplication::activeWindow() != view->window())
        return nullptr;
    QWidget *focus = QApplication::focusWidget();
    // With no focus widget, takesText(nullptr) is false, so the view becomes the target.
    return focus == view || !takesText(focus) ? view : nullptr;
}

bool EditorKeyMonitor::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto *receiver = static_cast<QWidget *>(watched);
    // A key travels up from the focus widget: decide once, where it starts.
    QWidget *focus = QApplication::focusWidget();
    // With a focus widget, only the delivery to that widget is handled; without one, only the
    // delivery to the window. Without this check, a key passed up to parent widgets would be
    // handled more than once.
    if (focus ? receiver != focus : !receiver->isWindow())
        return false;
    if (!m_controller || !m_controller->mediaID() || !m_view || !m_view->isVisible())
        return false;
    if (receiver->window() != m_view->window() || QApplication::activeWindow() != m_view->window())
        return false;
    // Keys go untouched while a dialog or popup is open.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return false;
    if (focus == m_view || takesText(focus))
        return false;
    // The controller's answer decides whether the key is consumed or continues to its widget.
    return m_controller->handleTransportKey(*static_cast<QKeyEvent *>(event));
}
