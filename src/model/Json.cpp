/*
 * Reads a project document, or one media item or transcript from one, into the model's records,
 * either from a QJsonObject or straight from bytes through JsonTree. Each read function wraps one
 * object in a Members view and pulls each field through typed accessors that throw JsonError
 * naming the member at the first problem. listOf, record and optRecord carry the reads down
 * through nested objects and lists, and listOf adds the element's index to the member path of any
 * error, as in "words[3].start". Texts longer than a per-kind limit are cut as they are read, and
 * a thread_local counter lets readProject report how many were cut. Frame rates and proxy names
 * get checks beyond their JSON type.
 */
#include "model/Json.h"

#include "model/JsonSupport.h"
#include "model/JsonTree.h"
#include "base/L.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;
using namespace JsonSupport;

namespace {

using Key = QLatin1StringView;

// Lengths no interview has (UTF-16 units). Longer texts are shortened as they
// are read, so that a hostile or damaged document cannot freeze the window:
// a 1 MB word costs minutes of layout, a 200 MB name gigabytes.
constexpr qsizetype kWordLength = 1000;         // a word with its punctuation, a pasted address
constexpr qsizetype kNameLength = 1000;         // names, labels, codes, languages
constexpr qsizetype kPathLength = 4096;         // the system's own limit on a path
constexpr qsizetype kSentenceLength = 10000;    // a translated sentence, a removed passage, an error
constexpr qsizetype kNotesLength = 100000;      // the user's free notes on a file

// Texts shortened by the reads running on this thread (see Json::readProject).
thread_local qsizetype shortenedTexts = 0;

// The first `limit` units ending in "…", never splitting a surrogate pair.
QString shortened(QString text, qsizetype limit)
{
    // A text exactly at the limit is kept whole and is not counted.
    if (text.size() <= limit)
        return text;
    // The counter counts texts, not units removed.
    ++shortenedTexts;
    // Room is left for the ellipsis. Example: limit 1000 and 1500 units keeps 999. If unit 998 is
    // a high surrogate, only 998 are kept so its pair is not cut in half, and the result is 999 or
    // 1000 units.
    qsizetype keep = limit - 1;
    if (keep > 0 && text[keep - 1].isHighSurrogate())
        --keep;
    text.truncate(keep);
    text += QChar(0x2026);
    return text;
}

// The text of a value, decoding no more of a long one than `limit` needs.
QString textOf(const QJsonValue &v, qsizetype) { return v.toString(); }
// The QJsonValue overload ignores the limit, and shortened() then trims whichever text comes back.
QString textOf(const JsonTree::Value &v, qsizetype limit) { return v.toString(limit); }

// Being noreturn lets the accessors below fall through after a refusal without returning a value.
[[noreturn]] void refuse(Key key, const QString &detail)
{
    throw JsonError(QString(key), detail);
}

// One JSON object read as a record. Every accessor checks presence and type;
// a missing or null member is absent for optionals and an error otherwise.
// O is QJsonObject or JsonTree::Object: both read the same way.
template <class O>
class Members
{
public:
    using Value = decltype(std::declval<const O &>().value(Key()));
    using Array = decltype(std::declval<const Value &>().toArray());

    // Only a reference is kept, so the object must outlive the view; every reader here keeps both
    // local to one call.
    explicit Members(const O &object) : m_object(object) {}

    QString text(Key key, qsizetype limit = kNameLength) const { return asText(key, required(key), limit); }
    std::optional<QString> optText(Key key, qsizetype limit = kNameLength) const
    {
        // optional() passes only the key and the value to its converter, so the limit rides in the
        // lambda's capture.
        return optional(key, [limit](Key k, const Value &v) { return asText(k, v, limit); });
    }
    qint64 integer(Key key) const { return asInteger(key, required(key)); }
    std::optional<qint64> optInteger(Key key) const { return optional(key, asInteger); }
    double real(Key key) const { return asReal(key, required(key)); }
    std::optional<double> optReal(Key key) const { return optional(key, asReal); }
    bool boolean(Key key) const { return asBool(key, required(key)); }
    std::optional<bool> optBoolean(Key key) const { return optional(key, asBool); }
    O object(Key key) const { return asObject(key, required(key)); }
    std::optional<O> optObject(Key key) const { return optional(key, asObject); }
    Array array(Key key) const { return asArray(key, required(key)); }
    std::optional<Array> optArray(Key key) const { return optional(key, asArray); }

