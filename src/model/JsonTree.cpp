/*
 * Parses JSON bytes into a flat vector of Node records in document order, then reads values lazily
 * from that vector and the kept bytes. Each container node is followed by its contents (for an
 * object, a key string node, then its value), and its end field is one past its last descendant,
 * so a sibling is reached by jumping to end without walking the subtree. Strings are not decoded
 * while parsing: a node keeps the byte offset, the length and a flag marking escapes, and toString
 * decodes on request. Value, Object and Array are handles of a Document pointer and a node index,
 * so the Document must outlive them.
 */
#include "model/JsonTree.h"

#include "base/L.h"
#include "model/Errors.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace JsonTree {

// Recursive descent over the bytes, appending nodes in document order.
class Parser
{
public:
    // Keeps raw pointers into bytes, which must stay alive and unchanged during the parse;
    // Document passes its own m_bytes.
    Parser(const QByteArray &bytes, std::vector<Node> &nodes)
        : m_p(bytes.constData()), m_begin(bytes.constData()), m_end(bytes.constData() + bytes.size()), m_nodes(nodes)
    {
    }

    // The input must be exactly one value, with optional whitespace around it; anything after that
    // value is an error naming the byte offset.
    void run()
    {
        // A byte-order mark is tolerated, as QJsonDocument does.
        if (m_end - m_p >= 3 && std::memcmp(m_p, "\xEF\xBB\xBF", 3) == 0)
            m_p += 3;
        skipSpace();
        value(0);
        skipSpace();
        if (m_p != m_end)
            fail(L::tr(QStringLiteral("texte en trop après le document"), QStringLiteral("garbage at the end of the document")));
    }

private:
    // Every parse error passes through here; the offset counts from the first byte of the input,
    // including a skipped byte-order mark.
    [[noreturn]] void fail(const QString &reason) const
    {
        throw JsonError(QString(), L::tr(QStringLiteral("JSON illisible : %1 (octet %2)"),
                                         QStringLiteral("unreadable JSON: %1 (byte %2)"))
                                       .arg(reason)
                                       .arg(m_p - m_begin));
    }
    [[noreturn]] void unexpected() const
    {
        if (m_p == m_end)
            fail(L::tr(QStringLiteral("fin inattendue"), QStringLiteral("unexpected end")));
        fail(L::tr(QStringLiteral("caractère inattendu"), QStringLiteral("unexpected character")));
    }

    // Only the four JSON whitespace bytes are skipped.
    void skipSpace()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    // Skips whitespace before looking, so callers need not.
    bool take(char c)
    {
        skipSpace();
        if (m_p != m_end && *m_p == c) {
            ++m_p;
            return true;
        }
        return false;
    }

    // No separator check follows the word, so "truex" matches "true" and the stray "x" is refused
    // later by run() or by the enclosing container.
    bool literal(const char *word)
    {
        const size_t n = std::strlen(word);
        if (size_t(m_end - m_p) < n || std::memcmp(m_p, word, n) != 0)
            return false;
        m_p += n;
        return true;
    }

    // Indices are quint32, so the node count is capped below its maximum. emplace_back may
    // reallocate, so callers keep the returned index and take Node references only after their
    // last add.
    quint32 add(Type type)
    {
        if (m_nodes.size() >= std::numeric_limits<quint32>::max() - 1)
            fail(QStringLiteral("too large"));
        m_nodes.emplace_back();
        m_nodes.back().type = type;
        return quint32(m_nodes.size() - 1);
    }

    // Dispatches on the first byte; anything other than a container, a string or a literal goes to
    // number(), which refuses it if no digits follow.
    void value(int depth)
    {
        if (m_p == m_end)
            unexpected();
        switch (*m_p) {
        case '{':
            return object(depth + 1);
        case '[':
            return array(depth + 1);
        case '"':
            return string();
        case 't':
        case 'f':
        case 'n': {
            // Added first so its index is known; it starts as Null and is retyped when "true" or
            // "false" matches, with the Bool's value held in flag.
            const quint32 at = add(Type::Null);
            if (literal("true")) {
                m_nodes[at].type = Type::Bool;
                m_nodes[at].flag = true;
            } else if (literal("false")) {
                m_nodes[at].type = Type::Bool;
            } else if (!literal("null")) {
                unexpected();
            }
            m_nodes[at].end = at + 1;
            return;
        }
        default:
            return number();
        }
    }

    // Depth counts open containers, the top-level one being 1.
    void checkDepth(int depth) const
    {
        if (depth > kMaxDepth)
            fail(L::tr(QStringLiteral("imbrication trop profonde"), QStringLiteral("nesting too deep")));
    }

