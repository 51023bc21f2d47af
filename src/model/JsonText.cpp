/*
 * Writes the project document's text straight from a stream of begin, key, value and end calls,
 * and Json::writeDocument drives it from a QJsonObject tree. JsonTextWriter keeps a stack of Level
 * entries, one per open object or array, recording whether it is an array and whether it is still
 * empty; that decides commas and newlines. Bytes go into m_out: room() grows it ahead of use, the
 * caller fills through the returned pointer, and commit() records the new end in m_size, which
 * stays the written length until take() trims the buffer. In an object every value must follow a
 * key call, and nothing here sorts keys.
 */
#include "model/JsonText.h"

#include "model/Errors.h"
#include "model/Json.h"
#include "model/JsonSupport.h"

#include <QJsonArray>
#include <QJsonObject>

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Writes the lead byte and any middle bytes, then the last continuation byte the three forms
// share. Example: U+20AC gives 0xE2 0x82 0xAC.
char *writeUtf8(char *p, char32_t u)
{
    if (u < 0x800) {
        *p++ = char(0xC0 | (u >> 6));
    } else if (u < 0x10000) {
        *p++ = char(0xE0 | (u >> 12));
        *p++ = char(0x80 | ((u >> 6) & 0x3F));
    } else {
        *p++ = char(0xF0 | (u >> 18));
        *p++ = char(0x80 | ((u >> 12) & 0x3F));
        *p++ = char(0x80 | ((u >> 6) & 0x3F));
    }
    *p++ = char(0x80 | (u & 0x3F));
    return p;
}

// "\uXXXX"
char *writeEscape(char *p, char16_t c)
{
    static const char hex[] = "0123456789abcdef";
    const char escaped[] = {'\\', 'u', hex[c >> 12], hex[(c >> 8) & 0xF], hex[(c >> 4) & 0xF], hex[c & 0xF]};
    return std::copy(escaped, escaped + 6, p);
}

char *writeAscii(char *p, char16_t c)
{
    const char *escape = nullptr;
    switch (c) {
    case '"': escape = "\\\""; break;
    case '\\': escape = "\\\\"; break;
    case '/': escape = "\\/"; break;
    case '\b': escape = "\\b"; break;
    case '\f': escape = "\\f"; break;
    case '\n': escape = "\\n"; break;
    case '\r': escape = "\\r"; break;
    case '\t': escape = "\\t"; break;
    default:
        if (c >= 0x20) {
            *p++ = char(c);
            return p;
        }
        return writeEscape(p, c);
    }
    *p++ = escape[0];
    *p++ = escape[1];
    return p;
}

// The exact qint64 of a whole double in range.
bool wholeNumber(double value, qint64 *whole)
{
    constexpr double limit = 9223372036854775808.0; // 2^63
    // 2^63 is exactly representable, so "value >= limit" excludes every double that would overflow
    // qint64 while -2^63 itself passes; NaN fails the trunc comparison. Example: 1e18 is whole,
    // while 0.5 and 1e19 are not.
    if (value != std::trunc(value) || value < -limit || value >= limit)
        return false;
    *whole = qint64(value);
    return true;
}

} // namespace

void JsonTextWriter::beginObject()
{
    beforeValue();
    put("{", 1);
    // Not an array, nothing written yet.
    m_levels.append({false, true});
}

void JsonTextWriter::endObject()
{
    const Level level = m_levels.last();
    m_levels.removeLast();
    // An empty container closes on its own line as "{}"; otherwise the closing bracket goes on a
    // new line at the parent's depth, which is the stack size after the pop.
    if (!level.empty)
        newline(m_levels.size());
    put("}", 1);
}

void JsonTextWriter::beginArray()
{
    beforeValue();
    put("[", 1);
    m_levels.append({true, true});
}

void JsonTextWriter::endArray()
{
    const Level level = m_levels.last();
    m_levels.removeLast();
    if (!level.empty)
        newline(m_levels.size());
    put("]", 1);
}

void JsonTextWriter::key(QStringView key)
{
    Level &level = m_levels.last();
    if (!level.empty)
        put(",", 1);
    level.empty = false;
    // Members sit at the stack's size in levels, so a key of the top-level object is indented two
    // spaces.
    newline(m_levels.size());
    string(key);
    put(" : ", 3);
}

void JsonTextWriter::key(QLatin1StringView key)
{
    Level &level = m_levels.last();
    if (!level.empty)
        put(",", 1);
    level.empty = false;
    newline(m_levels.size());
    // The key's characters are copied unescaped as single bytes, so keys given here must be plain
    // ASCII that needs no escape; the 5 extra bytes cover the opening quote and the closing "\" :
    // ".
    char *p = room(key.size() + 5);
    *p++ = '"';
    p = std::copy(key.begin(), key.end(), p);
    p = std::copy_n("\" : ", 4, p);
    commit(p);
}

