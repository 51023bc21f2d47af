/*
 * ProjectScreen shows one project: a header with the editable name, a summary line, Export and
 * Import buttons and an actions menu, above a stack that holds a drop area while the project has
 * no media and the media table otherwise. refresh rereads the project from the store on each store
 * change and pushes the name, summary, Export state and items into those widgets. Source files are
 * checked two ways: refresh asks SourceAvailability to recheck only when the list of source paths
 * differs from the last one, and a timer running between showEvent and hideEvent rechecks every
 * path. SourceAvailability's changed signal then updates the rows for that path.
 */
#include "ui/shell/ProjectScreen.h"

#include "app/AppModel.h"
#include "app/ScreenActions.h"
#include "app/SourceAvailability.h"
#include "base/Counts.h"
#include "base/L.h"
#include "model/ProjectStore.h"
#include "pipeline/Pipeline.h"
#include "ui/kit/Card.h"
#include "ui/kit/Icons.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/SymbolView.h"
#include "ui/kit/Theme.h"
#include "ui/shell/MediaActionMenu.h"
#include "ui/shell/ProjectMediaRow.h"
#include "ui/shell/TextLabel.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The user's locale for dates; with none chosen (the C locale, which would
// write "14 Dec 2026" under a French interface), the interface language's.
QLocale dateLocale()
{
    const QLocale system = QLocale::system();
    if (system.language() != QLocale::C)
        return system;
    return L::isFrench() ? QLocale(QLocale::French, QLocale::France) : QLocale(QLocale::English, QLocale::UnitedStates);
}

QString modifiedText(const QDateTime &modified)
{
    const QLocale locale = dateLocale();
    const QDateTime local = modified.toLocalTime();
    // The locale's short forms, without seconds where its time has them.
    QString time = locale.timeFormat(QLocale::ShortFormat);
    // Drops the seconds field and its separator from the locale's pattern, e.g. "HH:mm:ss" becomes
    // "HH:mm" and "h.mm.ss" becomes "h.mm"; a pattern without seconds is left unchanged.
    time.remove(QRegularExpression(QStringLiteral("[:.]ss?")));
    // Short date and seconds-free time joined by one space, both in the same locale.
    return locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') + locale.toString(local.time(), time);
}

// The project's name, editable in place. Out of focus it shows the name's
// start, as every list does, not the end where typing left the cursor.
class NameField : public QLineEdit
{
protected:
    void focusOutEvent(QFocusEvent *event) override
    {
        // The base handler runs first; moving the cursor to 0 afterwards scrolls a long name back
        // to its start.
        QLineEdit::focusOutEvent(event);
        setCursorPosition(0);
    }
};

void showName(QLineEdit *field, const QString &name)
{
    // setText leaves the cursor at the end of the text.
    field->setText(name);
    // Only an unfocused field is scrolled to the start; while the user edits, the cursor stays
    // where the new text put it.
    if (!field->hasFocus())
        field->setCursorPosition(0);
}

} // namespace

ProjectScreen::ProjectScreen(ProjectStore &store, AppModel &model, Pipeline &pipeline, ToastCenter &toasts,
                             SourceAvailability &sources, const QUuid &project, QWidget *parent)
    : QWidget(parent), m_store(store), m_model(model), m_pipeline(pipeline), m_toasts(toasts), m_sources(sources),
      m_project(project)
{
    // buildHeader and buildTable create m_nameField, m_summary, m_export and m_list, so they must
    // run before showName and refresh below use them.
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(buildHeader());
    // Page 0 is the drop area and page 1 the table; refresh and isDropAreaShown rely on this
    // order.
    m_content = new QStackedWidget;
    m_content->addWidget(buildDropArea());
    m_content->addWidget(buildTable());
    v->addWidget(m_content, 1);

    if (const auto p = m_store.project(m_project))
        showName(m_nameField, p->name);

    // Any project-list change refreshes; media changes refresh only when they belong to this
    // project.
    connect(&m_store, &ProjectStore::projectsChanged, this, &ProjectScreen::refresh);
    connect(&m_store, &ProjectStore::mediaChanged, this, [this](const QUuid &p, const QUuid &) {
        if (p == m_project)
            refresh();
    });
    connect(&m_sources, &SourceAvailability::changed, this, &ProjectScreen::sourceChanged);
    // The timer is only configured here; showEvent starts it and hideEvent stops it.
    m_sourceTimer.setInterval(sourceCheckIntervalMs);
    connect(&m_sourceTimer, &QTimer::timeout, this, &ProjectScreen::checkSources);
    // The first refresh fills the summary, stack page, rows and source check before the screen is
    // first shown.
    refresh();
}