    void object(int depth)
    {
        // The object node is the next one container() adds, so its index is the current size; its
        // flag is set once all members are read.
        const quint32 at = quint32(m_nodes.size());
        // Keys in strictly ascending byte order (as our documents write them)
        // cannot repeat, so a lookup may stop at the first match. Anything
        // else, or a key with escapes, is flagged and searched to the end,
        // where the last of duplicate keys wins.
        quint32 previous = 0;
        bool maybeDuplicates = false;
        container(depth, Type::Object, '}', [&] {
            skipSpace();
            if (m_p == m_end || *m_p != '"')
                unexpected();
            const quint32 key = quint32(m_nodes.size());
            string();
            if (!maybeDuplicates)
                maybeDuplicates = m_nodes[key].flag || (previous && !ascending(m_nodes[previous], m_nodes[key]));
            previous = key;
            if (!take(':'))
                unexpected();
            skipSpace();
            value(depth);
        });
        m_nodes[at].flag = maybeDuplicates;
    }

    // Compares raw key bytes, a shorter prefix coming first: "ab" < "abc" < "b".
    bool ascending(const Node &a, const Node &b) const
    {
        const int c = std::memcmp(m_begin + a.offset, m_begin + b.offset, std::min(a.count, b.count));
        return c < 0 || (c == 0 && a.count < b.count);
    }

    // Elements are read at the array's own depth; value() adds one when an element opens a
    // container.
    void array(int depth)
    {
        container(depth, Type::Array, ']', [this, depth] {
            skipSpace();
            value(depth);
        });
    }

    // An object or an array: its members or elements, separated by commas.
    template <class Member>
    void container(int depth, Type type, char close, Member member)
    {
        // The depth is checked before the node is added, so a document nested too deeply fails
        // without growing the vector further.
        checkDepth(depth);
        const quint32 at = add(type);
        ++m_p; // '{' or '['
        quint32 count = 0;
        if (!take(close)) {
            do {
                member();
                ++count;
            } while (take(','));
            if (!take(close))
                unexpected();
        }
        // count holds members, each key-and-value pair counting once, and end is set after them.
        // For "[1,[2]]" the nodes are: 0 the outer array (count 2, end 4), 1 the 1, 2 the inner
        // array (count 1, end 4), 3 the 2.
        m_nodes[at].count = count;
        m_nodes[at].end = quint32(m_nodes.size());
    }

    // One UTF-8 sequence from m_p, checked as QJsonDocument checks it: no
    // overlong forms, no surrogates, nothing above U+10FFFF.
    void utf8()
    {
        const auto *s = reinterpret_cast<const unsigned char *>(m_p);
        const auto *e = reinterpret_cast<const unsigned char *>(m_end);
        const unsigned char c = s[0];
        int n = 0;
        char32_t min = 0, code = 0;
        // Lead bytes outside these ranges can only begin overlong or out-of-range forms, or are
        // not lead bytes at all; min below rejects the remaining overlong forms.
        if (c >= 0xC2 && c <= 0xDF) {
            n = 1, min = 0x80, code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2, min = 0x800, code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3, min = 0x10000, code = c & 0x07;
        } else {
            badUtf8();
        }
        // The lead byte and its n continuation bytes must all lie before the end.
        if (e - s <= n)
            badUtf8();
        for (int i = 1; i <= n; ++i) {
            if ((s[i] & 0xC0) != 0x80)
                badUtf8();
            code = (code << 6) | (s[i] & 0x3F);
        }
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            badUtf8();
        m_p += n + 1;
    }
    [[noreturn]] void badUtf8() const
    {
        fail(L::tr(QStringLiteral("texte UTF-8 invalide"), QStringLiteral("invalid UTF-8 text")));
    }

    void string()
    {
        const quint32 at = add(Type::String);
        ++m_p; // '"'
        const char *start = m_p;
        bool escaped = false;
        for (;;) {
            // Plain ASCII runs are the common case.
            while (m_p != m_end && *m_p != '"' && *m_p != '\\' && (unsigned char)*m_p < 0x80)
                ++m_p;
            if (m_p == m_end)
                fail(L::tr(QStringLiteral("texte non terminé"), QStringLiteral("unterminated string")));
            if (*m_p == '"')
                break;
            if (*m_p == '\\') {
                escaped = true;
                ++m_p;
                if (m_p == m_end)
                    unexpected();
                if (*m_p == 'u') {
                    if (m_end - m_p < 5)
                        unexpected();
                    for (int i = 1; i <= 4; ++i)
                        if (!std::isxdigit((unsigned char)m_p[i]))
                            fail(L::tr(QStringLiteral("séquence d’échappement invalide"),
                                       QStringLiteral("invalid escape sequence")));
                    m_p += 5;
                } else {
                    ++m_p; // any other character stands for itself, as QJsonDocument reads it
                }
                continue;
            }
            utf8();
        }
        Node &node = m_nodes[at];
        // With no escapes, toString can decode the raw UTF-8 in one pass; offset and count exclude
        // the quotes.
        node.flag = escaped;
        node.offset = quint64(start - m_begin);
        const qint64 length = m_p - start;
        if (length > std::numeric_limits<quint32>::max())
            fail(QStringLiteral("string too long"));
        node.count = quint32(length);
        node.end = at + 1;
        ++m_p; // '"'
    }

