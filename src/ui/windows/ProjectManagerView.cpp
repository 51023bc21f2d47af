/*
 * Lists the store's projects and offline entries as rows in a scrolling card, with a busy line, an
 * error line and a footer giving the total size and the free space on the home volume. Sizes come
 * from futures returned by Services::folderSize: the pending ones are counted per project in
 * m_computing, and the results are kept in m_sizes. rebuild() recreates every row on each store
 * change and, while the view is visible, measures projects that have no size yet. Each row's
 * Actions menu opens, renames, reveals, moves or deletes its project. A move runs as a coroutine
 * whose result is handed over only while the view still exists.
 */
#include "ui/windows/ProjectManagerView.h"

#include "app/AppModel.h"
#include "base/Counts.h"
#include "base/L.h"
#include "editor/EditorController.h"
#include "model/Errors.h"
#include "model/ProjectStore.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Kit.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/SymbolView.h"
#include "ui/shell/RenamePrompt.h"
#include "ui/shell/TextLabel.h"
#include "base/ByteText.h"

#include "ui/kit/Theme.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStorageInfo>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Asks for a destination folder, showing folders only. Gives nothing when the dialog is cancelled
// or returns no selection.
std::optional<QString> pickMoveFolder()
{
    QFileDialog dialog(QApplication::activeWindow(),
                       L::tr(QStringLiteral("Choisissez où déplacer le projet (avec ses proxys et transcriptions)."),
                             QStringLiteral("Choose where to move the project (with its proxies and transcripts).")));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, L::tr(QStringLiteral("Déplacer ici"), QStringLiteral("Move here")));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

// Free bytes on the volume that holds the home folder. Gives nothing when that volume is invalid,
// not ready or reports a negative count.
std::optional<qint64> homeFreeSpace()
{
    const QStorageInfo volume(QDir::homePath());
    if (!volume.isValid() || !volume.isReady() || volume.bytesAvailable() < 0)
        return std::nullopt;
    return volume.bytesAvailable();
}

// Runs the move; the view may be gone when it ends.
QCoro::Task<void> moveProject(QPointer<ProjectManagerView> view, ProjectStore &store, QUuid project, QString parent,
                              std::function<void(std::optional<QString>)> done)
{
    std::optional<QString> error;
    try {
        // Only ToolError is caught here; its message becomes the error handed to done. Any other
        // exception type passes through.
        co_await store.moveProject(project, parent);
    } catch (const ToolError &e) {
        error = e.message();
    }
    // done receives no value when the move succeeded, and it is not called at all once the view
    // has been destroyed.
    if (view)
        done(error);
}

QFont monoFont()
{
    return Font::mono(12, QFont::Medium);
}

} // namespace

// The functions used by default: the folder dialog, the store's background folder measurement and
// the home volume's free space. A caller can pass other functions in Services instead.
ProjectManagerView::Services ProjectManagerView::Services::real()
{
    return {pickMoveFolder, ProjectStore::folderSizeInBackground, homeFreeSpace};
}

