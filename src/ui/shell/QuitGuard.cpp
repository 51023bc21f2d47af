/*
 * Holds the application's Quit event back while some project's changes could not be written.
 * eventFilter, installed on the application object, catches each Quit that no stop signal caused.
 * keepOpen then flushes the editor and saves everything while waiting. Only when something stays
 * unsaved does it run a modal question built from questionText. m_question points at that box
 * while exec runs, so a second Quit arriving meanwhile is swallowed.
 */
#include "ui/shell/QuitGuard.h"

#include "app/QuitSignals.h"
#include "base/L.h"
#include "editor/EditorController.h"
#include "model/ProjectStore.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>

QuitGuard::QuitGuard(ProjectStore &store, EditorController *editor, std::function<QWidget *()> window,
                     QObject *parent)
    : QObject(parent), m_store(store), m_editor(editor), m_window(std::move(window))
{
}

bool QuitGuard::eventFilter(QObject *watched, QEvent *event)
{
    // Only a Quit sent to the application object itself is judged; any other event, or a Quit
    // after a stop signal, goes on untouched.
    if (event->type() != QEvent::Quit || watched != QCoreApplication::instance() || QuitSignals::received())
        return QObject::eventFilter(watched, event);
    // Asked again while the question is up: the question answers it.
    if (m_question || keepOpen()) {
        // Ignored and consumed, this Quit never reaches the application, which keeps running;
        // returning false below lets the quit proceed.
        event->ignore();
        return true;
    }
    return false;
}

QString QuitGuard::questionText() const
{
    QStringList lines;
    // One line per unsaved project; an id whose project is gone from the store is skipped, so
    // there can be fewer lines than unsaved ids.
    for (const QUuid &id : m_store.unsavedProjects()) {
        const std::optional<Project> project = m_store.project(id);
        if (!project)
            continue;
        lines << L::tr(QStringLiteral("« %1 » : %2"), QStringLiteral("“%1”: %2"))
                     .arg(project->name, m_store.unsavedReason(id));
    }
    return L::tr(QStringLiteral("Les dernières modifications de ces projets n’ont pas pu être enregistrées :\n%1\n\n"
                                "Si vous quittez maintenant, elles seront perdues. Libérez de la place ou "
                                "corrigez le problème, puis quittez à nouveau : Palomet réessaiera d’enregistrer."),
                 QStringLiteral("The latest changes of these projects could not be saved:\n%1\n\n"
                                "If you quit now, they will be lost. Free some space or fix the problem, "
                                "then quit again: Palomet will try to save them again."))
        .arg(lines.join(QLatin1Char('\n')));
}

bool QuitGuard::keepOpen()
{
    // The editor's pending edit is stored first, so the save below includes it.
    if (m_editor)
        m_editor->flushPendingRebuild();
    // An empty result from the save means nothing failed, and the quit goes ahead with no
    // question.
    if (m_store.saveAllAndWait().isEmpty())
        return false;

    QWidget *window = m_window ? m_window() : nullptr; // shown again when the last window was closed
    QMessageBox box(window);
    m_question = &box;
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(L::tr(QStringLiteral("Modifications non enregistrées"), QStringLiteral("Unsaved changes")));
    box.setTextFormat(Qt::PlainText); // project names come from documents
    box.setText(L::tr(QStringLiteral("Des modifications n’ont pas pu être enregistrées."),
                      QStringLiteral("Some changes could not be saved.")));
    box.setInformativeText(questionText());
    QPushButton *keep = box.addButton(L::tr(QStringLiteral("Garder Palomet ouvert"), QStringLiteral("Keep Palomet Open")),
                                      QMessageBox::RejectRole);
    QPushButton *quit = box.addButton(L::tr(QStringLiteral("Quitter sans enregistrer"), QStringLiteral("Quit Without Saving")),
                                      QMessageBox::DestructiveRole);
    keep->setObjectName(QStringLiteral("keepOpen"));
    quit->setObjectName(QStringLiteral("quitAnyway"));
    // The safe answer is the one Return and Escape give.
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    box.exec();
    // Escape and Return both land on the keep button, so only an explicit click on the quit button
    // lets the application close.
    const bool quitting = box.clickedButton() == quit;
    // Cleared before returning, so a later Quit is judged afresh instead of being swallowed.
    m_question = nullptr;
    return !quitting;
}
