#include "ui/shell/MenuBar.h"

#include "app/AppModel.h"
#include "editor/EditorController.h"
#include "base/L.h"
#include "model/ProjectStore.h"
#include "ui/editor/TranscriptTextView.h"
#include "ui/shell/WindowRegistry.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

namespace {

QString fr(const char *f, const char *e)
{
    return L::tr(QString::fromUtf8(f), QString::fromUtf8(e));
}

QAction *item(QMenu *menu, const QString &title, const QKeySequence &shortcut, std::function<void()> action)
{
    QString text = title;
    text.replace(QLatin1Char('&'), QLatin1String("&&"));
    QAction *a = menu->addAction(text);
    if (!shortcut.isEmpty()) {
        a->setShortcut(shortcut);
        a->setShortcutContext(Qt::ApplicationShortcut);
    }
    QObject::connect(a, &QAction::triggered, menu, [action = std::move(action)] { action(); });
    return a;
}

// Qt has no responder chain: the standard editing items act on whatever
// text widget has the focus.
template <typename F>
void onFocused(F act)
{
    QWidget *w = QApplication::focusWidget();
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(w))
        w = spin->findChild<QLineEdit *>();
    if (auto *combo = qobject_cast<QComboBox *>(w))
        w = combo->lineEdit();
    if (auto *e = qobject_cast<QLineEdit *>(w))
        act(e);
    else if (auto *e = qobject_cast<TranscriptTextView *>(w)) // its own copy and gated cut
        act(e);
    else if (auto *e = qobject_cast<QTextEdit *>(w))
        act(e);
    else if (auto *e = qobject_cast<QPlainTextEdit *>(w))
        act(e);
}

void addEditingItems(QMenu *edit)
{
    item(edit, fr("Annuler", "Undo"), QKeySequence::Undo,
         [] { onFocused([](auto *e) { e->undo(); }); });
    item(edit, fr("Rétablir", "Redo"), QKeySequence::Redo,
         [] { onFocused([](auto *e) { e->redo(); }); });
    edit->addSeparator();
    item(edit, fr("Couper", "Cut"), QKeySequence::Cut,
         [] { onFocused([](auto *e) { e->cut(); }); });
    item(edit, fr("Copier", "Copy"), QKeySequence::Copy,
         [] { onFocused([](auto *e) { e->copy(); }); });
    item(edit, fr("Coller", "Paste"), QKeySequence::Paste,
         [] { onFocused([](auto *e) { e->paste(); }); });
    item(edit, fr("Tout sélectionner", "Select All"), QKeySequence::SelectAll,
         [] { onFocused([](auto *e) { e->selectAll(); }); });
}

} // namespace

namespace {
QString editModeTitle(const EditorController &editor)
{
    return editor.editMode() ? fr("Quitter le mode édition", "Leave Edit Mode")
                             : fr("Mode édition du texte", "Text Edit Mode");
}
} // namespace

