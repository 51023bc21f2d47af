/*
 * Tests the project JSON format: Project and Transcript values written by Json and read back, the
 * exact layout of the written text, per-text length limits that shorten overlong texts, refusal of
 * bad documents with the offending member named, and the JsonSupport text forms for dates, base64
 * and UUIDs. The helper edited rebuilds a JSON tree with one member at a dotted path replaced or
 * removed. documentWith applies that edit to a full sample project and returns the resulting
 * document text. refusedMember reads that text and reports which member the JsonError named, so
 * most refusal tests reduce to one path, one value and one expected name.
 */
#include "Samples.h"

#include "model/Json.h"
#include "model/JsonSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Samples;

namespace {

// Replaces (or, without a value, removes) the member at a path such as
// "media[0].transcript.paragraphs[0].words[1].start".
QJsonValue edited(const QJsonValue &node, QStringList steps, const std::optional<QJsonValue> &value)
{
    // Splits a step such as "words[1]" into key "words" and index 1; a step with no brackets
    // yields index -1 and addresses a plain object member.
    static const QRegularExpression stepForm(QStringLiteral("^(\\w+)(?:\\[(\\d+)\\])?$"));
    // Steps arrive by value, so taking the first one here never alters the caller's list; each
    // recursive call receives only the remaining steps.
    const auto match = stepForm.match(steps.takeFirst());
    const QString key = match.captured(1);
    const int index = match.captured(2).isEmpty() ? -1 : match.captured(2).toInt();
    // A value that is not an object turns into an empty object here, so editing below a member
    // that is absent creates empty objects along the path.
    QJsonObject object = node.toObject();
    if (index < 0) {
        if (!steps.isEmpty())
            object[key] = edited(object.value(key), steps, value);
        else if (value)
            object[key] = *value;
        else
            object.remove(key);
        // QJsonObject is a value type, so every level on the path is rebuilt and returned rather
        // than edited in place.
        return object;
    }
    // An indexed step edits the named array and then writes the array back into its parent object.
    QJsonArray array = object.value(key).toArray();
    if (!steps.isEmpty())
        array[index] = edited(array.at(index), steps, value);
    else if (value)
        array[index] = *value;
    else
        array.removeAt(index);
    // The array is a copy, so the edit only reaches the result once the array is stored back under
    // its key.
    object[key] = array;
    return object;
}

QByteArray documentWith(const QString &path, const std::optional<QJsonValue> &value)
{
    // The base document is built once from a project holding fullMedia; each call edits a fresh
    // copy, so edits never carry over from one case to the next.
    static const QJsonObject base = Json::toJson(project({fullMedia()}));
    // Splitting on dots gives steps such as "media[0]" and "transcript", which is the form edited
    // expects.
    return QJsonDocument(edited(base, path.split(QLatin1Char('.')), value).toObject()).toJson();
}

// The member a refused document names; empty when it was read.
QString refusedMember(const QByteArray &document)
{
    try {
        Json::readProject(document);
    } catch (const JsonError &e) {
        // Errors that name no member, such as unparsable text, map to "(document)", so an empty
        // result can only mean the read succeeded.
        return e.member().isEmpty() ? QStringLiteral("(document)") : e.member();
    }
    return {};
}

TEST(JsonRoundTrip, EveryFieldSurvivesAWriteAndARead)
{
    // One full and one minimal item cover every optional member both present and absent.
    const Project original = project({fullMedia(), minimalMedia()});
    const Project read = Json::readProject(Json::writeProject(original));
    EXPECT_EQ(read, original);
    // Texts other writers would not escape the same way survive too.
    EXPECT_EQ(read.media[0].transcript->paragraphs[1].words[0].text, QStringLiteral("Très \"bien\" / merci\n"));
    // qint64 max has no exact double form, so this passes only if the integer is carried without
    // going through a double.
    EXPECT_EQ(read.media[0].info.bitRate, std::numeric_limits<qint64>::max());
}

// U+FEFF is an ordinary character inside a text, wherever it stands.
TEST(JsonRoundTrip, ZeroWidthNoBreakSpaceSurvivesWhereverItStands)
{
    // The mark is placed at the start, after an escaped quote, twice in a row, and after a
    // newline.
    const QChar mark(0xFEFF);
    for (const QString &name : {QString(mark) + QStringLiteral("Projet"), QStringLiteral("a\"") + mark + QStringLiteral("b"),
                                QString(2, mark), QStringLiteral("a\n") + mark}) {
        Project p = project({minimalMedia()});
        p.name = name;
        p.media[0].name = name;
        const Project read = Json::readProject(Json::writeProject(p));
        EXPECT_EQ(read.name.size(), name.size());
        EXPECT_EQ(read.name, name);
        EXPECT_EQ(read.media[0].name, name);
    }
}

// Each kind of text has its own length; beyond it the text ends in "…"
// at exactly that length, a surrogate pair never cut in two.
TEST(JsonLimits, TextsBeyondTheirLengthAreShortened)
{
    const QChar cut(0x2026);
    const QString pair = QStringLiteral("\U0001F600");
    // The limit counts UTF-16 code units, the unit that QString::size uses.
    const struct {
        const char *path;
        qsizetype limit;
    } cases[] = {{"name", 1000},
                 {"media[0].name", 1000},
                 {"media[0].sourcePath", 4096},
                 {"media[0].details", 100000},
                 {"media[0].errorMessage", 10000},
                 {"media[0].speakers[0].name", 1000},
                 {"media[0].transcript.paragraphs[1].words[0].text", 1000},
                 {"media[0].transcript.paragraphs[0].translation[0].text", 10000},
                 {"media[0].qc.removed[0].text", 10000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const QString path = QString::fromLatin1(c.path);
        // Starts at -1 so that a read which never sets the count fails the check that follows.
        qsizetype shortened = -1;
        // At the limit: kept whole.
        const QString whole(c.limit, QLatin1Char('x'));
        // A text of exactly limit units must be read unchanged, with a count of zero.
        Json::readProject(documentWith(path, whole), &shortened);
        EXPECT_EQ(shortened, 0);
        // Beyond it, escaped or not, with a pair at the cut.
        for (const QString &tail : {QStringLiteral("\n\"yy"), QStringLiteral("yyyy")}) {
            // Worked example for limit 1000: 998 x's, a two-unit pair and a four-unit tail make
            // 1004 units. A cut at 999 units would split the pair, so the whole pair is dropped,
            // and the result is 998 x's followed by the ellipsis.
            const QString longer = QString(c.limit - 2, QLatin1Char('x')) + pair + tail;
            // The project is turned back into JSON so that the same dotted path can find the
            // shortened text.
            const QJsonObject read = Json::toJson(Json::readProject(documentWith(path, longer), &shortened));
            EXPECT_EQ(shortened, 1);
            QJsonValue value = read;
            // This walks the path the same way edited does: left(-1) returns the whole step, and
            // chopped(1) removes the closing bracket before the index is parsed.
            for (const QString &step : path.split(QLatin1Char('.'))) {
                const qsizetype bracket = step.indexOf(QLatin1Char('['));
                value = value.toObject().value(step.left(bracket));
                if (bracket >= 0)
                    value = value.toArray().at(step.mid(bracket + 1).chopped(1).toInt());
            }
            EXPECT_EQ(value.toString(), QString(c.limit - 2, QLatin1Char('x')) + cut);
        }
    }
}

TEST(JsonRoundTrip, AbsentOptionalsAreLeftOutAndReadBackAbsent)
{
    const QByteArray text = Json::writeProject(project({minimalMedia()}));
    // Absent optionals must be left out of the text entirely, never written as null.
    EXPECT_FALSE(text.contains("null"));
    const QJsonObject media = QJsonDocument::fromJson(text).object().value(QLatin1String("media")).toArray().at(0).toObject();
    for (const char *member : {"qc", "details", "whisperModel", "requestedModel", "errorMessage", "transcript",
                               "sourceBookmark"})
        EXPECT_FALSE(media.contains(QLatin1String(member))) << member;
    EXPECT_FALSE(media.value(QLatin1String("audio")).toObject().contains(QLatin1String("channel")));
    const QJsonObject info = media.value(QLatin1String("info")).toObject();
    for (const char *member : {"videoCodec", "videoProfile", "width", "height", "rate", "sourceTimecode", "bitRate"})
        EXPECT_FALSE(info.contains(QLatin1String(member))) << member;

    const MediaItem read = Json::readProject(text).media[0];
    EXPECT_FALSE(read.qc || read.details || read.whisperModel || read.requestedModel || read.errorMessage
                 || read.transcript || read.sourceBookmark || read.audio.channel || read.info.rate);
    // Writing what was read reproduces the original bytes exactly, so a read followed by a save
    // changes nothing.
    EXPECT_EQ(Json::writeProject(Json::readProject(text)), text);
}

TEST(JsonRoundTrip, NullReadsAsAbsent)
{
    for (const char *path : {"media[0].transcript.paragraphs[0].translation", "media[0].qc", "media[0].details",
                             "media[0].transcript.paragraphs[0].words[1].uncertain", "media[0].info.rate"}) {
        // QJsonValue::Null stores an explicit null, while std::nullopt removes the member; the two
        // documents must read as equal projects.
        const Project read = Json::readProject(documentWith(QString::fromLatin1(path), QJsonValue::Null));
        const Project missing = Json::readProject(documentWith(QString::fromLatin1(path), std::nullopt));
        EXPECT_EQ(read, missing) << path;
    }
}

TEST(JsonRoundTrip, UncertainFalseDiffersFromAbsent)
{
    const Project original = project({fullMedia()});
    const Project read = Json::readProject(Json::writeProject(original));
    const auto &words = read.media[0].transcript->paragraphs[0].words;
    // uncertain is an optional bool, so a stored false must come back as false and must not
    // collapse to absent.
    EXPECT_EQ(words[2].uncertain, std::optional<bool>(false));
    EXPECT_EQ(words[0].uncertain, std::nullopt);
    Word absent = words[2];
    absent.uncertain.reset();
    // Resetting the value shows that the equality operator tells absent apart from false.
    EXPECT_NE(absent, words[2]);
}

TEST(JsonRoundTrip, MemberOrderDoesNotMatter)
{
    const QByteArray forward = R"({"id":"6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8","name":"P",
        "created":"2025-03-14T09:26:53Z","modified":"2025-03-14T09:26:53Z","media":[]})";
    // The same project, with its members reversed, its UUID in lower case and an unknown member
    // "extra" added.
    const QByteArray backward = R"({"media":[],"modified":"2025-03-14T09:26:53Z",
        "created":"2025-03-14T09:26:53Z","name":"P","id":"6f1c2a3b-4d5e-4f60-8172-93a4b5c6d7e8","extra":1})";
    const Project a = Json::readProject(forward);
    EXPECT_EQ(a, Json::readProject(backward));
    // Unknown members are dropped; UUIDs are written in upper case.
    const QByteArray rewritten = Json::writeProject(Json::readProject(backward));
    EXPECT_FALSE(rewritten.contains("extra"));
    EXPECT_TRUE(rewritten.contains("6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8"));
}

