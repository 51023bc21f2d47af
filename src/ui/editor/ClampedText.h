#pragma once

#include "ui/kit/Theme.h"

#include <QWidget>

#include <optional>

// Plain text wrapped to the width and cut after a number of lines, the last
// one ending in an ellipsis when text was left out.
class ClampedText : public QWidget
{
    Q_OBJECT
public:
    struct Look {
        QFont font;
        ThemeColor color;
        int maxLines = 3;
        bool struck = false;              // a line through the text, in Theme::muted
        std::optional<ThemeColor> fill;   // behind the text
        qreal fillOpacity = 1.0;
        int padding = 0;                  // left and right, inside the fill
    };
    ClampedText(const QString &text, const Look &look, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    // The lines drawn at a width (the last one shortened when cut).
    QStringList lines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    Look m_look;
};
