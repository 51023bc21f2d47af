#pragma once

#include "ui/editor/TabPage.h"

// The highlighted passages of the open transcript, one card each; a click
// selects the passage and seeks to it. Below them, the export of highlights.
class HighlightsTab : public TabPage
{
    Q_OBJECT
public:
    explicit HighlightsTab(const EditorContext &context, QWidget *parent = nullptr);

protected:
    void fill(QVBoxLayout *column) override;
};
