/*
 * Builds the menu bar from one table of commands, each with French and English titles and its
 * shortcuts, and serves the same table to the manual through shortcuts(). build() may run again on
 * a bar, and first disposes of the previous menus. The actions capture raw pointers to the model,
 * registry, editor, player and store, so these must outlive the menus. The editing items act on
 * the focused text widget, and entries() reads a built bar back as titles and shortcuts.
 */
#include "ui/shell/MenuBar.h"
#include "ui/shell/KeyNames.h"

#include "app/AppModel.h"
#include "editor/EditorController.h"
#include "base/L.h"
#include "model/ProjectStore.h"
#include "ui/editor/EditorKeyMonitor.h"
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

// Every item with its titles and keys, in menu order: the menus and the
// manual's table of shortcuts read this one list, so they cannot drift.
struct Command {
    const char *id;
    const char *fr;
    const char *en;
    // Empty means the menu sets no shortcut; keyFr may then name a key that is shown only in the
    // title.
    QList<QKeySequence> keys;
    const char *keyFr = nullptr; // a key the editor's key monitor answers, shown in the title
    const char *keyEn = nullptr;
};

// Built once on first use. Ids must be unique, since command() returns the first match.
const QList<Command> &commands()
{
    using K = QKeySequence;
    static const QList<Command> list = {
        {"new", "Nouveau projet…", "New Project…", {K(Qt::CTRL | Qt::Key_N)}},
        {"import", "Importer des fichiers audio/vidéo…", "Import Audio/Video Files…", {K(Qt::CTRL | Qt::Key_I)}},
        {"open", "Ouvrir un projet…", "Open Project…", {K(Qt::CTRL | Qt::Key_O)}},
        {"close", "Fermer le projet", "Close Project", {K(Qt::CTRL | Qt::SHIFT | Qt::Key_W)}},
        {"rename", "Renommer le projet…", "Rename Project…", {}},
        {"reveal", "Afficher le projet dans le gestionnaire de fichiers", "Show Project in File Manager", {}},
        {"projects", "Gérer les projets et l'espace disque…", "Manage Projects and Disk Space…", {}},
        {"export", "Exporter la transcription / les highlights…", "Export Transcript / Highlights…",
         {K(Qt::CTRL | Qt::SHIFT | Qt::Key_E)}},
        {"clip", "Exporter le segment vidéo sélectionné…", "Export Selected Video Segment…",
         {K(Qt::CTRL | Qt::ALT | Qt::Key_E)}},
        {"prefs", "Préférences…", "Preferences…", {K(Qt::CTRL | Qt::Key_Comma)}},
        {"quit", "Quitter", "Quit", {K(Qt::CTRL | Qt::Key_Q)}},
        {"undo", "Annuler", "Undo", {K(Qt::CTRL | Qt::Key_Z)}},
        {"redo", "Rétablir", "Redo", {K(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), K(Qt::CTRL | Qt::Key_Y)}},
        {"cut", "Couper", "Cut", {K(Qt::CTRL | Qt::Key_X)}},
        {"copy", "Copier", "Copy", {K(Qt::CTRL | Qt::Key_C)}},
        {"paste", "Coller", "Paste", {K(Qt::CTRL | Qt::Key_V)}},
        {"selectAll", "Tout sélectionner", "Select All", {K(Qt::CTRL | Qt::Key_A)}},
        {"search", "Rechercher dans la transcription", "Search the Transcript", {K(Qt::CTRL | Qt::Key_F)}},
        {"next", "Résultat suivant", "Next Result", {K(Qt::CTRL | Qt::Key_G)}},
        {"previous", "Résultat précédent", "Previous Result", {K(Qt::CTRL | Qt::SHIFT | Qt::Key_G)}},
        {"uncertain", "Mot incertain suivant", "Next Uncertain Word", {K(Qt::CTRL | Qt::ALT | Qt::Key_U)}},
        {"copyTimecode", "Copier avec timecode", "Copy with Timecode", {K(Qt::CTRL | Qt::SHIFT | Qt::Key_C)}},
        {"highlight", "Surligner / retirer le surlignage", "Highlight / Remove Highlight",
         {K(Qt::CTRL | Qt::SHIFT | Qt::Key_H)}},
        {"translate", "Traduire la transcription…", "Translate Transcript…", {K(Qt::CTRL | Qt::SHIFT | Qt::Key_T)}},
        {"editMode", "Mode édition du texte", "Text Edit Mode", {K(Qt::CTRL | Qt::Key_E)}},
        {"play", "Lecture / Pause", "Play / Pause", {}, "Espace", "Space"},
        {"reverse", "Reculer", "Reverse", {}, "J", "J"},
        {"pause", "Pause", "Pause", {}, "K", "K"},
        {"forward", "Avancer", "Forward", {}, "L", "L"},
        {"back5", "Reculer de 5 secondes", "Back 5 Seconds", {K(Qt::ALT | Qt::Key_Left)}},
        {"forward5", "Avancer de 5 secondes", "Forward 5 Seconds", {K(Qt::ALT | Qt::Key_Right)}},
        {"manual", "Manuel de Palomet", "Palomet Manual", {K(Qt::Key_F1)}},
        {"about", "À propos de Palomet", "About Palomet", {}},
    };
    return list;
}

