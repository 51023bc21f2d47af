#pragma once

#include <QWidget>

class QVBoxLayout;

// A rounded surface with a hairline border and a soft shadow, holding its
// content padded on all four edges.
class Card : public QWidget
{
    Q_OBJECT
public:
    explicit Card(int padding = 16, QWidget *parent = nullptr);

    int padding() const { return m_padding; }
    void setPadding(int padding);
    // The layout the content goes into (no spacing of its own).
    QVBoxLayout *contentLayout() const { return m_layout; }
    void setContent(QWidget *content);

    static constexpr qreal radius = 16;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_padding;
    QVBoxLayout *m_layout;
};
