#pragma once

#include "ui/kit/Theme.h"

#include <QWidget>

#include <functional>

class KitButton;
class QKeyEvent;
class LevelBar;
class QLabel;
class QTimer;
class QVBoxLayout;
class SymbolView;
struct TrackCandidate;

// Colours a label's text with a theme colour.
void setLabelColor(QLabel *label, const ThemeColor &color);
// A plain-text label in Lato of that size and weight, in a theme colour.
QLabel *themedLabel(const QString &text, qreal size, const ThemeColor &color, QWidget *parent,
                    QFont::Weight weight = QFont::Normal);
// A column laid on `owner` with no margins and that spacing.
QVBoxLayout *stack(QWidget *owner, int spacing);
// Escape and Return of the form dialogs: true when the key was one of them.
bool handleDialogKey(QKeyEvent *event, const std::function<void()> &escape, const std::function<void()> &enter);

// A rounded rectangle filled with a tinted theme colour and, optionally,
// outlined; its content sits inside with the given padding.
class RoundedPanel : public QWidget
{
    Q_OBJECT
public:
    RoundedPanel(const ThemeColor &fill, qreal fillOpacity, int padding, QWidget *parent = nullptr);
    void setOutline(const ThemeColor &color, qreal width);
    qreal outlineWidth() const { return m_outlineWidth; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ThemeColor m_fill;
    qreal m_fillOpacity;
    ThemeColor m_outline{0, 0};
    qreal m_outlineWidth = 0;
};

// The dialog's 44 × 44 tile with the file's kind as a symbol.
class IconTile : public QWidget
{
    Q_OBJECT
public:
    explicit IconTile(QWidget *parent = nullptr);
    void setSymbol(const QString &symbol);
    QString symbol() const { return m_symbol; }
    QSize sizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
};

// A small indeterminate progress indicator: a turning arc.
class BusyIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit BusyIndicator(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer *m_timer;
    int m_angle = 0;
};

// One audio track of the choice list: radio symbol, label and level text,
// level bar and a Listen/Stop button. A click anywhere selects it.
class TrackRow : public RoundedPanel
{
    Q_OBJECT
public:
    TrackRow(const TrackCandidate &candidate, QWidget *parent = nullptr);
    QString choiceID() const { return m_id; }
    void setState(bool selected, bool playing);
    bool isSelected() const { return m_selected; }
    KitButton *listenButton() const { return m_listen; }
    QString detailText() const;

signals:
    void chosen(const QString &choiceID);
    void listenClicked(const QString &choiceID);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QString m_id;
    bool m_selected = false;
    SymbolView *m_radio;
    QLabel *m_detail;
    KitButton *m_listen;
};
