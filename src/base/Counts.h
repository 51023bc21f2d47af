#pragma once

#include <QString>

// A number with its noun, agreed as the interface language agrees it:
// French keeps 0 and 1 singular ("0 fichier", "1 fichier", "2 fichiers"),
// English only 1 ("0 files", "1 file").
QString counted(qint64 count, const QString &frOne, const QString &frMany, const QString &enOne,
                const QString &enMany);
// "2 fichiers" / "2 files".
QString fileCount(qint64 count);
