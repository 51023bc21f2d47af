#include "ui/editor/EditorScreen.h"

#include "app/AppModel.h"
#include "app/SourceAvailability.h"
#include "base/L.h"
#include "editor/EditorController.h"
#include "model/FrameRate.h"
#include "model/FrameRateLabel.h"
#include "model/Languages.h"
#include "model/ProjectStore.h"
#include "ui/editor/EditorKeyMonitor.h"
#include "ui/editor/EditorTexts.h"
#include "ui/editor/EditorWidgets.h"
#include "ui/editor/SearchField.h"
#include "ui/editor/SidePanel.h"
#include "ui/editor/ToolBarLayout.h"
#include "ui/editor/TranscriptTextView.h"
#include "ui/kit/Badge.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Kit.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/SymbolView.h"
#include "ui/shell/TextLabel.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLocale>
#include <QMenu>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int sourceCheckMs = 5000; // how often an unplugged source is noticed

QWidget *surfaceBar(QWidget *parent)
{
    // Painted in the surface colour of the appearance in force at each paint.
    FillBox::Look look;
    look.fill = Theme::surface;
    return new FillBox(look, parent);
}

QWidget *verticalDivider(int height, QWidget *parent)
{
    auto *divider = new Divider(Qt::Vertical, parent);
    divider->setFixedHeight(height);
    return divider;
}

KitButton *ghost(const QString &text, const QString &symbol, const QString &tooltip, QWidget *parent)
{
    auto *button = new KitButton(ButtonStyle::Ghost, text, symbol, parent);
    button->setToolTip(tooltip);
    // Never shortened: the status text gives up its width first.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Clicking a button leaves the keys with the text.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

bool hasLanguage(const Transcript &transcript)
{
    return !transcript.language.isEmpty() && transcript.language != QLatin1String("?");
}

bool hasWords(const Transcript &transcript)
{
    return std::any_of(transcript.paragraphs.cbegin(), transcript.paragraphs.cend(),
                       [](const Paragraph &p) { return !p.words.isEmpty(); });
}

} // namespace

EditorScreen::EditorScreen(const EditorContext &context, QWidget *parent)
    : EditorScreen(EditorTexts::initialTab(qEnvironmentVariableIsSet("PL_TAB")
                                               ? std::optional<QString>(qEnvironmentVariable("PL_TAB"))
                                               : std::nullopt),
                   context, parent)
{
}

EditorScreen::EditorScreen(qint64 initialTab, const EditorContext &context, QWidget *parent)
    : QWidget(parent), m_context(context)
{
    // The view first: it gives the text its colours, so the item loads once.
    m_text = new TranscriptTextView(&m_context.editor, this);
    m_context.editor.open(m_context.project, m_context.media);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTopBar());
    column->addWidget(new Divider(Qt::Horizontal, this));
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    auto *left = new QVBoxLayout;
    left->setSpacing(0);
    left->addWidget(buildToolBar());
    left->addWidget(new Divider(Qt::Horizontal, this));
    // The text, and over it the word that the file holds no speech.
    auto *textCell = new QGridLayout;
    textCell->setContentsMargins(0, 0, 0, 0);
    textCell->addWidget(m_text, 0, 0);
    m_noSpeech = new TextLabel(L::tr(QStringLiteral("Aucune parole n'a été trouvée dans ce fichier."),
                                     QStringLiteral("No speech was found in this file.")),
                               Font::lato(15, QFont::Bold), Theme::text2, this);
    m_noSpeech->setObjectName(QStringLiteral("noSpeech"));
    m_noSpeech->setAlignment(Qt::AlignCenter);
    m_noSpeech->setAttribute(Qt::WA_TransparentForMouseEvents);
    textCell->addWidget(m_noSpeech, 0, 0, Qt::AlignCenter);
    left->addLayout(textCell, 1);
    row->addLayout(left, 1);
    row->addWidget(new Divider(Qt::Vertical, this));
    m_panel = new SidePanel(m_context, initialTab, this);
    row->addWidget(m_panel);
    column->addLayout(row, 1);

    setFocusProxy(m_text);
    m_text->setFocus();
    EditorKeyMonitor::install(&m_context.editor, m_text);
    wire();
    refreshTopBar();
    refreshSaved();
    refreshToolBar();
    checkSource();
    // Another text size changes what a line needs.
    connect(&m_context.editor, &EditorController::textLoaded, this, [this] {
        fitWidths();
        updateGeometry();
    });
    m_sourceTimer.setInterval(sourceCheckMs);
    connect(&m_sourceTimer, &QTimer::timeout, this, &EditorScreen::checkSource);
    m_sourceTimer.start();
}

