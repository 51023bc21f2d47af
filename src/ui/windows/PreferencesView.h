#pragma once

#include "ui/windows/Surface.h"

#include <functional>

class SegmentedPicker;
class Settings;
class QVBoxLayout;

// The preferences window's content: two tabs, the general pane and the
// transcription models pane. The open tab is the setting "prefsTab": 0 the
// general pane, any other value the models pane.
class PreferencesView : public Surface
{
    Q_OBJECT
public:
    using PaneFactory = std::function<QWidget *()>;
    PreferencesView(Settings &settings, PaneFactory general, PaneFactory models, QWidget *parent = nullptr);

    SegmentedPicker *tabPicker() const { return m_tabs; }
    bool showsModels() const;
    QWidget *generalPane() const { return m_general; }
    QWidget *modelsPane() const { return m_models; }

protected:
    bool event(QEvent *event) override;

private:
    void showTab(qint64 tab);
    // The window takes the height its content asks for (a download or an
    // error line in the models pane adds rows): it grows, never squeezes.
    void fitWindow();

    Settings &m_settings;
    PaneFactory m_makeGeneral;
    PaneFactory m_makeModels;
    SegmentedPicker *m_tabs = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QVBoxLayout *m_panes = nullptr; // inside the view that scrolls on a short screen
    QWidget *m_general = nullptr;
    QWidget *m_models = nullptr;
};
