/*
 * Builds the context menu for one media item. Enabled states are read once from
 * MediaActions::state at construction and are not re-evaluated while the menu is open. Each entry
 * either sets a request on the model or calls MediaActions directly, and object names let entry()
 * find the actions again.
 */
#include "ui/shell/MediaActionMenu.h"

#include "app/AppModel.h"
#include "app/ScreenActions.h"
#include "base/L.h"
#include "model/ProjectStore.h"
#include "pipeline/Pipeline.h"
#include "ui/kit/Kit.h"

MediaActionMenu::MediaActionMenu(ProjectStore &store, AppModel &model, Pipeline &pipeline, ToastCenter &toasts,
                                 const QUuid &project, const QUuid &media, QWidget *parent)
    : QMenu(parent)
{
    const MediaActions::State state = MediaActions::state(store, pipeline, project, media);
    const MediaRef ref{project, media};
    // The lambdas capture store, model, pipeline and toasts by reference, so these must outlive
    // the menu.
    auto add = [this](const QString &name, const QString &text, bool enabled, auto action) {
        QAction *a = addAction(text);
        a->setObjectName(name);
        a->setEnabled(enabled);
        connect(a, &QAction::triggered, this, action);
        return a;
    };

    add(QStringLiteral("properties"), L::tr(QStringLiteral("Propriétés…"), QStringLiteral("Properties…")), true,
        [&model, ref] { model.setEditMedia(ref); });
    add(QStringLiteral("open"), L::tr(QStringLiteral("Ouvrir"), QStringLiteral("Open")), true,
        [&model, ref] { model.openMedia(ref.project, ref.media); });
    addSeparator();
    // Triggers the same properties request as the first entry; only its enabled state differs.
    add(QStringLiteral("retranscribe"),
        L::tr(QStringLiteral("Retranscrire (autre modèle ou langue)…"),
              QStringLiteral("Retranscribe (other model or language)…")),
        state.retranscribe, [&model, ref] { model.setEditMedia(ref); });
    add(QStringLiteral("detectSpeakers"), L::tr(QStringLiteral("Détecter les locuteurs"), QStringLiteral("Detect speakers")),
        state.detectSpeakers, [&store, &pipeline, &toasts, &model, ref] {
            MediaActions::detectSpeakers(store, pipeline, toasts, model.editor(), ref.project, ref.media);
        });

    QMenu *move = addMenu(L::tr(QStringLiteral("Déplacer vers"), QStringLiteral("Move to")));
    move->menuAction()->setObjectName(QStringLiteral("moveTo"));
    // Both the submenu and its action are disabled, so the item is greyed in the parent menu and
    // cannot open.
    move->setEnabled(state.moveTo);
    move->menuAction()->setEnabled(state.moveTo);
    for (const MediaActions::MoveTarget &target : state.targets) {
        // A project's name is shown as typed, "&" included.
        QAction *a = move->addAction(Kit::plainButtonText(target.name));
        const QUuid to = target.project;
        // Fetched once here and captured by reference by every target's action.
        EditorController &editor = model.editor();
        connect(a, &QAction::triggered, this, [&store, &editor, &toasts, ref, to] {
            MediaActions::moveTo(store, editor, toasts, ref.media, ref.project, to);
        });
    }
    addSeparator();
    add(QStringLiteral("remove"), L::tr(QStringLiteral("Retirer du projet…"), QStringLiteral("Remove from project…")),
        true, [&model, ref] { model.setConfirmRemoveMedia(ref); });
}

// Searches only the top-level actions: the targets inside the submenu are not found, but the
// submenu itself is, through its menu action's name.
QAction *MediaActionMenu::entry(const QString &name) const
{
    for (QAction *a : actions())
        if (a->objectName() == name)
            return a;
    return nullptr;
}

void MediaActionMenu::popup(ProjectStore &store, AppModel &model, Pipeline &pipeline, ToastCenter &toasts,
                            const QUuid &project, const QUuid &media, const QPoint &globalPos, QWidget *parent)
{
    auto *menu = new MediaActionMenu(store, model, pipeline, toasts, project, media, parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Qualified to reach QMenu's own popup, which this class's static popup hides.
    menu->QMenu::popup(globalPos);
}
