#include "base/L.h"

#include "base/Settings.h"

bool L::isFrench()
{
    return Settings::shared().string(QStringLiteral("uiLanguage"), QStringLiteral("fr")) == QLatin1String("fr");
}