ProjectManagerView::ProjectManagerView(ProjectStore &store, AppModel &model, Services services, QWidget *parent)
    : Surface(Theme::background, parent), m_store(store), m_model(model), m_services(std::move(services))
{
    setMinimumSize(820, 460);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(24, 24, 24, 24);
    v->setSpacing(14);

    auto *header = new QHBoxLayout;
    header->addWidget(new TextLabel(L::tr(QStringLiteral("Gestion des projets"), QStringLiteral("Manage projects")),
                                    Font::lato(22, QFont::Bold), Theme::text));
    header->addStretch(1);
    auto *open = new KitButton(ButtonStyle::Secondary, L::tr(QStringLiteral("Ouvrir un projet…"), QStringLiteral("Open project…")));
    open->setObjectName(QStringLiteral("openProject"));
    connect(open, &KitButton::clicked, this, [this] { m_model.openProjectFolder(); });
    header->addWidget(open);
    auto *reload = new KitButton(ButtonStyle::Ghost, QString(), QStringLiteral("arrow.clockwise"));
    reload->setObjectName(QStringLiteral("refreshSizes"));
    reload->setAccessibleName(L::tr(QStringLiteral("Recalculer les tailles"), QStringLiteral("Compute sizes again")));
    connect(reload, &KitButton::clicked, this, &ProjectManagerView::refreshSizes);
    header->addWidget(reload);
    v->addLayout(header);

    // The busy strip pairs an indeterminate bar with the store's busy message. A range of 0 to 0
    // makes the bar animate without a value.
    m_busy = new QWidget;
    auto *busy = new QHBoxLayout(m_busy);
    busy->setContentsMargins(0, 0, 0, 0);
    auto *spinner = new QProgressBar;
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(60, 6);
    busy->addWidget(spinner);
    m_busyText = new TextLabel(QString(), Font::lato(13), Theme::text);
    busy->addWidget(m_busyText, 1);
    v->addWidget(m_busy);

    m_error = new TextLabel(QString(), Font::lato(12), Theme::errorText);
    m_error->setObjectName(QStringLiteral("error"));
    m_error->setWordWrap(true);
    m_error->hide();
    v->addWidget(m_error);

    auto *card = new FillBox({Theme::surface, 1.0, Theme::border, 1.0, 0, 8});
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(1, 1, 1, 1);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget;
    m_list = new QVBoxLayout(list);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(0);
    // The trailing stretch keeps the rows packed at the top. rebuild() inserts rows before it by
    // index.
    m_list->addStretch(1);
    scroll->setWidget(list);
    list->setAutoFillBackground(false);
    cardLayout->addWidget(scroll);
    v->addWidget(card, 1);

    auto *footer = new QHBoxLayout;
    m_total = new TextLabel(QString(), Font::lato(12), Theme::text2);
    m_free = new TextLabel(QString(), Font::lato(12), Theme::text2);
    footer->addWidget(m_total);
    footer->addStretch(1);
    footer->addWidget(m_free);
    v->addLayout(footer);

    // Each of these store signals rebuilds every row from scratch.
    connect(&m_store, &ProjectStore::projectsChanged, this, &ProjectManagerView::rebuild);
    connect(&m_store, &ProjectStore::selectionChanged, this, &ProjectManagerView::rebuild);
    connect(&m_store, &ProjectStore::mediaChanged, this, &ProjectManagerView::rebuild);
    connect(&m_store, &ProjectStore::busyMessageChanged, this, &ProjectManagerView::rebuild);
    // A document written changes the folder's size (a project created while
    // the window is open is measured before its document exists).
    connect(&m_store, &ProjectStore::saved, this, [this](const QUuid &project) {
        // Only listed projects are measured, and only while the view is shown. A hidden view
        // measures everything again when it is next shown.
        if (isVisible() && m_rows.contains(project))
            computeSize(project);
    });
    rebuild(); // sizes start when the view is shown
}

// The sum of every size measured so far. A project still waiting for its first measurement adds
// nothing, so the total only counts finished measurements.
qint64 ProjectManagerView::total(const QHash<QUuid, qint64> &sizes)
{
    qint64 sum = 0;
    for (qint64 size : sizes)
        sum += size;
    return sum;
}

// Measures every project again, even when its size is already known. The old size stays shown
// until the new one arrives.
void ProjectManagerView::refreshSizes()
{
    for (const Project &project : m_store.projects())
        computeSize(project.id);
}

// Each call starts its own background measurement, so several can run at once for one project;
// m_computing counts them.
void ProjectManagerView::computeSize(const QUuid &id)
{
    // Without a measuring service no size is ever known, and every row shows ByteText::unknown().
    if (!m_services.folderSize)
        return;
    // The watcher belongs to this view: a result that arrives after the
    // window has gone is dropped with it.
    auto *watcher = new QFutureWatcher<qint64>(this);
    ++m_computing[id];
    connect(watcher, &QFutureWatcher<qint64>::finished, this, [this, watcher, id] {
        // The key is removed only when the last pending measurement ends, so rebuild() can tell an
        // idle project from a busy one. For example, two refreshes give a count of 2: the first
        // finish leaves 1, and the second removes the key.
        if (--m_computing[id] <= 0)
            m_computing.remove(id);
        // A future that ends with no result leaves the previous size in place. Otherwise the
        // measurement that finishes last wins, even if it was started earlier.
        if (watcher->future().resultCount() > 0) {
            m_sizes.insert(id, watcher->future().result());
            // The row may have been rebuilt since the request. The lookup finds the current row
            // for the id, or nothing when the project is gone.
            if (QWidget *row = m_rows.value(id))
                if (auto *size = row->findChild<QLabel *>(QStringLiteral("size")))
                    size->setText(sizeText(id));
            updateFooter();
        }
        // The watcher cannot be deleted directly, because this code runs inside one of its own
        // signals.
        watcher->deleteLater();
    });
    // The handler is connected before setFuture, so a future that has already finished still
    // reports.
    watcher->setFuture(m_services.folderSize(m_store.projectFolder(id)));
}

