#include "app/CentralScreen.h"

#include "model/ProjectStore.h"

CentralScreen centralScreen(const ProjectStore &store)
{
    if (!store.selectedProject())
        return CentralScreen::Welcome;
    const std::optional<MediaItem> media = store.selectedMedia();
    if (!media)
        return CentralScreen::Project;
    if (media->status == MediaStatus::Ready && media->transcript)
        return CentralScreen::Editor;
    return CentralScreen::Processing;
}
