#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

class QPaintDevice;
class QTextDocument;

// The help pages: "fr.html", "en.html" and "bilingual.html" in the help
// folder, with their pictures beside them ("img/...").
namespace HelpPages {

// The page of the interface language.
QString pageFor(bool french);
// Reads a page into a document whose relative links and pictures resolve in
// the help folder. False (and an empty document) when the page cannot be read.
// `dark`: the page's colours are those of the dark appearance (on screen).
bool load(QTextDocument &document, const QString &helpDir, const QString &page, bool dark = false);

// A page may take in another page of its folder: each "<!-- include
// name.html -->" is replaced by the body of that page. This is how
// "bilingual.html" holds the French and the English manuals.
QString expandIncludes(const QString &html, const QString &helpDir);

// Lays a page out for print on `device` (one unit per point), in the
// manual's typeface without ligatures, so that the PDF's text reads back
// letter for letter.
void prepareForPrint(QTextDocument &document, QPaintDevice *device);

// The keys that play and pause in edit mode, where Space types a space (the
// text view answers them; no menu item carries them). The pages name them
// with "<!-- key editPlay -->", and the table of keys has them on a row of
// their own.
QList<QKeySequence> editModePlayKeys();

// The keys that step one frame back and forward outside edit mode, on a
// row of their own in the table of keys ("<!-- key frameStep -->").
QList<QKeySequence> frameStepKeys();

// The text that marks where the English part of the bilingual page begins.
inline QString englishMarker() { return QStringLiteral("PART 2 · ENGLISH"); }

} // namespace HelpPages