void JsonTextWriter::string(QStringView text)
{
    beforeValue();
    // At most six bytes per UTF-16 unit ("\u001f"), plus the quotes.
    char *p = room(text.size() * 6 + 2);
    *p++ = '"';
    const char16_t *c = text.utf16();
    const char16_t *end = c + text.size();
    for (; c != end; ++c) {
        if (*c < 0x80)
            p = writeAscii(p, *c);
        else if (QChar::isHighSurrogate(*c) && c + 1 != end && QChar::isLowSurrogate(c[1]))
            p = writeUtf8(p, QChar::surrogateToUcs4(c[0], c[1])), ++c;
        else if (QChar::isSurrogate(*c))
            p = writeEscape(p, *c); // a lone surrogate has no UTF-8 form: kept as read
        else
            p = writeUtf8(p, *c);
    }
    *p++ = '"';
    commit(p);
}

void JsonTextWriter::integer(qint64 value)
{
    beforeValue();
    // 24 bytes hold any qint64 in decimal, which takes at most 20 characters with its sign.
    char *p = room(24);
    commit(std::to_chars(p, p + 24, value).ptr);
}

void JsonTextWriter::real(double value)
{
    if (!std::isfinite(value))
        throw JsonError(QString(), JsonSupport::nonFiniteDetail());
    qint64 whole;
    // Whole reals within range are written as integers, so 3.0 appears as "3".
    if (wholeNumber(value, &whole))
        return integer(whole);
    beforeValue();
    // 32 bytes exceed the longest shortest round-trip form of a finite double.
    char *p = room(32);
    commit(std::to_chars(p, p + 32, value).ptr); // shortest form that reads back the same
}

void JsonTextWriter::boolean(bool value)
{
    beforeValue();
    value ? put("true", 4) : put("false", 5);
}

void JsonTextWriter::null()
{
    beforeValue();
    put("null", 4);
}

QByteArray JsonTextWriter::take()
{
    // m_out carries spare room from room(); truncating to m_size drops it before the bytes leave,
    // and m_size is reset to match the emptied writer.
    m_out.truncate(m_size);
    m_size = 0;
    return std::move(m_out);
}

void JsonTextWriter::beforeValue()
{
    // In an object the key has placed the value already.
    if (m_levels.isEmpty() || !m_levels.last().array)
        return;
    // Array elements get the comma and newline here, as key() does for object members.
    Level &level = m_levels.last();
    if (!level.empty)
        put(",", 1);
    level.empty = false;
    newline(m_levels.size());
}

void JsonTextWriter::newline(qsizetype depth)
{
    char *p = room(1 + 2 * depth);
    *p++ = '\n';
    commit(std::fill_n(p, 2 * depth, ' '));
}

// Grows to at least twice the current size, and never below 4096 bytes, so appends cost amortised
// constant time; the resize may move the data, so a pointer from an earlier room() call must not
// be used after this.
char *JsonTextWriter::room(qsizetype bytes)
{
    if (m_size + bytes > m_out.size())
        m_out.resize(std::max({m_out.size() * 2, m_size + bytes, qsizetype(4096)}));
    return m_out.data() + m_size;
}

void JsonTextWriter::put(const char *text, qsizetype length)
{
    commit(std::copy_n(text, length, room(length)));
}

namespace {

void writeValue(JsonTextWriter &writer, const QJsonValue &value);

void writeObject(JsonTextWriter &writer, const QJsonObject &object)
{
    writer.beginObject();
    // QJsonObject keeps its keys sorted by code point.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString key = it.key();
        writer.key(key);
        // Each value is wrapped so that an error from any depth comes out with this key in front
        // of its path.
        try {
            writeValue(writer, it.value());
        } catch (const JsonError &e) {
            throw JsonError(JsonSupport::joinPath(key, e.member()), e.detail());
        }
    }
    writer.endObject();
}

void writeArray(JsonTextWriter &writer, const QJsonArray &array)
{
    writer.beginArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        try {
            writeValue(writer, array.at(i));
        } catch (const JsonError &e) {
            const QString index = QLatin1Char('[') + QString::number(i) + QLatin1Char(']');
            throw JsonError(JsonSupport::joinPath(index, e.member()), e.detail());
        }
    }
    writer.endArray();
}

void writeNumber(JsonTextWriter &writer, const QJsonValue &value)
{
    // An integer beyond 2^53 is kept exact; anything else goes through the double.
    constexpr qint64 low = std::numeric_limits<qint64>::min();
    const double real = value.toDouble();
    const qint64 whole = value.toInteger(low);
    // toInteger(low) returns low for anything not exactly whole within 64 bits, and the second
    // call confirms a genuine minimum. Non-finite values go to real(), which throws; fractional
    // ones get the shortest form there. Example: 2^60 stays exact as an integer, while 0.1 goes
    // through real().
    if (std::isfinite(real) && (whole != low || value.toInteger(0) == low))
        writer.integer(whole);
    else
        writer.real(real);
}

void writeValue(JsonTextWriter &writer, const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Object:
        return writeObject(writer, value.toObject());
    case QJsonValue::Array:
        return writeArray(writer, value.toArray());
    case QJsonValue::String:
        return writer.string(value.toString());
    case QJsonValue::Double:
        return writeNumber(writer, value);
    case QJsonValue::Bool:
        return writer.boolean(value.toBool());
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return writer.null();
    }
}

} // namespace

// A fresh writer with an empty level stack, so the top-level object is written at depth 0.
QByteArray Json::writeDocument(const QJsonObject &object)
{
    JsonTextWriter writer;
    writeObject(writer, object);
    return writer.take();
}