TEST(JsonRoundTrip, FractionalSecondsAreDropped)
{
    Project original = project({});
    // The 750 ms fraction is set so that the writer has something to drop.
    original.modified = QDateTime(QDate(2025, 3, 14), QTime(9, 26, 53, 750), Qt::UTC);
    const QByteArray text = Json::writeProject(original);
    EXPECT_TRUE(text.contains("\"modified\" : \"2025-03-14T09:26:53Z\""));
    const Project read = Json::readProject(text);
    // Not equal to the original, because the fraction does not survive the write.
    EXPECT_NE(read, original);
    EXPECT_EQ(read.modified, QDateTime(QDate(2025, 3, 14), QTime(9, 26, 53), Qt::UTC));
}

TEST(JsonRoundTrip, RealsReadBackToTheSameDouble)
{
    // Values chosen to stress number text: a sum with no short decimal form, the smallest
    // subnormal, the smallest normal and the largest finite double, plus negatives and large
    // magnitudes.
    const double reals[] = {0.1 + 0.2, 1.0 / 3.0, 1e-7, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308,
                            -2.5, 9007199254740993.0 * 4, 123456789.123456789, 1e20, 0.0};
    Transcript t;
    t.language = QStringLiteral("fr");
    Paragraph p;
    for (double r : reals)
        p.words.append(word(QStringLiteral("x"), r, -r));
    t.paragraphs = {p};
    const Transcript read = Json::readTranscript(Json::writeTranscript(t));
    for (qsizetype i = 0; i < p.words.size(); ++i) {
        EXPECT_EQ(read.paragraphs[0].words[i].start, reals[i]) << i;
        EXPECT_EQ(read.paragraphs[0].words[i].end, -reals[i]) << i;
    }
}

