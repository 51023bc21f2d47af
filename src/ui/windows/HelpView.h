#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class HelpModel;
class KitButton;
class QLineEdit;
class QTextBrowser;
class ToastCenter;

// The help window's content: the manual of the interface language, a
// keyword search that marks every match, and its export as a PDF file. What
// it has to say (the export done) it says in its own window, where the user
// asked, not in the main window behind it.
class HelpView : public QWidget
{
    Q_OBJECT
public:
    // Asks where to save the PDF (the proposed file name given); none when
    // the user cancels.
    using SavePicker = std::function<std::optional<QString>(const QString &proposedName)>;

    explicit HelpView(HelpModel &model, SavePicker pickSave = {}, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_search; }
    QTextBrowser *page() const { return m_page; }
    KitButton *exportButton() const { return m_export; }
    int matchCount() const { return m_matches; }
    ToastCenter &toasts() const { return *m_toasts; }

    void load();
    void exportPDF();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Its least size, made small enough to lie whole on its screen.
    void fitMinimumToScreen();

    HelpModel &m_model;
    ToastCenter *m_toasts;
    SavePicker m_pickSave;
    QLineEdit *m_search = nullptr;
    QTextBrowser *m_page = nullptr;
    KitButton *m_export = nullptr;
    int m_matches = 0;
};
