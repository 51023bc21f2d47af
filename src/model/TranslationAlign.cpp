/*
 * Normalises text for comparison: case folding, then canonical decomposition, then keeping only
 * the code points whose category isKept accepts.
 */
#include "model/TranslationAlign.h"

#include <QChar>
#include <QList>

namespace TranslationAlign {

namespace {

bool isKept(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default: // non-spacing marks are the accents, dropped with the rest
        return false;
    }
}

} // namespace

QString norm(const QString &text)
{
    // Decomposing before filtering is what strips accents: "é" becomes "e" plus a non-spacing
    // mark, and only the mark is dropped.
    const QList<uint> decomposed = text.toCaseFolded().normalized(QString::NormalizationForm_D).toUcs4();
    QString result;
    result.reserve(decomposed.size());
    for (uint c : decomposed) {
        if (isKept(c))
            result.append(QChar::fromUcs4(c));
    }
    return result;
}

} // namespace TranslationAlign