TEST(JsonDocumentFormat, TwoSpacesSortedKeysEscapedSlash)
{
    Paragraph p;
    p.id = QUuid(QStringLiteral("{0e6f1c2a-3b4d-4e5f-8071-92a3b4c5d6e7}"));
    p.speakerID = QStringLiteral("S1");
    // The fields appear in this order: text, start, end, highlighted, uncertain. Highlighted is
    // false and uncertain is true, as the expected text shows.
    p.words = {Word{QStringLiteral("a/b é"), 0.5, 1, false, true}};
    // An empty list, unlike std::nullopt, is kept and written as [].
    p.translation = QList<TranslatedSentence>{};
    const Transcript t{QStringLiteral("fr"), {p}, std::nullopt};
    // The expected text uses keys in sorted order, a two-space indent and " : " separators. The
    // slash is escaped as "\/", é is written as raw UTF-8, the whole number 1 has no fraction, and
    // there is no trailing newline.
    const QByteArray expected = "{\n"
                                "  \"language\" : \"fr\",\n"
                                "  \"paragraphs\" : [\n"
                                "    {\n"
                                "      \"id\" : \"0E6F1C2A-3B4D-4E5F-8071-92A3B4C5D6E7\",\n"
                                "      \"speakerID\" : \"S1\",\n"
                                "      \"translation\" : [],\n"
                                "      \"words\" : [\n"
                                "        {\n"
                                "          \"end\" : 1,\n"
                                "          \"highlighted\" : false,\n"
                                "          \"start\" : 0.5,\n"
                                "          \"text\" : \"a\\/b \xc3\xa9\",\n"
                                "          \"uncertain\" : true\n"
                                "        }\n"
                                "      ]\n"
                                "    }\n"
                                "  ]\n"
                                "}";
    EXPECT_EQ(Json::writeTranscript(t), expected);
}

