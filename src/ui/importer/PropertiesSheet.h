#pragma once

#include "importer/PropertiesModel.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <memory>

class Badge;
class KitButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLayout;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;

// The properties dialog of one imported file: name and details, start
// timecode and its drop-frame display, the model, language and speakers of
// a new transcription with its two actions, and the move to another project
// or the removal. Cancel (Escape) or Save (Return) closes it.
class PropertiesSheet : public QDialog
{
    Q_OBJECT
public:
    PropertiesSheet(const QUuid &project, const QUuid &media, PropertiesModel::Services services,
                    QWidget *parent = nullptr);

    PropertiesModel &model() const { return *m_model; }
    // The alert on screen, if any (tests).
    QMessageBox *alert() const { return m_alert; }
    QMenu *moveMenu() const { return m_moveMenu; }

    void saveAndClose();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

public:
    // Fits the sections to the screen it opens on before it shows.
    void setVisible(bool visible) override;

private:
    void buildHeader(QVBoxLayout *column);
    void buildFooter(QVBoxLayout *column);
    QWidget *identitySection(QWidget *parent);
    QWidget *timecodeSection(QWidget *parent);
    QWidget *transcriptionSection(QWidget *parent);
    QWidget *managementSection(QWidget *parent);
    // The note under the runs: whether they need the source drive.
    QString proxyNote() const;
    void fillFields();
    void refresh();
    void rebuildMoveMenu();
    // The sections scroll within what the screen leaves of the dialog, so
    // that Cancel and Save below them stay on the screen.
    void fitScroll();
    void confirmRetranscribe();
    void confirmRemove();
    // A window-modal alert with a confirming button and Cancel.
    void ask(const QString &title, const QString &text, const QString &confirm, QMessageBox::ButtonRole role,
             const std::function<void()> &action);

    std::unique_ptr<PropertiesModel> m_model;
    bool m_loaded = false;

    QLayout *m_header = nullptr;
    QLayout *m_footer = nullptr;
    Badge *m_badge = nullptr;
    QScrollArea *m_scroll = nullptr;
    QLineEdit *m_name = nullptr;
    QPlainTextEdit *m_details = nullptr;
    QPlainTextEdit *m_source = nullptr; // a path wraps anywhere, never widens the dialog
    QLineEdit *m_tc = nullptr;
    QLabel *m_rate = nullptr;
    QCheckBox *m_dropFrame = nullptr;
    KitButton *m_sourceTc = nullptr;
    QLabel *m_used = nullptr;
    QComboBox *m_modelMenu = nullptr;
    QComboBox *m_languageMenu = nullptr;
    QComboBox *m_speakerMenu = nullptr;
    KitButton *m_retranscribe = nullptr;
    KitButton *m_detect = nullptr;
    KitButton *m_move = nullptr;
    QMenu *m_moveMenu = nullptr;
    KitButton *m_remove = nullptr;
    QLabel *m_error = nullptr;
    KitButton *m_cancel = nullptr;
    KitButton *m_save = nullptr;
    QPointer<QMessageBox> m_alert;
};
