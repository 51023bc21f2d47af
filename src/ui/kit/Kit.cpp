/*
 * Small free functions for widgets that show user text and alerts. They keep user text from being
 * read as mnemonics or rich text, measure and shorten one-line text, set a widget's Window and
 * WindowText palette roles, and add or remove a drop shadow. An alert is built in two steps:
 * questionBox returns a box with no buttons, and addConfirmButtons then adds the confirming button
 * and Cancel to it.
 */
#include "ui/kit/Kit.h"

#include "base/L.h"

#include <QGraphicsDropShadowEffect>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QWidget>

#include <cmath>

namespace Kit {

namespace {
// As wide as the rename prompt: room for a question on one or two lines.
constexpr int kAlertWidth = 460;
} // namespace

QString plainButtonText(const QString &text)
{
    // Each "&" is doubled, so "R&D" becomes "R&&D", which a button shows as "R&D" with no mnemonic
    // underline.
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
    return escaped;
}

void setPlainText(QLabel *label, const QString &text)
{
    // The format is set before the text, so a name such as "<b>x</b>" shows literally instead of
    // being auto-detected as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    setPlainText(label, text);
    return label;
}

int textWidth(const QFont &font, const QString &text)
{
    // Rounded up: an advance of 52.3 gives 53, never 52.
    return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

QString elide(const QFont &font, const QString &text, int width)
{
    // The fit test uses the same rounded-up width as textWidth, so a widget sized with textWidth
    // gets its whole text back. Only a wider text goes to elidedText.
    if (textWidth(font, text) <= width)
        return text;
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, width);
}

void setShadow(QWidget *widget, const QColor &color, qreal radius, QPointF offset)
{
    // An existing drop shadow is reused, so repeated calls retune one effect. Any other kind of
    // effect fails the cast and is replaced by a new shadow.
    auto *effect = qobject_cast<QGraphicsDropShadowEffect *>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsDropShadowEffect(widget);
        widget->setGraphicsEffect(effect); // takes ownership
    }
    effect->setColor(color);
    // The design radius is doubled for Qt's blur: a radius of 7 gives 14.
    effect->setBlurRadius(radius * 2);
    effect->setOffset(offset);
}

void clearShadow(QWidget *widget)
{
    // Only a drop shadow is removed; any other graphics effect on the widget stays in place.
    if (qobject_cast<QGraphicsDropShadowEffect *>(widget->graphicsEffect()))
        widget->setGraphicsEffect(nullptr);
}

} // namespace Kit

void Kit::fillBackground(QWidget *widget, const QColor &color)
{
    // Without auto-fill, a plain widget never paints its Window colour, and the palette change
    // below would show nothing.
    widget->setAutoFillBackground(true);
    // The widget's own palette is copied, so every other role keeps its value.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}

void Kit::setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

QMessageBox *Kit::questionBox(QWidget *parent, const QString &question, const QString &message)
{
    auto *box = new QMessageBox(parent);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Palomet"));
    box->setTextFormat(Qt::PlainText);
    box->setText(question);
    box->setInformativeText(message);
    // The lookup uses the object name of QMessageBox's internal text label. If no such label is
    // found, the question keeps the regular weight.
    if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
    }
    // QMessageBox sizes itself and ignores a minimum width: a spacer across
    // its grid keeps a question and its explanation from a narrow column.
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout()))
        grid->addItem(new QSpacerItem(kAlertWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0,
                      1, grid->columnCount());
    return box;
}

QPushButton *Kit::addConfirmButtons(QMessageBox *box, const QString &confirm, QMessageBox::ButtonRole role)
{
    // The confirming button is added before Cancel. The returned pointer lets the caller compare
    // it with the box's clickedButton().
    QPushButton *button = box->addButton(confirm, role);
    QPushButton *cancel = box->addButton(L::tr(QStringLiteral("Annuler"), QStringLiteral("Cancel")), QMessageBox::RejectRole);
    if (role == QMessageBox::DestructiveRole) {
        // Not even when it has the focus: Return then reaches the default.
        button->setAutoDefault(false);
        box->setDefaultButton(cancel);
        box->setEscapeButton(cancel);
        // Focus also starts on Cancel, so Space pressed before any Tab cancels too. Other roles
        // keep QMessageBox's own choice of default.
        cancel->setFocus();
    }
    return button;
}
