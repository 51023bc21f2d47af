#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>

#include <vector>

// A compact, read-only JSON tree built in one pass over a document's bytes:
// one flat array of nodes, strings left in the bytes until asked for. Far
// fewer allocations than a QJsonDocument, which matters when many large
// documents are read at once. Reads what QJsonDocument reads, with the same
// values (duplicate keys: the last wins; integers that fit 64 bits stay
// exact); the accessors mirror QJsonValue's, so the record readers serve both.
namespace JsonTree {

inline constexpr int kMaxDepth = 1024;

enum class Type : quint8 { Undefined, Null, Bool, Integer, Real, String, Array, Object };

struct Node {
    Type type = Type::Undefined;
    bool flag = false;  // Bool: its value; String: holds escapes; Object: keys may repeat
    quint32 end = 0;    // the index after this node's subtree
    quint32 count = 0;  // String: bytes; Array: elements; Object: members
    union {
        qint64 integer = 0;
        double real;
        quint64 offset; // String: where its bytes begin
    };
};

class Document;
class Object;
class Array;

class Value
{
public:
    Value() = default;
    Value(const Document *doc, quint32 index) : m_doc(doc), m_index(index) {}

    bool isUndefined() const { return type() == Type::Undefined; }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isDouble() const { return type() == Type::Integer || type() == Type::Real; }
    bool isString() const { return type() == Type::String; }
    bool isArray() const { return type() == Type::Array; }
    bool isObject() const { return type() == Type::Object; }

    bool toBool() const;
    double toDouble() const;
    // The whole number, or `fallback` for a fraction or a number out of range.
    qint64 toInteger(qint64 fallback = 0) const;
    QString toString() const;
    // At least the first `limit` + 1 UTF-16 units of a longer text, and no
    // more than a few times that: a huge text is never decoded whole.
    QString toString(qsizetype limit) const;
    Object toObject() const;
    Array toArray() const;

private:
    friend class Object;
    friend class Array;
    Type type() const;
    const Node &node() const;

    const Document *m_doc = nullptr;
    quint32 m_index = 0;
};

class Object
{
public:
    Object() = default;
    Object(const Document *doc, quint32 index) : m_doc(doc), m_index(index) {}
    // Undefined when absent.
    Value value(QLatin1StringView key) const;

private:
    const Document *m_doc = nullptr;
    quint32 m_index = 0;
};

class Array
{
public:
    Array() = default;
    Array(const Document *doc, quint32 index);
    qsizetype size() const { return m_size; }
    // Elements in order; at(i) after at(i - 1) costs nothing.
    Value at(qsizetype i) const;

private:
    const Document *m_doc = nullptr;
    quint32 m_index = 0;
    qsizetype m_size = 0;
    mutable qsizetype m_lastAt = -1;
    mutable quint32 m_lastNode = 0;
};

class Document
{
public:
    // Throws JsonError (no member) for text that is not JSON, invalid
    // UTF-8, or nesting deeper than kMaxDepth.
    explicit Document(QByteArray bytes);
    Value root() const { return Value(this, 0); }

private:
    friend class Value;
    friend class Object;
    friend class Array;
    friend class Parser;
    QByteArray m_bytes;
    std::vector<Node> m_nodes;
};

} // namespace JsonTree
