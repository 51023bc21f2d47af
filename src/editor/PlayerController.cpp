#include "editor/PlayerController.h"

#include <algorithm>
#include <cmath>

PlayerController::PlayerController(QObject *parent)
    : QObject(parent)
{
}

void PlayerController::seek(double seconds, bool)
{
    m_time = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    emit timeChanged(m_time);
}

void PlayerController::togglePlay()
{
    setRate(isPlaying() ? 0.0f : 1.0f);
}

void PlayerController::pressJ()
{
    // No reverse playback here: step back 5 s instead.
    seek(std::max(0.0, m_time - 5), true);
}

void PlayerController::pause()
{
    setRate(0);
}

void PlayerController::setRate(float rate)
{
    if (m_rate == rate)
        return;
    m_rate = rate;
    emit rateChanged(rate);
}

void PlayerController::unload()
{
    pause();
    m_time = 0;
    emit timeChanged(m_time);
}
