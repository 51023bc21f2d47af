#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;
class TextLabel;

// The search box of the editor screen's top bar. It turns what is typed
// into the editor's query and steps through the matches; it never shows a
// query set elsewhere. The counter and the three buttons appear with the
// first character typed.
class SearchField : public QWidget
{
    Q_OBJECT
public:
    explicit SearchField(QWidget *parent = nullptr);

    QString text() const;
    // Empties the field (which clears the query).
    void clear();
    // Puts the keyboard focus into the field.
    void takeFocus();
    // The editor's matches for the query: how many, and which one is current.
    void setMatches(qsizetype count, qsizetype current);

    QLineEdit *lineEdit() const { return m_edit; }
    TextLabel *counter() const { return m_counter; }
    QToolButton *previousButton() const { return m_previous; }
    QToolButton *nextButton() const { return m_next; }
    QToolButton *clearButton() const { return m_clear; }

signals:
    // The text changed: the editor's query becomes it, from its first match.
    void queryChanged(const QString &query);
    // Next (+1) or previous (-1) match.
    void stepRequested(int step);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void onTextChanged(const QString &text);

    QLineEdit *m_edit;
    TextLabel *m_counter;
    QToolButton *m_previous;
    QToolButton *m_next;
    QToolButton *m_clear;
    qsizetype m_count = 0;
    qsizetype m_current = 0;
};
