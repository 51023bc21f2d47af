/*
 * Shows the Whisper model catalogue as one ModelRow per model, with controls to download, install,
 * use and uninstall each model. Below the list are buttons to install from a file and open the
 * models folder, plus the disk space used. ModelsPane keeps the rows by id and routes each row's
 * chosen() and action(name) signals to the ModelManager. It redraws every row in refresh()
 * whenever the manager reports a change to the installed models, downloads, last error or
 * selection. A file-system watcher on the models folder asks the manager to look again when files
 * change by hand. Uninstalling a model that queued work still expects asks for confirmation first.
 */
#include "ui/windows/ModelsPane.h"

#include "base/L.h"
#include "model/ProjectStore.h"
#include "pipeline/ModelManager.h"
#include "pipeline/Pipeline.h"
#include "ui/kit/Badge.h"
#include "ui/kit/Kit.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/SymbolView.h"
#include "ui/kit/Theme.h"
#include "ui/shell/TextLabel.h"
#include "base/ByteText.h"
#include "ui/windows/Desktop.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Every row except the one with this id is followed by a divider.
const QString kLastRow = QStringLiteral("ggml-large-v3-turbo.bin");

KitButton *named(KitButton *button, const QString &name)
{
    // The object name is both what ModelRow::button() looks the button up by and the action name
    // the row emits when it is clicked.
    button->setObjectName(name);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

} // namespace

// --- One row ---------------------------------------------------------------

ModelRow::ModelRow(const WhisperModelInfo &model, QWidget *parent) : QWidget(parent), m_id(model.id)
{
    setObjectName(QStringLiteral("row:") + model.id);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(14, 10, 14, 10);
    m_row->setSpacing(12);
    m_radio = new SymbolView(QStringLiteral("circle"), 18, Theme::border);
    m_row->addWidget(m_radio);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QHBoxLayout;
    title->setSpacing(6);
    auto *name = new TextLabel(model.name(), Font::lato(14, QFont::Bold), Theme::text);
    name->setObjectName(QStringLiteral("modelName"));
    title->addWidget(name);
    if (model.recommended) {
        auto *badge = new Badge(L::tr(QStringLiteral("recommandé"), QStringLiteral("recommended")), Theme::orange);
        badge->setObjectName(QStringLiteral("recommended"));
        title->addWidget(badge);
    }
    auto *inUse = new Badge(L::tr(QStringLiteral("utilisé"), QStringLiteral("in use")), Theme::primary);
    inUse->setObjectName(QStringLiteral("inUse"));
    // This badge stays hidden until display() is told the model is in use. The recommended badge,
    // by contrast, exists only for recommended models and never changes.
    inUse->hide();
    m_badgeInUse = inUse;
    title->addWidget(inUse);
    title->addStretch(1);
    texts->addLayout(title);
    const QString speed = L::isFrench() ? model.speedFR : model.speedEN;
    texts->addWidget(new TextLabel(speed + QStringLiteral(" · ") + ByteText::format(model.bytes), Font::lato(12),
                                   Theme::muted));
    m_row->addLayout(texts, 1);
}

QAbstractButton *ModelRow::button(const QString &name) const
{
    // Returns null before the first display(), and for names absent from the current controls,
    // which depend on the state.
    return m_controls ? m_controls->findChild<QAbstractButton *>(name) : nullptr;
}

QString ModelRow::percent() const
{
    // Empty unless the row is downloading, the only state that builds a percent label.
    return m_percent ? m_percent->text() : QString();
}

QString ModelRow::radioSymbol() const
{
    return m_radio->symbol();
}

bool ModelRow::hasInUseBadge() const
{
    return !m_badgeInUse->isHidden();
}

bool ModelRow::hasRecommendedBadge() const
{
    return findChild<Badge *>(QStringLiteral("recommended")) != nullptr;
}

void ModelRow::display(State state, bool inUse, double progress, bool shippedCopy)
{
    // The radio symbol, its colour and the badge are set on every call. The controls below are
    // rebuilt only on the first call, or when the state, the in-use flag or the local-copy flag
    // changes.
    m_radio->setSymbol(inUse ? QStringLiteral("largecircle.fill.circle") : QStringLiteral("circle"));
    m_radio->setColor(state == State::Installed ? Theme::primary : Theme::border);
    m_badgeInUse->setVisible(inUse);
    if (!m_built || state != m_state || inUse != m_inUse || shippedCopy != m_shippedCopy) {
        m_state = state;
        m_inUse = inUse;
        m_shippedCopy = shippedCopy;
        m_built = true;
        if (m_controls) {
            // Later: the button being clicked may be among them.
            m_controls->hide();
            m_controls->deleteLater();
        }
        // Both pointers are cleared before controls() runs, which sets them again only for
        // Downloading, so the progress update below touches a bar only while downloading.
        m_bar = nullptr;
        m_percent = nullptr;
        m_controls = controls(state, inUse, shippedCopy);
        m_row->addWidget(m_controls);
        m_controls->show(); // at once, not when the event loop next runs
    }
    if (m_bar) {
        // Progress is clamped to 0…1 and scaled to the bar's 0…1000 range: 0.42 gives 420 and "42
        // %". Repeated calls in the same state only move the bar and the percentage.
        m_bar->setValue(int(std::clamp(progress, 0.0, 1.0) * 1000));
        m_percent->setText(ModelsPane::percentText(progress));
    }
}

