#include "app/CentralScreen.h"

#include "model/JobQueue.h"
#include "model/ProjectStore.h"

namespace {

// A retranscription or a speaker detection asked for while another job runs:
// until its turn the transcript is as it was, and stays readable.
bool rerunWaits(const ProjectStore &store, const MediaItem &media)
{
    const JobQueue *queue = store.jobQueue();
    const std::optional<JobQueue::Waiting> waiting = queue ? queue->waiting(media.id) : std::nullopt;
    return waiting && waiting->mode != JobMode::Full;
}

} // namespace

CentralScreen centralScreen(const ProjectStore &store)
{
    if (!store.selectedProject())
        return CentralScreen::Welcome;
    const std::optional<MediaItem> media = store.selectedMedia();
    if (!media)
        return CentralScreen::Project;
    if (media->transcript && (media->status == MediaStatus::Ready || rerunWaits(store, *media)))
        return CentralScreen::Editor;
    return CentralScreen::Processing;
}
