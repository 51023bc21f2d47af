#pragma once

#include "model/Errors.h"
#include "model/Records.h"

#include <QByteArray>
#include <QJsonObject>

// The JSON form of the records. Readers throw JsonError naming the member
// ("media[2].status") for a missing required member, a wrong type, a bad
// UUID, date or Base64 text, a status outside the six, a number that does not
// fit, a non-finite real, or a "proxyFileName" other than "proxy.mov" and
// "proxy.m4a" (it becomes part of a path). Writers throw JsonError for a
// non-finite real or an invalid date (or one outside the years 1 to 9999).
namespace Json {

QJsonObject toJson(const Project &);
QJsonObject toJson(const MediaItem &);
QJsonObject toJson(const SourceInfo &);
QJsonObject toJson(const AudioStreamInfo &);
QJsonObject toJson(const AudioChoice &);
QJsonObject toJson(const FrameRate &);
QJsonObject toJson(const Transcript &);
QJsonObject toJson(const Paragraph &);
QJsonObject toJson(const Word &);
QJsonObject toJson(const Speaker &);
QJsonObject toJson(const TranslatedSentence &);
QJsonObject toJson(const QCReport &);
QJsonObject toJson(const QCItem &);
QJsonObject toJson(const ShortRead &);

Project projectFromJson(const QJsonObject &);
MediaItem mediaFromJson(const QJsonObject &, const QString &path = QStringLiteral("media"));
Transcript transcriptFromJson(const QJsonObject &, const QString &path = QStringLiteral("transcript"));

// A whole document: two-space indentation, keys sorted, ISO-8601 UTC dates
// with whole seconds, upper-case UUIDs, absent optionals left out.
QByteArray writeDocument(const QJsonObject &object);
QByteArray writeProject(const Project &);
QByteArray writeTranscript(const Transcript &);
// Parses and reads a whole project document; JsonError on anything malformed.
// Texts longer than any interview has (a word over 1,000 characters, a name
// over 1,000, a path over 4,096, a sentence over 10,000, notes over 100,000)
// are shortened to that length, ending in "…"; `shortened` counts them.
Project readProject(const QByteArray &bytes, qsizetype *shortened = nullptr);
Transcript readTranscript(const QByteArray &bytes);

} // namespace Json
