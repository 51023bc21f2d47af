/*
 * Builds the left column. Its header holds the import and new-project actions, a scrolling list
 * shows project and media rows, and a footer shows the transcription engine's state, the running
 * job and preferences. refreshRows gets the row sequence from sidebarRows and rebuilds widgets
 * only when kinds or ids change; otherwise updateRows redraws the existing rows in place. The
 * engine line is recomputed when the models watcher, the whisperModel setting or activation of the
 * window say it may have changed. In a narrow window the action margins shrink from 16 to 8 px
 * before the buttons would.
 */
#include "ui/shell/Sidebar.h"

#include "app/AppModel.h"
#include "app/ScreenActions.h"
#include "app/StatusText.h"
#include "base/L.h"
#include "base/Settings.h"
#include "model/Errors.h"
#include "model/ProjectStore.h"
#include "pipeline/Engines.h"
#include "pipeline/ModelManager.h"
#include "pipeline/Pipeline.h"
#include "pipeline/ProcessingJob.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/LogoView.h"
#include "ui/kit/Theme.h"
#include "ui/shell/MediaActionMenu.h"
#include "ui/shell/SidebarRowWidgets.h"
#include "ui/shell/TextLabel.h"
#include "ui/shell/WindowRegistry.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Beside the action buttons: their margin, and what a narrow window leaves of it.
constexpr int actionsMargin = 16;
constexpr int leastActionsMargin = 8;

// Two row lists have the same shape when they match index by index in kind, project and media. Any
// other difference is left to updateRows, without new widgets.
bool sameShape(const QList<SidebarRow> &a, const QList<SidebarRow> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || a[i].project != b[i].project || a[i].media != b[i].media)
            return false;
    return true;
}

// The engine line's dot: green for Whisper, orange for the stand-in.
class Dot : public QWidget
{
public:
    Dot() { setFixedSize(7, 7); }
    void setColor(ThemeColor color)
    {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color());
        p.drawEllipse(QRectF(rect()));
    }

private:
    // A ThemeColor called on each paint, so the dot follows the theme; it starts at
    // Theme::success.
    ThemeColor m_color = Theme::success;
};

} // namespace

Sidebar::Sidebar(ProjectStore &store, AppModel &model, Pipeline &pipeline, ToastCenter &toasts, WindowRegistry &windows,
                 ModelPlaces places, QWidget *parent)
    : QWidget(parent), m_store(store), m_model(model), m_pipeline(pipeline), m_toasts(toasts), m_windows(windows),
      m_places(std::move(places))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *listHost = new QWidget;
    listHost->setAutoFillBackground(false);
    // The list holds the row widgets first, then the empty-list line, then a stretch that keeps
    // everything at the top.
    m_list = new QVBoxLayout(listHost);
    m_list->setContentsMargins(10, 0, 10, 0);
    m_list->setSpacing(2);
    auto *empty = new TextLabel(QString(), Font::lato(13), Theme::muted);
    empty->setContentsMargins(20, 20, 20, 20);
    empty->setWordWrap(true);
    // Shown only while there are no rows.
    m_emptyLine = empty;
    m_list->addWidget(m_emptyLine);
    m_list->addStretch(1);
    scroll->setWidget(listHost);
    listHost->setAutoFillBackground(false); // setWidget turned it on
    column->addWidget(scroll, 1);

    column->addWidget(new Divider);
    column->addWidget(buildFooter());

    connect(&m_store, &ProjectStore::projectsChanged, this, &Sidebar::refreshRows);
    connect(&m_store, &ProjectStore::selectionChanged, this, &Sidebar::refreshRows);
    connect(&m_store, &ProjectStore::loaded, this, &Sidebar::refreshRows);
    // A media change alters both the rows and the running-job line.
    connect(&m_store, &ProjectStore::mediaChanged, this, [this] {
        refreshRows();
        refreshFooter();
    });
    connect(&m_store, &ProjectStore::projectsChanged, this, &Sidebar::refreshFooter);
    connect(&m_pipeline, &Pipeline::currentJobChanged, this, &Sidebar::refreshFooter);
    // Both are filled once here, before any store signal. The buttons' minimum widths, set just
    // below, are what minimumSizeHint and resizeEvent read.
    refreshRows();
    refreshFooter();
    // A narrow window takes the sidebar's width down to what its buttons need, never less.
    for (KitButton *button : {m_import, m_newProject, m_installModel, m_settings})
        button->setMinimumWidth(button->sizeHint().width());
}