    // The scan takes any run of number characters loosely, and from_chars must then consume
    // exactly that run, so text such as "1-2" or "1e" is refused below.
    void number()
    {
        const char *start = m_p;
        if (m_p != m_end && *m_p == '-')
            ++m_p;
        bool whole = true;
        const char *digits = m_p;
        while (m_p != m_end) {
            const char c = *m_p;
            if (c >= '0' && c <= '9') {
                ++m_p;
            } else if (c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-') {
                whole = false;
                ++m_p;
            } else {
                break;
            }
        }
        if (m_p == digits)
            unexpected();
        // A leading zero is refused before more digits ("01").
        if (*digits == '0' && m_p - digits > 1 && digits[1] >= '0' && digits[1] <= '9')
            unexpected();
        const quint32 at = add(Type::Integer);
        Node &node = m_nodes[at];
        node.end = at + 1;
        // A whole number that fits qint64 stays exact as Integer; one out of range, such as
        // 9223372036854775808, fails here and is stored as a Real.
        if (whole) {
            qint64 value = 0;
            const auto [end, ec] = std::from_chars(start, m_p, value);
            if (ec == std::errc() && end == m_p) {
                node.integer = value;
                return;
            }
        }
        double real = 0;
        const auto [end, ec] = std::from_chars(start, m_p, real);
        // A value too large for a double, such as 1e400, fails here with an error code and is
        // refused.
        if (ec != std::errc() || end != m_p || !std::isfinite(real))
            fail(L::tr(QStringLiteral("nombre invalide"), QStringLiteral("illegal number")));
        node.type = Type::Real;
        node.real = real;
    }

    const char *m_p;
    const char *m_begin;
    const char *m_end;
    std::vector<Node> &m_nodes;
};

// Parsing happens in the constructor, and a malformed document throws JsonError from here, so a
// constructed Document holds the nodes of a complete parse.
Document::Document(QByteArray bytes) : m_bytes(std::move(bytes))
{
    // About one node per eight bytes of a project document.
    m_nodes.reserve(size_t(m_bytes.size() / 8 + 16));
    Parser(m_bytes, m_nodes).run();
}

// --- Values ------------------------------------------------------------------

namespace {
// Stands in for every handle that has no document, so reading a missing value gives a
// default-constructed node rather than an index into nothing.
const Node kUndefined{};

// Only called on characters the parser has checked with isxdigit; "| 0x20" folds A to F onto a to
// f.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

// QString::fromUtf8 takes a leading U+FEFF for a byte-order mark and drops
// it; inside a JSON string it is a character like any other.
QString fromUtf8(const char *p, qsizetype n)
{
    static constexpr char bom[] = "\xEF\xBB\xBF";
    if (n < 3 || std::memcmp(p, bom, 3) != 0)
        return QString::fromUtf8(p, n);
    qsizetype marks = 0;
    while (n - 3 * marks >= 3 && std::memcmp(p + 3 * marks, bom, 3) == 0)
        ++marks;
    return QString(marks, QChar(0xFEFF)) + QString::fromUtf8(p + 3 * marks, n - 3 * marks);
}

QString decodeEscapes(const char *p, const char *end)
{
    QString out;
    out.reserve(end - p);
    const char *run = p;
    auto flush = [&](const char *upTo) {
        if (upTo > run)
            out += fromUtf8(run, upTo - run);
    };
    while (p < end) {
        if (*p != '\\') {
            ++p;
            continue;
        }
        flush(p);
        const char c = p[1];
        p += 2;
        switch (c) {
        case 'b': out += QChar(u'\b'); break;
        case 'f': out += QChar(u'\f'); break;
        case 'n': out += QChar(u'\n'); break;
        case 'r': out += QChar(u'\r'); break;
        case 't': out += QChar(u'\t'); break;
        case 'u': {
            const char16_t unit = char16_t(hexValue(p[0]) << 12 | hexValue(p[1]) << 8 | hexValue(p[2]) << 4 | hexValue(p[3]));
            out += QChar(unit);
            p += 4;
            break;
        }
        default: out += QLatin1Char(c); break; // '"', '\\', '/' and any other
        }
        run = p;
    }
    flush(end);
    return out;
}

} // namespace

