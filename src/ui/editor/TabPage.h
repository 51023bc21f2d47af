#pragma once

#include "ui/editor/EditorContext.h"

#include <QWidget>

class QVBoxLayout;

// A tab of the side panel whose content is built afresh from the store and
// the editor whenever what it shows changes. The previous content goes
// later, so a button of it may refresh the tab from its own click.
class TabPage : public QWidget
{
    Q_OBJECT
public:
    // What the content is built from, and so what refreshes it.
    enum Source { Item = 1, Editor = 2, SourceFiles = 4 };
    TabPage(const EditorContext &context, int spacing, int sources, QWidget *parent = nullptr);

    void refresh();

protected:
    virtual void fill(QVBoxLayout *column) = 0;
    const EditorContext &context() const { return m_context; }

private:
    EditorContext m_context;
    int m_spacing;
    QWidget *m_content = nullptr;
};
