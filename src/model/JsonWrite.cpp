#include "model/Json.h"

#include "model/JsonSupport.h"
#include "model/L.h"

#include <QJsonArray>

#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace JsonSupport;

namespace {

using Key = QLatin1StringView;

// Builds one record's object. Absent optionals are left out, never null;
// a non-finite real or an unwritable date refuses the whole record.
class Builder
{
public:
    void text(Key key, const QString &value) { m_object.insert(key, value); }
    void integer(Key key, qint64 value) { m_object.insert(key, value); }
    void boolean(Key key, bool value) { m_object.insert(key, value); }
    void real(Key key, double value)
    {
        if (!std::isfinite(value))
            throw JsonError(QString(key), nonFiniteDetail());
        m_object.insert(key, value);
    }
    void uuid(Key key, const QUuid &value) { m_object.insert(key, uuidText(value)); }
    void date(Key key, const QDateTime &value)
    {
        const auto text = dateText(value);
        if (!text)
            throw JsonError(QString(key), L::tr(u"date impossible à écrire"_s, u"date cannot be written"_s));
        m_object.insert(key, *text);
    }
    void bytes(Key key, const QByteArray &value) { m_object.insert(key, QString::fromLatin1(value.toBase64())); }

    template <class T>
    void record(Key key, const T &value)
    {
        m_object.insert(key, within(QString(key), [&] { return Json::toJson(value); }));
    }

    template <class T>
    void list(Key key, const QList<T> &values)
    {
        QJsonArray array;
        for (qsizetype i = 0; i < values.size(); ++i) {
            try {
                array.append(Json::toJson(values[i]));
            } catch (const JsonError &e) {
                throw JsonError(joinPath(indexPath(key, i), e.member()), e.detail());
            }
        }
        m_object.insert(key, array);
    }

    // The optional forms: nothing is written for an absent value.
    template <class T, class Write>
    void opt(Key key, const std::optional<T> &value, Write write)
    {
        if (value)
            (this->*write)(key, *value);
    }

    QJsonObject take() { return std::move(m_object); }

private:
    QJsonObject m_object;
};

} // namespace

