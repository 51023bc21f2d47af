#pragma once

#include <QAbstractButton>

class QPainter;

// The three button looks of the interface.
enum class ButtonStyle {
    Primary,   // white on the accent, or on the orange-rose pill with gradient
    Secondary, // accent text on the surface, outlined
    Ghost,     // quiet text; tinted when active or pressed
};

// A button drawn in one of the kit's styles, with an optional symbol before
// (or after) its text. The text follows QAbstractButton: "&&" shows "&".
class KitButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit KitButton(ButtonStyle style, const QString &text = {}, const QString &symbol = {},
                       QWidget *parent = nullptr);

    ButtonStyle buttonStyle() const { return m_style; }
    // Primary only: the orange-rose pill with its glow.
    void setGradient(bool gradient);
    bool gradient() const { return m_gradient; }
    // Ghost only: the selected look.
    void setActive(bool active);
    bool isActive() const { return m_active; }
    void setSymbol(const QString &symbol);
    QString symbol() const { return m_symbol; }
    void setSymbolTrailing(bool trailing);
    void setSpacing(int spacing);

    // The text as drawn, mnemonic markers removed.
    QString displayText() const;
    // The opacity the current state draws with.
    qreal stateOpacity() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // A button squeezed below its label's width has no tooltip of its own:
    // it shows the whole label as one.
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    // Draws the symbol in its box; a subclass may draw something else there.
    virtual void drawSymbol(QPainter &painter, const QRectF &box, int pixelSize, const QColor &color) const;

private:
    struct Metrics
    {
        QFont font;
        int padH;
        int padV;
    };
    Metrics metrics() const;
    int symbolWidth() const;
    // Room for the text, once padding and symbol are taken.
    int textRoom() const;
    void updateShadow();
    QColor labelColor() const;
    QColor backgroundColor() const;

    ButtonStyle m_style;
    QString m_symbol;
    bool m_gradient = false;
    bool m_active = false;
    bool m_symbolTrailing = false;
    int m_spacing = 6;
    bool m_keyboardFocus = false; // the ring shows only for focus reached by keys
};
