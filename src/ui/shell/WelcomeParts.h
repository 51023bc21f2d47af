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

// The welcome screen's two-line greeting, the first line in the text colour,
// the second filled with the headline gradient. When its column gives way it
// shrinks both lines alike rather than cut them.
class WelcomeHeadline : public QWidget
{
    Q_OBJECT
public:
    WelcomeHeadline(const QString &first, const QString &second, QWidget *parent = nullptr);

    QString text() const { return m_first + QLatin1Char(' ') + m_second; }
    void setSecond(const QString &second);

    // The font both lines are drawn in at a width.
    QFont fontFor(int width) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_first;
    QString m_second;
};

// The welcome screen's features: side by side when there is room, else one
// under the other, each symbol beside its caption, so that none is cut.
class FeatureStrip : public QWidget
{
    Q_OBJECT
public:
    explicit FeatureStrip(QWidget *parent = nullptr);
    void addFeature(QWidget *symbol, QWidget *caption);
    bool isStacked() const { return m_stacked; }

    // Its height follows from the width it is given, so that the column
    // makes room for the stacked form in the same layout pass.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setStacked(bool stacked);
    int sideBySideWidth() const;

    struct Feature {
        class QBoxLayout *layout;
        QWidget *symbol;
        QWidget *caption;
    };
    QWidget *m_body;
    class QBoxLayout *m_strip;
    QList<Feature> m_features;
    bool m_stacked = false;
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