// A default handle has no document and reads kUndefined.
const Node &Value::node() const
{
    return m_doc ? m_doc->m_nodes[m_index] : kUndefined;
}

Type Value::type() const
{
    return node().type;
}

bool Value::toBool() const
{
    return type() == Type::Bool && node().flag;
}

double Value::toDouble() const
{
    // Integer nodes convert to double, which loses exactness past 2^53; anything that is not a
    // number gives 0.
    const Node &n = node();
    if (n.type == Type::Integer)
        return double(n.integer);
    return n.type == Type::Real ? n.real : 0;
}

qint64 Value::toInteger(qint64 fallback) const
{
    const Node &n = node();
    if (n.type == Type::Integer)
        return n.integer;
    if (n.type != Type::Real)
        return fallback;
    // Exactly a whole number within 64 bits, as QJsonValue answers.
    const double d = n.real;
    // The negated range test also refuses NaN.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0) || std::trunc(d) != d)
        return fallback;
    return qint64(d);
}

QString Value::toString() const
{
    const Node &n = node();
    if (n.type != Type::String)
        return {};
    const char *p = m_doc->m_bytes.constData() + n.offset;
    if (!n.flag)
        return fromUtf8(p, n.count);
    return decodeEscapes(p, p + n.count);
}

QString Value::toString(qsizetype limit) const
{
    const Node &n = node();
    // Every unit takes 1 to 6 bytes ("\\uXXXX"): these bytes hold more than
    // `limit` units whenever the whole text does.
    const qint64 enough = 6 * (qint64(limit) + 1);
    if (n.type != Type::String || limit < 0 || qint64(n.count) <= enough)
        return toString();
    const char *p = m_doc->m_bytes.constData() + n.offset;
    // Cut between two characters, never inside an escape or a UTF-8 sequence.
    qint64 cut = 0;
    // Steps one whole character or escape at a time, so cut can pass enough by up to five bytes
    // but never splits a sequence. The result is a prefix holding more than limit units, not one
    // of exactly limit; e.g. with limit 1000 only the first 6006 or so bytes are decoded.
    while (cut < enough) {
        const unsigned char c = (unsigned char)p[cut];
        if (c == '\\')
            cut += p[cut + 1] == 'u' ? 6 : 2;
        else
            cut += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    }
    return n.flag ? decodeEscapes(p, p + cut) : fromUtf8(p, cut);
}

Object Value::toObject() const
{
    return isObject() ? Object(m_doc, m_index) : Object();
}

Array Value::toArray() const
{
    return isArray() ? Array(m_doc, m_index) : Array();
}

// Raw bytes are compared when the key has no escapes; otherwise the key is decoded first. Members
// are walked by jumping from each value's node to its end, so nested content is skipped in one
// step. The search stops at the first match unless the parser flagged possible duplicates, in
// which case the last match wins; a missing key gives an undefined Value.
Value Object::value(QLatin1StringView key) const
{
    if (!m_doc)
        return {};
    const std::vector<Node> &nodes = m_doc->m_nodes;
    const char *bytes = m_doc->m_bytes.constData();
    const Node &object = nodes[m_index];
    const bool toTheEnd = object.flag; // keys may repeat: the last wins
    const quint32 size = quint32(key.size());
    Value found;
    quint32 at = m_index + 1;
    for (quint32 i = 0; i < object.count; ++i) {
        const Node &k = nodes[at];
        const quint32 valueAt = at + 1;
        bool same;
        if (!k.flag)
            same = k.count == size && std::memcmp(bytes + k.offset, key.data(), size) == 0;
        else
            same = Value(m_doc, at).toString() == key;
        if (same) {
            found = Value(m_doc, valueAt);
            if (!toTheEnd)
                break;
        }
        at = nodes[valueAt].end;
    }
    return found;
}

// The size is read once from the node's count; doc must be non-null, and toArray builds one only
// for array values.
Array::Array(const Document *doc, quint32 index)
    : m_doc(doc), m_index(index), m_size(doc->m_nodes[index].count)
{
}

// Elements are reached by following end links from the first element, and the last position is
// cached, so a forward loop costs one hop per step while going back restarts from the first
// element. Example: after at(3), at(5) hops twice from element 3's node.
Value Array::at(qsizetype i) const
{
    if (!m_doc || i < 0 || i >= m_size)
        return {};
    const std::vector<Node> &nodes = m_doc->m_nodes;
    qsizetype from = 0;
    quint32 node = m_index + 1;
    if (m_lastAt >= 0 && m_lastAt <= i) {
        from = m_lastAt;
        node = m_lastNode;
    }
    for (; from < i; ++from)
        node = nodes[node].end;
    m_lastAt = i;
    m_lastNode = node;
    return Value(m_doc, node);
}

} // namespace JsonTree