QSize Sidebar::minimumSizeHint() const
{
    // The action buttons whole, their margins closed up.
    const int actions = std::max(m_import->minimumWidth(), m_newProject->minimumWidth()) + 2 * leastActionsMargin;
    // The layout's own minimum counts the full 16 px margins; taking off 2 × 8 lets them close to
    // 8. With buttons of 180 and 150 px, actions is 180 + 16 = 196. A layout minimum of 212 gives
    // 212 - 16 = 196, and the larger of the two wins.
    const QSize least = QWidget::minimumSizeHint();
    return {std::max(least.width() - 2 * (actionsMargin - leastActionsMargin), actions), least.height()};
}

void Sidebar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int buttons = std::max(m_import->minimumWidth(), m_newProject->minimumWidth());
    // Half the spare width, held between 8 and 16 px. A 200 px sidebar with 180 px buttons gets 10
    // px a side; a 260 px one gets 40, held to 16.
    const int margin = std::clamp((width() - buttons) / 2, leastActionsMargin, actionsMargin);
    const QMargins now = m_actions->contentsMargins();
    // Margins are set only when they change, so a resize that moves nothing asks for no new
    // layout.
    if (now.left() != margin)
        m_actions->setContentsMargins(margin, now.top(), margin, now.bottom());
}

QWidget *Sidebar::buildHeader()
{
    auto *header = new QWidget;
    auto *v = new QVBoxLayout(header);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto *logoBox = new QHBoxLayout;
    logoBox->setContentsMargins(20, 18, 20, 20);
    logoBox->addWidget(new LogoView(20));
    logoBox->addStretch();
    v->addLayout(logoBox);

    auto *actions = new QVBoxLayout;
    // Kept for resizeEvent, which adjusts its left and right margins.
    m_actions = actions;
    actions->setContentsMargins(actionsMargin, 0, actionsMargin, 18);
    actions->setSpacing(8);
    m_import = new KitButton(ButtonStyle::Primary, L::tr(QStringLiteral("Importer des fichiers"), QStringLiteral("Import files")),
                             QStringLiteral("arrow.up.circle.fill"));
    m_import->setGradient(true);
    m_newProject = new KitButton(ButtonStyle::Secondary, L::tr(QStringLiteral("Nouveau projet"), QStringLiteral("New project")),
                                 QStringLiteral("folder.badge.plus"));
    for (KitButton *b : {m_import, m_newProject}) {
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        actions->addWidget(b);
    }
    connect(m_import, &KitButton::clicked, this, [this] { m_model.importMedia(); });
    connect(m_newProject, &KitButton::clicked, this, [this] { m_model.setShowNewProject(true); });
    v->addLayout(actions);

    auto *caption = new TextLabel(L::tr(QStringLiteral("PROJETS"), QStringLiteral("PROJECTS")), Font::lato(11, QFont::Bold),
                                  Theme::muted);
    caption->setKerning(0.8);
    caption->setContentsMargins(20, 0, 20, 6);
    v->addWidget(caption);
    return header;
}