void MenuBar::build(QMenuBar *bar, AppModel &model, WindowRegistry &windows)
{
    // clear() only takes the menus off the bar; they are its children and
    // would live on, with their actions and shortcuts.
    const QList<QMenu *> previous = bar->findChildren<QMenu *>(Qt::FindDirectChildrenOnly);
    bar->clear();
    for (QMenu *menu : previous) {
        menu->setParent(nullptr);
        menu->deleteLater(); // a queued rebuild may come from one of its items
    }
    AppModel *m = &model;
    WindowRegistry *w = &windows;
    EditorController *editor = &model.editor();
    PlayerController *player = editor->player();
    ProjectStore *store = &model.store();

    QMenu *file = bar->addMenu(fr("&Fichier", "&File"));
    item(file, fr("Nouveau projet…", "New Project…"), QKeySequence(Qt::CTRL | Qt::Key_N),
         [m] { m->setShowNewProject(true); });
    item(file, fr("Importer des fichiers audio/vidéo…", "Import Audio/Video Files…"),
         QKeySequence(Qt::CTRL | Qt::Key_I), [m] { m->importMedia(); });
    item(file, fr("Ouvrir un projet…", "Open Project…"), QKeySequence(Qt::CTRL | Qt::Key_O),
         [m] { m->openProjectFolder(); });
    item(file, fr("Fermer le projet", "Close Project"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W),
         [editor, store] {
             editor->close();
             store->closeProject();
         });
    file->addSeparator();
    item(file, fr("Renommer le projet…", "Rename Project…"), {},
         [m, store] { m->setRenameProject(store->selectedProjectID()); });
    item(file, fr("Afficher le projet dans le gestionnaire de fichiers", "Show Project in File Manager"), {},
         [store] {
             if (const auto id = store->selectedProjectID())
                 store->revealProject(*id);
         });
    item(file, fr("Gérer les projets et l'espace disque…", "Manage Projects and Disk Space…"), {},
         [w] { w->open(QStringLiteral("projects")); });
    file->addSeparator();
    item(file, fr("Exporter la transcription / les highlights…", "Export Transcript / Highlights…"),
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), [m] { m->setShowExport(true, false); });
    item(file, fr("Exporter le segment vidéo sélectionné…", "Export Selected Video Segment…"),
         QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_E), [editor] { editor->exportClip(); });
    file->addSeparator();
    item(file, fr("Préférences…", "Preferences…"), QKeySequence(Qt::CTRL | Qt::Key_Comma),
         [w] { w->open(QStringLiteral("prefs")); });
    file->addSeparator();
    item(file, fr("Quitter", "Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), [] { QApplication::quit(); });

    QMenu *edit = bar->addMenu(fr("É&dition", "&Edit"));
    addEditingItems(edit);
    edit->addSeparator();
    item(edit, fr("Rechercher dans la transcription", "Search the Transcript"), QKeySequence(Qt::CTRL | Qt::Key_F),
         [editor] { editor->requestFocusSearch(); });
    item(edit, fr("Résultat suivant", "Next Result"), QKeySequence(Qt::CTRL | Qt::Key_G),
         [editor] { editor->searchNext(+1); });
    item(edit, fr("Résultat précédent", "Previous Result"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G),
         [editor] { editor->searchNext(-1); });
    item(edit, fr("Mot incertain suivant", "Next Uncertain Word"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_U),
         [editor] { editor->nextUncertain(); });
    edit->addSeparator();
    item(edit, fr("Copier avec timecode", "Copy with Timecode"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
         [editor] { editor->copyWithTimecode(); });
    item(edit, fr("Surligner / retirer le surlignage", "Highlight / Remove Highlight"),
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H), [editor] { editor->toggleHighlight(); });
    item(edit, fr("Traduire la transcription…", "Translate Transcript…"),
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T), [m, editor] {
             if (editor->projectID() && editor->mediaID())
                 m->setTranslateMedia(MediaRef{*editor->projectID(), *editor->mediaID()});
         });
    QAction *editMode = item(edit, editModeTitle(*editor), QKeySequence(Qt::CTRL | Qt::Key_E),
                             [editor] { editor->setEditMode(!editor->editMode()); });
    // Retitled in place; the connection goes with the action.
    QObject::connect(editor, &EditorController::editModeChanged, editMode,
                     [editMode, editor] { editMode->setText(editModeTitle(*editor)); });

    QMenu *playback = bar->addMenu(fr("&Lecture", "&Playback"));
    item(playback, fr("Lecture / Pause    (Espace)", "Play / Pause    (Space)"), {},
         [player] { player->togglePlay(); });
    item(playback, fr("Reculer    (J)", "Reverse    (J)"), {}, [player] { player->pressJ(); });
    item(playback, fr("Pause    (K)", "Pause    (K)"), {}, [player] { player->pause(); });
    item(playback, fr("Avancer    (L)", "Forward    (L)"), {}, [player] {
        player->pressL();
    });
    playback->addSeparator();
    item(playback, fr("Reculer de 5 secondes", "Back 5 Seconds"), QKeySequence(Qt::ALT | Qt::Key_Left),
         [player] { player->seek(std::max(0.0, player->time() - 5), true); });
    item(playback, fr("Avancer de 5 secondes", "Forward 5 Seconds"), QKeySequence(Qt::ALT | Qt::Key_Right),
         [player] { player->seek(std::max(0.0, player->time() + 5), true); });

    QMenu *help = bar->addMenu(fr("&Aide", "&Help"));
    item(help, fr("Manuel de Palomet", "Palomet Manual"), QKeySequence(Qt::Key_F1),
         [w] { w->open(QStringLiteral("help")); });
    help->addSeparator();
    item(help, fr("À propos de Palomet", "About Palomet"), {}, [w] { w->open(QStringLiteral("about")); });
}

QList<MenuBar::Entry> MenuBar::entries(const QMenuBar *bar)
{
    QList<Entry> out;
    for (QAction *menuAction : bar->actions()) {
        QMenu *menu = menuAction->menu();
        if (!menu)
            continue;
        QString menuTitle = menu->title();
        menuTitle.remove(QLatin1Char('&'));
        for (QAction *a : menu->actions()) {
            if (a->isSeparator())
                continue;
            QString title = a->text();
            title.replace(QLatin1String("&&"), QLatin1String("&"));
            out.append({menuTitle, title, a->shortcut()});
        }
    }
    return out;
}
