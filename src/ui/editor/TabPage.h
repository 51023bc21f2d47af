#pragma once

#include "ui/editor/EditorContext.h"

#include <QWidget>

class QVBoxLayout;

// A tab of the side panel whose content is built afresh from the store and
// the editor at each refresh. The previous content goes later, so a button
// of it may refresh the tab from its own click.
class TabPage : public QWidget
{
    Q_OBJECT
public:
    TabPage(const EditorContext &context, int spacing, QWidget *parent = nullptr);

    void refresh();

protected:
    virtual void fill(QVBoxLayout *column) = 0;
    const EditorContext &context() const { return m_context; }

private:
    EditorContext m_context;
    int m_spacing;
    QWidget *m_content = nullptr;
};
