/*
 * Holds the single clip-export progress shown by the main window and runs that export as a
 * coroutine on the main thread. start refuses a second export while one runs. exportClip reports
 * label and progress through set, tries a second time when the proxy moved with its folder, then
 * clears the running flag. Success reaches the user by toast and reveal, failure by alert only.
 */
#include "app/ClipExportState.h"

#include "base/L.h"
#include "base/ToastCenter.h"
#include "export/ClipExporter.h"
#include "model/Errors.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cmath>

ClipExportState &ClipExportState::shared()
{
    static ClipExportState *instance = new ClipExportState();
    return *instance;
}

void ClipExportState::set(bool running, double progress, const QString &label)
{
    m_running = running;
    // Clamped to 0 to 1, NaN or infinity becoming 0: 1.3 gives 1, -0.2 gives 0.
    m_progress = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    m_label = label;
    emit changed();
}

QString ClipExportState::movedAwayMessage()
{
    return L::tr(QStringLiteral("Le dossier du projet a été renommé ou déplacé pendant l’export du segment et son "
                                "proxy est introuvable. Rouvrez le projet avec « Ouvrir un projet… », puis exportez "
                                "à nouveau."),
                 QStringLiteral("The project's folder was renamed or moved during the segment export and its proxy "
                                "can't be found. Open the project again with “Open Project…”, then export again."));
}

bool ClipExportState::refuseWhileRunning(ToastCenter &toasts) const
{
    if (m_running)
        toasts.show(L::tr(QStringLiteral("Un export de segment est déjà en cours"),
                          QStringLiteral("A segment export is already running")));
    return m_running;
}

bool ClipExportState::start(const ClipJob &job, ToastCenter &toasts, Report report)
{
    if (refuseWhileRunning(toasts))
        return false;
    // The task is not awaited: it runs up to its first suspension and carries on after start
    // returns.
    exportClip(job, toasts, std::move(report));
    return true;
}

QCoro::Task<void> ClipExportState::exportClip(ClipJob job, ToastCenter &toasts, Report report)
{
    set(true, 0,
        L::tr(QStringLiteral("Export du segment "), QStringLiteral("Exporting segment "))
            + ClipExporter::timecode(job.media, job.start) + QStringLiteral(" → ")
            + ClipExporter::timecode(job.media, job.end));
    // Goes null if this object is destroyed while the coroutine is suspended; the progress
    // callback and the resume both check it.
    QPointer<ClipExportState> self(this);
    // Progress arrives on the main thread (ToolProcess reads there).
    auto progress = [self](double p) {
        // Progress arriving after the export ended is ignored, so the overlay does not come back.
        if (self && self->m_running)
            self->set(true, p, self->m_label);
    };
    QString failure;
    // Read where it is now; once more where it went when the project's
    // folder moved as the programs started.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Without locate the proxy is used as given, and one attempt is all.
        if (job.locate) {
            const QString now = job.locate();
            // The proxy can't be found: fail with the moved-away message without running the
            // programs.
            if (now.isEmpty()) {
                failure = movedAwayMessage();
                break;
            }
            // On the second attempt an unchanged path keeps the first attempt's message.
            if (attempt > 0 && now == job.proxy)
                break; // it did not move: the program's own failure stands
            job.proxy = now;
        }
        // Cleared so that a second attempt that succeeds leaves no earlier message behind.
        failure.clear();
        try {
            co_await ClipExporter::perform(job.media, job.proxy, job.out, job.start, job.end, job.burnIn, progress,
                                           job.fontPath);
        } catch (const ToolError &error) {
            failure = error.message();
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        // Destroyed during the export: nothing more is touched, no state, toast or alert.
        if (!self)
            co_return;
        // A second attempt only after a failure, with locate set, when no file is at the proxy's
        // path any more.
        if (failure.isEmpty() || !job.locate || QFileInfo(job.proxy).isFile())
            break;
    }
    set(false, m_progress, m_label);
    // A failure shows no toast; without an alert callback it ends silently.
    if (!failure.isEmpty()) {
        if (report.alert)
            report.alert(failure);
        co_return;
    }
    toasts.show(L::tr(QStringLiteral("Segment exporté"), QStringLiteral("Segment exported")));
    // Revealed only after the success toast.
    if (report.reveal)
        report.reveal(job.out);
}