QWidget *ProjectScreen::buildHeader()
{
    auto *header = new QWidget;
    auto *h = new QHBoxLayout(header);
    h->setContentsMargins(32, 28, 32, 20);
    h->setSpacing(12);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    m_nameField = new NameField;
    m_nameField->setFrame(false);
    m_nameField->setFont(Font::lato(28, QFont::Bold));
    m_nameField->setPlaceholderText(QString());
    m_nameField->setAccessibleName(L::tr(QStringLiteral("Nom du projet"), QStringLiteral("Project name")));
    styleNameField();
    // Only Return commits; leaving the field keeps the typed text unsaved.
    connect(m_nameField, &QLineEdit::returnPressed, this, &ProjectScreen::commitName);
    titles->addWidget(m_nameField);
    m_summary = new TextLabel(QString(), Font::lato(13), Theme::text2);
    titles->addWidget(m_summary);
    h->addLayout(titles, 1);

    m_export = new KitButton(ButtonStyle::Secondary, L::tr(QStringLiteral("Exporter"), QStringLiteral("Export")),
                             QStringLiteral("square.and.arrow.up"));
    connect(m_export, &KitButton::clicked, this, [this] { m_model.setShowExport(true, true); });
    m_import = new KitButton(ButtonStyle::Primary, L::tr(QStringLiteral("Importer"), QStringLiteral("Import")),
                             QStringLiteral("plus"));
    connect(m_import, &KitButton::clicked, this, [this] { m_model.importMedia(); });
    // Fixed size keeps both buttons at their natural width, while the titles column takes the
    // stretch.
    for (KitButton *b : {m_export, m_import}) {
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        h->addWidget(b);
    }

    m_menuButton = new QToolButton;
    m_menuButton->setAutoRaise(true);
    m_menuButton->setFixedWidth(30);
    m_menuButton->setIcon(Icons::icon(QStringLiteral("ellipsis.circle"), 18, Theme::text2()));
    m_menuButton->setIconSize(QSize(Icons::emFor(18), Icons::emFor(18)));
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    // With InstantPopup the button would draw a menu arrow; hiding it leaves only the ellipsis
    // icon.
    m_menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    m_menuButton->setAccessibleName(L::tr(QStringLiteral("Actions du projet"), QStringLiteral("Project actions")));
    m_menuButton->setMenu(buildProjectMenu(m_menuButton));
    h->addWidget(m_menuButton);
    return header;
}

QMenu *ProjectScreen::buildProjectMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    // Each action gets an object name such as "rename", and its slot is connected with the screen
    // as context, so the connection ends when the screen is destroyed.
    auto add = [this, menu](const QString &name, const QString &text, auto action) {
        QAction *a = menu->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, action);
    };
    add(QStringLiteral("rename"), L::tr(QStringLiteral("Renommer le projet…"), QStringLiteral("Rename project…")),
        [this] { m_model.setRenameProject(m_project); });
    add(QStringLiteral("reveal"),
        L::tr(QStringLiteral("Afficher dans le gestionnaire de fichiers"), QStringLiteral("Show in File Manager")),
        [this] { m_store.revealProject(m_project); });
    add(QStringLiteral("close"), L::tr(QStringLiteral("Fermer le projet"), QStringLiteral("Close project")),
        [this] { ProjectActions::closeProject(m_store, m_model.editor(), m_project); });
    menu->addSeparator();
    add(QStringLiteral("delete"), L::tr(QStringLiteral("Effacer le projet…"), QStringLiteral("Delete project…")),
        [this] { m_model.setConfirmDelete(m_project); });
    return menu;
}

QWidget *ProjectScreen::buildDropArea()
{
    auto *host = new QWidget;
    auto *outer = new QVBoxLayout(host);
    outer->setContentsMargins(32, 32, 32, 32);
    auto *area = new FillBox({std::nullopt, 1.0, Theme::border, 2.0, 8, 16});
    auto *v = new QVBoxLayout(area);
    v->setSpacing(14);
    // Stretches above and below keep the icon and both lines centred vertically in the bordered
    // box.
    v->addStretch(1);
    v->addWidget(new SymbolView(QStringLiteral("square.and.arrow.down.on.square"), 40, Theme::primary), 0, Qt::AlignHCenter);
    v->addWidget(new TextLabel(L::tr(QStringLiteral("Glissez vos fichiers audio ou vidéo ici"), QStringLiteral("Drop your audio or video files here")),
                               Font::lato(18, QFont::Bold), Theme::text),
                 0, Qt::AlignHCenter);
    v->addWidget(new TextLabel(L::tr(QStringLiteral("ou utilisez le bouton Importer"), QStringLiteral("or use the Import button")),
                               Font::lato(14), Theme::text2),
                 0, Qt::AlignHCenter);
    v->addStretch(1);
    outer->addWidget(area);
    return host;
}

