/*
 * Works out reading direction from Unicode bidirectional classes. It gives a paragraph's direction
 * from its first strong letter outside isolates, and for each UTF-16 unit whether that unit reads
 * right to left. The per-unit pass first gives each unit its own strong direction, copying it
 * across surrogate pairs and onto combining marks. It then settles each run of neutral units from
 * the strong units on either side.
 */
#include "export/TextDirection.h"

#include <algorithm>
#include <optional>

namespace TextDirection {

namespace {

// Only L, R and AL count as strong; every other class, digits included, gives nullopt and is
// treated as neutral.
std::optional<bool> strongRightToLeft(char32_t code)
{
    switch (QChar::direction(code)) {
    case QChar::DirL:
        return false;
    case QChar::DirR:
    case QChar::DirAL:
        return true;
    default:
        return std::nullopt;
    }
}

} // namespace

Qt::LayoutDirection of(const QString &text)
{
    int isolates = 0;
    for (const char32_t code : text.toUcs4()) {
        switch (QChar::direction(code)) {
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
            ++isolates;
            break;
        case QChar::DirPDI:
            // A PDI with no opener is ignored rather than taking the count below zero.
            isolates = std::max(0, isolates - 1);
            break;
        default:
            if (const std::optional<bool> rtl = strongRightToLeft(code); rtl && isolates == 0)
                return *rtl ? Qt::RightToLeft : Qt::LeftToRight;
            break;
        }
    }
    return Qt::LeftToRight;
}

QList<bool> rightToLeft(const QString &text, Qt::LayoutDirection paragraph)
{
    const bool outer = paragraph == Qt::RightToLeft;
    QList<std::optional<bool>> strong(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            // Both halves of a pair get the code point's direction, so the second pass never sees
            // half a letter as neutral.
            strong[i] = strong[i + 1] = strongRightToLeft(QChar::surrogateToUcs4(text.at(i), text.at(i + 1)));
            ++i;
        } else if (i > 0 && text.at(i).direction() == QChar::DirNSM) {
            // At i == 0 there is no letter before, so a leading mark falls through to the else
            // branch.
            strong[i] = strong[i - 1]; // a mark stays with its letter
        } else {
            strong[i] = strongRightToLeft(text.at(i).unicode());
        }
    }
    QList<bool> out(text.size(), outer);
    std::optional<bool> before;
    for (qsizetype i = 0; i < text.size();) {
        if (strong[i]) {
            out[i] = *strong[i];
            before = strong[i];
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && !strong[end])
            ++end;
        const std::optional<bool> after = end < text.size() ? strong[end] : std::nullopt;
        // For example, the comma and space in "שלום, עולם" lie between two right-to-left letters
        // and read right to left; between a Hebrew letter and a Latin one they take the
        // paragraph's direction.
        const bool direction = before && after && *before == *after ? *before : outer;
        std::fill(out.begin() + i, out.begin() + end, direction);
        i = end;
    }
    return out;
}

} // namespace TextDirection
