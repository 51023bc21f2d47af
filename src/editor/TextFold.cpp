/*
 * Folds text for search that ignores case and accents, keeping for each folded UTF-16 unit the
 * range of original units it came from. appendBase lowercases ASCII, drops non-spacing marks,
 * follows canonical decompositions recursively and case-folds everything else. fold walks the text
 * by code point and appends each base with its source range. A lone mark widens the previous range
 * instead. findAll folds query and text the same way, searches the folded copy and maps each hit
 * back through from and to.
 */
#include "editor/TextFold.h"

#include <QChar>

namespace TextFold {

namespace {

// Only the Mn category counts, so spacing and enclosing marks are kept.
bool isAccent(char32_t c)
{
    return QChar::category(c) == QChar::Mark_NonSpacing;
}

// The base characters of a character, canonical decompositions followed
// all the way down, accents left out.
void appendBase(char32_t c, QString &out)
{
    // Only A to Z shift by 32, so 'E' (0x45) becomes 'e' (0x65); other ASCII passes through
    // unchanged.
    if (c < 0x80) {
        out.append(QChar(c >= 'A' && c <= 'Z' ? c + 32 : c));
        return;
    }
    if (isAccent(c))
        return;
    // Only canonical decompositions are followed; others fall through to case folding. For
    // example, É decomposes to E and U+0301, which yields 'e' and nothing for the accent.
    if (QChar::decompositionTag(c) == QChar::Canonical) {
        const QString parts = QChar::decomposition(c);
        for (qsizetype i = 0; i < parts.size(); ++i) {
            char32_t part = parts[i].unicode();
            // The decomposition is UTF-16, so a surrogate pair is rejoined before recursing on it.
            if (parts[i].isHighSurrogate() && i + 1 < parts.size()) {
                part = QChar::surrogateToUcs4(parts[i], parts[i + 1]);
                ++i;
            }
            appendBase(part, out);
        }
        return;
    }
    const char32_t folded = QChar::toCaseFolded(c);
    if (QChar::requiresSurrogates(folded)) {
        out.append(QChar(QChar::highSurrogate(folded)));
        out.append(QChar(QChar::lowSurrogate(folded)));
    } else {
        out.append(QChar(folded));
    }
}

} // namespace

Folded fold(QStringView text)
{
    Folded result;
    // Reserving the input length is only a guess, since folding can also lengthen or shorten the
    // text.
    result.text.reserve(text.size());
    result.from.reserve(text.size());
    result.to.reserve(text.size());
    QString base;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype start = i;
        char32_t c = text[i].unicode();
        // An unpaired surrogate is taken alone as its own character.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        ++i;
        base.clear();
        appendBase(c, base);
        // A mark at the very start, or one after a character that ended elsewhere, is dropped with
        // no range.
        if (base.isEmpty()) {
            // An accent on its own: part of the character before it.
            if (!result.to.isEmpty() && result.to.last() == start)
                result.to.last() = i;
            continue;
        }
        // Every unit folded from one original character gets the same range, so a character that
        // folds to two letters maps both back to the whole character.
        for (QChar b : std::as_const(base)) {
            result.text.append(b);
            result.from.append(start);
            result.to.append(i);
        }
    }
    return result;
}

QString foldedQuery(QStringView query)
{
    return fold(query).text;
}

QList<TextRange> findAll(QStringView text, QStringView query)
{
    QList<TextRange> matches;
    const QString needle = foldedQuery(query);
    // A query that is empty or made only of accents yields no matches rather than a match at every
    // position.
    if (needle.isEmpty())
        return matches;
    const Folded hay = fold(text);
    // Each search resumes after the end of the previous hit, so hits never overlap in the folded
    // text.
    for (qsizetype at = hay.text.indexOf(needle); at >= 0; at = hay.text.indexOf(needle, at + needle.size())) {
        const qsizetype from = hay.from[at];
        // to is exclusive, so the match ends just after the original character of the hit's last
        // folded unit.
        const qsizetype to = hay.to[at + needle.size() - 1];
        // Two folded characters from one original (a ligature) can put a
        // match's edge inside it: the match then takes the whole character.
        if (!matches.isEmpty() && from < matches.last().end())
            continue;
        matches.append({from, to - from});
    }
    return matches;
}

} // namespace TextFold
