#pragma once

#include "importer/ImportModel.h"

#include <QDialog>
#include <QPointer>
#include <QUuid>

#include <memory>
#include <optional>

class AppModel;
class FieldLabel;
class IconTile;
class KitButton;
class ProjectStore;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QLayout;
class QVBoxLayout;
class Settings;
class TrackRow;

// The import dialog for the file at the head of the import queue: shows the
// model's phase, then the format, the voice track, the start timecode and
// the language and speaker choices; Skip (Escape) or Start (Return) moves on
// to the next file. The file goes into the project that was selected when it
// was queued; while that project does not exist, Start stays disabled.
class ImportSheet : public QDialog
{
    Q_OBJECT
public:
    ImportSheet(const QUrl &file, std::optional<QUuid> project, AppModel &app, ProjectStore &store, Settings &settings,
                ImportModel::Services services = ImportModel::Services::real(), QWidget *parent = nullptr);
    ~ImportSheet() override;

    ImportModel &model() const { return *m_model; }
    std::optional<QUuid> targetProject() const { return m_project; }
    bool canStart() const;

    // The buttons' actions.
    void skip();
    void start();

    // What is shown (tests).
    QString subtitle() const;
    QString headerSymbol() const;
    QWidget *findPart(const QString &name) const { return findChild<QWidget *>(name); }

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildHeader(QVBoxLayout *column);
    void buildFooter(QVBoxLayout *column);
    void showPhase();
    QWidget *progressBody();
    QWidget *failedBody();
    QWidget *readyBody();
    QWidget *formatCard();
    QWidget *trackChoice();
    QWidget *timecodeSection();
    QWidget *timecodeFieldRow();
    QWidget *choiceMenus();
    QWidget *proxyNote();

    void refreshHeader();
    void refreshTracks();
    void refreshTimecode();
    void refreshStart();
    void fitScroll();
    void finish();

    std::unique_ptr<ImportModel> m_model;
    std::optional<QUuid> m_project;
    AppModel &m_app;
    ProjectStore &m_store;
    quint64 m_serial;
    bool m_started = false;
    bool m_done = false;

    QLayout *m_header = nullptr;
    QLayout *m_footer = nullptr;
    IconTile *m_tile = nullptr;
    QLabel *m_subtitle = nullptr;
    QVBoxLayout *m_bodySlot = nullptr;
    QPointer<QWidget> m_body;
    QLabel *m_projectHint = nullptr;
    KitButton *m_skip = nullptr;
    KitButton *m_start = nullptr;

    // Ready content that follows the model.
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QList<TrackRow *> m_rows;
    QWidget *m_readOnlyRow = nullptr;
    QLabel *m_readOnlyTc = nullptr;
    QWidget *m_rateBadge = nullptr;
    QWidget *m_editPart = nullptr;
    QWidget *m_sourceRow = nullptr;
    QLabel *m_sourceText = nullptr;
    QLabel *m_prompt = nullptr;
    QLineEdit *m_field = nullptr;
    QLabel *m_detectedRate = nullptr;
    QCheckBox *m_dropFrame = nullptr;
    QComboBox *m_rateMenu = nullptr;
};
