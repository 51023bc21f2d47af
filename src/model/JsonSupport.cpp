/*
 * Provides the strict text forms shared by the JSON readers and writers: member-path joining for
 * error messages, UUID, date and Base64 parsing that returns nothing rather than guess, the
 * matching writers for UUIDs and dates, and the localized reasons carried by JsonError. Each
 * parser checks the exact layout character by character before handing the text to Qt, so Qt's
 * parsers only see text that already has the expected shape.
 */
#include "model/JsonSupport.h"

#include "base/L.h"

namespace JsonSupport {

// Example: prefix "media" with member "[2].status" gives "media[2].status" with no dot; an empty
// prefix returns the member unchanged.
QString joinPath(const QString &prefix, const QString &member)
{
    if (member.isEmpty())
        return prefix;
    if (prefix.isEmpty() || member.startsWith(QLatin1Char('[')))
        return prefix + member;
    return prefix + QLatin1Char('.') + member;
}

QString indexPath(QLatin1StringView key, qsizetype index)
{
    return key + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
}

namespace {

bool isHex(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// The decimal number of text[from, from + count), all digits; -1 otherwise.
int digits(const QString &text, qsizetype from, qsizetype count)
{
    int value = 0;
    // Any non-digit yields -1, which callers read as malformed; callers here read at most four
    // digits, so the int cannot overflow.
    for (qsizetype i = from; i < from + count; ++i) {
        if (!isDigit(text[i]))
            return -1;
        value = value * 10 + (text[i].unicode() - '0');
    }
    return value;
}

// Indices are read without bounds checks, so the caller must have checked the text's length first.
bool hasSeparators(const QString &text, std::initializer_list<std::pair<qsizetype, char>> at)
{
    for (const auto &[index, c] : at) {
        if (text[index] != QLatin1Char(c))
            return false;
    }
    return true;
}

bool isBase64Char(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' || u == '/';
}

} // namespace

std::optional<QUuid> parseUuid(const QString &text)
{
    // Exactly 8-4-4-4-12 hex digits; braces and every other layout are refused before
    // QUuid::fromString sees the text.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < 36; ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text[i] != QLatin1Char('-') : !isHex(text[i]))
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

QString uuidText(const QUuid &id)
{
    return QString::fromLatin1(id.toByteArray(QUuid::WithoutBraces).toUpper());
}

std::optional<QDateTime> parseDate(const QString &text)
{
    // YYYY-MM-DDTHH:MM:SS then Z or ±HH:MM.
    if (text.size() != 20 && text.size() != 25)
        return std::nullopt;
    // Fixed positions let each field be read with digits(); a non-digit gives -1, and because
    // QDate accepts negative years, the explicit year test below is what rejects a -1 year.
    if (!hasSeparators(text, {{4, '-'}, {7, '-'}, {10, 'T'}, {13, ':'}, {16, ':'}}))
        return std::nullopt;
    const QDate date(digits(text, 0, 4), digits(text, 5, 2), digits(text, 8, 2));
    const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    const QTime time(hour, minute, second);
    if (date.year() < 1 || !date.isValid() || hour < 0 || minute < 0 || second < 0 || !time.isValid())
        return std::nullopt;
    qint64 offset = 0;
    if (text.size() == 20) {
        if (text[19] != QLatin1Char('Z'))
            return std::nullopt;
    } else {
        const QChar sign = text[19];
        const int oh = digits(text, 20, 2), om = digits(text, 23, 2);
        if ((sign != QLatin1Char('+') && sign != QLatin1Char('-')) || text[22] != QLatin1Char(':') || oh < 0
            || oh > 23 || om < 0 || om > 59)
            return std::nullopt;
        // Example: a local 10:26:53 with "+01:00" gives an offset of 3600 seconds, and subtracting
        // it below gives 09:26:53 UTC.
        offset = (oh * 3600 + om * 60) * (sign == QLatin1Char('-') ? -1 : 1);
    }
    // Normalised to UTC before the range is checked: the writer keeps UTC and
    // refuses years outside 1..9999, so such a date would load and never save.
    const QDateTime utc = QDateTime(date, time, Qt::UTC).addSecs(-offset);
    if (!utc.isValid() || utc.date().year() < 1 || utc.date().year() > 9999)
        return std::nullopt;
    return utc;
}

std::optional<QString> dateText(const QDateTime &date)
{
    if (!date.isValid())
        return std::nullopt;
    // Converted first so that the year check applies to the UTC year actually written.
    const QDateTime utc = date.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    if (d.year() < 1 || d.year() > 9999)
        return std::nullopt;
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02dZ", d.year(), d.month(), d.day(), t.hour(), t.minute(),
                             t.second());
}

std::optional<QByteArray> parseBase64(const QString &text)
{
    const qsizetype n = text.size();
    // A length that is not a multiple of four, including unpadded Base64, is refused.
    if (n % 4 != 0)
        return std::nullopt;
    for (qsizetype i = 0; i < n; ++i) {
        if (isBase64Char(text[i]))
            continue;
        // Padding only as the last one or two characters.
        const bool padding = text[i] == QLatin1Char('=') && (i == n - 1 || (i == n - 2 && text[n - 1] == QLatin1Char('=')));
        if (!padding)
            return std::nullopt;
    }
    // By now only the standard alphabet and trailing padding remain, so fromBase64 never has to
    // skip or guess at characters.
    return QByteArray::fromBase64(text.toLatin1());
}

QString missingDetail()
{
    return L::tr(QStringLiteral("membre obligatoire manquant ou nul"), QStringLiteral("required member missing or null"));
}

// frKind and enKind are UTF-8 C strings naming the expected type, one for each interface language.
QString typeDetail(const char *frKind, const char *enKind)
{
    return L::tr(QStringLiteral("attendu : ") + QString::fromUtf8(frKind),
                 QStringLiteral("expected ") + QString::fromUtf8(enKind));
}

QString integerDetail()
{
    return L::tr(QStringLiteral("nombre entier attendu, dans les limites d’un entier 64 bits"),
                 QStringLiteral("expected a whole number that fits in 64 bits"));
}

QString nonFiniteDetail()
{
    return L::tr(QStringLiteral("nombre non fini (NaN ou infini)"), QStringLiteral("number is not finite (NaN or infinity)"));
}

} // namespace JsonSupport
