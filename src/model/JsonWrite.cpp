/*
 * Turns the project records into JSON, either as QJsonObjects through the Json::toJson overloads
 * or as document bytes through writeProject and writeTranscript. Each record type has one `fields`
 * template that calls named members (integer, text, real, record, list and the rest) on an output.
 * ObjectOut inserts each member into a QJsonObject, while TextOut streams it as a key and value
 * into a JsonTextWriter. Nested records recurse through Json::toJson on the object path and
 * through writeRecord on the text path. A value that cannot be written throws JsonError; a list
 * element's error gets the list key and element index put in front of its member path.
 */
#include "model/Json.h"

#include "model/JsonSupport.h"
#include "model/JsonText.h"
#include "base/L.h"

#include <QJsonArray>

#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace JsonSupport;

// Each record's members are listed once, in sorted key order, by a `fields`
// function; it feeds either a QJsonObject (toJson) or the document text
// directly (writeProject), so a large project is never built twice in memory.
// Absent optionals are left out, never null.

namespace {

using Key = QLatin1StringView;

// JSON has no literal for NaN or an infinity, so such a value stops the write with its key as the
// member instead of reaching either output.
void checkFinite(Key key, double value)
{
    if (!std::isfinite(value))
        throw JsonError(QString(key), nonFiniteDetail());
}

// dateText gives an empty optional for a date it cannot write; that becomes a JsonError naming the
// key, never an absent or empty member.
QString checkedDate(Key key, const QDateTime &value)
{
    const auto text = dateText(value);
    if (!text)
        throw JsonError(QString(key), L::tr(u"date impossible à écrire"_s, u"date cannot be written"_s));
    return *text;
}

// Keeps the element's detail and builds its member path from the list key, the element index and
// the path the element reported. For example, a fault at member m inside element 3 of "speakers"
// comes out under a path made from "speakers", 3 and m.
[[noreturn]] void rethrowAt(Key key, qsizetype index, const JsonError &e)
{
    throw JsonError(joinPath(indexPath(key, index), e.member()), e.detail());
}

// The shared vocabulary of both outputs.
template <class Out>
struct SharedMembers {
    // The base casts itself to the concrete output, so uuid, date and bytes end in that output's
    // own text() and both outputs spell them the same way.
    Out &self() { return static_cast<Out &>(*this); }
    void uuid(Key key, const QUuid &value) { self().text(key, uuidText(value)); }
    void date(Key key, const QDateTime &value) { self().text(key, checkedDate(key, value)); }
    // Base64 output is plain ASCII, so reading it as Latin-1 is exact.
    void bytes(Key key, const QByteArray &value) { self().text(key, QString::fromLatin1(value.toBase64())); }
};

// Builds one QJsonObject member by member; objectOf uses one per record and empties it with
// take().
class ObjectOut : public SharedMembers<ObjectOut>
{
public:
    void text(Key key, const QString &value) { m_object.insert(key, value); }
    void integer(Key key, qint64 value) { m_object.insert(key, value); }
    void boolean(Key key, bool value) { m_object.insert(key, value); }
    void real(Key key, double value)
    {
        checkFinite(key, value);
        m_object.insert(key, value);
    }
    template <class T>
    void record(Key key, const T &value)
    {
        // Nested records go through the public Json::toJson overloads, each of which builds its
        // own ObjectOut; the key goes to within along with the call.
        m_object.insert(key, within(QString(key), [&] { return Json::toJson(value); }));
    }
    template <class T>
    void list(Key key, const QList<T> &values)
    {
        // A failing element throws before the insert below, so this object never holds a partial
        // list; the whole object is dropped with the exception.
        QJsonArray array;
        for (qsizetype i = 0; i < values.size(); ++i) {
            try {
                array.append(Json::toJson(values[i]));
            } catch (const JsonError &e) {
                rethrowAt(key, i, e);
            }
        }
        m_object.insert(key, array);
    }
    // Moves the object out and leaves this output empty, so it is the last call made on it.
    QJsonObject take() { return std::move(m_object); }

private:
    QJsonObject m_object;
};

// Declared ahead because TextOut's templates call it by name, while its definition comes after all
// the fields overloads it dispatches to.
template <class T>
void writeRecord(JsonTextWriter &writer, const T &value);

// Writes each member straight into the writer, key first and then value, in the order fields calls
// them; the enclosing writeRecord has already opened the object.
class TextOut : public SharedMembers<TextOut>
{
public:
    explicit TextOut(JsonTextWriter &writer) : m_writer(writer) {}
    void text(Key key, const QString &value)
    {
        m_writer.key(key);
        m_writer.string(value);
    }
    void integer(Key key, qint64 value)
    {
        m_writer.key(key);
        m_writer.integer(value);
    }
    void boolean(Key key, bool value)
    {
        m_writer.key(key);
        m_writer.boolean(value);
    }
    void real(Key key, double value)
    {
        // Checked before the key goes out, so a throw here never leaves a key in the writer
        // without its value.
        checkFinite(key, value);
        m_writer.key(key);
        m_writer.real(value);
    }
    template <class T>
    void record(Key key, const T &value)
    {
        m_writer.key(key);
        within(QString(key), [&] { writeRecord(m_writer, value); });
    }
    template <class T>
    void list(Key key, const QList<T> &values)
    {
        // Each element becomes a nested object through writeRecord. After a failure the array is
        // left open, but the writer belongs to documentOf and is dropped with the exception.
        m_writer.key(key);
        m_writer.beginArray();
        for (qsizetype i = 0; i < values.size(); ++i) {
            try {
                writeRecord(m_writer, values[i]);
            } catch (const JsonError &e) {
                rethrowAt(key, i, e);
            }
        }
        m_writer.endArray();
    }

private:
    JsonTextWriter &m_writer;
};

template <class Out>
void fields(Out &o, const FrameRate &rate)
{
    o.integer("den"_L1, rate.den);
    o.boolean("dropFrame"_L1, rate.dropFrame);
    o.integer("num"_L1, rate.num);
}

template <class Out>
void fields(Out &o, const AudioStreamInfo &s)
{
    o.integer("channels"_L1, s.channels);
    o.text("codec"_L1, s.codec);
    if (s.language)
        o.text("language"_L1, *s.language);
    o.integer("ordinal"_L1, s.ordinal);
    o.integer("sampleRate"_L1, s.sampleRate);
}

template <class Out>
void fields(Out &o, const SourceInfo &info)
{
    // An empty list is still written, as an empty array, unlike the optionals below, which are
    // left out when absent.
    o.list("audioStreams"_L1, info.audioStreams);
    if (info.bitRate)
        o.integer("bitRate"_L1, *info.bitRate);
    o.text("container"_L1, info.container);
    o.real("duration"_L1, info.duration);
    if (info.height)
        o.integer("height"_L1, *info.height);
    o.boolean("interlaced"_L1, info.interlaced);
    // Optional here and written as a nested object only when present; MediaItem's own rate is
    // always written.
    if (info.rate)
        o.record("rate"_L1, *info.rate);
    if (info.sourceTimecode)
        o.text("sourceTimecode"_L1, *info.sourceTimecode);
    if (info.videoCodec)
        o.text("videoCodec"_L1, *info.videoCodec);
    if (info.videoProfile)
        o.text("videoProfile"_L1, *info.videoProfile);
    if (info.width)
        o.integer("width"_L1, *info.width);
}

template <class Out>
void fields(Out &o, const AudioChoice &a)
{
    if (a.channel)
        o.integer("channel"_L1, *a.channel);
    o.integer("channelsInStream"_L1, a.channelsInStream);
    o.text("codec"_L1, a.codec);
    o.text("label"_L1, a.label);
    o.integer("streamOrdinal"_L1, a.streamOrdinal);
}

template <class Out>
void fields(Out &o, const Word &w)
{
    o.real("end"_L1, w.end);
    o.boolean("highlighted"_L1, w.highlighted);
    o.real("start"_L1, w.start);
    o.text("text"_L1, w.text);
    // A flag written only when true, so it is absent rather than false; `uncertain` below is an
    // optional and keeps a false value.
    if (w.timesGiven)
        o.boolean("timesGiven"_L1, true);
    if (w.uncertain)
        o.boolean("uncertain"_L1, *w.uncertain);
}

template <class Out>
void fields(Out &o, const TranslatedSentence &s)
{
    o.real("end"_L1, s.end);
    o.real("start"_L1, s.start);
    o.text("text"_L1, s.text);
}

template <class Out>
void fields(Out &o, const Paragraph &p)
{
    o.uuid("id"_L1, p.id);
    o.text("speakerID"_L1, p.speakerID);
    if (p.translation)
        o.list("translation"_L1, *p.translation);
    o.list("words"_L1, p.words);
}

template <class Out>
void fields(Out &o, const Transcript &t)
{
    o.text("language"_L1, t.language);
    o.list("paragraphs"_L1, t.paragraphs);
    if (t.translationLanguage)
        o.text("translationLanguage"_L1, *t.translationLanguage);
}

template <class Out>
void fields(Out &o, const Speaker &s)
{
    o.integer("colorIndex"_L1, s.colorIndex);
    o.text("id"_L1, s.id);
    o.text("name"_L1, s.name);
}

template <class Out>
void fields(Out &o, const QCItem &item)
{
    o.real("end"_L1, item.end);
    o.uuid("id"_L1, item.id);
    o.text("reason"_L1, item.reason);
    o.real("start"_L1, item.start);
    o.text("text"_L1, item.text);
}

template <class Out>
void fields(Out &o, const QCReport &qc)
{
    o.boolean("enabled"_L1, qc.enabled);
    if (qc.languageDetected)
        o.text("languageDetected"_L1, *qc.languageDetected);
    if (qc.languageProbability)
        o.real("languageProbability"_L1, *qc.languageProbability);
    o.list("removed"_L1, qc.removed);
    if (qc.speakerDetectionError)
        o.text("speakerDetectionError"_L1, *qc.speakerDetectionError);
    if (qc.speechEngine)
        o.text("speechEngine"_L1, *qc.speechEngine);
    o.integer("speechRegions"_L1, qc.speechRegions);
    o.real("speechSeconds"_L1, qc.speechSeconds);
    o.real("totalSeconds"_L1, qc.totalSeconds);
    if (qc.transcriptionEngine)
        o.text("transcriptionEngine"_L1, *qc.transcriptionEngine);
    o.integer("uncertainWords"_L1, qc.uncertainWords);
}

template <class Out>
void fields(Out &o, const ShortRead &r)
{
    o.boolean("decodingErrors"_L1, r.decodingErrors);
    if (r.endMissing) // kept out of documents that have no such end
        o.boolean("endMissing"_L1, true);
    // Like endMissing, only a true value is written.
    if (r.endWhole)
        o.boolean("endWhole"_L1, true);
    o.real("expectedSeconds"_L1, r.expectedSeconds);
    o.real("readSeconds"_L1, r.readSeconds);
}

template <class Out>
void fields(Out &o, const MediaItem &m)
{
    o.date("added"_L1, m.added);
    o.record("audio"_L1, m.audio);
    if (m.details)
        o.text("details"_L1, *m.details);
    if (m.errorMessage)
        o.text("errorMessage"_L1, *m.errorMessage);
    o.uuid("id"_L1, m.id);
    o.record("info"_L1, m.info);
    o.text("name"_L1, m.name);
    o.real("progress"_L1, m.progress);
    o.text("proxyFileName"_L1, m.proxyFileName);
    if (m.qc)
        o.record("qc"_L1, *m.qc);
    o.record("rate"_L1, m.rate);
    o.text("requestedLanguage"_L1, m.requestedLanguage);
    if (m.requestedModel)
        o.text("requestedModel"_L1, *m.requestedModel);
    // Enumerations are stored as the text that jobModeText and statusText give, not as numbers.
    if (m.runKind)
        o.text("runKind"_L1, jobModeText(*m.runKind));
    if (m.shortRead)
        o.record("shortRead"_L1, *m.shortRead);
    // Raw bytes, stored as base64 text through bytes().
    if (m.sourceBookmark)
        o.bytes("sourceBookmark"_L1, *m.sourceBookmark);
    o.text("sourcePath"_L1, m.sourcePath);
    o.integer("speakerCount"_L1, m.speakerCount);
    o.list("speakers"_L1, m.speakers);
    o.text("startTimecode"_L1, m.startTimecode);
    o.text("status"_L1, statusText(m.status));
    o.boolean("timecodeFromSource"_L1, m.timecodeFromSource);
    if (m.transcript)
        o.record("transcript"_L1, *m.transcript);
    if (m.whisperModel)
        o.text("whisperModel"_L1, *m.whisperModel);
}

template <class Out>
void fields(Out &o, const Project &p)
{
    o.date("created"_L1, p.created);
    o.uuid("id"_L1, p.id);
    o.list("media"_L1, p.media);
    o.date("modified"_L1, p.modified);
    o.text("name"_L1, p.name);
}

// Opens the object, lets fields fill it through a TextOut, then closes it; a throw from fields
// skips endObject.
template <class T>
void writeRecord(JsonTextWriter &writer, const T &value)
{
    writer.beginObject();
    TextOut out(writer);
    fields(out, value);
    writer.endObject();
}

template <class T>
QJsonObject objectOf(const T &value)
{
    ObjectOut out;
    fields(out, value);
    return out.take();
}

// Uses a fresh writer for each call; bytes are returned only when the whole record was written,
// since any JsonError leaves through here and takes the writer with it.
template <class T>
QByteArray documentOf(const T &value)
{
    JsonTextWriter writer;
    writeRecord(writer, value);
    return writer.take();
}

} // namespace

