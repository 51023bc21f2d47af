/*
 * A modal name prompt with three parts: a bold heading repeating the window title, a line edit
 * filled with the current name, and Rename and Cancel buttons wired to accept and reject; text()
 * reads the field as it stands.
 */
#include "ui/shell/RenamePrompt.h"

#include "base/L.h"
#include "ui/kit/Kit.h"
#include "ui/kit/Theme.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

RenamePrompt::RenamePrompt(const QString &name, QWidget *parent)
    : QDialog(parent)
{
    const QString title = L::tr(QStringLiteral("Renommer le projet"), QStringLiteral("Rename project"));
    setWindowTitle(title);
    setMinimumWidth(460);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    QLabel *heading = Kit::plainLabel(title, this);
    heading->setFont(Theme::font(15, QFont::Bold));
    column->addWidget(heading);

    m_field = new QLineEdit(name, this);
    m_field->setFont(Theme::font(14));
    m_field->setAccessibleName(title);
    // All selected, to type over, with the name's start in view.
    m_field->setSelection(int(name.size()), -int(name.size()));
    column->addWidget(m_field);

    // Only the default button answers Return; the field's returnPressed is
    // left unwired so one Return renames once.
    auto *buttons = new QDialogButtonBox(this);
    m_rename = buttons->addButton(Kit::plainButtonText(L::tr(QStringLiteral("Renommer"), QStringLiteral("Rename"))),
                                  QDialogButtonBox::AcceptRole);
    m_cancel = buttons->addButton(L::tr(QStringLiteral("Annuler"), QStringLiteral("Cancel")),
                                  QDialogButtonBox::RejectRole);
    m_rename->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
    // With the field focused and its text selected, the first key typed replaces the old name.
    m_field->setFocus();
}

QString RenamePrompt::text() const
{
    return m_field->text();
}
