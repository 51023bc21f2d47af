#pragma once

#include "translation/ApertiumRoutes.h"

#include <QDialog>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <optional>

class EditorController;
class KitButton;
class ProjectStore;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class Settings;
class SymbolView;
class TranslationController;

// The dialog in which a transcript is translated: where the translation
// comes from, the transcript's language, the target, whether the pair is
// installed, the progress and error of a run, the display of translations in
// the editor and the removal of a stored translation. The run belongs to the
// controller and goes on when the dialog closes.
class TranslateSheet : public QDialog
{
    Q_OBJECT
public:
    TranslateSheet(const QUuid &project, const QUuid &media, TranslationController &controller, ProjectStore &store,
                   EditorController &editor, Settings &settings, QWidget *parent = nullptr);

    QString target() const { return m_target; }
    std::optional<TranslationAvailability> availability() const { return m_availability; }
    void setTarget(const QString &code);

    // The texts of the availability line.
    static QString availabilityText(const TranslationAvailability &availability);

    void translate();
    void removeTranslation();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QCoro::Task<void> pickDefaultTarget();
    QCoro::Task<void> askAvailability();
    void fillTargets();
    void refresh();
    bool canTranslate() const;

    QUuid m_project;
    QUuid m_media;
    TranslationController &m_controller;
    ProjectStore &m_store;
    EditorController &m_editor;
    Settings &m_settings;
    QString m_target;
    std::optional<TranslationAvailability> m_availability;
    quint64 m_askSerial = 0;
    bool m_started = false;
    bool m_availabilityShown = false;

    QLabel *m_source = nullptr;
    QComboBox *m_targets = nullptr;
    QWidget *m_availabilityRow = nullptr;
    SymbolView *m_availabilityIcon = nullptr;
    QLabel *m_availabilityText = nullptr;
    QWidget *m_progressRow = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_percent = nullptr;
    QLabel *m_error = nullptr;
    QCheckBox *m_show = nullptr;
    KitButton *m_remove = nullptr;
    KitButton *m_close = nullptr;
    KitButton *m_translate = nullptr;
};
