#pragma once

#include <QWidget>

// The caption of a form field: a small symbol and a bold title.
class FieldLabel : public QWidget
{
    Q_OBJECT
public:
    FieldLabel(const QString &icon, const QString &text, QWidget *parent = nullptr);

    QString icon() const { return m_icon; }
    QString text() const { return m_text; }
    void setText(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    QString m_text;
};