// Every id passed in must be in the table; an unknown one reaches Q_UNREACHABLE.
const Command &command(const char *id)
{
    for (const Command &c : commands())
        if (qstrcmp(c.id, id) == 0)
            return c;
    Q_UNREACHABLE();
}

// Picks the French or English text through L::tr; the table's literals are UTF-8, hence fromUtf8.
QString fr(const char *f, const char *e)
{
    return L::tr(QString::fromUtf8(f), QString::fromUtf8(e));
}

// Worked: "play" in English gives "Play / Pause    (Space)". The key appears only as text, and no
// shortcut is set for it.
QString titleOf(const Command &c)
{
    QString title = fr(c.fr, c.en);
    if (c.keyFr)
        title += QStringLiteral("    (") + fr(c.keyFr, c.keyEn) + QLatin1Char(')');
    return title;
}

QAction *item(QMenu *menu, const QString &title, const QList<QKeySequence> &shortcuts, std::function<void()> action)
{
    QString text = title;
    // Doubled ampersands show as one instead of marking a mnemonic; entries() undoes this.
    text.replace(QLatin1Char('&'), QLatin1String("&&"));
    QAction *a = menu->addAction(text);
    if (!shortcuts.isEmpty()) {
        a->setShortcuts(shortcuts);
        // Application-wide, so the keys work in every window, not only the one that holds this
        // bar.
        a->setShortcutContext(Qt::ApplicationShortcut);
    }
    QObject::connect(a, &QAction::triggered, menu, [action = std::move(action)] { action(); });
    return a;
}

QAction *item(QMenu *menu, const char *id, std::function<void()> action)
{
    const Command &c = command(id);
    return item(menu, titleOf(c), c.keys, std::move(action));
}

// Qt has no responder chain: the standard editing items act on whatever
// text widget has the focus.
template <typename F>
void onFocused(F act)
{
    // Spin boxes and editable combo boxes give their inner line edit. A combo box with no line
    // edit gives nullptr, and nothing acts.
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

// While a transcript is open, Undo and Redo are its wherever the focus is
// in its window (a tab, a button), unless a field has an undo of its own.
void undoOrRedo(bool redo)
{
    // The editor key monitor's target is asked first; only when it gives nullptr does the focused
    // field undo or redo.
    if (TranscriptTextView *view = EditorKeyMonitor::undoTarget()) {
        redo ? view->redo() : view->undo();
        return;
    }
    onFocused([redo](auto *e) { redo ? e->redo() : e->undo(); });
}

void addEditingItems(QMenu *edit)
{
    item(edit, "undo", [] { undoOrRedo(false); });
    item(edit, "redo", [] { undoOrRedo(true); });
    edit->addSeparator();
    item(edit, "cut",
         [] { onFocused([](auto *e) { e->cut(); }); });
    item(edit, "copy",
         [] { onFocused([](auto *e) { e->copy(); }); });
    item(edit, "paste",
         [] { onFocused([](auto *e) { e->paste(); }); });
    item(edit, "selectAll",
         [] { onFocused([](auto *e) { e->selectAll(); }); });
}

} // namespace

