/*
 * Builds sample records for the model tests. fullMedia fills every MediaItem field with awkward
 * values, minimalMedia sets only the required ones, and project wraps a media list in a Project
 * with a fixed name and dates. Tests compare these records or write and read them. The PrintTo
 * overloads make gtest print a failing record as the text Json::writeDocument gives for
 * Json::toJson.
 */
#pragma once

#include "LanguageGuard.h"
#include "base/Settings.h"
#include "model/Records.h"

#include <QVariant>

// Records filled in every field (LanguageGuard.h sets the interface language).
namespace Samples {

// Leaves the last Word field absent; fullTranscript sets it to true and to false, so all three
// states appear.
inline Word word(const QString &text, double start, double end, bool highlighted = false)
{
    return Word{text, start, end, highlighted, std::nullopt};
}

inline Transcript fullTranscript()
{
    Paragraph first;
    first.speakerID = QStringLiteral("S1");
    // The start 1.0 / 3.0 has no short decimal form, so a written document must keep the full
    // double for it to compare equal.
    first.words = {word(QStringLiteral("Bonjour,"), 0.1, 0.62), Word{QStringLiteral("ça"), 0.62, 0.9, true, true},
                   Word{QStringLiteral("va ?"), 1.0 / 3.0, 1.25, false, false}};
    // One paragraph has a sentence and the other an empty list, so an empty translation stays
    // distinct from an absent one.
    first.translation = QList<TranslatedSentence>{{0.1, 1.25, QStringLiteral("Hello, how are you?")}};
    Paragraph second;
    second.speakerID = QStringLiteral("S2");
    // Quotes, a slash and a newline, which a writer must escape.
    second.words = {word(QStringLiteral("Très \"bien\" / merci\n"), 2.5, 3.75)};
    second.translation = QList<TranslatedSentence>{};
    return Transcript{QStringLiteral("fr"), {first, second}, QStringLiteral("en")};
}

inline MediaItem fullMedia()
{
    MediaItem m;
    m.name = QStringLiteral("Entretien 1.mov");
    m.sourcePath = QStringLiteral("/media/disk/Entretien 1.mov");
    // The length 12 is passed so the leading zero byte does not cut the array short; every byte up
    // to "bookmark" is kept.
    m.sourceBookmark = QByteArray("\x00\x01\xfe\xff" "bookmark", 12);
    // The last field holds the largest 64-bit value, an edge for number writing.
    m.info = SourceInfo{QStringLiteral("mov,mp4,m4a,3gp,3g2,mj2"), QStringLiteral("h264"), QStringLiteral("High"),
                        1920, 1080, true,
                        {AudioStreamInfo{0, QStringLiteral("aac"), 2, 48000, QStringLiteral("fra")},
                         AudioStreamInfo{1, QStringLiteral("pcm_s24le"), 1, 48000, std::nullopt}},
                        3725.48, FrameRate{30000, 1001, true}, QStringLiteral("10:00:00;00"),
                        Q_INT64_C(9223372036854775807)};
    m.audio = AudioChoice{0, 1, 2, QStringLiteral("AAC"), QStringLiteral("Piste 1 · canal 2")};
    m.rate = FrameRate{30000, 1001, true};
    m.startTimecode = QStringLiteral("10:00:00;00");
    m.timecodeFromSource = true;
    m.requestedLanguage = QStringLiteral("fr");
    m.speakerCount = -1;
    m.status = MediaStatus::Ready;
    // As a double, 0.1 + 0.2 is not exactly 0.3, so the value survives only if written in full
    // precision.
    m.progress = 0.1 + 0.2;
    m.errorMessage = QStringLiteral("Échec : ffmpeg (état 1)");
    m.transcript = fullTranscript();
    // Names outside ASCII, one with an emoji.
    m.speakers = {Speaker{QStringLiteral("S1"), QStringLiteral("Locuteur 1"), 0},
                  Speaker{QStringLiteral("S2"), QStringLiteral("Anaïs 🎙"), 9}};
    // Fixed UTC dates keep written documents identical between runs.
    m.added = QDateTime(QDate(2025, 3, 14), QTime(9, 26, 53), Qt::UTC);
    m.proxyFileName = QStringLiteral("proxy.mov");
    m.details = QStringLiteral("Lyon, 12 mars");
    m.whisperModel = QStringLiteral("ggml-large-v3-turbo-q5_0.bin");
    m.requestedModel = QStringLiteral("ggml-base.bin");
    QCItem removed{QUuid::createUuid(), 12.5, 14.0, QStringLiteral("Sous-titres réalisés par…"), QStringLiteral("phrase")};
    m.qc = QCReport{true, 3725.48, 2900.25, 42, QStringLiteral("fr"), 0.97, {removed}, 1, {}, {}, {}};
    return m;
}

// Only the required fields.
inline MediaItem minimalMedia()
{
    MediaItem m;
    m.name = QStringLiteral("son.m4a");
    m.sourcePath = QStringLiteral("/tmp/son.m4a");
    m.info.container = QStringLiteral("mov,mp4,m4a,3gp,3g2,mj2");
    m.info.duration = 12;
    m.audio = AudioChoice{0, std::nullopt, 1, QStringLiteral("AAC"), QStringLiteral("Piste 1")};
    m.rate = FrameRate{25, 1, false};
    m.startTimecode = QStringLiteral("00:00:00:00");
    m.proxyFileName = QStringLiteral("proxy.m4a");
    m.added = QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59), Qt::UTC);
    return m;
}

inline Project project(QList<MediaItem> media)
{
    Project p;
    p.name = QStringLiteral("Projet « test »");
    p.created = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC);
    p.modified = QDateTime(QDate(2025, 3, 14), QTime(9, 26, 53), Qt::UTC);
    p.media = std::move(media);
    return p;
}

} // namespace Samples

#include "model/Json.h"

#include <ostream>

// Failures print records as their document text.
inline void PrintTo(const Project &p, std::ostream *os)
{
    *os << Json::writeDocument(Json::toJson(p)).toStdString();
}
inline void PrintTo(const MediaItem &m, std::ostream *os)
{
    *os << Json::writeDocument(Json::toJson(m)).toStdString();
}
inline void PrintTo(const Transcript &t, std::ostream *os)
{
    *os << Json::writeDocument(Json::toJson(t)).toStdString();
}
inline void PrintTo(const Word &w, std::ostream *os)
{
    *os << Json::writeDocument(Json::toJson(w)).toStdString();
}