QWidget *Sidebar::buildFooter()
{
    auto *footer = new QWidget;
    auto *v = new QVBoxLayout(footer);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(8);

    auto *engine = new QHBoxLayout;
    engine->setSpacing(6);
    m_engineDot = new Dot;
    m_engineDot->setObjectName(QStringLiteral("engineDot"));
    m_engine = new TextLabel(QString(), Font::lato(12), Theme::text2);
    m_engine->setObjectName(QStringLiteral("engine"));
    m_engine->setWordWrap(true); // the stand-in's line takes two lines in French
    // The dot stays beside the first line.
    const int dotTop = (m_engine->fontMetrics().height() - 7) / 2;
    auto *dotBox = new QVBoxLayout;
    dotBox->setContentsMargins(0, std::max(dotTop, 0), 0, 0);
    dotBox->addWidget(m_engineDot);
    dotBox->addStretch();
    engine->addLayout(dotBox);
    engine->addWidget(m_engine, 1);
    v->addLayout(engine);
    // The way out when no model is there at all.
    m_installModel = new KitButton(ButtonStyle::Ghost,
                                   L::tr(QStringLiteral("Installer un modèle…"), QStringLiteral("Install a model…")),
                                   QStringLiteral("arrow.down.circle"));
    m_installModel->setObjectName(QStringLiteral("installModel"));
    m_installModel->hide();
    connect(m_installModel, &KitButton::clicked, this, &Sidebar::openModelsPane);
    v->addWidget(m_installModel, 0, Qt::AlignLeft);
    // watchModels and refreshEngine use the label, the dot and the install button, so they run
    // only after all three exist.
    watchModels();
    refreshEngine();
    // Only a change of the whisperModel setting recomputes the engine; other keys are ignored.
    connect(&Settings::shared(), &Settings::changed, this, [this](const QString &key) {
        if (key == QLatin1String("whisperModel"))
            refreshEngine();
    });

    // Hidden until refreshFooter finds a running job; a long line is cut with an ellipsis.
    m_job = new TextLabel(QString(), Font::lato(11), Theme::muted);
    m_job->setElide(Qt::ElideRight);
    m_job->hide();
    v->addWidget(m_job);

    m_settings = new KitButton(ButtonStyle::Ghost, L::tr(QStringLiteral("Préférences"), QStringLiteral("Preferences")),
                               QStringLiteral("gearshape"));
    v->addWidget(m_settings, 0, Qt::AlignLeft);
    connect(m_settings, &KitButton::clicked, this, [this] { m_windows.open(QStringLiteral("prefs")); });
    return footer;
}

Sidebar::ModelPlaces Sidebar::ModelPlaces::standard()
{
    // The folders from ModelManager's defaultFolder and defaultCopyFolders.
    return {ModelManager::defaultFolder(), ModelManager::defaultCopyFolders()};
}

Sidebar::Engine Sidebar::nextEngine(const ModelPlaces &places)
{
    // Picks a model with nothing preferred (nullopt) from the given folders; none found means
    // NoModel.
    const std::optional<ActiveModel> model = ProcessingJob::chooseModel(std::nullopt, places.folder, places.copyFolders);
    if (!model)
        return Engine::NoModel;
    try {
        // A model was found, so the engine built for its path decides between StandIn and Whisper.
        return Engines::whisper(model->path).kind == Engines::Kind::StandIn ? Engine::StandIn : Engine::Whisper;
    } catch (const ToolError &) {
        return Engine::Whisper; // a model, but no program: the job says what is missing
    }
}

void Sidebar::watchModels()
{
    // Models come and go through the models pane, downloads, or by hand:
    // the folder tells. Its parent tells when the folder itself appears.
    m_modelsWatch = new QFileSystemWatcher(this);
    // Adds the folder's parent and the folder itself, each only if it exists as a directory and is
    // not already watched, so repeated calls add nothing twice.
    const auto rewatch = [this] {
        const QFileInfo folder(m_places.folder);
        for (const QString &path : {folder.absolutePath(), folder.absoluteFilePath()})
            if (QFileInfo(path).isDir() && !m_modelsWatch->directories().contains(path))
                m_modelsWatch->addPath(path);
    };
    rewatch();
    // Each change runs rewatch again, so a models folder created after start-up joins the watch;
    // then the engine line is recomputed.
    connect(m_modelsWatch, &QFileSystemWatcher::directoryChanged, this, [this, rewatch] {
        rewatch();
        refreshEngine();
    });
}

