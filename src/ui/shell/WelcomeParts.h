#pragma once

#include <QAbstractButton>
#include <QFont>
#include <QWidget>

// A line of text, or one symbol, filled with the headline gradient.
class GradientText : public QWidget
{
    Q_OBJECT
public:
    // A text in the given font.
    GradientText(const QString &text, const QFont &font, QWidget *parent = nullptr);
    // A symbol at the given size.
    static GradientText *symbol(const QString &symbol, qreal size, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QFont m_font;
    bool m_isSymbol = false;
};

// The welcome screen's wide import button: a symbol and a text centred on a
// capsule outlined in the border colour.
class CapsuleButton : public QAbstractButton
{
    Q_OBJECT
public:
    CapsuleButton(const QString &symbol, const QString &text, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
};

// The welcome screen's backdrop: the background colour under three soft
// coloured glows.
class WelcomeBackdrop : public QWidget
{
    Q_OBJECT
public:
    explicit WelcomeBackdrop(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
