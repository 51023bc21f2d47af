/*
 * Turns the model's requests into window-modal dialogs and alerts over the main window, and clears
 * each request when its dialog finishes. update() runs queued after a change to the requests or
 * the import queue: it opens a dialog for each request that has none yet, and rejects any dialog
 * whose request was cleared elsewhere. Every dialog goes through present(), which stores it in its
 * QPointer slot, deletes it on close and runs its closing action on finished. Start-up notices
 * form a chain: each closed notice queues the next check until the store has none left, and dialog
 * places survive a rebuild through a static table.
 */
#include "ui/shell/DialogPresenter.h"

#include "app/AppModel.h"
#include "editor/EditorController.h"
#include "base/L.h"
#include "model/ProjectStore.h"
#include "ui/kit/Kit.h"
#include "ui/kit/ScreenFit.h"
#include "ui/shell/NewProjectDialog.h"
#include "ui/shell/RenamePrompt.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {
// Gives an empty QString when the store finds no such item, so the placeholder then shows no text.
QString mediaName(const ProjectStore &store, const MediaRef &ref)
{
    const std::optional<MediaItem> media = store.media(ref.project, ref.media);
    return media ? media->name : QString();
}

// Where the dialogs on screen stood (their centres) when the window's
// content went (a language switch builds it again): their successors open
// there, whatever size their texts give them.
struct Place {
    QPoint centre; // of the dialog's own area
    QPoint frame;  // from the frame's corner to that area's
};
// A function-local static, so it outlives each presenter: the old presenter's destructor writes
// it, and the new presenter's first update() reads it before the queued clear.
QHash<QByteArray, Place> &placesKept()
{
    static QHash<QByteArray, Place> places;
    return places;
}
} // namespace

DialogPresenter::DialogPresenter(ProjectStore &store, AppModel &model, QWidget *window, Factories factories)
    : QObject(window), m_store(store), m_model(model), m_window(window), m_factories(std::move(factories))
{
    // Queued, so update() never runs inside the model's setter. Several changes in a row each
    // queue a call; the later calls find every dialog already present and open nothing more.
    connect(&model, &AppModel::requestsChanged, this, &DialogPresenter::update, Qt::QueuedConnection);
    connect(&model, &AppModel::importQueueChanged, this, &DialogPresenter::update, Qt::QueuedConnection);
    // Once the content that holds `window` is in its window: a dialog opened
    // before would take that content for its window, open at the screen's
    // corner and leave the main window free.
    QTimer::singleShot(0, this, [this] {
        update();
        // Cleared only after that first update has placed the successors, so later dialogs of the
        // same kind open wherever Qt puts them.
        placesKept().clear();
    });
    // The notices wait for both the window and the end of the scan.
    window->installEventFilter(this);
    // The QPointer makes the callback do nothing once this presenter is deleted.
    store.whenLoaded([self = QPointer<DialogPresenter>(this)] {
        if (self)
            QTimer::singleShot(0, self, &DialogPresenter::presentStartUpNotice);
    });
}

DialogPresenter::~DialogPresenter()
{
    // Records each visible dialog by kind: the centre of its own area and the offset from its
    // frame's corner, for the next presenter's present().
    for (const auto &[kind, slot] : dialogSlots())
        if (*slot && (*slot)->isVisible())
            placesKept().insert(kind, {(*slot)->geometry().center(),
                                       (*slot)->geometry().topLeft() - (*slot)->frameGeometry().topLeft()});
}

// Holds the addresses of the member slots themselves, so present() can tell which kind it was
// given by comparing pointers.
QList<std::pair<const char *, QPointer<QDialog> *>> DialogPresenter::dialogSlots()
{
    return {{"import", &m_import},         {"newProject", &m_newProject}, {"properties", &m_properties},
            {"translate", &m_translate},   {"export", &m_export},         {"remove", &m_remove},
            {"rename", &m_rename},         {"delete", &m_delete},         {"notice", &m_notice}};
}

bool DialogPresenter::eventFilter(QObject *watched, QEvent *event)
{
    // This is the second trigger besides the store's load. It is queued so the check runs after
    // the show, and presentStartUpNotice tests visibility itself.
    if (watched == m_window && event->type() == QEvent::Show)
        QTimer::singleShot(0, this, &DialogPresenter::presentStartUpNotice);
    return QObject::eventFilter(watched, event);
}