TEST(JsonDocumentFormat, RecordsWrittenDirectlyMatchTheirObjectForm)
{
    // writeDocument walks QJsonObject's sorted keys, so this also proves the
    // direct writer lists every record's members in sorted order.
    const Project p = project({fullMedia(), minimalMedia()});
    // The direct writers must produce the same bytes as the generic object writer.
    EXPECT_EQ(Json::writeProject(p), Json::writeDocument(Json::toJson(p)));
    const Transcript t = fullTranscript();
    EXPECT_EQ(Json::writeTranscript(t), Json::writeDocument(Json::toJson(t)));
}

TEST(JsonDocumentFormat, KeysSortByCodePointAndTextsEscape)
{
    QJsonObject o;
    o.insert(QStringLiteral("speakerID"), 1);
    o.insert(QStringLiteral("speakerCount"), 2);
    // The string holds a quote, a backslash, a tab, U+0001, U+2028 and an emoji outside the BMP.
    o.insert(QStringLiteral("Zed"), QStringLiteral("\"\\\t\x01\u2028😀"));
    o.insert(QStringLiteral("a"), QJsonObject());
    const QByteArray expected = "{\n  \"Zed\" : \"\\\"\\\\\\t\\u0001\xe2\x80\xa8\xf0\x9f\x98\x80\",\n"
                                "  \"a\" : {},\n  \"speakerCount\" : 2,\n  \"speakerID\" : 1\n}";
    const QByteArray text = Json::writeDocument(o);
    EXPECT_EQ(text, expected);
    EXPECT_EQ(QJsonDocument::fromJson(text).object(), o);
}

