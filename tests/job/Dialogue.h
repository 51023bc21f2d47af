#pragma once

#include <QString>
#include <QStringList>

// A spoken English dialogue of two espeak-ng voices (an American man and a
// British woman, four turns, 1.5 s apart so that speech detection finds each), written once into `dir`.
namespace Dialogue {
QString make(const QString &dir);
// The words said, lower case, without punctuation.
QStringList vocabulary();
} // namespace Dialogue
