/*
 * Writes a number followed by its noun, picking singular or plural by the interface language's
 * rule; fileCount applies this to "fichier"/"file".
 */
#include "base/Counts.h"

#include "base/L.h"

QString counted(qint64 count, const QString &frOne, const QString &frMany, const QString &enOne,
                const QString &enMany)
{
    // French singular covers -1, 0 and 1 (0 gives "0 fichier"), English only ±1 (-1 gives "-1
    // file", 0 gives "0 files").
    const bool one = L::isFrench() ? count > -2 && count < 2 : count == 1 || count == -1;
    const QString &noun = L::isFrench() ? (one ? frOne : frMany) : (one ? enOne : enMany);
    return QString::number(count) + QLatin1Char(' ') + noun;
}

QString fileCount(qint64 count)
{
    return counted(count, QStringLiteral("fichier"), QStringLiteral("fichiers"), QStringLiteral("file"),
                   QStringLiteral("files"));
}
