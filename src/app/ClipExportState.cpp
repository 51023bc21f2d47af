#include "app/ClipExportState.h"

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
    m_progress = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    m_label = label;
    emit changed();
}
