#pragma once

#include <QString>

class QTextDocument;

// The help pages: "fr.html", "en.html" and "bilingual.html" in the help
// folder, with their pictures beside them ("img/...").
namespace HelpPages {

// The page of the interface language.
QString pageFor(bool french);
// Reads a page into a document whose relative links and pictures resolve in
// the help folder. False (and an empty document) when the page cannot be read.
bool load(QTextDocument &document, const QString &helpDir, const QString &page);

// The text that marks where the English part of the bilingual page begins.
inline QString englishMarker() { return QStringLiteral("PART 2 · ENGLISH"); }

} // namespace HelpPages
