#pragma once

#include "model/Records.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

class ToastCenter;

// One clip to cut: the item (a copy), its proxy, the chosen file and range.
struct ClipJob {
    MediaItem media;
    QString proxy;
    QString out;
    double start = 0;
    double end = 0;
    bool burnIn = false;
    QString fontPath; // empty: the application's burn-in font
    // The proxy where it is at the moment it is read (the project's folder
    // may be renamed or moved meanwhile); empty when it can't be found.
    // Not set: `proxy` as it is.
    std::function<QString()> locate;
};

// The one state of a running clip export, shown by the main window, and the
// export that drives it.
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

    // How the end of an export reaches the user.
    struct Report {
        std::function<void(const QString &path)> reveal;   // after the success toast
        std::function<void(const QString &message)> alert; // on failure, no toast
    };
    // True, with a toast, while an export runs: a second one is refused
    // (both would draw one overlay).
    bool refuseWhileRunning(ToastCenter &toasts) const;
    // Starts the export on the main thread and returns at once; false when
    // refused.
    bool start(const ClipJob &job, ToastCenter &toasts, Report report);
    // Told when the proxy went with its project's folder during an export
    // and could not be found again.
    static QString movedAwayMessage();
    // The export itself; finished when the clip is written or has failed.
    QCoro::Task<void> exportClip(ClipJob job, ToastCenter &toasts, Report report);

signals:
    void changed();

private:
    bool m_running = false;
    double m_progress = 0;
    QString m_label;
};
