/*
 * Builds and drives the import dialog. It has a fixed header (file name, status subtitle, sound or
 * film tile), a body rebuilt on each phase change of the owned ImportModel, and a footer with the
 * missing-project hint, Skip and Start. The constructor connects model, app and store signals to
 * refresh methods, so the widgets follow the model instead of keeping their own state. The model
 * starts on the first show. Skip cleans up and Start commits into the target project; both then
 * call finish, which sets m_done, disables both buttons and pops the queue when the app's import
 * serial still matches.
 */
#include "ui/importer/ImportSheet.h"

#include "app/AppModel.h"
#include "base/Settings.h"
#include "base/L.h"
#include "model/ProjectStore.h"
#include "ui/importer/ImportWidgets.h"
#include "ui/kit/Kit.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/SymbolView.h"
#include "ui/kit/Theme.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

// m_serial is read from the app once, here; finish compares it with the app's current serial
// before popping the queue.
ImportSheet::ImportSheet(const QUrl &file, std::optional<QUuid> project, AppModel &app, ProjectStore &store,
                         Settings &settings, ImportModel::Services services, QWidget *parent)
    : QDialog(parent), m_model(std::make_unique<ImportModel>(file, store, settings, std::move(services))),
      m_project(project), m_app(app), m_store(store), m_serial(app.importSerial())
{
    setObjectName(QStringLiteral("importSheet"));
    setWindowTitle(L::tr(QStringLiteral("Importer"), QStringLiteral("Import")));
    setFixedWidth(640);
    Kit::fillBackground(this, Theme::surface());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(18);
    // SetFixedSize makes the dialog take its layout's size hint, so its height grows and shrinks
    // with each phase's body instead of being resizable.
    column->setSizeConstraint(QLayout::SetFixedSize);
    buildHeader(column);
    // An empty slot between header and footer; showPhase puts the current phase's body into it.
    m_bodySlot = new QVBoxLayout;
    m_bodySlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_bodySlot);
    buildFooter(column);

    ImportModel *m = m_model.get();
    // A phase change rebuilds the whole body; the narrower signals below only update widgets of
    // the ready body.
    connect(m, &ImportModel::phaseChanged, this, &ImportSheet::showPhase);
    connect(m, &ImportModel::selectedTrackChanged, this, &ImportSheet::refreshTracks);
    connect(m, &ImportModel::playingChanged, this, &ImportSheet::refreshTracks);
    connect(m, &ImportModel::timecodeChanged, this, &ImportSheet::refreshTimecode);
    // The queue and the project list live outside the model: queue changes alter the subtitle's
    // count, and project changes can enable Start or toggle the project hint.
    connect(&app, &AppModel::importQueueChanged, this, &ImportSheet::refreshHeader);
    connect(&store, &ProjectStore::projectsChanged, this, &ImportSheet::refreshStart);
    // Builds the first body at once, before the model is started in showEvent.
    showPhase();
}

ImportSheet::~ImportSheet()
{
    // The model goes first, while this dialog is still whole: its clean-up
    // signals must not reach a half-destroyed dialog.
    disconnect(m_model.get(), nullptr, this, nullptr);
    m_model.reset();
}

// --- Header and footer --------------------------------------------------------