    // The text is read under the name limit before parsing, so an overlong value is cut first and
    // then fails as a malformed UUID.
    QUuid uuid(Key key) const
    {
        const auto id = parseUuid(text(key));
        if (!id)
            refuse(key, L::tr(u"UUID mal formé"_s, u"malformed UUID"_s));
        return *id;
    }

    QDateTime date(Key key) const
    {
        const auto date = parseDate(text(key));
        if (!date)
            refuse(key, L::tr(u"date mal formée (attendu AAAA-MM-JJTHH:MM:SSZ)"_s,
                              u"malformed date (expected YYYY-MM-DDTHH:MM:SSZ)"_s));
        return *date;
    }

    // Absent or null gives nullopt. A non-text value or bad Base64 refuses the member, and the
    // decoded bytes are not shortened.
    std::optional<QByteArray> optBytes(Key key) const
    {
        const Value value = m_object.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isString())
            refuse(key, typeDetail("un texte", "a text"));
        const auto bytes = parseBase64(value.toString());
        if (!bytes)
            refuse(key, L::tr(u"Base64 mal formé"_s, u"malformed Base64"_s));
        return bytes;
    }

private:
    Value required(Key key) const
    {
        // A JSON null counts as missing, so a required member cannot be nulled out.
        Value value = m_object.value(key);
        if (value.isUndefined() || value.isNull())
            refuse(key, missingDetail());
        return value;
    }

    template <class Convert>
    auto optional(Key key, Convert convert) const -> std::optional<decltype(convert(key, Value()))>
    {
        const Value value = m_object.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        return convert(key, value);
    }

    static QString asText(Key key, const Value &v, qsizetype limit)
    {
        if (!v.isString())
            refuse(key, typeDetail("un texte", "a text"));
        // The type is checked before any text is decoded.
        return shortened(textOf(v, limit), limit);
    }

    static qint64 asInteger(Key key, const Value &v)
    {
        if (!v.isDouble())
            refuse(key, typeDetail("un nombre entier", "an integer"));
        // toInteger answers its fallback for a fraction or a number out of range.
        constexpr qint64 low = std::numeric_limits<qint64>::min();
        // toInteger answers the fallback both for a bad value and for the true minimum. A second
        // call with fallback 0 tells them apart: 1.5 gives 0 and is refused, while
        // -9223372036854775808 gives the minimum again and passes.
        const qint64 value = v.toInteger(low);
        if (value == low && v.toInteger(0) != low)
            refuse(key, integerDetail());
        return value;
    }

    static double asReal(Key key, const Value &v)
    {
        if (!v.isDouble())
            refuse(key, typeDetail("un nombre", "a number"));
        const double value = v.toDouble();
        // NaN and infinities are refused, so every real read here is finite.
        if (!std::isfinite(value))
            refuse(key, nonFiniteDetail());
        return value;
    }

    static bool asBool(Key key, const Value &v)
    {
        if (!v.isBool())
            refuse(key, typeDetail("un booléen", "a Boolean"));
        return v.toBool();
    }

    static O asObject(Key key, const Value &v)
    {
        if (!v.isObject())
            refuse(key, typeDetail("un objet", "an object"));
        return v.toObject();
    }

    static Array asArray(Key key, const Value &v)
    {
        if (!v.isArray())
            refuse(key, typeDetail("une liste", "a list"));
        return v.toArray();
    }

    const O &m_object;
};

// This guide lets `const Members m(o)` deduce O from the object.
template <class O>
Members(const O &) -> Members<O>;