void ProjectManagerView::showEvent(QShowEvent *event)
{
    // The base class handles the event first. Only shows requested by the program start a new
    // measurement; spontaneous ones from the window system, such as restoring a minimised window,
    // do not.
    Surface::showEvent(event);
    // Each opening measures again: files come and go while the window is away.
    if (!event->spontaneous())
        refreshSizes();
}

QString ProjectManagerView::sizeText(const QUuid &project) const
{
    // A measured size stays shown until it is measured again; a project never measured shows
    // ByteText::unknown().
    return m_sizes.contains(project) ? ByteText::format(m_sizes.value(project)) : ByteText::unknown();
}

QString ProjectManagerView::detailText(const QUuid &project) const
{
    // An unknown project gives an empty line. Otherwise the line is the media count as fileCount
    // words it, then " · ", then the folder path with native separators.
    const std::optional<Project> p = m_store.project(project);
    if (!p)
        return {};
    return fileCount(p->media.size()) + QStringLiteral(" · ")
           + QDir::toNativeSeparators(m_store.projectFolder(project));
}

QString ProjectManagerView::totalText() const
{
    return m_total->text();
}

QString ProjectManagerView::freeText() const
{
    // Gives an empty string while the label is hidden, so a caller never reads stale text.
    return m_free->isHidden() ? QString() : m_free->text();
}

QString ProjectManagerView::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

QString ProjectManagerView::busyText() const
{
    return m_busy->isHidden() ? QString() : m_busyText->text();
}

QWidget *ProjectManagerView::projectRow(const QUuid &id) const
{
    return m_rows.value(id);
}

QWidget *ProjectManagerView::offlineRow(const QUuid &id) const
{
    return m_offlineRows.value(id);
}

QAction *ProjectManagerView::action(const QUuid &project, const QString &name) const
{
    // Finds a menu action by its objectName (open, rename, reveal, move or delete) through the
    // row's "actions" button. Gives null when the row, the button, its menu or the action is
    // missing.
    QWidget *row = m_rows.value(project);
    if (!row)
        return nullptr;
    auto *button = row->findChild<QToolButton *>(QStringLiteral("actions"));
    return button && button->menu() ? button->menu()->findChild<QAction *>(name) : nullptr;
}

void ProjectManagerView::updateFooter()
{
    m_total->setText(L::tr(QStringLiteral("Total des projets : "), QStringLiteral("All projects: "))
                     + ByteText::format(total(m_sizes)));
    // Free space is asked for again on each update. With no service, or no answer from it, the
    // label is hidden.
    const std::optional<qint64> free = m_services.freeSpace ? m_services.freeSpace() : std::nullopt;
    m_free->setVisible(free.has_value());
    if (free)
        m_free->setText(L::tr(QStringLiteral("Espace libre sur le disque : "), QStringLiteral("Free disk space: "))
                        + ByteText::format(*free));
}

void ProjectManagerView::setError(const std::optional<QString> &error)
{
    // nullopt empties and hides the line. An empty string would still show it.
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
}