QWidget *ProjectScreen::buildTable()
{
    auto *host = new QWidget;
    auto *outer = new QVBoxLayout(host);
    outer->setContentsMargins(32, 0, 32, 32);
    auto *card = new Card(0);
    auto *v = card->contentLayout();
    v->addWidget(MediaTable::headings());
    v->addWidget(new Divider);
    m_list = new MediaRowList;
    // The list's signals carry only the media id; the screen adds its own project id before
    // calling the model.
    connect(m_list, &MediaRowList::opened, this, [this](const QUuid &media) { m_model.openMedia(m_project, media); });
    connect(m_list, &MediaRowList::propertiesAsked, this,
            [this](const QUuid &media) { m_model.setEditMedia(MediaRef{m_project, media}); });
    connect(m_list, &MediaRowList::menuAsked, this, [this](const QUuid &media, const QPoint &global) {
        MediaActionMenu::popup(m_store, m_model, m_pipeline, m_toasts, m_project, media, global, this);
    });
    // The list takes all the height left under the headings and divider.
    v->addWidget(m_list, 1);
    outer->addWidget(card);
    return host;
}

void ProjectScreen::refresh()
{
    const std::optional<Project> project = m_store.project(m_project);
    if (!project)
        return; // deleted: the root view is about to leave this screen
    // A name given elsewhere is taken over unless the user is typing one.
    if (!m_nameField->hasFocus() && m_nameField->text() != project->name)
        showName(m_nameField, project->name);
    // Reads as the file count, then " · modified " and the local short date and time, e.g. "… ·
    // modified 12/14/26 2:05 PM".
    m_summary->setText(fileCount(project->media.size())
                       + L::tr(QStringLiteral(" · modifié "), QStringLiteral(" · modified "))
                       + modifiedText(project->modified));
    // Export is enabled when at least one item has a transcript; a project with no media gives
    // false.
    m_export->setEnabled(std::any_of(project->media.cbegin(), project->media.cend(),
                                     [](const MediaItem &m) { return m.transcript.has_value(); }));
    // An empty project shows the drop area, any item shows the table.
    m_content->setCurrentIndex(project->media.isEmpty() ? 0 : 1);

    // The lambda asks m_sources each time a row is filled, so rows show the availability known at
    // that moment.
    m_list->setItems(project->media, [this](const QString &path) { return m_sources.isMissing(path); });
    QStringList paths;
    paths.reserve(project->media.size());
    for (const MediaItem &m : project->media)
        paths.append(m.sourcePath);
    // Progress changes the project many times a second: look at the sources
    // again only when they changed (the timer does the rest).
    if (paths != m_paths) {
        // The comparison follows order, so reordering items also triggers a recheck.
        m_paths = paths;
        m_sources.refresh(paths);
    }
}

// Run on show and on each timer tick: unlike refresh, it rechecks every source unconditionally; a
// deleted project is skipped.
void ProjectScreen::checkSources()
{
    const std::optional<Project> project = m_store.project(m_project);
    if (!project)
        return;
    QStringList paths;
    for (const MediaItem &m : project->media)
        paths.append(m.sourcePath);
    m_sources.refresh(paths);
}

void ProjectScreen::sourceChanged(const QString &path)
{
    // Only the rows whose source is this path are updated, not the whole list.
    m_list->setSourceMissing(path, m_sources.isMissing(path));
}

QList<ProjectMediaRow *> ProjectScreen::rows() const
{
    return m_list->rows();
}

void ProjectScreen::commitName()
{
    // When the rename is refused, the field goes back to the stored name; if the project is gone,
    // the typed text stays.
    if (!ProjectActions::rename(m_store, m_project, m_nameField->text()))
        if (const auto p = m_store.project(m_project))
            showName(m_nameField, p->name);
    // Runs in both cases; the focus-out moves the cursor back to the start of the name.
    m_nameField->clearFocus();
}

QString ProjectScreen::summaryText() const
{
    return m_summary->text();
}

bool ProjectScreen::isDropAreaShown() const
{
    return m_content->currentIndex() == 0;
}

void ProjectScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Checks at once so missing sources show without waiting a full interval.
    checkSources();
    m_sourceTimer.start();
}

void ProjectScreen::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // No checks run while the screen is hidden; the next show rechecks right away.
    m_sourceTimer.stop();
}

void ProjectScreen::styleNameField()
{
    QPalette pal = m_nameField->palette();
    // A transparent base lets the header background show through the borderless field.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, Theme::text());
    m_nameField->setPalette(pal);
}

void ProjectScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The menu icon was drawn with the colour of that moment, so a palette change rebuilds it
    // along with the field's colours.
    if (event->type() == QEvent::ApplicationPaletteChange) {
        styleNameField();
        m_menuButton->setIcon(Icons::icon(QStringLiteral("ellipsis.circle"), 18, Theme::text2()));
    }
}

void ProjectScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The whole widget is filled with the theme background on each paint.
    p.fillRect(rect(), Theme::background());
}