void DialogPresenter::presentStartUpNotice()
{
    // All conditions must hold. Whichever of the two triggers comes first returns here, and the
    // later one presents; a notice already on screen blocks a duplicate.
    if (!m_startUpAlerts || (m_notice && m_notice->isVisible()) || !m_store.isLoaded() || !m_window->isVisible())
        return;
    const QList<StartUpNotice> notices = m_store.startUpNotices();
    if (notices.isEmpty())
        return;
    // Only the first unread notice is shown; the next one waits for this one to close.
    const StartUpNotice notice = notices.first();
    // With several, the user sees how many are left to read.
    QString title = notice.title();
    const qsizetype total = m_store.startUpNoticeCount();
    // Worked: a total of 3 with 2 still unread gives 3 - 2 + 1 = 2, so the title ends with "(2 of
    // 3)".
    if (total > 1)
        title += L::tr(QStringLiteral(" (%1 sur %2)"), QStringLiteral(" (%1 of %2)"))
                     .arg(total - notices.size() + 1)
                     .arg(total);
    QMessageBox *box = Kit::questionBox(m_window, title, notice.message());
    // Nothing to decide: one button, which Return and Escape answer too.
    QPushButton *ok = box->addButton(QMessageBox::Ok);
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    // Read only when OK was pressed: an alert closed with the application
    // (a logout, a stop) is told again at the next start.
    auto pressed = std::make_shared<bool>(false);
    connect(box, &QMessageBox::buttonClicked, box, [pressed, ok](QAbstractButton *button) {
        *pressed = button == ok;
    });
    // The next check is queued so that it runs after this box has closed and no longer counts as
    // the visible notice.
    present(m_notice, box, [this, notice, pressed] {
        if (*pressed)
            m_store.startUpNoticeRead(notice);
        QTimer::singleShot(0, this, &DialogPresenter::presentStartUpNotice);
    });
    emit startUpAlertShown();
}

// Any other name gives nullptr. An alert's slot is null again once it has closed and been deleted.
QWidget *DialogPresenter::alert(const QString &name) const
{
    if (name == QLatin1String("remove"))
        return m_remove;
    if (name == QLatin1String("rename"))
        return m_rename;
    if (name == QLatin1String("delete"))
        return m_delete;
    if (name == QLatin1String("startUp"))
        return m_notice;
    return nullptr;
}

// The slot is set first, so update() counts the dialog as present even before it shows.
void DialogPresenter::present(QPointer<QDialog> &slot, QDialog *dialog, std::function<void()> onClosed)
{
    slot = dialog;
    // Deletion on close nulls the QPointer slot, which lets update() open a fresh dialog for the
    // next request.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // A dialog that grows with its content (the import dialog once its
    // check is done) stays whole on the screen.
    ScreenFit::keepOnScreen(dialog);
    // Only the slot whose address matches takes a kept place. The size is settled first so the
    // centre uses the final size. Worked: a kept centre of (500, 400), a 200x100 area whose rect
    // centre is (99, 49) and a frame offset of (0, 28) give move((401, 323)).
    for (const auto &[kind, kept] : dialogSlots())
        if (kept == &slot)
            if (const auto place = placesKept().constFind(kind); place != placesKept().cend()) {
                dialog->adjustSize();
                dialog->move(place->centre - dialog->rect().center() - place->frame); // move() places the frame
            }
    // Runs on finished, whatever ended the dialog: a button, Escape, or a reject from
    // closeIfCleared.
    connect(dialog, &QDialog::finished, this, [onClosed = std::move(onClosed)] { onClosed(); });
    // open() returns at once; window modality blocks only the parent window, not the whole
    // application.
    dialog->open();
}

// A titled window with one text and a Close button, used wherever a factory is not supplied.
QDialog *DialogPresenter::placeholder(const QString &title, const QString &text)
{
    auto *dialog = new QDialog(m_window);
    dialog->setWindowTitle(title);
    auto *column = new QVBoxLayout(dialog);
    column->addWidget(Kit::plainLabel(text, dialog));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(buttons);
    return dialog;
}