// The records of a list member; an error names the element ("words[3].start").
template <class A, class Read>
auto listOf(Key key, const A &array, Read read)
{
    using O = decltype(array.at(0).toObject());
    // The record type is deduced from the reader's result on a default object.
    QList<decltype(read(O()))> records;
    records.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const auto element = array.at(i);
        // A non-object element is refused under its indexed path, such as "media[2]".
        if (!element.isObject())
            throw JsonError(indexPath(key, i), typeDetail("un objet", "an object"));
        try {
            records.append(read(element.toObject()));
        } catch (const JsonError &e) {
            // The inner member is joined to the indexed path, so an error in readWord on "start"
            // at index 3 surfaces as "words[3].start".
            throw JsonError(joinPath(indexPath(key, i), e.member()), e.detail());
        }
    }
    return records;
}

template <class O, class Read>
auto list(const Members<O> &m, Key key, Read read)
{
    // The array is required: absent or null refuses the whole list.
    return listOf(key, m.array(key), read);
}

template <class O, class Read>
auto record(const Members<O> &m, Key key, Read read)
{
    // The object is required, and the read runs inside within() with the member's name.
    const O object = m.object(key);
    return within(QString(key), [&] { return read(object); });
}

template <class O, class Read>
auto optRecord(const Members<O> &m, Key key, Read read) -> std::optional<decltype(read(O()))>
{
    // An absent or null object yields nullopt without calling the reader.
    const auto object = m.optObject(key);
    if (!object)
        return std::nullopt;
    return within(QString(key), [&] { return read(*object); });
}

template <class O>
FrameRate readRate(const O &o)
{
    // Kept as stored, once it passes the check FrameRate::parse makes: a
    // rate no timecode can count in (den 0 would show as "inf fps") makes the
    // document unreadable.
    const Members m(o);
    // All three members are required even where the rate itself is optional.
    const FrameRate rate{m.integer("num"_L1), m.integer("den"_L1), m.boolean("dropFrame"_L1)};
    // Both checks must pass. For example, 0 as den fails isValid and the error names "den", while
    // a rate that fromRatio rejects names "num". The stored num/den are kept and not replaced by
    // fromRatio's rounded form.
    if (!rate.isValid() || !FrameRate::fromRatio(rate.num, rate.den))
        refuse(rate.den <= 0 ? "den"_L1 : "num"_L1,
               L::tr(u"fréquence d’images invalide (%1/%2)"_s, u"invalid frame rate (%1/%2)"_s)
                   .arg(rate.num)
                   .arg(rate.den));
    return rate;
}

template <class O>
AudioStreamInfo readStream(const O &o)
{
    const Members m(o);
    // Aggregate initialization takes the members in declaration order, so this order must match
    // AudioStreamInfo's.
    return AudioStreamInfo{m.integer("ordinal"_L1), m.text("codec"_L1), m.integer("channels"_L1),
                           m.integer("sampleRate"_L1), m.optText("language"_L1)};
}

template <class O>
SourceInfo readSourceInfo(const O &o)
{
    const Members m(o);
    SourceInfo info;
    info.container = m.text("container"_L1);
    info.videoCodec = m.optText("videoCodec"_L1);
    info.videoProfile = m.optText("videoProfile"_L1);
    info.width = m.optInteger("width"_L1);
    info.height = m.optInteger("height"_L1);
    info.interlaced = m.boolean("interlaced"_L1);
    // The reader is named with <O> because a function template cannot be deduced when passed as an
    // argument.
    info.audioStreams = list(m, "audioStreams"_L1, readStream<O>);
    info.duration = m.real("duration"_L1);
    // The rate is optional inside the source info but required on the item itself.
    info.rate = optRecord(m, "rate"_L1, readRate<O>);
    info.sourceTimecode = m.optText("sourceTimecode"_L1);
    info.bitRate = m.optInteger("bitRate"_L1);
    return info;
}

template <class O>
AudioChoice readAudioChoice(const O &o)
{
    const Members m(o);
    return AudioChoice{m.integer("streamOrdinal"_L1), m.optInteger("channel"_L1), m.integer("channelsInStream"_L1),
                       m.text("codec"_L1), m.text("label"_L1)};
}