namespace Json {

QJsonObject toJson(const FrameRate &rate)
{
    Builder b;
    b.integer("num"_L1, rate.num);
    b.integer("den"_L1, rate.den);
    b.boolean("dropFrame"_L1, rate.dropFrame);
    return b.take();
}

QJsonObject toJson(const AudioStreamInfo &s)
{
    Builder b;
    b.integer("ordinal"_L1, s.ordinal);
    b.text("codec"_L1, s.codec);
    b.integer("channels"_L1, s.channels);
    b.integer("sampleRate"_L1, s.sampleRate);
    b.opt("language"_L1, s.language, &Builder::text);
    return b.take();
}

QJsonObject toJson(const SourceInfo &info)
{
    Builder b;
    b.text("container"_L1, info.container);
    b.opt("videoCodec"_L1, info.videoCodec, &Builder::text);
    b.opt("videoProfile"_L1, info.videoProfile, &Builder::text);
    b.opt("width"_L1, info.width, &Builder::integer);
    b.opt("height"_L1, info.height, &Builder::integer);
    b.boolean("interlaced"_L1, info.interlaced);
    b.list("audioStreams"_L1, info.audioStreams);
    b.real("duration"_L1, info.duration);
    b.opt("rate"_L1, info.rate, &Builder::record<FrameRate>);
    b.opt("sourceTimecode"_L1, info.sourceTimecode, &Builder::text);
    b.opt("bitRate"_L1, info.bitRate, &Builder::integer);
    return b.take();
}

QJsonObject toJson(const AudioChoice &a)
{
    Builder b;
    b.integer("streamOrdinal"_L1, a.streamOrdinal);
    b.opt("channel"_L1, a.channel, &Builder::integer);
    b.integer("channelsInStream"_L1, a.channelsInStream);
    b.text("codec"_L1, a.codec);
    b.text("label"_L1, a.label);
    return b.take();
}

QJsonObject toJson(const Word &w)
{
    Builder b;
    b.text("text"_L1, w.text);
    b.real("start"_L1, w.start);
    b.real("end"_L1, w.end);
    b.boolean("highlighted"_L1, w.highlighted);
    b.opt("uncertain"_L1, w.uncertain, &Builder::boolean);
    return b.take();
}

QJsonObject toJson(const TranslatedSentence &s)
{
    Builder b;
    b.real("start"_L1, s.start);
    b.real("end"_L1, s.end);
    b.text("text"_L1, s.text);
    return b.take();
}

QJsonObject toJson(const Paragraph &p)
{
    Builder b;
    b.uuid("id"_L1, p.id);
    b.text("speakerID"_L1, p.speakerID);
    b.list("words"_L1, p.words);
    b.opt("translation"_L1, p.translation, &Builder::list<TranslatedSentence>);
    return b.take();
}

QJsonObject toJson(const Transcript &t)
{
    Builder b;
    b.text("language"_L1, t.language);
    b.list("paragraphs"_L1, t.paragraphs);
    b.opt("translationLanguage"_L1, t.translationLanguage, &Builder::text);
    return b.take();
}

QJsonObject toJson(const Speaker &s)
{
    Builder b;
    b.text("id"_L1, s.id);
    b.text("name"_L1, s.name);
    b.integer("colorIndex"_L1, s.colorIndex);
    return b.take();
}

QJsonObject toJson(const QCItem &item)
{
    Builder b;
    b.uuid("id"_L1, item.id);
    b.real("start"_L1, item.start);
    b.real("end"_L1, item.end);
    b.text("text"_L1, item.text);
    b.text("reason"_L1, item.reason);
    return b.take();
}

QJsonObject toJson(const QCReport &qc)
{
    Builder b;
    b.boolean("enabled"_L1, qc.enabled);
    b.real("totalSeconds"_L1, qc.totalSeconds);
    b.real("speechSeconds"_L1, qc.speechSeconds);
    b.integer("speechRegions"_L1, qc.speechRegions);
    b.opt("languageDetected"_L1, qc.languageDetected, &Builder::text);
    b.opt("languageProbability"_L1, qc.languageProbability, &Builder::real);
    b.list("removed"_L1, qc.removed);
    b.integer("uncertainWords"_L1, qc.uncertainWords);
    return b.take();
}

QJsonObject toJson(const MediaItem &m)
{
    Builder b;
    b.uuid("id"_L1, m.id);
    b.text("name"_L1, m.name);
    b.text("sourcePath"_L1, m.sourcePath);
    b.opt("sourceBookmark"_L1, m.sourceBookmark, &Builder::bytes);
    b.record("info"_L1, m.info);
    b.record("audio"_L1, m.audio);
    b.record("rate"_L1, m.rate);
    b.text("startTimecode"_L1, m.startTimecode);
    b.boolean("timecodeFromSource"_L1, m.timecodeFromSource);
    b.text("requestedLanguage"_L1, m.requestedLanguage);
    b.integer("speakerCount"_L1, m.speakerCount);
    b.text("status"_L1, statusText(m.status));
    b.real("progress"_L1, m.progress);
    b.opt("errorMessage"_L1, m.errorMessage, &Builder::text);
    b.opt("transcript"_L1, m.transcript, &Builder::record<Transcript>);
    b.list("speakers"_L1, m.speakers);
    b.date("added"_L1, m.added);
    b.text("proxyFileName"_L1, m.proxyFileName);
    b.opt("details"_L1, m.details, &Builder::text);
    b.opt("whisperModel"_L1, m.whisperModel, &Builder::text);
    b.opt("requestedModel"_L1, m.requestedModel, &Builder::text);
    b.opt("qc"_L1, m.qc, &Builder::record<QCReport>);
    return b.take();
}

QJsonObject toJson(const Project &p)
{
    Builder b;
    b.uuid("id"_L1, p.id);
    b.text("name"_L1, p.name);
    b.date("created"_L1, p.created);
    b.date("modified"_L1, p.modified);
    b.list("media"_L1, p.media);
    return b.take();
}

QByteArray writeProject(const Project &project)
{
    return writeDocument(toJson(project));
}

QByteArray writeTranscript(const Transcript &transcript)
{
    return writeDocument(toJson(transcript));
}

} // namespace Json