void ImportSheet::buildHeader(QVBoxLayout *column)
{
    auto *row = new QHBoxLayout;
    m_header = row;
    row->setSpacing(12);
    m_tile = new IconTile(this);
    row->addWidget(m_tile, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    const QString name = QFileInfo(m_model->path()).fileName();
    const QFont nameFont = Font::lato(18, QFont::Bold);
    // The width left beside the tile: 640 − 2×28 − 44 − 12 = 528 pixels. A longer name is cut in
    // the middle so its start and its suffix stay visible, and the tooltip keeps the whole name.
    constexpr int nameWidth = 640 - 2 * 28 - 44 - 12;
    const QString shown = Kit::textWidth(nameFont, name) <= nameWidth
                              ? name
                              : QFontMetrics(nameFont).elidedText(name, Qt::ElideMiddle, nameWidth);
    QLabel *title = Kit::plainLabel(shown, this);
    title->setObjectName(QStringLiteral("fileName"));
    title->setToolTip(name);
    title->setFont(nameFont);
    setLabelColor(title, Theme::text);
    texts->addWidget(title);
    m_subtitle = Kit::plainLabel(QString(), this);
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    m_subtitle->setFont(Font::lato(13));
    setLabelColor(m_subtitle, Theme::text2);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    column->addLayout(row);
    refreshHeader();
}

void ImportSheet::buildFooter(QVBoxLayout *column)
{
    auto *row = new QHBoxLayout;
    m_footer = row;
    row->setSpacing(10);
    m_projectHint = Kit::plainLabel(L::tr(QStringLiteral("Le projet de ce fichier n'existe plus."),
                                          QStringLiteral("This file's project no longer exists.")),
                                    this);
    m_projectHint->setObjectName(QStringLiteral("projectHint"));
    m_projectHint->setFont(Font::lato(12));
    setLabelColor(m_projectHint, Theme::errorText);
    row->addWidget(m_projectHint);
    row->addStretch(1);
    m_skip = new KitButton(ButtonStyle::Secondary,
                           L::tr(QStringLiteral("Ignorer ce fichier"), QStringLiteral("Skip this file")), QString(), this);
    m_skip->setObjectName(QStringLiteral("skip"));
    m_start = new KitButton(ButtonStyle::Primary,
                            L::tr(QStringLiteral("Lancer la transcription"), QStringLiteral("Start transcription")),
                            QString(), this);
    m_start->setObjectName(QStringLiteral("start"));
    m_start->setGradient(true);
    row->addWidget(m_skip);
    row->addWidget(m_start);
    column->addLayout(row);
    connect(m_skip, &QAbstractButton::clicked, this, &ImportSheet::skip);
    connect(m_start, &QAbstractButton::clicked, this, &ImportSheet::start);
}

QString ImportSheet::subtitle() const
{
    return m_subtitle->text();
}

QString ImportSheet::headerSymbol() const
{
    return m_tile->symbol();
}

void ImportSheet::refreshHeader()
{
    if (m_done)
        return; // the queue already speaks of the next file
    // Once refused, the check is over: the subtitle says what came of it.
    QString text = m_model->phase() == ImportModel::Phase::Failed
                       ? L::tr(QStringLiteral("Ce fichier ne peut pas être importé"),
                               QStringLiteral("This file can't be imported"))
                       : L::tr(QStringLiteral("Vérification du fichier"), QStringLiteral("Checking the file"));
    // The queue includes this file, so a queue of 3 reads "2 more after"; a queue of 1 gives 0, an
    // empty one −1, and neither adds a count.
    const qsizetype after = m_app.importQueue().size() - 1;
    if (after >= 1)
        text += QStringLiteral(" · ")
                + L::tr(QStringLiteral("encore %1 après"), QStringLiteral("%1 more after")).arg(after);
    m_subtitle->setText(text);
    // Until the probe says, and when it refused the file, a sound file's name
    // says what it was meant to be.
    const std::optional<SourceInfo> &info = m_model->info();
    // With probe info, a source with no video codec counts as sound; without it, the file's suffix
    // is lowercased and looked up among the audio extensions.
    const bool sound = info ? !info->videoCodec
                            : MediaProbe::audioExtensions().contains(QFileInfo(m_model->path()).suffix().toLower());
    m_tile->setSymbol(sound ? QStringLiteral("waveform") : QStringLiteral("film"));
}

// --- Phases -------------------------------------------------------------------

void ImportSheet::showPhase()
{
    // m_body is a QPointer, so it is null if the body was already destroyed. Deleting the old body
    // also destroys every widget the member pointers below refer to, which is why they are cleared
    // before a new body is built.
    if (m_body)
        delete m_body.data();
    m_rows.clear();
    m_readOnlyRow = m_editPart = m_sourceRow = m_rateBadge = nullptr;
    m_readOnlyTc = m_sourceText = m_prompt = m_detectedRate = nullptr;
    m_field = nullptr;
    m_scroll = nullptr;
    m_content = nullptr;
    m_dropFrame = nullptr;
    m_rateMenu = nullptr;
    switch (m_model->phase()) {
    case ImportModel::Phase::Probing:
    case ImportModel::Phase::Analyzing:
        m_body = progressBody();
        break;
    case ImportModel::Phase::Failed:
        m_body = failedBody();
        break;
    case ImportModel::Phase::Ready:
        // Ready without probe info gets an empty body, leaving m_readOnlyRow and m_scroll null, so
        // refreshTimecode only refreshes Start and fitScroll does nothing.
        m_body = m_model->info() ? readyBody() : new QWidget(this);
        break;
    }
    m_body->setFixedWidth(640 - 2 * 28); // the dialog is 640 wide in every phase
    m_bodySlot->addWidget(m_body);
    // The refreshes run against the new body; outside the ready body, refreshTracks finds no rows
    // and refreshTimecode goes straight to refreshStart.
    refreshHeader();
    refreshTracks();
    refreshTimecode();
    refreshStart();
}

QWidget *ImportSheet::progressBody()
{
    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("progressBody"));
    body->setMinimumHeight(120);
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addStretch(1);
    row->addWidget(new BusyIndicator(body));
    // Probing and Analyzing share this body and differ only in the text.
    const bool probing = m_model->phase() == ImportModel::Phase::Probing;
    QLabel *text = Kit::plainLabel(probing ? L::tr(QStringLiteral("Lecture du format et du timecode…"),
                                                   QStringLiteral("Reading format and timecode…"))
                                           : L::tr(QStringLiteral("Analyse des pistes audio…"),
                                                   QStringLiteral("Analysing audio tracks…")),
                                   body);
    text->setObjectName(QStringLiteral("progressText"));
    text->setFont(Font::lato(14));
    setLabelColor(text, Theme::text2);
    row->addWidget(text);
    row->addStretch(1);
    return body;
}