TEST(JsonDocumentFormat, LoneSurrogateIsWrittenEscapedAndReadsBackTheSame)
{
    // It has no UTF-8 form; escaped, a name read with one keeps it across a save.
    QJsonObject o;
    // A lone high surrogate and a lone low surrogate, separated by an ordinary character.
    o.insert(QStringLiteral("t"), QString(QChar(0xD800)) + QLatin1Char('x') + QChar(0xDEFF));
    const QByteArray text = Json::writeDocument(o);
    // The escapes use lowercase hex digits.
    EXPECT_TRUE(text.contains("\\ud800x\\udeff")) << text.constData();
    EXPECT_EQ(QJsonDocument::fromJson(text).object(), o);
    Project p;
    p.id = QUuid::createUuid();
    // A name that begins with a lone low surrogate must survive a full project write and read.
    p.name = QString(QChar(0xDEFF)) + QStringLiteral("Projet");
    EXPECT_EQ(Json::readProject(Json::writeProject(p)).name, p.name);
}

TEST(JsonRefusal, ABadValueAnywhereRefusesTheWholeDocumentAndNamesIt)
{
    struct Case {
        const char *path;
        // The value is std::optional so that one case type covers both replacing and removing a
        // member.
        std::optional<QJsonValue> value; // none: the member is removed
        const char *named;
    };
    // The cases cover removed required members, nulls, unknown status words, wrong JSON types,
    // UUIDs that are short or braced, dates with a space, a fraction or a bare number, unpadded,
    // misplaced-padding or URL-alphabet base64, non-integral or oversized counts, and rejected
    // proxy names.
    const Case cases[] = {
        {"media[0].speakers", std::nullopt, "media[0].speakers"},
        {"media[0].added", std::nullopt, "media[0].added"},
        {"media[0].proxyFileName", std::nullopt, "media[0].proxyFileName"},
        {"media[0].status", QJsonValue(QStringLiteral("paused")), "media[0].status"},
        {"media[0].status", QJsonValue::Null, "media[0].status"},
        {"media[0].status", QJsonValue(3), "media[0].status"},
        {"id", QJsonValue(QStringLiteral("6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E")), "id"},
        {"id", QJsonValue(QStringLiteral("{6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8}")), "id"},
        {"created", QJsonValue(QStringLiteral("2025-03-14 09:26:53")), "created"},
        {"modified", QJsonValue(QStringLiteral("2025-03-14T09:26:53.5Z")), "modified"},
        {"media[0].added", QJsonValue(1741944413), "media[0].added"},
        {"media[0].sourceBookmark", QJsonValue(QStringLiteral("abc")), "media[0].sourceBookmark"},
        {"media[0].sourceBookmark", QJsonValue(QStringLiteral("ab=c")), "media[0].sourceBookmark"},
        {"media[0].sourceBookmark", QJsonValue(QStringLiteral("ab_-")), "media[0].sourceBookmark"},
        {"media[0].speakerCount", QJsonValue(1.5), "media[0].speakerCount"},
        {"media[0].speakerCount", QJsonValue(1e19), "media[0].speakerCount"},
        {"media[0].speakerCount", QJsonValue(QStringLiteral("2")), "media[0].speakerCount"},
        {"media[0].rate.den", QJsonValue(1001.5), "media[0].rate.den"},
        {"media[0].info.rate.num", std::nullopt, "media[0].info.rate.num"},
        {"media[0].info.audioStreams[1].channels", std::nullopt, "media[0].info.audioStreams[1].channels"},
        {"media[0].info.interlaced", QJsonValue(0), "media[0].info.interlaced"},
        {"media[0].audio.label", QJsonValue(QJsonArray()), "media[0].audio.label"},
        {"media[0].transcript.paragraphs[0].words[1].start", QJsonValue(QStringLiteral("1.0")),
         "media[0].transcript.paragraphs[0].words[1].start"},
        {"media[0].transcript.paragraphs[1]", QJsonValue(7), "media[0].transcript.paragraphs[1]"},
        {"media[0].transcript.paragraphs[0].translation[0].text", std::nullopt,
         "media[0].transcript.paragraphs[0].translation[0].text"},
        {"media[0].qc.removed[0].id", QJsonValue(QStringLiteral("x")), "media[0].qc.removed[0].id"},
        {"media[0].qc.uncertainWords", QJsonValue::Null, "media[0].qc.uncertainWords"},
        {"media[0].proxyFileName", QJsonValue(QStringLiteral("../../.bashrc")), "media[0].proxyFileName"},
        {"media[0].proxyFileName", QJsonValue(QStringLiteral("Proxy.MOV")), "media[0].proxyFileName"},
        {"media", QJsonValue(QJsonObject()), "media"},
    };
    // Each case alters one member of an otherwise valid document, so the named path with its
    // indices must point to exactly that member.
    for (const Case &c : cases)
        EXPECT_EQ(refusedMember(documentWith(QString::fromLatin1(c.path), c.value)), QString::fromLatin1(c.named))
            << c.path;
}