// Each branch opens a dialog only when its request is set and its slot is empty, so repeated calls
// never stack dialogs of one kind.
void DialogPresenter::update()
{
    presentImport();

    if (m_model.showNewProject() && !m_newProject)
        present(m_newProject, new NewProjectDialog(m_store, m_model, m_window),
                [this] { m_model.setShowNewProject(false); });

    if (m_model.editMedia() && !m_properties) {
        QDialog *d = m_factories.properties
                         ? m_factories.properties(*m_model.editMedia(), m_window)
                         : placeholder(L::tr(QStringLiteral("Propriétés"), QStringLiteral("Properties")),
                                       mediaName(m_store, *m_model.editMedia()));
        present(m_properties, d, [this] { m_model.setEditMedia(std::nullopt); });
    }

    if (m_model.translateMedia() && !m_translate) {
        QDialog *d = m_factories.translate
                         ? m_factories.translate(*m_model.translateMedia(), m_window)
                         : placeholder(L::tr(QStringLiteral("Traduire"), QStringLiteral("Translate")), QString());
        present(m_translate, d, [this] { m_model.setTranslateMedia(std::nullopt); });
    }

    if (m_model.showExport() && !m_export) {
        QDialog *d = m_factories.exportDialog
                         ? m_factories.exportDialog(m_model.exportWholeProject(), m_window)
                         : placeholder(L::tr(QStringLiteral("Exporter"), QStringLiteral("Export")), QString());
        // Clearing passes back the current whole-project flag unchanged.
        present(m_export, d, [this] { m_model.setShowExport(false, m_model.exportWholeProject()); });
    }

    if (m_model.confirmRemoveMedia() && !m_remove) {
        presentAlert(m_remove,
                     L::tr(QStringLiteral("Retirer ce fichier du projet ?"),
                           QStringLiteral("Remove this file from the project?")),
                     L::tr(QStringLiteral("Sa transcription, ses highlights, sa traduction et son proxy "
                                          "seront effacés. Le fichier source d'origine n'est jamais touché."),
                           QStringLiteral("Its transcript, highlights, translation and proxy will be "
                                          "deleted. The original source file is never touched.")),
                     L::tr(QStringLiteral("Retirer du projet"), QStringLiteral("Remove from project")),
                     [this] { confirmRemove(); }, [this] { m_model.setConfirmRemoveMedia(std::nullopt); });
    }

    if (m_model.confirmDelete() && !m_delete) {
        presentAlert(m_delete,
                     L::tr(QStringLiteral("Êtes-vous vraiment certain de vouloir effacer ce projet ?"),
                           QStringLiteral("Are you really sure you want to delete this project?")),
                     L::tr(QStringLiteral("Les transcriptions, les highlights et les proxys de ce projet "
                                          "seront supprimés définitivement. Vos fichiers sources "
                                          "d'origine ne seront jamais touchés."),
                           QStringLiteral("Transcripts, highlights and proxies of this project will be "
                                          "permanently removed. Your original source files are never "
                                          "touched.")),
                     L::tr(QStringLiteral("Effacer le projet"), QStringLiteral("Delete project")),
                     [this] { confirmDelete(); }, [this] { m_model.setConfirmDelete(std::nullopt); });
    }

    if (m_model.renameProject() && !m_rename) {
        const std::optional<Project> project = m_store.project(*m_model.renameProject());
        auto *prompt = new RenamePrompt(project ? project->name : QString(), m_window);
        // Read when the prompt finishes: accepted goes through confirmRename, which also ends the
        // request; anything else just clears it.
        present(m_rename, prompt, [this, prompt] {
            if (prompt->result() == QDialog::Accepted)
                confirmRename(prompt->text());
            else
                m_model.setRenameProject(std::nullopt);
        });
    }

    // A request cleared elsewhere takes its dialog away.
    closeIfCleared(m_newProject, m_model.showNewProject());
    closeIfCleared(m_properties, m_model.editMedia().has_value());
    closeIfCleared(m_translate, m_model.translateMedia().has_value());
    closeIfCleared(m_export, m_model.showExport());
    closeIfCleared(m_remove, m_model.confirmRemoveMedia().has_value());
    closeIfCleared(m_delete, m_model.confirmDelete().has_value());
    closeIfCleared(m_rename, m_model.renameProject().has_value());
}

// The reject goes through finished, so the slot's closing action still runs and clears the request
// again.
void DialogPresenter::closeIfCleared(const QPointer<QDialog> &dialog, bool requested)
{
    if (!requested && dialog && dialog->isVisible())
        dialog->reject();
}

