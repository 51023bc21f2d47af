#pragma once

#include "ui/kit/Theme.h"

#include <QLabel>

#include <memory>
#include <optional>

// A label for the screens: always plain text (names and messages from
// documents are never read as markup), in a theme colour that follows the
// appearance, optionally cut with an ellipsis on one line.
class TextLabel : public QLabel
{
    Q_OBJECT
public:
    TextLabel(const QString &text, const QFont &font, const ThemeColor &color, QWidget *parent = nullptr);

    void setColor(const ThemeColor &color);
    ThemeColor color() const { return m_color; }
    // One line cut where the mode says when too narrow; ElideNone (the
    // default) leaves the label as QLabel draws it.
    void setElide(Qt::TextElideMode mode);
    Qt::TextElideMode elide() const { return m_elide; }
    // Letter spacing in pixels.
    void setKerning(qreal pixels);
    // Wrapped text with this much space added between lines.
    void setLineSpacing(qreal pixels);

    // The text as it is drawn now (cut or whole).
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyColor();
    // The wrapped text laid out at a width, with the added line spacing.
    std::unique_ptr<class QTextDocument> spacedDocument(int width) const;

    ThemeColor m_color;
    Qt::TextElideMode m_elide = Qt::ElideNone;
    qreal m_lineSpacing = 0;
    bool m_applying = false;
};

// A one-pixel line in the border colour, horizontal or vertical.
class Divider : public QWidget
{
    Q_OBJECT
public:
    explicit Divider(Qt::Orientation orientation = Qt::Horizontal, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A plain area painted in one theme colour, optionally rounded, tinted and
// outlined (solid or dashed); it holds whatever layout it is given.
class FillBox : public QWidget
{
    Q_OBJECT
public:
    struct Look {
        std::optional<ThemeColor> fill;
        qreal fillOpacity = 1.0;
        std::optional<ThemeColor> stroke;
        qreal strokeWidth = 1.0;
        qreal dash = 0; // dash and gap length; 0 draws a solid line
        qreal radius = 0; // a negative radius draws a capsule
    };
    explicit FillBox(const Look &look, QWidget *parent = nullptr);
    void setLook(const Look &look);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
};
