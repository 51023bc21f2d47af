#pragma once

#include "ui/kit/KitButton.h"
#include "ui/kit/Theme.h"

#include <QAbstractButton>
#include <QFont>

class Badge;

// Small pieces shared by the editor screen and its side panel.
namespace EditorWidgets {
// The system's monospaced face at a pixel size.
QFont mono(int pixelSize, QFont::Weight weight = QFont::Normal);
} // namespace EditorWidgets

// A round transport button: a symbol, and below it the key that does the same.
class TransportButton : public QAbstractButton
{
    Q_OBJECT
public:
    // primary: the large play button, white on the accent.
    TransportButton(const QString &symbol, const QString &key, bool primary, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    QString key() const { return m_key; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    QString m_key;
    bool m_primary;
};

// One segment of the side panel's tab picker; checked when its tab is shown.
class SegmentButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit SegmentButton(const QString &text, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // The least that still shows the label whole.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A badge that can be clicked (the start timecode opens the properties).
class BadgeButton : public QAbstractButton
{
    Q_OBJECT
public:
    BadgeButton(const QString &text, const ThemeColor &color, QWidget *parent = nullptr);
    Badge *badge() const { return m_badge; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override {}

private:
    Badge *m_badge;
};

// The highlight button: a swatch of the highlight colour where others have a symbol.
class HighlightButton : public KitButton
{
    Q_OBJECT
public:
    explicit HighlightButton(const QString &text, QWidget *parent = nullptr);

protected:
    void drawSymbol(QPainter &painter, const QRectF &box, int pixelSize, const QColor &color) const override;
};

// A card outlined in the border colour (radius 8) that is one button as a
// whole: its content never takes the click.
class CardButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit CardButton(QWidget *parent = nullptr);
    // Adds content; it lets clicks through to the card.
    void addWidget(QWidget *widget);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The file menu's face: the kind of file, its name (cut in the middle), a chevron.
class FileMenuButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit FileMenuButton(QWidget *parent = nullptr);

    void setItem(const QString &name, bool video);
    QString symbol() const { return m_symbol; }
    QString name() const { return m_name; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol = QStringLiteral("waveform");
    QString m_name; // not the button's text, which would read "&" as a mnemonic
};