QWidget *ImportSheet::failedBody()
{
    auto *panel = new RoundedPanel(Theme::errorBg, 1.0, 16, this);
    panel->setObjectName(QStringLiteral("failedBody"));
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new SymbolView(QStringLiteral("xmark.circle"), 14, Theme::errorText, panel), 0, Qt::AlignTop);
    // With no error text, the panel shows only its symbol.
    QLabel *text = Kit::plainLabel(m_model->error().value_or(QString()), panel);
    text->setObjectName(QStringLiteral("errorText"));
    text->setFont(Font::lato(14));
    text->setWordWrap(true);
    setLabelColor(text, Theme::errorText);
    row->addWidget(text, 1, Qt::AlignTop);
    return panel;
}

// --- Actions ------------------------------------------------------------------

bool ImportSheet::canStart() const
{
    // Start needs all of these: not finished, the Ready phase, a timecode the model parses, and a
    // target project the store still has. A null target, or one deleted after queuing, keeps it
    // disabled.
    return !m_done && m_model->phase() == ImportModel::Phase::Ready && m_model->tcParses() && m_project
           && m_store.project(*m_project);
}

void ImportSheet::refreshStart()
{
    m_start->setEnabled(canStart());
    // The hint shows exactly when the project part of canStart fails, and it hides once the dialog
    // is done.
    m_projectHint->setVisible(!m_done && (!m_project || !m_store.project(*m_project)));
}

void ImportSheet::skip()
{
    // m_done makes a second Skip, or a Skip after Start, do nothing.
    if (m_done)
        return;
    m_model->cleanup();
    finish();
}

void ImportSheet::start()
{
    if (!canStart())
        return;
    // canStart has already checked that m_project holds a value.
    m_model->commit(*m_project);
    finish();
}

void ImportSheet::finish()
{
    // Set first, so that refreshStart disables Start, and so that the refreshHeader triggered by
    // the queue change returns without rewriting the subtitle.
    m_done = true;
    m_skip->setEnabled(false);
    refreshStart();
    // Only this dialog's own entry leaves the queue; the presenter then shows
    // the next file or closes this dialog.
    if (m_app.importSerial() == m_serial)
        m_app.popImport();
}

void ImportSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The model starts only on the first show; hiding and showing the dialog again does not
    // restart it.
    if (!m_started) {
        m_started = true;
        m_model->start(); // runs on; guarded against this dialog going away
    }
}

// Keys that handleDialogKey does not take go to QDialog's own handling.
void ImportSheet::keyPressEvent(QKeyEvent *event)
{
    // start() does nothing while Start is disabled.
    if (!handleDialogKey(event, [this] { skip(); }, [this] { start(); }))
        QDialog::keyPressEvent(event);
}
