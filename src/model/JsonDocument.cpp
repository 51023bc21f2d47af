/*
 * Turns a QJsonObject tree into the project document's bytes by walking it recursively with
 * DocumentWriter. The object and array methods call value for each member, and value dispatches
 * back to them or to the scalar writers, all appending to one shared buffer that take hands over.
 * Indentation comes from the depth passed down each call, two spaces per level. A JsonError raised
 * deep inside, such as a non-finite number, is rethrown at each enclosing level with that level's
 * key or "[i]" in front, so the caller gets a full member path.
 */
#include "model/Json.h"

#include "model/JsonSupport.h"

#include <QJsonArray>
#include <QLocale>

#include <cmath>
#include <limits>

using namespace JsonSupport;

namespace {

// The project document's text form: two-space indentation, " : " after each
// key, keys in code-point order (the order QJsonObject keeps), "/" escaped,
// other non-ASCII text as UTF-8. QJsonDocument indents by four, hence our own.
class DocumentWriter
{
public:
    // Moves the buffer out; call it once the top-level object is finished.
    QByteArray take() { return std::move(m_out); }

    void value(const QJsonValue &v, int depth)
    {
        switch (v.type()) {
        case QJsonValue::Object:
            object(v.toObject(), depth);
            break;
        case QJsonValue::Array:
            array(v.toArray(), depth);
            break;
        case QJsonValue::String:
            string(v.toString());
            break;
        case QJsonValue::Double:
            number(v);
            break;
        case QJsonValue::Bool:
            m_out.append(v.toBool() ? "true" : "false");
            break;
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            m_out.append("null");
            break;
        }
    }

    // An empty object stays on one line as "{}"; otherwise each member gets its own line one level
    // deeper and the closing brace returns to this depth, e.g. at depth 0 with key "a" holding 1:
    // "{\n  \"a\" : 1\n}".
    void object(const QJsonObject &o, int depth)
    {
        if (o.isEmpty()) {
            m_out.append("{}");
            return;
        }
        m_out.append('{');
        bool first = true;
        for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
            separate(first, depth + 1);
            const QString key = it.key();
            string(key);
            m_out.append(" : ");
            try {
                value(it.value(), depth + 1);
            } catch (const JsonError &e) {
                // Paths grow outward one level per rethrow: a failure in "status" inside element 2
                // of "media" reaches here as "[2].status" and leaves as "media[2].status".
                throw JsonError(joinPath(key, e.member()), e.detail());
            }
        }
        newline(depth);
        m_out.append('}');
    }

    void array(const QJsonArray &a, int depth)
    {
        if (a.isEmpty()) {
            m_out.append("[]");
            return;
        }
        m_out.append('[');
        bool first = true;
        for (qsizetype i = 0; i < a.size(); ++i) {
            separate(first, depth + 1);
            try {
                value(a.at(i), depth + 1);
            } catch (const JsonError &e) {
                // The enclosing object puts its key in front of "[i]".
                const QString index = QLatin1Char('[') + QString::number(i) + QLatin1Char(']');
                throw JsonError(joinPath(index, e.member()), e.detail());
            }
        }
        newline(depth);
        m_out.append(']');
    }

private:
    // A comma before every entry but the first, then the entry's own indented line.
    void separate(bool &first, int depth)
    {
        if (!first)
            m_out.append(',');
        first = false;
        newline(depth);
    }

    void newline(int depth)
    {
        m_out.append('\n');
        m_out.append(QByteArray(depth * 2, ' '));
    }

    void number(const QJsonValue &v)
    {
        const double d = v.toDouble();
        // Non-finite numbers have no JSON form; the member is left empty here and filled in by the
        // enclosing object or array.
        if (!std::isfinite(d))
            throw JsonError(QString(), nonFiniteDetail());
        // A whole number is written in full (exact even beyond 2^53); any other
        // in the shortest form that reads back to the same double.
        constexpr qint64 low = std::numeric_limits<qint64>::min();
        const qint64 whole = v.toInteger(low);
        // toInteger(low) answers low for anything not exactly a whole 64-bit number, so low serves
        // as a "not whole" mark; the second call with fallback 0 tells a value that really is the
        // minimum apart from that mark. Example: 3.0 passes the first test and writes "3"; 2.5
        // gives low and then 0, so it takes the shortest real form "2.5".
        if (whole != low || v.toInteger(0) == low)
            m_out.append(QByteArray::number(whole));
        else
            m_out.append(QByteArray::number(d, 'g', QLocale::FloatingPointShortest));
    }

    void string(const QString &s)
    {
        m_out.append('"');
        // Walks UTF-16 units: ASCII goes through the escape rules, a valid surrogate pair is
        // joined into one code point of four UTF-8 bytes, and other units become two or three
        // bytes.
        const char16_t *p = reinterpret_cast<const char16_t *>(s.utf16());
        const char16_t *end = p + s.size();
        for (; p != end; ++p) {
            const char16_t c = *p;
            if (c < 0x80)
                ascii(char(c));
            else if (QChar::isHighSurrogate(c) && p + 1 != end && QChar::isLowSurrogate(p[1]))
                utf8(QChar::surrogateToUcs4(c, *++p));
            else if (QChar::isSurrogate(c))
                utf8(0xFFFD); // a lone surrogate has no UTF-8 form
            else
                utf8(c);
        }
        m_out.append('"');
    }

    void ascii(char c)
    {
        switch (c) {
        case '"': m_out.append("\\\""); return;
        case '\\': m_out.append("\\\\"); return;
        case '/': m_out.append("\\/"); return;
        case '\b': m_out.append("\\b"); return;
        case '\f': m_out.append("\\f"); return;
        case '\n': m_out.append("\\n"); return;
        case '\r': m_out.append("\\r"); return;
        case '\t': m_out.append("\\t"); return;
        default: break;
        }
        if (uchar(c) < 0x20) {
            static const char hex[] = "0123456789abcdef";
            const char escaped[] = {'\\', 'u', '0', '0', hex[(c >> 4) & 0xF], hex[c & 0xF]};
            m_out.append(escaped, sizeof escaped);
        } else {
            m_out.append(c);
        }
    }

    // Only called with code points of 0x80 and above, so the one-byte form is never needed.
    // Example: U+00E9 gives 0xC3 0xA9.
    void utf8(char32_t u)
    {
        char bytes[4];
        int n;
        if (u < 0x800) {
            bytes[0] = char(0xC0 | (u >> 6));
            bytes[1] = char(0x80 | (u & 0x3F));
            n = 2;
        } else if (u < 0x10000) {
            bytes[0] = char(0xE0 | (u >> 12));
            bytes[1] = char(0x80 | ((u >> 6) & 0x3F));
            bytes[2] = char(0x80 | (u & 0x3F));
            n = 3;
        } else {
            bytes[0] = char(0xF0 | (u >> 18));
            bytes[1] = char(0x80 | ((u >> 12) & 0x3F));
            bytes[2] = char(0x80 | ((u >> 6) & 0x3F));
            bytes[3] = char(0x80 | (u & 0x3F));
            n = 4;
        }
        m_out.append(bytes, n);
    }

    QByteArray m_out;
};

} // namespace

namespace Json {

// Starting at depth 0 leaves the outer braces unindented and puts top-level members two spaces in.
QByteArray writeDocument(const QJsonObject &object)
{
    DocumentWriter writer;
    writer.object(object, 0);
    return writer.take();
}

} // namespace Json