QWidget *ModelRow::controls(State state, bool inUse, bool shippedCopy)
{
    auto *box = new QWidget;
    auto *h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    auto add = [this, h](KitButton *b) {
        h->addWidget(b);
        const QString name = b->objectName();
        // The name is captured by value, so the emitted action is the name the button had when it
        // was added.
        connect(b, &KitButton::clicked, this, [this, name] { emit action(name); });
    };
    switch (state) {
    case State::Downloading: {
        m_bar = new QProgressBar;
        m_bar->setRange(0, 1000);
        m_bar->setTextVisible(false);
        m_bar->setFixedWidth(110);
        m_bar->setFixedHeight(6);
        h->addWidget(m_bar);
        m_percent = new QLabel;
        m_percent->setTextFormat(Qt::PlainText);
        m_percent->setFont(Font::mono(11, QFont::Medium));
        Kit::setTextColor(m_percent, Theme::text2());
        m_percent->setFixedWidth(40);
        h->addWidget(m_percent);
        add(named(new KitButton(ButtonStyle::Ghost, L::tr(QStringLiteral("Annuler"), QStringLiteral("Cancel"))),
                  QStringLiteral("cancel")));
        break;
    }
    case State::Installed:
        // "Use" is offered only for an installed model that is not already in use; "Uninstall" is
        // always offered.
        if (!inUse)
            add(named(new KitButton(ButtonStyle::Secondary, L::tr(QStringLiteral("Utiliser"), QStringLiteral("Use"))),
                      QStringLiteral("use")));
        add(named(new KitButton(ButtonStyle::Ghost, L::tr(QStringLiteral("Désinstaller"), QStringLiteral("Uninstall"))),
                  QStringLiteral("uninstall")));
        break;
    case State::Absent:
        // Both labels emit "install". A local shipped copy makes the label Install, otherwise it
        // reads Download.
        add(named(new KitButton(ButtonStyle::Primary,
                                shippedCopy ? L::tr(QStringLiteral("Installer"), QStringLiteral("Install"))
                                            : L::tr(QStringLiteral("Télécharger"), QStringLiteral("Download"))),
                  QStringLiteral("install")));
        break;
    }
    return box;
}

void ModelRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a left-button release inside the row counts, so pressing on the row and releasing
    // outside it selects nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit chosen();
}

// --- The pane ----------------------------------------------------------------

