#pragma once

#include <QObject>
#include <QString>

// The one state of a running clip export, shown by the main window.
class ClipExportState : public QObject
{
    Q_OBJECT
public:
    static ClipExportState &shared();
    using QObject::QObject;

    bool running() const { return m_running; }
    double progress() const { return m_progress; }
    QString label() const { return m_label; }

    void set(bool running, double progress, const QString &label);

signals:
    void changed();

private:
    bool m_running = false;
    double m_progress = 0;
    QString m_label;
};