void DialogPresenter::presentAlert(QPointer<QDialog> &slot, const QString &question, const QString &message,
                                   const QString &confirmText, std::function<void()> confirm,
                                   std::function<void()> dismiss)
{
    QMessageBox *box = Kit::questionBox(m_window, question, message);
    // Cancel is the default: Return never destroys.
    QPushButton *confirmButton = Kit::addConfirmButtons(box, confirmText, QMessageBox::DestructiveRole);
    // Decided at the alert's end, not on the button's click: by then the
    // closing has run, and the request must still be there to act on.
    present(slot, box, [box, confirmButton, confirm = std::move(confirm), dismiss = std::move(dismiss)] {
        // Any other ending (Cancel, Escape, or a reject from closeIfCleared) runs dismiss.
        if (box->clickedButton() == confirmButton)
            confirm();
        else
            dismiss();
    });
}

// m_advancingImport marks closings that this presenter makes itself. The closing action reads the
// flag and then leaves the rest of the queue alone.
void DialogPresenter::presentImport()
{
    const QList<QUrl> &queue = m_model.importQueue();
    // An empty queue closes any dialog left on screen without clearing anything further.
    if (queue.isEmpty()) {
        if (m_import) {
            m_advancingImport = true;
            m_import->close();
            m_advancingImport = false;
        }
        return;
    }
    // Keyed by the queue entry, not the file: the same file twice in a row
    // gets two dialogs.
    if (m_import && m_importSerial == m_model.importSerial())
        return;
    // One fresh dialog per file.
    if (m_import) {
        m_advancingImport = true;
        m_import->close();
        m_advancingImport = false;
    }
    // The serial records which queue head this dialog shows; a different serial from the model
    // means a new head.
    m_importFile = queue.constFirst();
    m_importSerial = m_model.importSerial();
    QDialog *dialog = nullptr;
    if (m_factories.import) {
        dialog = m_factories.import(m_importFile, m_window);
    } else {
        // Until the import dialog exists: name the file and let it be skipped.
        dialog = placeholder(L::tr(QStringLiteral("Importer"), QStringLiteral("Import")),
                             QFileInfo(m_importFile.toLocalFile()).fileName());
        auto *skip = new QPushButton(L::tr(QStringLiteral("Ignorer ce fichier"), QStringLiteral("Skip this file")), dialog);
        skip->setObjectName(QStringLiteral("skipImport"));
        dialog->layout()->addWidget(skip);
        // Skip pops the head. The next update() sees a new serial and replaces this dialog with
        // one for the following file, or closes it when the queue is empty.
        connect(skip, &QPushButton::clicked, this, [this] { m_model.popImport(); });
    }
    // Captured by value: at close time it is compared with the model's serial, so a dialog closed
    // after the head has moved on clears nothing.
    const quint64 serial = m_importSerial;
    present(m_import, dialog, [this, serial] {
        // Closed by anything but its own Start or Skip: drop every waiting file.
        if (!m_advancingImport && m_model.importSerial() == serial)
            m_model.clearImportQueue();
    });
}

// When the editor has this very media open, it closes before the removal. The request is cleared
// whether or not one was set.
void DialogPresenter::confirmRemove()
{
    if (const std::optional<MediaRef> ref = m_model.confirmRemoveMedia()) {
        EditorController &editor = m_model.editor();
        if (editor.mediaID() == ref->media)
            editor.close();
        m_store.removeMedia(ref->project, ref->media);
    }
    m_model.setConfirmRemoveMedia(std::nullopt);
}

// When the project to delete is the selected one, the editor closes first.
void DialogPresenter::confirmDelete()
{
    if (const std::optional<QUuid> id = m_model.confirmDelete()) {
        if (m_store.selectedProjectID() == id)
            m_model.editor().close();
        m_store.deleteProject(*id);
    }
    m_model.setConfirmDelete(std::nullopt);
}

// Empty text renames nothing but still ends the request.
void DialogPresenter::confirmRename(const QString &text)
{
    if (const std::optional<QUuid> id = m_model.renameProject(); id && !text.isEmpty())
        m_store.renameProject(*id, text);
    m_model.setRenameProject(std::nullopt);
}