TEST(JsonRefusal, UnparsableOrNonFiniteTextIsRefused)
{
    // The inputs are empty text, a top-level array, a truncated object, a number that overflows
    // double, and NaN, which is not JSON; none of them names a member.
    for (const char *text : {"", "[]", "{\"id\":", "{\"a\":1e400}", "{\"a\":NaN}"})
        EXPECT_EQ(refusedMember(text), QStringLiteral("(document)")) << text;
}

// A rate goes through the check FrameRate::parse makes: one that no timecode
// can count in is refused with the member that makes it so.
TEST(JsonRefusal, AFrameRateNoTimecodeCanCountInIsRefused)
{
    struct Case {
        const char *rate;
        qint64 num;
        qint64 den;
        const char *named; // empty: read as stored
    };
    const qint64 max = std::numeric_limits<qint64>::max();
    // Zero or negative parts are refused, as are extreme rates; the last three cases are accepted
    // and must read back as stored.
    const Case cases[] = {
        {"media[0].rate", 25, 0, "media[0].rate.den"},
        {"media[0].rate", 30000, -1001, "media[0].rate.den"},
        {"media[0].rate", 0, 1, "media[0].rate.num"},
        {"media[0].rate", -25, 1, "media[0].rate.num"},
        {"media[0].rate", max, 1, "media[0].rate.num"}, // a day of frames overflows
        {"media[0].rate", 1, max, "media[0].rate.num"}, // rounds to no frame at all
        {"media[0].info.rate", 25, 0, "media[0].info.rate.den"},
        {"media[0].rate", 30000, 1001, ""},
        {"media[0].rate", 12345, 1000, ""},
        {"media[0].info.rate", 1, 1, ""},
    };
    for (const Case &c : cases) {
        // dropFrame is true in every case, so the stored rate is compared with dropFrame included.
        const QJsonObject rate{{QStringLiteral("num"), c.num}, {QStringLiteral("den"), c.den},
                               {QStringLiteral("dropFrame"), true}};
        const QByteArray document = documentWith(QString::fromLatin1(c.rate), rate);
        EXPECT_EQ(refusedMember(document), QString::fromLatin1(c.named)) << c.rate << " " << c.num << "/" << c.den;
        // An empty expected name means the rate is accepted; the rate that was read must then
        // equal the one written.
        if (!*c.named) {
            const Project read = Json::readProject(document);
            const FrameRate stored{c.num, c.den, true};
            // info.rate is optional, so it is dereferenced only for the cases that write it.
            EXPECT_EQ(QLatin1String(c.rate) == QLatin1String("media[0].rate") ? read.media[0].rate
                                                                               : *read.media[0].info.rate,
                      stored);
        }
    }
    // Said in the interface language, with the rate as written.
    LanguageGuard fr(QStringLiteral("fr"));
    try {
        // Only den is replaced, so the message shows the sample's num together with the 0.
        Json::readProject(documentWith(QStringLiteral("media[0].rate.den"), QJsonValue(0)));
        ADD_FAILURE() << "read";
    } catch (const JsonError &e) {
        EXPECT_EQ(e.detail(), QStringLiteral("fréquence d’images invalide (30000/0)")) << qPrintable(e.detail());
    }
}