int EditorScreen::lineWidth() const
{
    const EditorTextStyle &style = m_context.editor.textStyle();
    QFont font = style.font;
    font.setPixelSize(style.basePixelSize());
    return int(std::ceil(QFontMetricsF(font).averageCharWidth() * lineCharacters));
}

int EditorScreen::roomWanted() const
{
    // The text view, its divider and the side panel, all at full width.
    return m_text->widthFor(TranscriptTextView::fullSides, lineWidth()) + 1 + SidePanel::fullWidth;
}

void EditorScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitWidths();
}

void EditorScreen::fitWidths()
{
    // What the text's sides and the panel share once a line of text has its
    // width: the panel gives up width first, then the text's sides.
    const int room = width() - 1 - m_text->widthFor(0, lineWidth());
    const int panel = std::clamp(room - TranscriptTextView::fullSides, m_panel->leastWidth(), SidePanel::fullWidth);
    if (m_panel->maximumWidth() != panel)
        m_panel->setFixedWidth(panel);
    m_text->setSideWidth(room - panel);
}

QWidget *EditorScreen::buildTopBar()
{
    // Laid out as the tool bar: every label at its full width, the items
    // going on to a second line rather than being cut, and the last-save
    // label, the search field and the export button together at the right
    // end of the last line.
    QWidget *bar = surfaceBar(this);
    auto *row = new ToolBarLayout(bar);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);

    m_back = new KitButton(ButtonStyle::Ghost, QString(), QStringLiteral("chevron.left"), bar);
    m_back->setMaximumWidth(220);
    m_back->setFocusPolicy(Qt::NoFocus);
    m_back->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    row->addWidget(m_back);
    row->addWidget(verticalDivider(20, bar));

    auto *file = new FileMenuButton(bar);
    file->setToolTip(L::tr(QStringLiteral("Passer à un autre fichier du projet"),
                           QStringLiteral("Switch to another file in the project")));
    m_fileButton = file;
    file->setMaximumWidth(360); // a longer name is cut in its middle
    m_fileMenu = new QMenu(file);
    connect(file, &QAbstractButton::clicked, this, [this, file] {
        fillFileMenu();
        m_fileMenu->popup(file->mapToGlobal(QPoint(0, file->height())));
    });
    row->addWidget(file);

    m_tcBadge = new BadgeButton(QString(), Theme::primary, bar);
    m_tcBadge->setToolTip(L::tr(QStringLiteral("Cliquer pour modifier le timecode de début"),
                                QStringLiteral("Click to change the start timecode")));
    row->addWidget(m_tcBadge);
    m_rateBadge = new Badge(QString(), Theme::text2, bar);
    row->addWidget(m_rateBadge);
    m_languageBadge = new Badge(QString(), Theme::text2, bar);
    row->addWidget(m_languageBadge);
    m_offlineBadge = new Badge(L::tr(QStringLiteral("Source hors ligne — proxy local"),
                                     QStringLiteral("Source offline — local proxy")),
                               Theme::orange, bar);
    row->addWidget(m_offlineBadge);

    auto *end = new QWidget(bar);
    end->setObjectName(QStringLiteral("topBarEnd"));
    auto *endRow = new QHBoxLayout(end);
    endRow->setContentsMargins(0, 0, 0, 0);
    endRow->setSpacing(12);
    m_saved = new QWidget(end);
    auto *saved = new QHBoxLayout(m_saved);
    saved->setContentsMargins(0, 0, 0, 0);
    saved->setSpacing(4);
    m_savedIcon = new SymbolView(QStringLiteral("checkmark.icloud"), 12, Theme::muted, m_saved);
    saved->addWidget(m_savedIcon);
    m_savedText = new TextLabel(QString(), Font::lato(12), Theme::muted, m_saved);
    saved->addWidget(m_savedText);
    // Centred: the unsaved state may take several lines.
    endRow->addWidget(m_saved, 0, Qt::AlignVCenter);

    m_search = new SearchField(end);
    endRow->addWidget(m_search, 0, Qt::AlignVCenter);

    m_export = new KitButton(ButtonStyle::Primary, L::tr(QStringLiteral("Exporter"), QStringLiteral("Export")),
                             QStringLiteral("square.and.arrow.up"), end);
    m_export->setFocusPolicy(Qt::NoFocus);
    endRow->addWidget(m_export, 0, Qt::AlignVCenter);
    auto *noHint = new QWidget(bar);
    noHint->hide();
    row->setStatus(end, noHint);
    return bar;
}

