#pragma once

#include "model/Errors.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

// Pieces shared by the JSON readers and writers: the strict text forms of
// UUIDs, dates and bytes, and the member paths carried by JsonError.
namespace JsonSupport {

// "words[3]" + "start" -> "words[3].start", "media" + "[2].status" ->
// "media[2].status"; an empty member names the prefix itself.
QString joinPath(const QString &prefix, const QString &member);
QString indexPath(QLatin1StringView key, qsizetype index); // "words[3]"

// Runs f; a JsonError thrown inside gets its member prefixed on the way out.
template <class F>
auto within(const QString &prefix, F &&f) -> decltype(f())
{
    try {
        return f();
    } catch (const JsonError &e) {
        throw JsonError(joinPath(prefix, e.member()), e.detail());
    }
}

// 36 characters with hyphens, either case.
std::optional<QUuid> parseUuid(const QString &text);
QString uuidText(const QUuid &id); // upper case, no braces

// "2025-03-14T09:26:53Z", or with a "+01:00" offset; no fractions.
std::optional<QDateTime> parseDate(const QString &text);
// UTC, whole seconds; none for an invalid date or a year outside 1..9999.
std::optional<QString> dateText(const QDateTime &date);

// RFC 4648 alphabet, padded, length a multiple of four.
std::optional<QByteArray> parseBase64(const QString &text);

// The reasons a document is refused, in the interface language.
QString missingDetail();
QString typeDetail(const char *frKind, const char *enKind);
QString integerDetail();
QString nonFiniteDetail();

} // namespace JsonSupport