void Sidebar::refreshEngine()
{
    // Stored so the dot and the install button agree with the text chosen below.
    m_engineState = nextEngine(m_places);
    switch (m_engineState) {
    case Engine::Whisper:
        m_engine->setText(L::tr(QStringLiteral("Whisper local · hors ligne"), QStringLiteral("Local Whisper · offline")));
        break;
    case Engine::StandIn:
        // Never claim Whisper while the development stand-in would transcribe.
        m_engine->setText(L::tr(QStringLiteral("Moteur de développement · anglais seulement"),
                                QStringLiteral("Development engine · English only")));
        break;
    case Engine::NoModel:
        m_engine->setText(L::tr(QStringLiteral("Aucun modèle de transcription installé"),
                                QStringLiteral("No transcription model installed")));
        break;
    }
    // Only Engine::Whisper gets the success colour; StandIn and NoModel both get orange.
    static_cast<Dot *>(m_engineDot)->setColor(m_engineState == Engine::Whisper ? Theme::success : Theme::orange);
    // The install button is offered only when no model is found.
    m_installModel->setVisible(m_engineState == Engine::NoModel);
}

void Sidebar::openModelsPane()
{
    // The prefsTab setting is written before the prefs window is opened through the registry.
    Settings::shared().setValue(QStringLiteral("prefsTab"), qint64(1));
    m_windows.open(QStringLiteral("prefs"));
}

QString Sidebar::engineLine() const
{
    return m_engine->text();
}

void Sidebar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Back from elsewhere, where a model may have been changed in place: the
    // window is told of its activation, not its children.
    if (window() != m_watchedWindow) {
        // The sidebar may now sit in another top-level window than when last shown. The filter
        // leaves the old window and goes on the new one, so one window is watched at a time.
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
}

bool Sidebar::eventFilter(QObject *watched, QEvent *event)
{
    // Each activation of the watched window recomputes the engine line.
    if (watched == m_watchedWindow && event->type() == QEvent::WindowActivate)
        refreshEngine();
    return QWidget::eventFilter(watched, event);
}

void Sidebar::refreshRows()
{
    const QList<SidebarRow> rows = sidebarRows(m_store.projects(), m_store.selectedProjectID(), m_store.selectedMediaID());
    // Widgets are remade only when the shape changes. m_rows takes the new rows either way, so
    // updateRows reads current data.
    if (!sameShape(rows, m_rows))
        rebuildRows(rows);
    m_rows = rows;
    updateRows();
    // Until the start-up scan ends, an empty list says nothing yet.
    m_emptyLine->setText(m_store.isLoaded()
                             ? L::tr(QStringLiteral("Aucun projet pour l'instant"), QStringLiteral("No projects yet"))
                             : readingProjectsText());
    // The empty line shows only with no rows. Before the store has loaded, its text is
    // readingProjectsText() rather than the no-projects line.
    m_emptyLine->setVisible(rows.isEmpty());
}

void Sidebar::rebuildRows(const QList<SidebarRow> &rows)
{
    // A row may be deleted from inside its own click: later, never now.
    for (QWidget *w : std::as_const(m_rowWidgets)) {
        m_list->removeWidget(w);
        // Hidden at once, so the old row disappears now while its deletion waits for the event
        // loop.
        w->hide();
        w->deleteLater();
    }
    m_rowWidgets.clear();
    int at = 0;
    for (const SidebarRow &row : rows) {
        QWidget *w = makeRow(row);
        // Inserted from index 0, so the rows stay ahead of the empty line and the stretch.
        m_list->insertWidget(at++, w);
        m_rowWidgets.append(w);
    }
}

QWidget *Sidebar::makeRow(const SidebarRow &row)
{
    const QUuid project = row.project;
    if (row.kind == SidebarRow::Kind::Project) {
        auto *w = new SidebarProjectRow;
        connect(w, &RowButton::clicked, this,
                [this, project] { ProjectActions::openProject(m_store, m_model.editor(), project); });
        // Each right-click builds a fresh project menu; WA_DeleteOnClose frees it once it closes.
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this, [this, w, project](const QPoint &pos) {
            QMenu *menu = buildProjectMenu(project, this);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(w->mapToGlobal(pos));
        });
        return w;
    }
    const QUuid media = row.media;
    const std::optional<MediaItem> item = m_store.media(project, media);
    // A media id missing from the store gives a row built from an empty MediaItem; updateRows
    // fills it in once the item is found.
    auto *w = new SidebarMediaRow(item.value_or(MediaItem{}));
    connect(w, &RowButton::clicked, this, [this, project, media] { m_model.openMedia(project, media); });
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(w, &QWidget::customContextMenuRequested, this, [this, w, project, media](const QPoint &pos) {
        // MediaActionMenu builds and shows the media menu at the click, with this sidebar as
        // parent.
        MediaActionMenu::popup(m_store, m_model, m_pipeline, m_toasts, project, media, w->mapToGlobal(pos), this);
    });
    return w;
}