TEST(JsonRefusal, NonFiniteRealsAreNeverWritten)
{
    // NaN and both infinities must each be refused at write time.
    const double bad[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    for (double value : bad) {
        MediaItem item = fullMedia();
        // The bad value sits in the second item, so the named path must carry index 1.
        item.transcript->paragraphs[0].words[1].end = value;
        try {
            Json::writeProject(project({minimalMedia(), item}));
            ADD_FAILURE() << "written";
        } catch (const JsonError &e) {
            EXPECT_EQ(e.member(), QStringLiteral("media[1].transcript.paragraphs[0].words[1].end"));
        }
        item = minimalMedia();
        // A real outside the transcript is refused as well.
        item.progress = value;
        EXPECT_THROW(Json::writeProject(project({item})), JsonError);
    }
    QJsonObject raw;
    // The generic writer refuses too, naming the array element by its index.
    raw.insert(QStringLiteral("list"), QJsonArray{1, std::nan("")});
    try {
        Json::writeDocument(raw);
        ADD_FAILURE() << "written";
    } catch (const JsonError &e) {
        EXPECT_EQ(e.member(), QStringLiteral("list[1]"));
    }
}

TEST(JsonRefusal, InvalidDatesAreNeverWritten)
{
    Project p = project({});
    // A default QDateTime is invalid and has no text form.
    p.created = QDateTime();
    EXPECT_THROW(Json::writeProject(p), JsonError);
    // Year 10000 falls outside the four-digit year form that dates use.
    p.created = QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_THROW(Json::writeProject(p), JsonError);
}

TEST(JsonRefusal, TheReasonIsInTheInterfaceLanguage)
{
    const QByteArray text = documentWith(QStringLiteral("media[0].added"), std::nullopt);
    // Returns the refusal reason, or an empty string if the read succeeds.
    auto detail = [&] {
        try {
            Json::readProject(text);
        } catch (const JsonError &e) {
            return e.detail();
        }
        return QString();
    };
    {
        // The inner block ends the French guard before the English guard begins.
        LanguageGuard fr(QStringLiteral("fr"));
        EXPECT_EQ(detail(), QStringLiteral("membre obligatoire manquant ou nul"));
    }
    LanguageGuard en(QStringLiteral("en"));
    EXPECT_EQ(detail(), QStringLiteral("required member missing or null"));
}

TEST(JsonTextForms, Dates)
{
    using JsonSupport::parseDate;
    const QDateTime instant(QDate(2025, 3, 14), QTime(9, 26, 53), Qt::UTC);
    EXPECT_EQ(parseDate(QStringLiteral("2025-03-14T09:26:53Z")), instant);
    // Offsets are applied: 10:26:53 at +01:00 is the same instant as 09:26:53Z.
    EXPECT_EQ(parseDate(QStringLiteral("2025-03-14T10:26:53+01:00")), instant);
    EXPECT_EQ(parseDate(QStringLiteral("2025-03-14T05:56:53-03:30")), instant);
    // Rejected inputs include a missing zone, a lowercase z or t, Feb 30, hour 24, minute 60, any
    // fraction, a signed year, a +24:00 offset, year 0 and empty text.
    for (const char *bad : {"2025-03-14T09:26:53", "2025-03-14T09:26:53z", "2025-03-14t09:26:53Z",
                            "2025-02-30T00:00:00Z", "2025-03-14T24:00:00Z", "2025-03-14T09:60:00Z",
                            "2025-03-14T09:26:53.000Z", "+025-03-14T09:26:53Z", "2025-03-14T09:26:53+24:00",
                            "0000-01-01T00:00:00Z", "",
                            // In range as written, outside it once taken to UTC.
                            "0001-01-01T00:00:00+00:01", "9999-12-31T23:59:59-00:01"})
        EXPECT_FALSE(parseDate(QString::fromLatin1(bad))) << bad;
    // Converted to UTC with the milliseconds dropped rather than rounded: 10:26:53.999 at +3600 s
    // gives 09:26:53Z.
    EXPECT_EQ(JsonSupport::dateText(QDateTime(QDate(2025, 3, 14), QTime(10, 26, 53, 999), QTimeZone(3600))),
              QStringLiteral("2025-03-14T09:26:53Z"));
}

TEST(JsonTextForms, Base64)
{
    using JsonSupport::parseBase64;
    // Empty text is valid base64 and decodes to empty bytes, not to a failure.
    EXPECT_EQ(parseBase64(QStringLiteral("")), QByteArray());
    EXPECT_EQ(parseBase64(QStringLiteral("YQ==")), QByteArray("a"));
    EXPECT_EQ(parseBase64(QStringLiteral("YWI=")), QByteArray("ab"));
    // The standard alphabet with + and / is accepted; the URL-safe "-_" form below is refused.
    EXPECT_EQ(parseBase64(QStringLiteral("+/+/")), QByteArray("\xfb\xff\xbf"));
    // Also refused: missing or extra padding, padding before data, data after padding, and
    // embedded whitespace.
    for (const char *bad : {"YQ", "YQ=", "Y===", "=YQ=", "YQ=a", "YW I", "YW\nI=", "-_-_"})
        EXPECT_FALSE(parseBase64(QString::fromLatin1(bad))) << bad;
}

TEST(JsonTextForms, Uuids)
{
    using JsonSupport::parseUuid;
    const QUuid id(QStringLiteral("{6f1c2a3b-4d5e-4f60-8172-93a4b5c6d7e8}"));
    EXPECT_EQ(parseUuid(QStringLiteral("6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8")), id);
    // Lowercase hex is accepted on read.
    EXPECT_EQ(parseUuid(QStringLiteral("6f1c2a3b-4d5e-4f60-8172-93a4b5c6d7e8")), id);
    // Refused: no hyphens, a non-hex digit, hyphens in the wrong places, and a leading space.
    for (const char *bad : {"6F1C2A3B4D5E4F60817293A4B5C6D7E8", "6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7EG",
                            "6F1C2A3B-4D5E-4F60-817293A4-B5C6D7E8", " 6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E"})
        EXPECT_FALSE(parseUuid(QString::fromLatin1(bad))) << bad;
    // Written in upper case without braces.
    EXPECT_EQ(JsonSupport::uuidText(id), QStringLiteral("6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8"));
}

TEST(JsonTranscriptDocument, RoundTripsOnItsOwn)
{
    const Transcript t = fullTranscript();
    EXPECT_EQ(Json::readTranscript(Json::writeTranscript(t)), t);
    // transcriptFromJson reads an already parsed object and must give the same result as reading
    // the text.
    EXPECT_EQ(Json::transcriptFromJson(Json::toJson(t)), t);
    QJsonObject broken = Json::toJson(t);
    broken.remove(QStringLiteral("language"));
    try {
        Json::transcriptFromJson(broken);
        ADD_FAILURE() << "read";
    } catch (const JsonError &e) {
        // Even when a transcript is read on its own, member paths start with "transcript.".
        EXPECT_EQ(e.member(), QStringLiteral("transcript.language"));
    }
}

} // namespace