void ProjectManagerView::rebuild()
{
    // Rows go later: the menu of one of them may be what changed the store.
    for (const auto *rows : {&m_rows, &m_offlineRows}) {
        // Old rows are hidden at once, so they never appear next to their replacements; their
        // deletion waits for the event loop.
        for (QWidget *row : *rows) {
            row->hide();
            row->deleteLater();
        }
    }
    // Both maps are emptied at once, so lookups such as projectRow() find only the new rows, even
    // before the old ones are deleted.
    m_rows.clear();
    m_offlineRows.clear();
    // Projects come first, then offline entries, all inserted before the trailing stretch. at
    // counts the rows placed so far.
    int at = 0;
    for (const Project &project : m_store.projects()) {
        QWidget *row = makeProjectRow(project);
        m_rows.insert(project.id, row);
        m_list->insertWidget(at++, row);
        row->show();
    }
    for (const OfflineProject &entry : m_store.offline()) {
        QWidget *row = makeOfflineRow(entry.id, entry.path);
        m_offlineRows.insert(entry.id, row);
        m_list->insertWidget(at++, row);
        row->show();
    }
    const std::optional<QString> busy = m_store.busyMessage();
    m_busyText->setText(busy.value_or(QString()));
    m_busy->setVisible(busy.has_value());
    updateFooter();
    // Projects that arrived while the window is open (the store may still be
    // loading when it opens) are measured too.
    if (isVisible()) {
        // Projects that already have a size, or have a measurement still pending, are skipped, so
        // a rebuild starts no duplicate measurements.
        for (const Project &project : m_store.projects())
            if (!m_sizes.contains(project.id) && !m_computing.contains(project.id))
                computeSize(project.id);
    }
}

// The row's objectName is "project:" followed by the id without braces. Its size label is named
// "size", which is how computeSize() finds it to update it in place.
QWidget *ProjectManagerView::makeProjectRow(const Project &project)
{
    auto *host = new QWidget;
    host->setObjectName(QStringLiteral("project:") + project.id.toString(QUuid::WithoutBraces));
    auto *outer = new QVBoxLayout(host);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *h = new QHBoxLayout;
    h->setContentsMargins(12, 12, 12, 12);
    h->setSpacing(12);
    h->addWidget(new SymbolView(QStringLiteral("folder.fill"), 18, Theme::primary));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new TextLabel(project.name, Font::lato(14, QFont::Bold), Theme::text));
    auto *detail = new TextLabel(detailText(project.id), Font::lato(11), Theme::muted);
    detail->setObjectName(QStringLiteral("detail"));
    detail->setElide(Qt::ElideMiddle);
    // An ignored width lets the elided path shrink with the window instead of widening the row.
    detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(detail);
    h->addLayout(texts, 1);

    auto *size = new TextLabel(sizeText(project.id), monoFont(), Theme::text2);
    size->setObjectName(QStringLiteral("size"));
    size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    size->setFixedWidth(80);
    h->addWidget(size);

    auto *actions = new QToolButton;
    actions->setObjectName(QStringLiteral("actions"));
    actions->setText(QStringLiteral("Actions"));
    actions->setFixedWidth(100);
    actions->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(actions);
    const QUuid id = project.id;
    // Each action gets an objectName so that action() can find it. Handlers are connected with
    // this view as their context, so they stop when the view is destroyed.
    auto add = [this, menu](const QString &name, const QString &text, auto handler) {
        QAction *a = menu->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, handler);
    };
    add(QStringLiteral("open"), L::tr(QStringLiteral("Ouvrir"), QStringLiteral("Open")), [this, id] {
        // Only the selection changes: the editor stays as it is.
        m_store.setSelectedProjectID(id);
        m_store.setSelectedMediaID(std::nullopt);
    });
    add(QStringLiteral("rename"), L::tr(QStringLiteral("Renommer…"), QStringLiteral("Rename…")),
        [this, id] { askRename(id); });
    add(QStringLiteral("reveal"),
        L::tr(QStringLiteral("Afficher dans le gestionnaire de fichiers"), QStringLiteral("Show in File Manager")),
        [this, id] { m_store.revealProject(id); });
    add(QStringLiteral("move"), L::tr(QStringLiteral("Déplacer vers…"), QStringLiteral("Move to…")),
        [this, id] { move(id); });
    menu->addSeparator();
    add(QStringLiteral("delete"), L::tr(QStringLiteral("Effacer le projet…"), QStringLiteral("Delete project…")),
        [this, id] { askDelete(id); });
    actions->setMenu(menu);
    h->addWidget(actions);
    outer->addLayout(h);
    outer->addWidget(new Divider);
    return host;
}