ModelsPane::ModelsPane(ModelManager &manager, WaitingUse waiting, QWidget *parent)
    : QWidget(parent), m_manager(manager), m_waiting(std::move(waiting))
{
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(28, 28, 28, 28);
    v->setSpacing(14);

    auto *intro = new TextLabel(
        L::tr(QStringLiteral("Choisissez le modèle Whisper utilisé pour les prochaines transcriptions. Téléchargez "
                             "seulement ceux qui vous servent ; vous pouvez en désinstaller un pour libérer de l'espace "
                             "et le retélécharger plus tard. Une fois installé, un modèle fonctionne sans internet."),
              QStringLiteral("Choose the Whisper model used for the next transcriptions. Download only the ones you "
                             "need; uninstall one to free disk space and download it again later. Once installed, a "
                             "model works without internet.")),
        Font::lato(13), Theme::text2);
    intro->setWordWrap(true);
    v->addWidget(intro);

    auto *list = new FillBox({Theme::surface, 1.0, Theme::border, 1.0, 0, 8});
    list->setObjectName(QStringLiteral("modelList"));
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const WhisperModelInfo &model : m_manager.models()) {
        auto *row = new ModelRow(model);
        m_rows.insert(model.id, row);
        rows->addWidget(row);
        if (model.id != kLastRow)
            rows->addWidget(new Divider);
        // Each row gets its own copy of the model info for the lambdas below, which outlive this
        // loop iteration.
        const WhisperModelInfo info = model;
        connect(row, &ModelRow::chosen, this, [this, info] {
            // Clicking a row selects its model only if that model is installed; clicks on any
            // other row do nothing.
            if (m_manager.isInstalled(info.id))
                m_manager.setSelectedID(info.id);
        });
        // Names other than the four handled here have no effect, and "uninstall" may ask for
        // confirmation first.
        connect(row, &ModelRow::action, this, [this, info](const QString &name) {
            if (name == QLatin1String("cancel"))
                m_manager.cancelDownload(info.id);
            else if (name == QLatin1String("use"))
                m_manager.setSelectedID(info.id);
            else if (name == QLatin1String("uninstall"))
                uninstall(info);
            else if (name == QLatin1String("install"))
                m_manager.install(info);
        });
    }
    v->addWidget(list);

    m_error = new TextLabel(QString(), Font::lato(12), Theme::errorText);
    m_error->setObjectName(QStringLiteral("error"));
    m_error->setWordWrap(true);
    v->addWidget(m_error);

    auto *bottom = new QHBoxLayout;
    auto *fromFile = new KitButton(ButtonStyle::Secondary,
                                   L::tr(QStringLiteral("Installer depuis un fichier…"), QStringLiteral("Install from a file…")));
    fromFile->setObjectName(QStringLiteral("installFromFile"));
    connect(fromFile, &KitButton::clicked, this, [this] { m_manager.installFromFile(); });
    auto *folder = new KitButton(ButtonStyle::Ghost,
                                 L::tr(QStringLiteral("Afficher le dossier des modèles"), QStringLiteral("Show models folder")));
    folder->setObjectName(QStringLiteral("showModelsFolder"));
    connect(folder, &KitButton::clicked, this, [this] { Desktop::openFolder(m_manager.folder()); });
    bottom->addWidget(fromFile);
    bottom->addWidget(folder);
    bottom->addStretch(1);
    m_space = new TextLabel(QString(), Font::lato(12), Theme::muted);
    m_space->setObjectName(QStringLiteral("space"));
    bottom->addWidget(m_space);
    v->addLayout(bottom);

    // Each of the four manager signals triggers a full refresh of all rows, the error line and the
    // space figure.
    for (auto signal : {&ModelManager::installedChanged, &ModelManager::downloadingChanged,
                        &ModelManager::lastErrorChanged, &ModelManager::selectedIDChanged})
        connect(&m_manager, signal, this, &ModelsPane::refresh);
    refresh();
    watchFolder();
}

void ModelsPane::watchFolder()
{
    // Models also come and go by hand (a file manager, a copy in a
    // terminal): the folder tells, as it tells the sidebar. Its parent tells
    // when the folder itself appears.
    m_watch = new QFileSystemWatcher(this);
    // Adds only paths that exist and are not watched yet, so it can run again on every change. The
    // parent is watched so that a folder created later is noticed and then added itself.
    const auto rewatch = [this] {
        const QFileInfo folder(m_manager.folder());
        for (const QString &path : {folder.absolutePath(), folder.absoluteFilePath()})
            if (QFileInfo(path).isDir() && !m_watch->directories().contains(path))
                m_watch->addPath(path);
        // A model counts once its file is whole: a copy still being written
        // tells as it grows.
        for (const WhisperModelInfo &row : m_manager.models()) {
            const QString path = QDir(m_manager.folder()).filePath(row.id);
            // Only catalogue models that exist as files are watched; a file that appears later is
            // added on the next directory change.
            if (QFileInfo(path).isFile() && !m_watch->files().contains(path))
                m_watch->addPath(path);
        }
    };
    rewatch();
    connect(m_watch, &QFileSystemWatcher::directoryChanged, this, [this, rewatch] {
        rewatch();
        m_manager.refresh();
    });
    connect(m_watch, &QFileSystemWatcher::fileChanged, this, [this, rewatch] {
        rewatch(); // a file replaced by a move is watched again
        m_manager.refresh();
    });
}

qint64 ModelsPane::spaceUsed(const QString &folder, const QSet<QString> &installed)
{
    // What the files take, not what the catalogue says they should.
    qint64 sum = 0;
    // QFileInfo::size() is 0 for a missing file, so an id without a file adds nothing.
    for (const QString &id : installed)
        sum += QFileInfo(QDir(folder).filePath(id)).size();
    return sum;
}

QString ModelsPane::percentText(double progress)
{
    // The value is truncated, not rounded, then clamped: 0.999 gives "99 %", 1.2 gives "100 %" and
    // −0.1 gives "0 %".
    return QString::number(std::clamp(int(progress * 100), 0, 100)) + QStringLiteral(" %");
}