QWidget *EditorScreen::buildToolBar()
{
    QWidget *bar = surfaceBar(this);
    m_toolBar = bar;
    auto *row = new ToolBarLayout(bar);
    m_toolRow = row;
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(6);

    m_edit = ghost(QString(), QStringLiteral("pencil"), QStringLiteral("Ctrl+E"), bar);
    row->addWidget(m_edit);
    row->addWidget(verticalDivider(18, bar));
    m_highlight = new HighlightButton(L::tr(QStringLiteral("Surligner"), QStringLiteral("Highlight")), bar);
    m_highlight->setToolTip(QStringLiteral("Ctrl+Shift+H"));
    m_highlight->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_highlight->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_highlight);
    m_copy = ghost(L::tr(QStringLiteral("Copier avec TC"), QStringLiteral("Copy with TC")),
                   QStringLiteral("doc.on.clipboard"), QStringLiteral("Ctrl+C"), bar);
    row->addWidget(m_copy);
    m_translate = ghost(QString(), QStringLiteral("character.bubble"), QStringLiteral("Ctrl+Shift+T"), bar);
    row->addWidget(m_translate);
    m_clip = ghost(L::tr(QStringLiteral("Exporter le clip"), QStringLiteral("Export clip")), QStringLiteral("scissors"),
                   QStringLiteral("Ctrl+Alt+E"), bar);
    row->addWidget(m_clip);

    // The status text: the selection's timecodes on a capsule, or the key hint.
    // The timecodes read whole, on a line of their own when there is no room
    // beside the buttons; a hint without room is left out.
    FillBox::Look capsule;
    capsule.fill = Theme::primary;
    capsule.fillOpacity = 0.08;
    capsule.radius = -1;
    m_selectionBox = new FillBox(capsule, bar);
    auto *inside = new QHBoxLayout(m_selectionBox);
    inside->setContentsMargins(8, 4, 8, 4);
    // Never cut: the tool bar makes a line for it rather.
    m_selectionText = new TextLabel(QString(), EditorWidgets::mono(12, QFont::Medium), Theme::primary, m_selectionBox);
    inside->addWidget(m_selectionText);
    m_hint = new TextLabel(QString(), Font::lato(12), Theme::muted, bar);
    row->setStatus(m_selectionBox, m_hint);
    return bar;
}

