/*
 * Chooses the interface language per thread: a live Scope overrides the stored "uiLanguage"
 * setting, which otherwise defaults to French.
 */
#include "base/L.h"
#include "base/LanguageScope.h"

#include "base/Settings.h"

namespace {
thread_local int t_forced = -1; // -1: the setting; 0: English; 1: French
}

bool L::isFrench()
{
    if (t_forced >= 0)
        return t_forced == 1;
    return Settings::shared().string(QStringLiteral("uiLanguage"), QStringLiteral("fr")) == QLatin1String("fr");
}

// Saving the previous value lets nested scopes unwind in order, innermost first.
L::Scope::Scope(bool french) : m_previous(t_forced)
{
    t_forced = french ? 1 : 0;
}

L::Scope::~Scope()
{
    t_forced = m_previous;
}
