#pragma once

#include <QAbstractButton>

class QHBoxLayout;

// A list row that is one button: its whole padded rectangle takes the click,
// and the widgets laid out in it only draw (they never take the mouse).
// Drawn on a rounded rectangle tinted when selected, outlined on demand.
class RowButton : public QAbstractButton
{
    Q_OBJECT
public:
    RowButton(const QMargins &padding, int spacing, QWidget *parent = nullptr);

    QHBoxLayout *row() const { return m_row; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setOutlined(bool outlined);
    void setRadius(qreal radius);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    // Return and Enter open the row, as Space does.
    void keyPressEvent(QKeyEvent *event) override;
    void childEvent(QChildEvent *event) override;

private:
    QHBoxLayout *m_row;
    bool m_selected = false;
    bool m_outlined = false;
    qreal m_radius = 8;
};
