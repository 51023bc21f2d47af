#pragma once

#include "export/ExportOptions.h"
#include "model/Records.h"

#include <QDialog>
#include <QList>

#include <functional>

class AppModel;
class EditorController;
class ProjectStore;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QRadioButton;
class KitButton;

// The export dialog: content, format, speaker names, translation and scope.
// Export picks the media items, closes the dialog and hands them over to
// the exporter 0.2 s later (the sheet is gone before the save dialog opens).
class ExportDialog : public QDialog
{
    Q_OBJECT
public:
    using Exporter = std::function<void(const Project &, const QList<MediaItem> &, const ExportOptions &)>;

    // Without an exporter, TranscriptExporter with the real save dialog.
    ExportDialog(bool wholeProject, ProjectStore &store, EditorController &editor, Exporter exporter = {},
                 QWidget *parent = nullptr);

    // The dialog for AppModel's export request: its scope, and the
    // highlights when the request came from the highlights tab.
    static ExportDialog *forRequest(AppModel &model, ProjectStore &store, QWidget *parent, Exporter exporter = {});

    static constexpr int exportDelayMs = 200;

    const ExportOptions &options() const { return m_opts; }
    bool scopeAll() const { return m_scopeAll; }
    // Any media item of the selected project has a translation.
    bool hasTranslation() const;
    // The Export button's action.
    void run();
    // Opens on this content (the highlights tab asks for the highlights).
    void setContent(ExportContent content);

    // Parts (tests).
    QRadioButton *contentButton(ExportContent content) const;
    QAbstractButton *formatButton(ExportFormat format) const;
    QCheckBox *speakersBox() const { return m_speakers; }
    QCheckBox *translationBox() const { return m_translation; }
    QCheckBox *scopeBox() const { return m_scope; }
    KitButton *exportButton() const { return m_export; }
    KitButton *cancelButton() const { return m_cancel; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();
    QList<MediaItem> chosenMedia(const Project &project) const;

    ProjectStore &m_store;
    EditorController &m_editor;
    Exporter m_exporter;
    ExportOptions m_opts;
    bool m_scopeAll = false;
    QButtonGroup *m_content = nullptr;
    QButtonGroup *m_format = nullptr;
    QCheckBox *m_speakers = nullptr;
    QCheckBox *m_translation = nullptr;
    QCheckBox *m_scope = nullptr;
    KitButton *m_cancel = nullptr;
    KitButton *m_export = nullptr;
};
