#pragma once

#include <QString>

namespace TranslationAlign {

// The one text normaliser for comparing recognised and translated texts:
// case folded without locale, accents removed, then only letters, marks and
// digits kept, concatenated. "Merci d'avoir regardé !" -> "mercidavoirregarde".
QString norm(const QString &text);

} // namespace TranslationAlign
