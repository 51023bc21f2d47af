/*
 * Checks JsonTree::Document against QJsonDocument and against its own limits. Each text is parsed
 * by both: JsonTree refuses by throwing JsonError, Qt by setting a QJsonParseError code. Where
 * both accept an object root, member "a" must have the same kind and value through both APIs. The
 * remaining tests cover U+FEFF inside strings, the nesting cap kMaxDepth and indexed access to
 * arrays.
 */
#include "model/Errors.h"
#include "model/JsonTree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// The tree reads what QJsonDocument reads, with the same values: the record
// readers run over either.
TEST(JsonTree, ReadsAsQJsonDocumentDoes)
{
    // The texts cover duplicate keys, leading zeros, signs and exponents, out-of-range numbers,
    // escapes, raw bytes outside ASCII, and trailing commas and text. They also cover a leading
    // byte-order mark, a non-object root and empty input, each accepted or refused as Qt does.
    const char *cases[] = {
        "{\"a\":1,\"a\":2}", "{\"a\":01}", "{\"a\":\"\x01\"}", "{\"a\":\"\\ud800\"}", "{\"a\":1e400}",
        "{\"a\":1e-400}", "{\"a\":-0}", "{\"a\":\"\xef\xbf\xbe\"}", "{\"a\":\"\xed\xa0\x80\"}", "{\"a\":1.}",
        "{\"a\":.5}", "{\"a\":+1}", "{\"a\":9223372036854775807}", "{\"a\":9223372036854775808}",
        "{\"a\":-9223372036854775808}", "{\"a\":\"\\u0000x\"}", "{\"a\":[1,]}", "{\"a\":1,}", " {\"a\":1} x",
        "{\"a\":\"\xc0\x80\"}", "{\"a\":\"\xf4\x90\x80\x80\"}", "\xef\xbb\xbf{\"a\":1}", "{\"a\":\"\\ud83d\\ude00\"}",
        "{\"a\":1E5}", "{\"a\":2.5e2}", "{\"a\":\"\\x\\/\\\\\\\"\\n\"}", "{\"a\":true , \"b\" :null}", "{\"a\":[1,[2]]}",
        "{\"a\":\"caf\xc3\xa9 \xf0\x9f\x98\x80\"}", "{\"a\":}", "{\"a\" 1}", "{\"a\":\"x", "{\"a\":tru}", "[1]",
        "", "{\"\\u0061\":7}", "{\"a\":1.5}", "{\"a\":-}", "{\"a\":1e}", "{\"a\":0.1e+2}",
        // Duplicate keys, in and out of order, escaped or not: the last wins.
        "{\"a\":1,\"b\":0,\"a\":2}", "{\"b\":0,\"a\":1,\"a\":2}", "{\"a\":1,\"a\":2,\"b\":3}",
        "{\"a\":1,\"\\u0061\":2}", "{\"\\u0061\":1,\"a\":2}", "{\"A\":0,\"a\":1,\"ab\":2}",
    };
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        const QByteArray bytes(text);
        QJsonParseError error;
        const QJsonDocument qt = QJsonDocument::fromJson(bytes, &error);
        const bool qtReads = error.error == QJsonParseError::NoError;
        // Stays empty when the constructor throws JsonError; any other exception escapes and fails
        // the test.
        std::optional<JsonTree::Document> tree;
        try {
            tree.emplace(bytes);
        } catch (const JsonError &) {
        }
        // Acceptance must agree both ways; the message shows Qt's reason when Qt refused.
        ASSERT_EQ(tree.has_value(), qtReads) << qPrintable(error.errorString());
        // Refused texts and the array root "[1]" stop after the acceptance check, since only an
        // object has a member "a".
        if (!qtReads || !qt.isObject())
            continue;
        const QJsonValue a = qt.object().value(QLatin1StringView("a"));
        const JsonTree::Value b = tree->root().toObject().value(QLatin1StringView("a"));
        EXPECT_EQ(b.isDouble(), a.isDouble());
        EXPECT_EQ(b.isString(), a.isString());
        EXPECT_EQ(b.isArray(), a.isArray());
        EXPECT_EQ(b.isBool(), a.isBool());
        // The default -7 comes back wherever a value is not an integer, e.g. for 1.5 or a string.
        // Both sides must therefore agree on which numbers count as integers, including the 64-bit
        // edges.
        EXPECT_EQ(b.toInteger(-7), a.toInteger(-7));
        // Compared exactly, so numbers that overflow or underflow a double must give the same
        // double in both.
        EXPECT_EQ(b.toDouble(), a.toDouble());
        EXPECT_EQ(b.toString(), a.toString());
        EXPECT_EQ(b.toArray().size(), a.toArray().size());
    }
}

// U+FEFF inside a string is a character, not a byte-order mark: kept at the
// start of a string and after an escape (where QJsonDocument drops it).
TEST(JsonTree, KeepsZeroWidthNoBreakSpaceInStrings)
{
    const QString mark(QChar(0xFEFF));
    const struct {
        const char *json;
        QString text;
    } cases[] = {
        {"{\"a\":\"\xef\xbb\xbf\"}", mark},
        {"{\"a\":\"\xef\xbb\xbf\xef\xbb\xbfx\"}", mark + mark + u'x'},
        {"{\"a\":\"\\n\xef\xbb\xbfx\"}", u'\n' + mark + u'x'},
        {"{\"a\":\"x\\\"\xef\xbb\xbf\"}", QStringLiteral("x\"") + mark},
        {"\xef\xbb\xbf{\"a\":\"\xef\xbb\xbf\"}", mark},
        {"{\"a\":\"\\ufeffx\"}", mark + u'x'},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        // A refused text would throw here and fail the test, so every case must be accepted.
        const JsonTree::Document doc{QByteArray(c.json)};
        const JsonTree::Value value = doc.root().toObject().value(QLatin1StringView("a"));
        EXPECT_EQ(value.toString(), c.text);
    }
}

TEST(JsonTree, NestingBeyondTheLimitIsRefusedWithoutExhaustingTheStack)
{
    // Exactly kMaxDepth nested arrays are accepted; one level more throws.
    const int deep = JsonTree::kMaxDepth;
    EXPECT_NO_THROW(JsonTree::Document(QByteArray(deep, '[') + QByteArray(deep, ']')));
    EXPECT_THROW(JsonTree::Document(QByteArray(deep + 1, '[') + QByteArray(deep + 1, ']')), JsonError);
    // A million unclosed brackets must end in JsonError rather than one recursion per level.
    EXPECT_THROW(JsonTree::Document(QByteArray(1 << 20, '[')), JsonError);
}

TEST(JsonTree, ArraysReadInAnyOrder)
{
    const JsonTree::Document doc(QByteArray("[{\"x\":[1,2]},3,\"s\",[],{}]"));
    const JsonTree::Array array = doc.root().toArray();
    ASSERT_EQ(array.size(), 5);
    // Elements are read out of their textual order, and nested containers are reached through
    // chained toObject, value and toArray.
    EXPECT_EQ(array.at(4).isObject(), true);
    EXPECT_EQ(array.at(1).toInteger(), 3);
    EXPECT_EQ(array.at(0).toObject().value(QLatin1StringView("x")).toArray().at(1).toInteger(), 2);
    EXPECT_EQ(array.at(2).toString(), QStringLiteral("s"));
    // Index 5 is past the end of the five elements, yet it yields an undefined value instead of
    // failing.
    EXPECT_TRUE(array.at(5).isUndefined());
}

} // namespace
