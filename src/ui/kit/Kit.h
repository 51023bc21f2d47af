#pragma once

#include <QColor>
#include <QMessageBox>
#include <QPointF>
#include <QString>

class QFont;
class QLabel;
class QPushButton;
class QWidget;

// Small helpers shared by the kit and the screens.
namespace Kit {

// Button and menu texts read "&" as a mnemonic: a name from disk or a document
// keeps its "&" only when written "&&".
QString plainButtonText(const QString &text);

// Names, paths and messages are never rendered as rich text.
void setPlainText(QLabel *label, const QString &text);
QLabel *plainLabel(const QString &text, QWidget *parent = nullptr);

// The width a one-line text needs, in whole pixels (rounded up, so that a
// widget sized with it never shortens its own text).
int textWidth(const QFont &font, const QString &text);
// The text, shortened with an ellipsis only when it does not fit in width.
QString elide(const QFont &font, const QString &text, int width);

// Paints the widget's whole background in one colour.
void fillBackground(QWidget *widget, const QColor &color);
// Colours the widget's text (its WindowText role).
void setTextColor(QWidget *widget, const QColor &color);

// A soft shadow under the widget, drawn outside its rectangle. radius is the
// design's shadow radius; Qt's blur radius is about twice that.
void setShadow(QWidget *widget, const QColor &color, qreal radius, QPointF offset);
void clearShadow(QWidget *widget);

// A warning alert with the question in bold in its body (many window
// managers cut or hide titles) and the message below; buttons are added by
// the caller.
QMessageBox *questionBox(QWidget *parent, const QString &question, const QString &message);
// Adds the confirming button, in that role, then Cancel; returns the first.
// A destructive button is never the default: Return and Escape both cancel,
// and only a click (or Space on the focused button) destroys.
QPushButton *addConfirmButtons(QMessageBox *box, const QString &confirm, QMessageBox::ButtonRole role);

} // namespace Kit
