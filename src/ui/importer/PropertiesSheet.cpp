/*
 * Builds a fixed-width dialog over a PropertiesModel for one media item of one project; the dialog
 * owns the model and loads it before building any widget. The constructor lays out a header, a
 * scroll area of four sections separated by dividers, an error line and a footer. It then fills
 * the fields and wires signals. After that, refresh copies model state into the widgets, and it
 * runs on model changes, on the store's media and project changes, and on each show. Save closes
 * the dialog only when the model's save succeeds, while retranscribe and remove first ask through
 * a confirming alert. fitScroll sizes the scroll area so the footer stays on screen.
 */
#include "ui/importer/PropertiesSheet.h"

#include "app/StatusText.h"
#include "base/L.h"
#include "model/FrameRateLabel.h"
#include "model/ProjectStore.h"
#include "ui/importer/ImportWidgets.h"
#include "ui/kit/Badge.h"
#include "ui/kit/Kit.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/ScreenFit.h"
#include "ui/kit/Theme.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// kPadding is also used by fitScroll, where kWidth minus both paddings gives the wrap width of the
// error label.
constexpr int kWidth = 600;
constexpr int kPadding = 28;
// These bound the scroll area height that fitScroll chooses.
constexpr int kMaxScroll = 560;
constexpr int kMinScroll = 120;

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    Kit::fillBackground(line, Theme::border());
    return line;
}
} // namespace