void Sidebar::updateRows()
{
    const QList<Project> projects = m_store.projects();
    // Walks only as far as both lists reach; a row whose project is no longer in the store keeps
    // what it last showed.
    for (qsizetype i = 0; i < m_rows.size() && i < m_rowWidgets.size(); ++i) {
        const SidebarRow &row = m_rows[i];
        const auto p = std::find_if(projects.cbegin(), projects.cend(), [&](const Project &x) { return x.id == row.project; });
        if (p == projects.cend())
            continue;
        // Project rows take the project. Media rows take the item whose id matches, and keep their
        // last display if none does.
        if (row.kind == SidebarRow::Kind::Project) {
            static_cast<SidebarProjectRow *>(m_rowWidgets[i])->display(*p, row);
            continue;
        }
        for (const MediaItem &item : p->media)
            if (item.id == row.media)
                static_cast<SidebarMediaRow *>(m_rowWidgets[i])->display(item, row);
    }
}

void Sidebar::refreshFooter()
{
    // A nullopt line empties the label and hides it.
    const std::optional<QString> line = runningJobLine(m_store, m_pipeline);
    m_job->setText(line.value_or(QString()));
    m_job->setVisible(line.has_value());
}

std::optional<QString> Sidebar::jobLine() const
{
    // isHidden reports what refreshFooter chose even while the sidebar itself is off screen, when
    // isVisible would be false.
    if (m_job->isHidden())
        return std::nullopt;
    return m_job->text();
}

bool Sidebar::isEmptyLineShown() const
{
    // Read through isHidden, so the answer holds whether or not the sidebar is on screen.
    return !m_emptyLine->isHidden();
}

QString Sidebar::emptyLineText() const
{
    return m_emptyLine->text();
}

QMenu *Sidebar::buildProjectMenu(const QUuid &project, QWidget *parent)
{
    // Parented to the given widget; the caller shows the menu and decides when it goes.
    auto *menu = new QMenu(parent);
    // Each action gets an object name so it can be looked up by name. Its handler is connected
    // with the menu as context, so the connection ends with the menu.
    auto add = [menu](const QString &name, const QString &text, auto action) {
        QAction *a = menu->addAction(text);
        a->setObjectName(name);
        QObject::connect(a, &QAction::triggered, menu, action);
    };
    // Rename and delete only record the project in the model; close goes through ProjectActions
    // together with the editor.
    add(QStringLiteral("rename"), L::tr(QStringLiteral("Renommer…"), QStringLiteral("Rename…")),
        [this, project] { m_model.setRenameProject(project); });
    add(QStringLiteral("reveal"),
        L::tr(QStringLiteral("Afficher dans le gestionnaire de fichiers"), QStringLiteral("Show in File Manager")),
        [this, project] { m_store.revealProject(project); });
    add(QStringLiteral("close"), L::tr(QStringLiteral("Fermer le projet"), QStringLiteral("Close project")),
        [this, project] { ProjectActions::closeProject(m_store, m_model.editor(), project); });
    menu->addSeparator();
    add(QStringLiteral("delete"), L::tr(QStringLiteral("Effacer le projet…"), QStringLiteral("Delete project…")),
        [this, project] { m_model.setConfirmDelete(project); });
    return menu;
}

void Sidebar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The whole sidebar is filled with the surface colour, since its scroll viewport and list host
    // have background filling turned off.
    p.fillRect(rect(), Theme::surface());
}
