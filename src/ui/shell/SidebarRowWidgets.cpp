/*
 * Builds the two kinds of sidebar row on RowButton's horizontal row: a project row with a folder
 * symbol, name and media count, and an indented media row with a status icon, name and speaker
 * warning. Each row is built once with its parts laid out. display() is then called with the
 * record and its SidebarRow state to restyle the row in place; selection makes the name bold and
 * gives it the primary colour. The accessors read back what the widgets currently show, not the
 * record, so they reflect the last display() call.
 */
#include "ui/shell/SidebarRowWidgets.h"

#include "app/StatusText.h"
#include "ui/kit/SymbolView.h"
#include "ui/kit/Theme.h"
#include "ui/shell/StatusIcon.h"
#include "ui/shell/TextLabel.h"

#include <QHBoxLayout>

SidebarProjectRow::SidebarProjectRow(QWidget *parent)
    : RowButton(QMargins(10, 8, 10, 8), 8, parent),
      m_symbol(new SymbolView(QStringLiteral("folder"), 14, Theme::text2)),
      m_name(new TextLabel(QString(), Font::lato(14), Theme::text)),
      m_count(new TextLabel(QString(), Font::lato(11, QFont::Bold), Theme::muted))
{
    m_name->setElide(Qt::ElideRight);
    m_name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The name alone gets a stretch of 1, so the count stays flush right and a long name is cut at
    // its end.
    row()->addWidget(m_symbol);
    row()->addWidget(m_name, 1);
    row()->addWidget(m_count);
}

void SidebarProjectRow::display(const Project &project, const SidebarRow &state)
{
    setSelected(state.selected);
    // The symbol follows only `open` and the colours follow only `selected`, so the two flags are
    // shown independently.
    m_symbol->setSymbol(state.open ? QStringLiteral("folder.fill") : QStringLiteral("folder"));
    m_symbol->setColor(state.selected ? Theme::primary : Theme::text2);
    m_name->setText(project.name);
    m_name->setFont(Font::lato(14, state.selected ? QFont::Bold : QFont::Normal));
    m_name->setColor(state.selected ? Theme::primary : Theme::text);
    // The count is the project record's media.size(), so three items show "3" whether or not the
    // project is open.
    m_count->setText(QString::number(project.media.size()));
    setAccessibleName(project.name);
}

QString SidebarProjectRow::symbol() const
{
    return m_symbol->symbol();
}

QString SidebarProjectRow::nameText() const
{
    return m_name->text();
}

QString SidebarProjectRow::countText() const
{
    return m_count->text();
}

bool SidebarProjectRow::isBold() const
{
    return m_name->font().bold();
}

// The left margin of 30, against the project row's 10, indents media rows under their project; the
// icon is built from the media so it has a state before display() is first called.
SidebarMediaRow::SidebarMediaRow(const MediaItem &media, QWidget *parent)
    : RowButton(QMargins(30, 6, 10, 6), 8, parent), m_icon(new StatusIcon(media)),
      m_name(new TextLabel(QString(), Font::lato(13), Theme::text2)),
      m_warning(new SymbolView(QStringLiteral("exclamationmark.triangle"), 12, Theme::orange))
{
    // Eliding in the middle keeps both the start and the end of a long name visible.
    m_name->setElide(Qt::ElideMiddle);
    m_name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_warning->setObjectName(QStringLiteral("speakerWarning"));
    row()->addWidget(m_icon);
    row()->addWidget(m_name, 1);
    row()->addWidget(m_warning);
}

void SidebarMediaRow::display(const MediaItem &media, const SidebarRow &state)
{
    setSelected(state.selected);
    m_icon->setMedia(media);
    const QString warning = speakerFailureText(media);
    // An empty failure text both hides the triangle and clears the row's tooltip.
    m_warning->setVisible(!warning.isEmpty());
    // The row takes the pointer for its parts.
    setToolTip(warning);
    m_name->setText(media.name);
    m_name->setFont(Font::lato(13, state.selected ? QFont::Bold : QFont::Normal));
    m_name->setColor(state.selected ? Theme::primary : Theme::text2);
    setAccessibleName(media.name);
}

QString SidebarMediaRow::nameText() const
{
    return m_name->text();
}

// The text is read back from the row's tooltip, which display() sets to the same string, so a
// hidden mark yields nullopt.
std::optional<QString> SidebarMediaRow::warningText() const
{
    if (m_warning->isHidden())
        return std::nullopt;
    return toolTip();
}