PropertiesSheet::PropertiesSheet(const QUuid &project, const QUuid &media, PropertiesModel::Services services,
                                 QWidget *parent)
    : QDialog(parent), m_model(std::make_unique<PropertiesModel>(project, media, std::move(services)))
{
    setObjectName(QStringLiteral("propertiesSheet"));
    setWindowTitle(L::tr(QStringLiteral("Propriétés"), QStringLiteral("Properties")));
    setFixedWidth(kWidth);
    Kit::fillBackground(this, Theme::surface());
    // The model is loaded before any section is built or any field is filled.
    m_model->load();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(14);
    buildHeader(column);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("sections"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setWidgetResizable(true);
    auto *content = new QWidget(m_scroll);
    auto *sections = new QVBoxLayout(content);
    // The 6-pixel right margin keeps the sections clear of the always-shown scroll bar.
    sections->setContentsMargins(0, 0, 6, 0);
    sections->setSpacing(14);
    sections->addWidget(identitySection(content));
    sections->addWidget(divider(content));
    sections->addWidget(timecodeSection(content));
    sections->addWidget(divider(content));
    sections->addWidget(transcriptionSection(content));
    sections->addWidget(divider(content));
    sections->addWidget(managementSection(content));
    sections->addStretch(1);
    m_scroll->setWidget(content);
    // With no auto-filled background, the dialog's surface colour shows through the scroll area.
    m_scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    column->addWidget(m_scroll);

    m_error = Kit::plainLabel(QString(), this);
    m_error->setObjectName(QStringLiteral("error"));
    m_error->setFont(Font::lato(12));
    m_error->setWordWrap(true);
    setLabelColor(m_error, Theme::errorText);
    column->addWidget(m_error);
    buildFooter(column);

    fillFields();
    // These connections and the first refresh come last because refresh uses widgets created by
    // the section builders and the footer.
    connect(m_model.get(), &PropertiesModel::changed, this, &PropertiesSheet::refresh);
    connect(m_model.get(), &PropertiesModel::closeRequested, this, &QDialog::accept);
    // Status, busy state and the list of projects change under the dialog.
    ProjectStore &store = m_model->store();
    connect(&store, &ProjectStore::mediaChanged, this, &PropertiesSheet::refresh);
    connect(&store, &ProjectStore::projectsChanged, this, &PropertiesSheet::refresh);
    refresh();
}

void PropertiesSheet::buildHeader(QVBoxLayout *column)
{
    auto *row = new QHBoxLayout;
    m_header = row;
    QLabel *title = Kit::plainLabel(L::tr(QStringLiteral("Propriétés"), QStringLiteral("Properties")), this);
    title->setFont(Font::lato(22, QFont::Bold));
    setLabelColor(title, Theme::text);
    row->addWidget(title);
    row->addStretch(1);
    m_badge = new Badge(QString(), Theme::primary, this);
    m_badge->setObjectName(QStringLiteral("statusBadge"));
    row->addWidget(m_badge, 0, Qt::AlignVCenter);
    column->addLayout(row);
}

void PropertiesSheet::buildFooter(QVBoxLayout *column)
{
    auto *row = new QHBoxLayout;
    m_footer = row;
    row->setSpacing(10);
    row->addStretch(1);
    m_cancel = new KitButton(ButtonStyle::Secondary, L::tr(QStringLiteral("Annuler"), QStringLiteral("Cancel")),
                             QString(), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_save = new KitButton(ButtonStyle::Primary, L::tr(QStringLiteral("Enregistrer"), QStringLiteral("Save")),
                           QString(), this);
    m_save->setObjectName(QStringLiteral("save"));
    row->addWidget(m_cancel);
    row->addWidget(m_save);
    column->addLayout(row);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_save, &QAbstractButton::clicked, this, &PropertiesSheet::saveAndClose);
}

void PropertiesSheet::saveAndClose()
{
    if (m_model->save())
        accept();
}

void PropertiesSheet::refresh()
{
    // The item can be absent, and then the badge and the source line are hidden.
    const std::optional<MediaItem> item = m_model->media();
    m_badge->setVisible(item.has_value());
    if (item) {
        m_badge->setText(statusText(*item));
        m_badge->setColor(item->status == MediaStatus::Ready ? Theme::success : Theme::primary);
    }
    m_source->setVisible(item.has_value());
    if (item) {
        const QString source = L::tr(QStringLiteral("Source : "), QStringLiteral("Source: ")) + item->sourcePath;
        // The text is compared before being set, because setting the same text again would reset
        // the editor's cursor and scroll position.
        if (m_source->toPlainText() != source)
            m_source->setPlainText(source);
    }
    const bool valid = m_model->tcParses();
    // Same guard for the timecode field: rewriting unchanged text would move the cursor while the
    // user types.
    if (m_tc->text() != m_model->tc)
        m_tc->setText(m_model->tc);
    m_tc->setProperty("valid", valid);
    // An invalid timecode is shown by a rose border in place of the usual border colour.
    m_tc->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 8px; background: %2; "
                                       "color: %3; padding: 0px; }")
                            .arg((valid ? Theme::border() : Theme::rose()).name(), Theme::surface().name(),
                                 Theme::text().name()));
    m_rate->setText(shownLabel(m_model->rate()));
    m_dropFrame->setVisible(m_model->offersDropFrame());
    {
        // The blocker stops setChecked from emitting toggled, so a refresh is not fed back as a
        // user change.
        const QSignalBlocker block(m_dropFrame);
        m_dropFrame->setChecked(m_model->dropFrame());
    }
    const std::optional<QString> sourceTc = m_model->sourceTcOffer();
    m_sourceTc->setVisible(sourceTc.has_value());
    m_sourceTc->setToolTip(sourceTc.value_or(QString()));
    m_used->setText(m_model->usedLine());
    m_used->setVisible(!m_used->text().isEmpty());
    m_retranscribe->setEnabled(m_model->canRetranscribe());
    m_detect->setEnabled(m_model->canDetectSpeakers());
    m_move->setEnabled(m_model->canMove());
    // The menu is rebuilt on every refresh, because the list of projects can change while the
    // dialog is open.
    rebuildMoveMenu();
    m_error->setText(m_model->error().value_or(QString()));
    m_error->setVisible(m_model->error().has_value());
    m_save->setEnabled(m_model->canSave());
    // Runs last, since the error line's visibility set just above changes the room the sections
    // have.
    fitScroll();
}

