/*
 * Supplies the about window's build facts. The author and donation macros get defaults here when
 * the build defines none, so the donation address is then empty.
 */
#include "ui/windows/BuildInfo.h"

#include <QCoreApplication>

#ifndef PALOMET_AUTHOR
#define PALOMET_AUTHOR "Les auteurs de Palomet · The Palomet authors"
#endif
#ifndef PALOMET_DONATION_URL
#define PALOMET_DONATION_URL ""
#endif

namespace BuildInfo {

QString version(const QString &fallback)
{
    const QString declared = QCoreApplication::applicationVersion();
    return declared.isEmpty() ? fallback : declared;
}

QString author()
{
    return QStringLiteral(PALOMET_AUTHOR);
}

QString donationUrl()
{
    return QStringLiteral(PALOMET_DONATION_URL);
}

} // namespace BuildInfo
