#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The languages that translation knows: the transcript's code (two letters
// where one exists, as Whisper writes it), the codes Apertium uses for it in
// mode names (three-letter first, then older two-letter forms), and names in
// both interface languages for those outside the transcription table.
namespace TranslationLanguages {

struct Language {
    QString code;            // "en", "es", "ast"...
    QStringList apertium;    // "eng", "en"
    QString fr;              // empty: the transcription table names it
    QString en;
};

const QList<Language> &all();
// The row whose code is `code`.
const Language *find(const QString &code);
// The row that Apertium's code (either form) stands for.
const Language *fromApertium(const QString &apertiumCode);
// The name in the interface language: the transcription table's, else this
// table's, else the code itself.
QString name(const QString &code);

} // namespace TranslationLanguages