namespace {
QString editModeTitle(const EditorController &editor)
{
    return editor.editMode() ? fr("Quitter le mode édition", "Leave Edit Mode") : titleOf(command("editMode"));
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
    // Taken once per build; the playback items keep this pointer for the life of their menu.
    PlayerController *player = editor->player();
    ProjectStore *store = &model.store();

    QMenu *file = bar->addMenu(fr("&Fichier", "&File"));
    item(file, "new",
         [m] { m->setShowNewProject(true); });
    item(file, "import", [m] { m->importMedia(); });
    item(file, "open",
         [m] { m->openProjectFolder(); });
    // The editor closes before the store closes the project.
    item(file, "close",
         [editor, store] {
             editor->close();
             store->closeProject();
         });
    file->addSeparator();
    item(file, "rename",
         [m, store] { m->setRenameProject(store->selectedProjectID()); });
    item(file, "reveal",
         [store] {
             if (const auto id = store->selectedProjectID())
                 store->revealProject(*id);
         });
    item(file, "projects",
         [w] { w->open(QStringLiteral("projects")); });
    file->addSeparator();
    // The second argument is the whole-project flag, which is off here.
    item(file, "export", [m] { m->setShowExport(true, false); });
    item(file, "clip", [editor] { editor->exportClip(); });
    file->addSeparator();
    item(file, "prefs",
         [w] { w->open(QStringLiteral("prefs")); });
    file->addSeparator();
    item(file, "quit", [] { QApplication::quit(); });

    QMenu *edit = bar->addMenu(fr("É&dition", "&Edit"));
    addEditingItems(edit);
    edit->addSeparator();
    item(edit, "search",
         [editor] { editor->requestFocusSearch(); });
    item(edit, "next",
         [editor] { editor->searchNext(+1); });
    item(edit, "previous",
         [editor] { editor->searchNext(-1); });
    item(edit, "uncertain",
         [editor] { editor->nextUncertain(); });
    edit->addSeparator();
    item(edit, "copyTimecode",
         [editor] { editor->copyWithTimecode(); });
    item(edit, "highlight", [editor] { editor->toggleHighlight(); });
    // Acts only when the editor has both a project and a media; otherwise the item does nothing.
    item(edit, "translate", [m, editor] {
             if (editor->projectID() && editor->mediaID())
                 m->setTranslateMedia(MediaRef{*editor->projectID(), *editor->mediaID()});
         });
    // Goes through the general item() with its own title, because the title depends on the current
    // mode.
    QAction *editMode = item(edit, editModeTitle(*editor), command("editMode").keys,
                             [editor] { editor->setEditMode(!editor->editMode()); });
    // Retitled in place; the connection goes with the action.
    QObject::connect(editor, &EditorController::editModeChanged, editMode,
                     [editMode, editor] { editMode->setText(editModeTitle(*editor)); });

    QMenu *playback = bar->addMenu(fr("&Lecture", "&Playback"));
    item(playback, "play",
         [player] { player->togglePlay(); });
    item(playback, "reverse", [player] { player->pressJ(); });
    item(playback, "pause", [player] { player->pause(); });
    item(playback, "forward", [player] {
        player->pressL();
    });
    playback->addSeparator();
    item(playback, "back5",
         [player] { player->seek(std::max(0.0, player->time() - 5), true); });
    item(playback, "forward5",
         [player] { player->seek(std::max(0.0, player->time() + 5), true); });

    QMenu *help = bar->addMenu(fr("&Aide", "&Help"));
    item(help, "manual",
         [w] { w->open(QStringLiteral("help")); });
    help->addSeparator();
    item(help, "about", [w] { w->open(QStringLiteral("about")); });
}

// Skips separators and entries that are not menus. Ampersands are removed from menu titles and
// doubled ones restored in item titles; each item gives its first shortcut.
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

// Reads the table, not a bar, so no window is needed, and commands with no key at all are left
// out. Worked: "redo" joins its two keys, as KeyNames names them, with ", "; "play" gives only
// "Space" in English.
QList<MenuBar::Shortcut> MenuBar::shortcuts(bool french)
{
    QList<Shortcut> out;
    for (const Command &c : commands()) {
        QStringList keys;
        for (const QKeySequence &k : c.keys)
            keys.append(KeyNames::text(k, french)); // as the menus name them
        if (c.keyFr)
            keys.append(QString::fromUtf8(french ? c.keyFr : c.keyEn));
        if (!keys.isEmpty())
            out.append({keys.join(QStringLiteral(", ")), QString::fromUtf8(french ? c.fr : c.en), QString::fromLatin1(c.id)});
    }
    return out;
}