int ModelsPane::waitingUses(const Pipeline &pipeline, const ProjectStore &store, const QString &selectedID,
                            const QString &id)
{
    QList<Pipeline::Job> jobs = pipeline.queue();
    // The running job counts as well as the queued ones.
    if (pipeline.current())
        jobs.prepend(*pipeline.current());
    int n = 0;
    for (const Pipeline::Job &job : std::as_const(jobs)) {
        // Speaker jobs never count.
        if (job.mode == JobMode::Speakers)
            continue;
        // A job whose media the store no longer has adds nothing. Media without a requested model
        // follow the selected one, so with selectedID "base" such media count toward id "base"
        // only.
        if (const std::optional<MediaItem> item = store.media(job.project, job.media))
            n += item->requestedModel.value_or(selectedID) == id ? 1 : 0;
    }
    return n;
}

QString ModelsPane::spaceText() const
{
    return m_space->text();
}

QString ModelsPane::errorText() const
{
    // Returns an empty string while the error line is hidden, whatever text it last held.
    return m_error->isHidden() ? QString() : m_error->text();
}

void ModelsPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_manager.refresh(); // files may have come or gone while the pane was away
}

void ModelsPane::refresh()
{
    const QSet<QString> installed = m_manager.installed();
    const QHash<QString, double> downloading = m_manager.downloading();
    const QString selected = m_manager.selectedID();
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        const QString &id = it.key();
        ModelRow::State state = ModelRow::State::Absent;
        // A download in progress takes precedence over an installed file when setting the row's
        // state.
        if (downloading.contains(id))
            state = ModelRow::State::Downloading;
        else if (installed.contains(id))
            state = ModelRow::State::Installed;
        // The selection counts as in use only while its model is installed, so a selected model
        // that is not installed shows no badge.
        const bool inUse = installed.contains(id) && selected == id;
        // downloading.value(id) is 0 for a model that is not downloading.
        it.value()->display(state, inUse, downloading.value(id), m_manager.localCopy(id).has_value());
    }
    const QString error = m_manager.lastError();
    m_error->setText(error);
    // The error line takes no room when there is no error.
    m_error->setVisible(!error.isEmpty());
    m_space->setText(L::tr(QStringLiteral("Espace utilisé : "), QStringLiteral("Space used: "))
                     + ByteText::format(spaceUsed(m_manager.folder(), installed)));
}

void ModelsPane::uninstall(const WhisperModelInfo &model)
{
    // Without a waiting-use callback, nothing counts as waiting and removal is immediate.
    const int waiting = m_waiting ? m_waiting(model.id) : 0;
    if (waiting == 0) {
        m_manager.remove(model);
        return;
    }
    // Files in the queue would use this model: say what becomes of them.
    auto *box = new QMessageBox(
        QMessageBox::Warning,
        L::tr(QStringLiteral("Désinstaller « %1 » ?"), QStringLiteral("Uninstall “%1”?")).arg(model.name()),
        (waiting == 1
             ? L::tr(QStringLiteral("1 fichier en attente devait être transcrit avec ce modèle. Si vous le "
                                    "désinstallez, il le sera avec un autre modèle installé ; s'il n'en reste aucun, "
                                    "son traitement s'arrêtera avec un message."),
                     QStringLiteral("1 waiting file was to be transcribed with this model. If you uninstall it, it "
                                    "will be transcribed with another installed model; if none is left, its "
                                    "processing will stop with a message."))
             : L::tr(QStringLiteral("%1 fichiers en attente devaient être transcrits avec ce modèle. Si vous le "
                                    "désinstallez, ils le seront avec un autre modèle installé ; s'il n'en reste "
                                    "aucun, leur traitement s'arrêtera avec un message."),
                     QStringLiteral("%1 waiting files were to be transcribed with this model. If you uninstall it, "
                                    "they will be transcribed with another installed model; if none is left, their "
                                    "processing will stop with a message."))
                   .arg(waiting)),
        QMessageBox::NoButton, this);
    // The message above picks the singular or the plural text by count; with 3 waiting files, %1
    // in the plural text becomes 3.
    box->setObjectName(QStringLiteral("confirmUninstall"));
    box->setTextFormat(Qt::PlainText);
    // open() returns at once and the box deletes itself when closed, so this method finishes
    // before the user answers.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Only a click on this destructive-role button removes the model; closing the box any other
    // way leaves it installed.
    QPushButton *remove = Kit::addConfirmButtons(
        box, L::tr(QStringLiteral("Désinstaller"), QStringLiteral("Uninstall")), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("uninstall"));
    // The removal runs later, on click. The guarded pointer is checked first so the call never
    // reaches a destroyed pane, and the model is captured by copy.
    QPointer<ModelsPane> self(this);
    connect(remove, &QPushButton::clicked, this, [self, model] {
        if (self)
            self->m_manager.remove(model);
    });
    box->open();
}