namespace Json {

// Every overload shares objectOf; ObjectOut::record and ObjectOut::list call back into these to
// build nested members.
QJsonObject toJson(const Project &value) { return objectOf(value); }
QJsonObject toJson(const MediaItem &value) { return objectOf(value); }
QJsonObject toJson(const SourceInfo &value) { return objectOf(value); }
QJsonObject toJson(const AudioStreamInfo &value) { return objectOf(value); }
QJsonObject toJson(const AudioChoice &value) { return objectOf(value); }
QJsonObject toJson(const FrameRate &value) { return objectOf(value); }
QJsonObject toJson(const Transcript &value) { return objectOf(value); }
QJsonObject toJson(const Paragraph &value) { return objectOf(value); }
QJsonObject toJson(const Word &value) { return objectOf(value); }
QJsonObject toJson(const Speaker &value) { return objectOf(value); }
QJsonObject toJson(const TranslatedSentence &value) { return objectOf(value); }
QJsonObject toJson(const QCReport &value) { return objectOf(value); }
QJsonObject toJson(const QCItem &value) { return objectOf(value); }
QJsonObject toJson(const ShortRead &value) { return objectOf(value); }

// The text is produced in one pass through TextOut, without first building a QJsonObject tree of
// the project.
QByteArray writeProject(const Project &project)
{
    return documentOf(project);
}

QByteArray writeTranscript(const Transcript &transcript)
{
    return documentOf(transcript);
}

} // namespace Json