void EditorScreen::wire()
{
    EditorController *editor = &m_context.editor;
    AppModel *model = &m_context.model;
    ProjectStore *store = &m_context.store;
    // Read at the click: the screen may show another item by then.
    const auto ref = [this] { return MediaRef{m_context.project, m_context.media}; };

    connect(m_back, &QAbstractButton::clicked, this, [editor, store] {
        editor->close(); // stores a pending edit before the screen goes
        store->setSelectedMediaID(std::nullopt);
    });
    connect(m_tcBadge, &QAbstractButton::clicked, this, [model, ref] { model->setEditMedia(ref()); });
    connect(m_export, &QAbstractButton::clicked, this, [model] { model->setShowExport(true, false); });
    connect(m_edit, &QAbstractButton::clicked, this, [editor] { editor->setEditMode(!editor->editMode()); });
    connect(m_highlight, &QAbstractButton::clicked, editor, &EditorController::toggleHighlight);
    connect(m_copy, &QAbstractButton::clicked, editor, &EditorController::copyWithTimecode);
    connect(m_translate, &QAbstractButton::clicked, this, [model, ref] { model->setTranslateMedia(ref()); });
    connect(m_clip, &QAbstractButton::clicked, editor, &EditorController::exportClip);

    connect(m_search, &SearchField::queryChanged, this, [editor](const QString &query) {
        editor->setSearchQuery(query);
        editor->setSearchIndex(0);
        editor->applySearch(true);
    });
    connect(m_search, &SearchField::stepRequested, editor, &EditorController::searchNext);
    connect(editor, &EditorController::searchChanged, this, &EditorScreen::refreshSearch);
    // A field built afresh (the language switched, the file opened again) is
    // empty: the search typed in the one before ends with it, so no match
    // stays coloured, or is stepped to, that the field does not show.
    if (!editor->searchQuery().isEmpty() || !editor->searchMatches().isEmpty()) {
        editor->setSearchQuery(QString());
        editor->setSearchIndex(0);
        editor->applySearch(false);
    }
    // A request made while no field was shown is dropped: the field sets it
    // back at once, so every later request is a change it sees.
    editor->setFocusSearch(false);
    connect(editor, &EditorController::focusSearchChanged, this, [this, editor](bool on) {
        if (!on)
            return;
        m_search->takeFocus();
        editor->setFocusSearch(false);
    });
    // Another item in the editor: the field empties, so no stale matches show.
    connect(editor, &EditorController::openChanged, m_search, &SearchField::clear);

    connect(editor, &EditorController::editModeChanged, this, &EditorScreen::refreshToolBar);
    connect(editor, &EditorController::selectionUpdated, this, &EditorScreen::refreshToolBar);
    connect(editor, &EditorController::revisionChanged, this, &EditorScreen::refreshToolBar);
    // The highlights count in the panel's tab label changes what the panel needs.
    connect(editor, &EditorController::revisionChanged, this, &EditorScreen::fitWidths);
    connect(store, &ProjectStore::projectsChanged, this, &EditorScreen::refreshTopBar);
    connect(store, &ProjectStore::mediaChanged, this, [this](const QUuid &project, const QUuid &media) {
        if (project != m_context.project)
            return;
        refreshTopBar(); // the file menu lists every item of the project
        if (media == m_context.media) {
            refreshToolBar();
            checkSource();
        }
    });
    connect(store, &ProjectStore::saved, this, &EditorScreen::refreshSaved);
    connect(store, &ProjectStore::saveFailed, this, &EditorScreen::refreshSaved);
    connect(&m_context.sources, &SourceAvailability::changed, this, &EditorScreen::refreshTopBar);
}

void EditorScreen::refreshTopBar()
{
    const std::optional<Project> project = m_context.projectRecord();
    m_back->setText(Kit::plainButtonText(project ? project->name : QString()));
    std::optional<MediaItem> item;
    if (project)
        for (const MediaItem &m : project->media)
            if (m.id == m_context.media) {
                item = m;
                break;
            }
    const bool shown = item.has_value();
    m_fileButton->setItem(item ? item->name : QString(), item && item->info.videoCodec);
    m_fileButton->setVisible(shown);
    m_tcBadge->setVisible(shown);
    m_rateBadge->setVisible(shown);
    // A language never resolved ("?", as for a file without speech) is not shown.
    m_languageBadge->setVisible(shown && item->transcript && hasLanguage(*item->transcript));
    m_offlineBadge->setVisible(shown && m_context.sources.isMissing(item->sourcePath));
    if (!item)
        return;
    m_tcBadge->badge()->setText(QStringLiteral("TC ") + item->startTimecode);
    m_tcBadge->updateGeometry();
    m_rateBadge->setText(shownLabel(item->rate));
    if (item->transcript)
        m_languageBadge->setText(languageName(item->transcript->language));
}

