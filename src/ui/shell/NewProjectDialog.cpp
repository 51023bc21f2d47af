/*
 * A modal dialog that asks for a project's name and either creates the project in the store and
 * tells the model, or, on any way out, cancels the model's pending import. The constructor builds
 * the title, an optional explanation, the name field and two buttons. create and reject share
 * m_done, so only the first of them to run acts, whether it was reached by a button, a key or the
 * window's close box. When URLs are pending, the field starts with a name taken from the first of
 * them.
 */
#include "ui/shell/NewProjectDialog.h"

#include "app/AppModel.h"
#include "editor/EditorController.h"
#include "base/L.h"
#include "model/ProjectStore.h"
#include "ui/kit/FieldLabel.h"
#include "ui/kit/Kit.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/Theme.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>
#include <QVBoxLayout>

NewProjectDialog::NewProjectDialog(ProjectStore &store, AppModel &model, QWidget *parent)
    : QDialog(parent), m_store(store), m_model(model)
{
    setWindowTitle(L::tr(QStringLiteral("Nouveau projet"), QStringLiteral("New project")));
    setFixedWidth(440);
    Kit::fillBackground(this, Theme::surface());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(16);

    QLabel *title = Kit::plainLabel(windowTitle(), this);
    title->setFont(Theme::font(22, QFont::Bold));
    column->addWidget(title);

    // True when an import panel or any URLs are waiting; only then is the explanation line added.
    const bool pending = model.pendingImportPanel() || !model.pendingURLs().isEmpty();
    if (pending) {
        QLabel *explain = Kit::plainLabel(L::tr(QStringLiteral("Donnez un nom au projet qui recevra vos fichiers."),
                                                QStringLiteral("Name the project that will hold your files.")),
                                          this);
        explain->setFont(Theme::font(13));
        QPalette ep = explain->palette();
        ep.setColor(QPalette::WindowText, Theme::text2());
        explain->setPalette(ep);
        explain->setWordWrap(true);
        column->addWidget(explain);
    }

    column->addWidget(new FieldLabel(QStringLiteral("folder"), L::tr(QStringLiteral("Nom du projet"),
                                                                    QStringLiteral("Project name")), this));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("projectName"));
    m_name->setPlaceholderText(L::tr(QStringLiteral("ex. Entrevues documentaire"),
                                     QStringLiteral("e.g. Documentary interviews")));
    m_name->setFont(Theme::font(15));
    m_name->setFrame(false);
    m_name->setTextMargins(12, 12, 12, 12);
    m_name->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 8px; background: %2; }")
                              .arg(Theme::border().name(), Theme::surface().name()));
    // Only pending URLs prefill the field; a pending import panel on its own leaves the field
    // empty, showing its placeholder.
    if (!model.pendingURLs().isEmpty())
        m_name->setText(proposedName(model.pendingURLs().constFirst()));
    column->addWidget(m_name);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancelButton = new KitButton(ButtonStyle::Secondary, L::tr(QStringLiteral("Annuler"), QStringLiteral("Cancel")));
    auto *createButton = new KitButton(ButtonStyle::Primary,
                                       L::tr(QStringLiteral("Créer le projet"), QStringLiteral("Create project")));
    createButton->setObjectName(QStringLiteral("create"));
    buttons->addWidget(cancelButton);
    buttons->addWidget(createButton);
    column->addLayout(buttons);

    connect(cancelButton, &QAbstractButton::clicked, this, &NewProjectDialog::cancel);
    connect(createButton, &QAbstractButton::clicked, this, &NewProjectDialog::create);
    // Return is handled once, in keyPressEvent: the field's returnPressed is
    // not wired, so one Return creates one project.
    m_name->setFocus();
}

QString NewProjectDialog::proposedName(const QUrl &url)
{
    const QString file = QFileInfo(url.isLocalFile() ? url.toLocalFile() : url.path()).fileName();
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    // Only the last dot counts, and only past position 0: ".mov" stays ".mov" rather than becoming
    // empty, and a name with no dot (-1) comes back whole.
    return dot > 0 ? file.left(dot) : file;
}

void NewProjectDialog::create()
{
    // A second Return, or a click after Return, does nothing; the flag also stops a later reject
    // from cancelling the import once the project exists.
    if (m_done)
        return;
    m_done = true;
    m_model.editor().close();
    QString name = m_name->text();
    qsizetype first = 0, last = name.size();
    // Tabs and Unicode space separators (no-break space included) count as blank; line breaks are
    // kept. A name made only of blanks reaches createProject as an empty string.
    const auto blank = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    while (first < last && blank(name.at(first)))
        ++first;
    while (last > first && blank(name.at(last - 1)))
        --last;
    m_store.createProject(name.mid(first, last - first));
    // accept closes the dialog before the model is told of the new project.
    accept();
    m_model.projectCreated();
}

void NewProjectDialog::cancel()
{
    reject();
}

void NewProjectDialog::reject()
{
    // Escape, Cancel and the window's close button: nothing stays pending.
    if (!m_done) {
        // Set before cancelling, so a create that arrives afterwards returns at once.
        m_done = true;
        m_model.cancelPendingImport();
    }
    QDialog::reject();
}

void NewProjectDialog::keyPressEvent(QKeyEvent *event)
{
    // Return and the keypad's Enter both create; Escape goes through cancel to reject; every other
    // key keeps the dialog's default handling.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        create();
        return;
    case Qt::Key_Escape:
        cancel();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}
