#pragma once

#include <QList>
#include <QString>

// The fixed table of transcription languages, "auto" (detection) first.
struct TranscriptionLanguage {
    QString code;
    QString fr;
    QString en;
};

const QList<TranscriptionLanguage> &transcriptionLanguages();

// The name of a code in the interface language; a code not in the table
// (such as "?" or "FR") is returned unchanged.
QString languageName(const QString &code);