void EditorScreen::refreshSaved()
{
    // This project's state: another project's save says nothing of it.
    const ProjectStore &store = m_context.store;
    if (store.isUnsaved(m_context.project)) {
        const QString reason = store.unsavedReason(m_context.project);
        m_savedIcon->setSymbol(QStringLiteral("exclamationmark.triangle"));
        m_savedIcon->setColor(Theme::errorText);
        m_savedText->setColor(Theme::errorText);
        // Said whole, on as many lines as it takes: the reason ends with
        // what to do (a long folder path is broken where it must be).
        m_savedText->setLineSpacing(1);
        m_savedText->setMaximumWidth(unsavedWidth);
        m_savedText->setText(L::tr(QStringLiteral("Non enregistré"), QStringLiteral("Not saved"))
                             + (reason.isEmpty() ? QString() : L::tr(QStringLiteral(" : "), QStringLiteral(": ")) + reason));
        m_saved->setToolTip(m_savedText->text());
        m_saved->setVisible(true);
        return;
    }
    m_savedIcon->setSymbol(QStringLiteral("checkmark.icloud"));
    m_savedIcon->setColor(Theme::muted);
    m_savedText->setColor(Theme::muted);
    m_savedText->setLineSpacing(0);
    m_savedText->setWordWrap(false);
    m_savedText->setMaximumWidth(QWIDGETSIZE_MAX);
    m_saved->setToolTip(QString());
    const std::optional<QDateTime> saved = store.lastSaved(m_context.project);
    m_saved->setVisible(saved.has_value());
    if (!saved)
        return;
    // The locale's short time, hours and minutes only (some locales add seconds).
    const QLocale locale = QLocale::system();
    QString format = locale.timeFormat(QLocale::ShortFormat);
    format.remove(QStringLiteral(":ss")).remove(QStringLiteral(".ss"));
    m_savedText->setText(L::tr(QStringLiteral("Enregistré "), QStringLiteral("Saved "))
                         + locale.toString(saved->toLocalTime().time(), format));
}

void EditorScreen::showMedia(const QUuid &media)
{
    if (media == m_context.media)
        return;
    m_context.media = media;
    m_context.editor.open(m_context.project, media);
    m_panel->showMedia(media);
    refreshTopBar();
    refreshToolBar();
    checkSource();
}

void EditorScreen::refreshToolBar()
{
    EditorController &editor = m_context.editor;
    const bool editing = editor.editMode();
    m_edit->setActive(editing);
    m_edit->setText(editing ? L::tr(QStringLiteral("Édition (Échap pour quitter)"), QStringLiteral("Editing (Esc to leave)"))
                            : L::tr(QStringLiteral("Modifier le texte"), QStringLiteral("Edit text")));
    m_edit->setSymbol(editing ? QStringLiteral("pencil.circle.fill") : QStringLiteral("pencil"));
    m_edit->updateGeometry();

    const std::optional<TimeSpan> selection = editor.selection();
    for (KitButton *button : {m_highlight, m_copy, m_clip})
        button->setEnabled(selection.has_value());

    const std::optional<MediaItem> item = m_context.item();
    const bool translated = item && item->transcript && item->transcript->hasTranslation();
    m_translate->setActive(translated);
    m_translate->setText(translated ? L::tr(QStringLiteral("Traduction"), QStringLiteral("Translation"))
                                    : L::tr(QStringLiteral("Traduire"), QStringLiteral("Translate")));
    m_translate->updateGeometry();

    const bool showSpan = selection && item;
    if (showSpan)
        m_selectionText->setText(EditorTexts::span(*item, selection->start, selection->end));
    // The room of a selection is kept while none shows: selecting never moves the text.
    const QString sample = item ? EditorTexts::span(*item, 0, 0) : QStringLiteral("00:00:00:00 → 00:00:00:00");
    const QMargins padding = m_selectionBox->layout()->contentsMargins();
    m_toolRow->setStatusWidth(Kit::textWidth(m_selectionText->font(), sample) + padding.left() + padding.right());
    m_selectionBox->setVisible(showSpan);
    m_hint->setText(EditorTexts::keyHint(editing));
    m_hint->setVisible(!showSpan);

    const bool noSpeech = item && item->transcript && !hasWords(*item->transcript);
    m_noSpeech->setVisible(noSpeech);
}

void EditorScreen::refreshSearch()
{
    m_search->setMatches(m_context.editor.searchMatches().size(), m_context.editor.searchIndex());
}

void EditorScreen::fillFileMenu()
{
    m_fileMenu->clear();
    const std::optional<Project> project = m_context.projectRecord();
    if (!project)
        return;
    AppModel *model = &m_context.model;
    for (const MediaItem &m : project->media) {
        QAction *action = m_fileMenu->addAction(Kit::plainButtonText(EditorTexts::fileMenuEntry(m)));
        const QUuid projectId = project->id;
        const QUuid mediaId = m.id;
        connect(action, &QAction::triggered, this, [model, projectId, mediaId] { model->openMedia(projectId, mediaId); });
    }
}

void EditorScreen::checkSource()
{
    // Looked at in the background: a dead network mount never holds the screen.
    if (const std::optional<MediaItem> item = m_context.item())
        m_context.sources.refresh({item->sourcePath});
}
