#pragma once

#include "app/SidebarRows.h"
#include "ui/shell/RowButton.h"

class StatusIcon;
class SymbolView;
class TextLabel;

// A project's row in the sidebar: folder mark, name and media count.
class SidebarProjectRow : public RowButton
{
    Q_OBJECT
public:
    explicit SidebarProjectRow(QWidget *parent = nullptr);
    void display(const Project &project, const SidebarRow &state);

    QString symbol() const;
    QString nameText() const;
    QString countText() const;
    bool isBold() const;

private:
    SymbolView *m_symbol;
    TextLabel *m_name;
    TextLabel *m_count;
};

// A media item's row under its open project: status mark and name, and a
// warning after the name when speaker detection failed beside the text.
class SidebarMediaRow : public RowButton
{
    Q_OBJECT
public:
    explicit SidebarMediaRow(const MediaItem &media, QWidget *parent = nullptr);
    void display(const MediaItem &media, const SidebarRow &state);

    StatusIcon *statusIcon() const { return m_icon; }
    QString nameText() const;
    // The warning's explanation, when it shows.
    std::optional<QString> warningText() const;

private:
    StatusIcon *m_icon;
    TextLabel *m_name;
    SymbolView *m_warning;
};
