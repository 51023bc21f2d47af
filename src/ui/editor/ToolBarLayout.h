#pragma once

#include <QLayout>
#include <QList>

// The editor's tool bar: its buttons left to right, each at its full width,
// going on to a new line when the next one does not fit; then, at the right
// end of the last line (or of a line of its own when there is no room), the
// status: the selection's timecodes, whole, or the key hint, which is left
// out rather than cut when it does not fit whole. The status's room is kept
// whether or not a selection is shown, so selecting never moves the text.
class ToolBarLayout : public QLayout
{
public:
    explicit ToolBarLayout(QWidget *parent = nullptr);
    ~ToolBarLayout() override;

    // Buttons and dividers, in order.
    void addItem(QLayoutItem *item) override;
    // The two status widgets: one of them is visible at a time.
    void setStatus(QWidget *selection, QWidget *hint);
    // The width the selection's timecodes need (kept even while no selection shows).
    void setStatusWidth(int width);
    bool isHintShown() const { return m_hintShown; }

    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    // Lays out within rect; places the widgets when apply is set. The height used.
    int arrange(const QRect &rect, bool apply);

    QList<QLayoutItem *> m_items;
    QLayoutItem *m_selection = nullptr;
    QLayoutItem *m_hint = nullptr;
    int m_statusWidth = 0;
    bool m_hintShown = true;
};