template <class O>
Word readWord(const O &o)
{
    const Members m(o);
    // Word text gets the longer word limit. An absent timesGiven reads as false, while uncertain
    // stays optional.
    return Word{m.text("text"_L1, kWordLength), m.real("start"_L1), m.real("end"_L1), m.boolean("highlighted"_L1),
                m.optBoolean("uncertain"_L1), m.optBoolean("timesGiven"_L1).value_or(false)};
}

template <class O>
TranslatedSentence readSentence(const O &o)
{
    const Members m(o);
    return TranslatedSentence{m.real("start"_L1), m.real("end"_L1), m.text("text"_L1, kSentenceLength)};
}

template <class O>
Paragraph readParagraph(const O &o)
{
    const Members m(o);
    // translation starts empty and is set only when the array is present. listOf is called
    // directly because the array has already been fetched.
    Paragraph p{m.uuid("id"_L1), m.text("speakerID"_L1), list(m, "words"_L1, readWord<O>), std::nullopt};
    if (const auto sentences = m.optArray("translation"_L1))
        p.translation = listOf("translation"_L1, *sentences, readSentence<O>);
    return p;
}

template <class O>
Transcript readTranscriptObject(const O &o)
{
    const Members m(o);
    return Transcript{m.text("language"_L1), list(m, "paragraphs"_L1, readParagraph<O>),
                      m.optText("translationLanguage"_L1)};
}

template <class O>
Speaker readSpeaker(const O &o)
{
    const Members m(o);
    return Speaker{m.text("id"_L1), m.text("name"_L1), m.integer("colorIndex"_L1)};
}

template <class O>
QCItem readQCItem(const O &o)
{
    const Members m(o);
    return QCItem{m.uuid("id"_L1), m.real("start"_L1), m.real("end"_L1), m.text("text"_L1, kSentenceLength), m.text("reason"_L1)};
}

template <class O>
QCReport readQCReport(const O &o)
{
    const Members m(o);
    QCReport qc;
    qc.enabled = m.boolean("enabled"_L1);
    qc.totalSeconds = m.real("totalSeconds"_L1);
    qc.speechSeconds = m.real("speechSeconds"_L1);
    qc.speechRegions = m.integer("speechRegions"_L1);
    qc.languageDetected = m.optText("languageDetected"_L1);
    qc.languageProbability = m.optReal("languageProbability"_L1);
    qc.removed = list(m, "removed"_L1, readQCItem<O>);
    qc.uncertainWords = m.integer("uncertainWords"_L1);
    qc.speechEngine = m.optText("speechEngine"_L1);
    qc.transcriptionEngine = m.optText("transcriptionEngine"_L1);
    qc.speakerDetectionError = m.optText("speakerDetectionError"_L1);
    return qc;
}

template <class O>
ShortRead readShortRead(const O &o)
{
    const Members m(o);
    return ShortRead{m.real("readSeconds"_L1), m.real("expectedSeconds"_L1), m.boolean("decodingErrors"_L1),
                     m.optBoolean("endMissing"_L1).value_or(false), m.optBoolean("endWhole"_L1).value_or(false)};
}

template <class O>
MediaStatus readStatus(const Members<O> &m)
{
    // An unknown status text is refused and quoted in the error.
    const QString text = m.text("status"_L1);
    const auto status = statusFromText(text);
    if (!status)
        refuse("status"_L1, L::tr(u"état inconnu « %1 »"_s, u"unknown status \"%1\""_s).arg(text));
    return *status;
}

template <class O>
QString readProxyFileName(const Members<O> &m)
{
    // The name is joined to a folder path later: only the two known names pass.
    const QString name = m.text("proxyFileName"_L1);
    // The comparison is exact and case-sensitive, so any other name refuses the whole item.
    if (name != "proxy.mov"_L1 && name != "proxy.m4a"_L1)
        refuse("proxyFileName"_L1, L::tr(u"nom de copie de travail refusé (attendu proxy.mov ou proxy.m4a)"_s,
                                         u"proxy name refused (expected proxy.mov or proxy.m4a)"_s));
    return name;
}