// An offline entry has no size, no menu and no divider. Its objectName is "offline:" followed by
// the id without braces.
QWidget *ProjectManagerView::makeOfflineRow(const QUuid &id, const QString &path)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("offline:") + id.toString(QUuid::WithoutBraces));
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(12, 12, 12, 12);
    h->addWidget(new SymbolView(QStringLiteral("externaldrive.badge.xmark"), 18, Theme::orange));
    auto *texts = new QVBoxLayout;
    texts->addWidget(new TextLabel(L::tr(QStringLiteral("Projet hors ligne"), QStringLiteral("Offline project")),
                                   Font::lato(14, QFont::Bold), Theme::text));
    texts->addWidget(new TextLabel(QDir::toNativeSeparators(path), Font::lato(11), Theme::muted));
    h->addLayout(texts, 1);
    auto *forget = new KitButton(ButtonStyle::Ghost, L::tr(QStringLiteral("Oublier"), QStringLiteral("Forget")));
    forget->setObjectName(QStringLiteral("forget"));
    connect(forget, &KitButton::clicked, this, [this, id] { m_store.forgetOffline(id); });
    h->addWidget(forget);
    return row;
}

void ProjectManagerView::askRename(const QUuid &project)
{
    const std::optional<Project> p = m_store.project(project);
    if (!p)
        return;
    // open() returns at once; the rename happens later, in the accepted handler.
    auto *input = new RenamePrompt(p->name, this);
    input->setObjectName(QStringLiteral("renameProject"));
    input->setAttribute(Qt::WA_DeleteOnClose);
    connect(input, &QDialog::accepted, this, [this, project, input] {
        // Exactly as typed (a name of spaces too); an empty field renames nothing.
        const QString name = input->text();
        if (!name.isEmpty())
            m_store.renameProject(project, name);
    });
    input->open();
}

void ProjectManagerView::askDelete(const QUuid &project)
{
    // The main window's alert: the question in bold in its body, not as a title.
    QMessageBox *box = Kit::questionBox(
        this,
        L::tr(QStringLiteral("Êtes-vous vraiment certain de vouloir effacer ce projet ?"),
              QStringLiteral("Are you really sure you want to delete this project?")),
        L::tr(QStringLiteral("Transcriptions, highlights, traductions et proxys de ce projet seront supprimés "
                             "définitivement. Les fichiers sources d'origine ne sont jamais touchés."),
              QStringLiteral("Transcripts, highlights, translations and proxies of this project will be permanently "
                             "removed. Original source files are never touched.")));
    box->setObjectName(QStringLiteral("confirmDelete"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *erase = Kit::addConfirmButtons(
        box, L::tr(QStringLiteral("Effacer le projet"), QStringLiteral("Delete project")), QMessageBox::DestructiveRole);
    erase->setObjectName(QStringLiteral("delete"));
    // The editor is closed first when the project is the selected one. The project's size is
    // dropped at once, so the footer total excludes it before its files are gone.
    connect(erase, &QPushButton::clicked, this, [this, project] {
        if (m_store.selectedProjectID() == project)
            m_model.editor().close();
        m_store.deleteProject(project); // forgets the project at once; its files follow
        m_sizes.remove(project);
        updateFooter();
    });
    box->open();
}

void ProjectManagerView::move(const QUuid &project)
{
    // With no service, or with a cancelled dialog, nothing changes.
    const std::optional<QString> parent = m_services.pickFolder ? m_services.pickFolder() : std::nullopt;
    if (!parent)
        return;
    // When the project being moved is the selected one, its editor is closed and the media
    // selection cleared before the files move.
    if (m_store.selectedProjectID() == project) {
        m_model.editor().close();
        m_store.setSelectedMediaID(std::nullopt);
    }
    // A guarded pointer: both moveProject and the callback check it, because the view may be
    // destroyed before the move ends.
    QPointer<ProjectManagerView> self(this);
    moveProject(self, m_store, project, *parent, [self](std::optional<QString> error) {
        if (!self)
            return;
        if (error) {
            self->setError(error); // stays until a later move succeeds
            return;
        }
        self->setError(std::nullopt);
        // A successful move clears any earlier error and measures every project again, since the
        // moved project's folder changed.
        self->refreshSizes();
    });
}