void PropertiesSheet::fitScroll()
{
    const int content = m_scroll->widget()->sizeHint().height() + 2;
    const int spacing = layout()->spacing();
    const QMargins margins = layout()->contentsMargins();
    // Everything in the column except the scroll area: margins, header, footer and the two
    // spacings around the scroll area. The error line is added below when it is visible.
    int around = margins.top() + margins.bottom() + m_header->sizeHint().height() + m_footer->sizeHint().height()
                 + 2 * spacing;
    if (m_error->isVisibleTo(this))
        around += m_error->heightForWidth(kWidth - 2 * kPadding) + spacing;
    // For screen room of 800 and 250 used around the sections, the limit is min(560, 550) = 550.
    // For room of 300 the difference is 50, which is raised to the 120 floor.
    const int limit = std::max(kMinScroll, std::min(kMaxScroll, ScreenFit::room(this).height() - around));
    const int height = std::min(content, limit);
    // The height is set only when it differs, so an unchanged result leaves the size constraints
    // alone.
    if (m_scroll->minimumHeight() != height || m_scroll->maximumHeight() != height)
        m_scroll->setFixedHeight(height);
}

void PropertiesSheet::setVisible(bool visible)
{
    // The fit runs before the base class shows the window, so the dialog appears already sized for
    // the screen.
    if (visible)
        fitScroll();
    QDialog::setVisible(visible);
}

void PropertiesSheet::rebuildMoveMenu()
{
    // Clearing deletes the menu's actions along with their connections before new ones are added.
    m_moveMenu->clear();
    for (const Project &target : m_model->moveTargets()) {
        QAction *action = m_moveMenu->addAction(Kit::plainButtonText(target.name));
        // The id is copied because the lambda outlives the loop's reference to the project.
        const QUuid id = target.id;
        connect(action, &QAction::triggered, this, [this, id] { m_model->move(id); });
    }
}

void PropertiesSheet::ask(const QString &title, const QString &text, const QString &confirm,
                          QMessageBox::ButtonRole role, const std::function<void()> &action)
{
    QMessageBox *box = Kit::questionBox(this, title, text);
    // The box deletes itself when closed, which also resets the m_alert guarded pointer to null.
    // Window modality blocks only this dialog.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QPushButton *go = Kit::addConfirmButtons(box, confirm, role);
    go->setObjectName(QStringLiteral("confirm"));
    if (role != QMessageBox::DestructiveRole)
        box->setDefaultButton(go); // a destructive one keeps Cancel as the default
    // Only the confirming button runs the action; Cancel just closes the box.
    connect(go, &QPushButton::clicked, this, action);
    m_alert = box;
    // open() returns at once, so the action runs later from the click.
    box->open();
}

void PropertiesSheet::confirmRetranscribe()
{
    ask(L::tr(QStringLiteral("Retranscrire ce fichier ?"), QStringLiteral("Retranscribe this file?")),
        L::tr(QStringLiteral("Le texte actuel (corrections, highlights, traduction, noms des locuteurs) sera "
                             "remplacé par une nouvelle transcription. Une copie de sécurité du texte actuel est "
                             "gardée dans le dossier du projet."),
              QStringLiteral("The current text (corrections, highlights, translation, speaker names) will be "
                             "replaced by a new transcript. A backup of the current text is kept in the project "
                             "folder.")),
        L::tr(QStringLiteral("Retranscrire"), QStringLiteral("Retranscribe")), QMessageBox::AcceptRole,
        [this] { m_model->retranscribe(); });
}

void PropertiesSheet::confirmRemove()
{
    ask(L::tr(QStringLiteral("Retirer ce fichier du projet ?"), QStringLiteral("Remove this file from the project?")),
        L::tr(QStringLiteral("Sa transcription, ses highlights, sa traduction et son proxy seront effacés. Le fichier "
                             "source d'origine n'est jamais touché."),
              QStringLiteral("Its transcript, highlights, translation and proxy will be deleted. The original source "
                             "file is never touched.")),
        L::tr(QStringLiteral("Retirer du projet"), QStringLiteral("Remove from project")), QMessageBox::DestructiveRole,
        [this] { m_model->remove(); });
}

void PropertiesSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Refreshing after the base show makes the fields and the scroll height current each time the
    // dialog opens.
    refresh();
}

void PropertiesSheet::keyPressEvent(QKeyEvent *event)
{
    // Return does nothing while Save is disabled (saveAndClose checks).
    if (!handleDialogKey(event, [this] { reject(); }, [this] { saveAndClose(); }))
        QDialog::keyPressEvent(event);
}
