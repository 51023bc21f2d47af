#pragma once

#include <QWidget>

class EditorController;
class FieldLabel;
class QCheckBox;
class QSlider;
class SegmentedPicker;
class Settings;

// The general pane of the preferences: interface language, appearance,
// editor text size, what a copy carries, quality control, and the projects
// folder. Every control writes its setting at once.
class GeneralPrefs : public QWidget
{
    Q_OBJECT
public:
    GeneralPrefs(Settings &settings, const QString &projectsFolder, EditorController &editor,
                 QWidget *parent = nullptr);

    SegmentedPicker *languagePicker() const { return m_language; }
    SegmentedPicker *appearancePicker() const { return m_appearance; }
    QSlider *fontSizeSlider() const { return m_fontSize; }
    FieldLabel *fontSizeLabel() const { return m_fontSizeLabel; }
    QCheckBox *copySpeakerBox() const { return m_copySpeaker; }
    QCheckBox *copyFileNameBox() const { return m_copyFileName; }
    QCheckBox *qcBox() const { return m_qc; }

    static QString fontSizeCaption(double size);

private:
    QWidget *languageRow();
    QWidget *appearanceRow();
    QWidget *fontSizeRow();
    QWidget *copyRow();
    QWidget *qcRow();
    QWidget *folderRow(const QString &projectsFolder);

    Settings &m_settings;
    EditorController &m_editor;
    SegmentedPicker *m_language = nullptr;
    SegmentedPicker *m_appearance = nullptr;
    QSlider *m_fontSize = nullptr;
    FieldLabel *m_fontSizeLabel = nullptr;
    QCheckBox *m_copySpeaker = nullptr;
    QCheckBox *m_copyFileName = nullptr;
    QCheckBox *m_qc = nullptr;
};