template <class O>
MediaItem readMedia(const O &o)
{
    const Members m(o);
    MediaItem item;
    item.id = m.uuid("id"_L1);
    item.name = m.text("name"_L1);
    // Paths use the system path limit rather than the name limit.
    item.sourcePath = m.text("sourcePath"_L1, kPathLength);
    item.sourceBookmark = m.optBytes("sourceBookmark"_L1);
    item.info = record(m, "info"_L1, readSourceInfo<O>);
    item.audio = record(m, "audio"_L1, readAudioChoice<O>);
    item.rate = record(m, "rate"_L1, readRate<O>);
    item.startTimecode = m.text("startTimecode"_L1);
    item.timecodeFromSource = m.boolean("timecodeFromSource"_L1);
    item.requestedLanguage = m.text("requestedLanguage"_L1);
    item.speakerCount = m.integer("speakerCount"_L1);
    item.status = readStatus(m);
    item.progress = m.real("progress"_L1);
    // Error messages are sentences and get the sentence limit.
    item.errorMessage = m.optText("errorMessage"_L1, kSentenceLength);
    // A kind this version does not know is taken as none: the run is then
    // judged from the status, as for a document written before kinds were kept.
    if (const std::optional<QString> kind = m.optText("runKind"_L1))
        item.runKind = jobModeFromText(*kind);
    item.transcript = optRecord(m, "transcript"_L1, readTranscriptObject<O>);
    item.speakers = list(m, "speakers"_L1, readSpeaker<O>);
    // The date must match the format given in date()'s message, or the item is refused.
    item.added = m.date("added"_L1);
    item.proxyFileName = readProxyFileName(m);
    item.details = m.optText("details"_L1, kNotesLength);
    item.whisperModel = m.optText("whisperModel"_L1);
    item.requestedModel = m.optText("requestedModel"_L1);
    item.qc = optRecord(m, "qc"_L1, readQCReport<O>);
    item.shortRead = optRecord(m, "shortRead"_L1, readShortRead<O>);
    return item;
}

template <class O>
Project readProjectObject(const O &o)
{
    const Members m(o);
    Project project;
    project.id = m.uuid("id"_L1);
    project.name = m.text("name"_L1);
    project.created = m.date("created"_L1);
    project.modified = m.date("modified"_L1);
    // One bad media item refuses the whole project.
    project.media = list(m, "media"_L1, readMedia<O>);
    return project;
}

// Read straight from the bytes (JsonTree): far fewer allocations than a
// QJsonDocument, which counts when many large documents load at once.
JsonTree::Object rootObject(const JsonTree::Document &document)
{
    // A root that is not an object fails with an empty member path.
    const JsonTree::Value root = document.root();
    if (!root.isObject())
        throw JsonError(QString(), L::tr(u"le document n’est pas un objet JSON"_s, u"the document is not a JSON object"_s));
    return root.toObject();
}

} // namespace

namespace Json {

Project projectFromJson(const QJsonObject &object)
{
    // This entry adds no path prefix and reports no shortened count.
    return readProjectObject(object);
}

MediaItem mediaFromJson(const QJsonObject &object, const QString &path)
{
    // The caller's path goes to within() with the read.
    return within(path, [&] { return readMedia(object); });
}

Transcript transcriptFromJson(const QJsonObject &object, const QString &path)
{
    return within(path, [&] { return readTranscriptObject(object); });
}

Project readProject(const QByteArray &bytes, qsizetype *shortenedCount)
{
    // The counter is thread_local, so reads on other threads do not disturb the difference taken
    // here. If the read throws, *shortenedCount is left untouched.
    const qsizetype before = shortenedTexts;
    const JsonTree::Document document(bytes);
    Project project = readProjectObject(rootObject(document));
    if (shortenedCount)
        *shortenedCount = shortenedTexts - before;
    return project;
}

Transcript readTranscript(const QByteArray &bytes)
{
    // Shortened texts are still counted here, but the count is not returned.
    const JsonTree::Document document(bytes);
    return readTranscriptObject(rootObject(document));
}

} // namespace Json
