/*
 * Loads the test script named by PL_STANDIN_SCRIPT as one JSON object, then turns the entry for an
 * input file into a Heard result plus language probability, exit code and delay. fromEnvironment
 * builds the object that entryFor reads. entryFor picks the entry by base name and builds each
 * segment through segmentFrom.
 */
#include "ScriptedResults.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <stdexcept>

namespace {

HeardSegment segmentFrom(const QJsonObject &object)
{
    HeardSegment segment;
    QString joined;
    for (const QJsonValue &value : object.value(QStringLiteral("tokens")).toArray()) {
        const QJsonObject t = value.toObject();
        HeardToken token;
        token.text = t.value(QStringLiteral("text")).toString();
        // A token without "start" takes its segment's start, and one without "end" ends where it
        // starts, so its length is zero.
        token.start = t.value(QStringLiteral("start")).toDouble(object.value(QStringLiteral("start")).toDouble());
        token.end = t.value(QStringLiteral("end")).toDouble(token.start);
        if (t.value(QStringLiteral("p")).isDouble())
            token.p = t.value(QStringLiteral("p")).toDouble();
        joined += token.text;
        segment.tokens.append(token);
    }
    // These feed the segment defaults below, so a segment with no tokens defaults to 0 to 0.
    const double firstStart = segment.tokens.isEmpty() ? 0.0 : segment.tokens.first().start;
    const double lastEnd = segment.tokens.isEmpty() ? 0.0 : segment.tokens.last().end;
    // Missing text is the tokens' texts joined with no separator, because each token carries its
    // own leading space.
    segment.text = object.value(QStringLiteral("text")).toString(joined);
    segment.start = object.value(QStringLiteral("start")).toDouble(firstStart);
    segment.end = object.value(QStringLiteral("end")).toDouble(lastEnd);
    return segment;
}

} // namespace

std::optional<ScriptedResults> ScriptedResults::fromEnvironment()
{
    const QString path = qEnvironmentVariable("PL_STANDIN_SCRIPT");
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the script " + path.toStdString());
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw std::runtime_error("the script " + path.toStdString() + " is not a JSON object");
    return ScriptedResults(doc.object());
}

ScriptedResults::Entry ScriptedResults::entryFor(const QString &inputPath) const
{
    QJsonValue value = m_script.value(QFileInfo(inputPath).fileName());
    // A name absent from the script, or not mapped to an object, falls back to "*". Without "*"
    // the value is undefined and toObject gives an empty object, so the entry is silent with exit
    // code 0.
    if (!value.isObject())
        value = m_script.value(QStringLiteral("*"));
    const QJsonObject object = value.toObject();
    Entry entry;
    entry.heard.language = object.value(QStringLiteral("language")).toString();
    entry.languageProbability = object.value(QStringLiteral("languageProbability")).toDouble(1.0);
    entry.exitCode = object.value(QStringLiteral("exitCode")).toInt(0);
    entry.delayMs = object.value(QStringLiteral("delayMs")).toInt(0);
    for (const QJsonValue &segment : object.value(QStringLiteral("segments")).toArray())
        entry.heard.segments.append(segmentFrom(segment.toObject()));
    return entry;
}
