/*
 * Renders a recognised result as whisper.cpp's full JSON. whisperResult hands each segment to
 * segmentJson with one token-id counter passed by reference, so ids start at 100 and keep rising
 * across all segments. Each token carries its times twice, as a clock stamp and in milliseconds,
 * and carries DTW times only when asked.
 */
#include "WhisperJson.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Negative times clamp to 0; for example, -0.2 s gives 0 and 2.25 s gives 2250.
qint64 ms(double seconds) { return std::llround(std::max(seconds, 0.0) * 1000.0); }

QString stamp(double seconds)
{
    const qint64 t = ms(seconds);
    // Example: 3725.5 s is 3725500 ms, printed as 01:02:05,500.
    return QString::asprintf("%02lld:%02lld:%02lld,%03lld", t / 3600000, t / 60000 % 60, t / 1000 % 60, t % 1000);
}

QJsonObject span(double from, double to, bool asText)
{
    if (asText)
        return {{QStringLiteral("from"), stamp(from)}, {QStringLiteral("to"), stamp(to)}};
    return {{QStringLiteral("from"), ms(from)}, {QStringLiteral("to"), ms(to)}};
}

QJsonObject token(const QString &text, double from, double to, std::optional<double> p, int id, bool dtw)
{
    QJsonObject t{{QStringLiteral("text"), text},
                  {QStringLiteral("timestamps"), span(from, to, true)},
                  {QStringLiteral("offsets"), span(from, to, false)},
                  {QStringLiteral("id"), id},
                  {QStringLiteral("t_dtw"), dtw ? std::llround(std::max(to, 0.0) * 100.0) : -1}};
    if (p)
        t.insert(QStringLiteral("p"), *p);
    return t;
}

QJsonObject segmentJson(const HeardSegment &s, int &nextId, bool dtw)
{
    QJsonArray tokens;
    // The opening token sits at the segment start with p = 1 and takes no id from the counter.
    tokens.append(token(QStringLiteral("[_BEG_]"), s.start, s.start, 1.0, 50364, dtw));
    for (const HeardToken &t : s.tokens)
        tokens.append(token(t.text, t.start, t.end, t.p, nextId++, dtw));
    // An end of 2.3 s gives step 115, so the closing token reads [_TT_115].
    const int step = int(std::lround(std::max(s.end, 0.0) * 50.0)); // whisper's 20 ms steps
    tokens.append(token(QStringLiteral("[_TT_%1]").arg(step), s.end, s.end, 1.0, 50364 + step, dtw));
    return {{QStringLiteral("timestamps"), span(s.start, s.end, true)},
            {QStringLiteral("offsets"), span(s.start, s.end, false)},
            {QStringLiteral("text"), s.text},
            {QStringLiteral("tokens"), tokens}};
}

} // namespace

QJsonObject whisperResult(const Heard &heard, const QString &modelPath, const QString &language, bool dtw)
{
    QJsonArray transcription;
    int nextId = 100;
    for (const HeardSegment &s : heard.segments)
        transcription.append(segmentJson(s, nextId, dtw));
    const QJsonObject model{{QStringLiteral("type"), QStringLiteral("stand-in")},
                            {QStringLiteral("multilingual"), false}};
    const QJsonObject params{{QStringLiteral("model"), modelPath},
                             {QStringLiteral("language"), language},
                             {QStringLiteral("translate"), false}};
    return {{QStringLiteral("systeminfo"), QStringLiteral("Palomet development stand-in (pocketsphinx)")},
            {QStringLiteral("model"), model},
            {QStringLiteral("params"), params},
            {QStringLiteral("result"), QJsonObject{{QStringLiteral("language"), language}}},
            {QStringLiteral("transcription"), transcription}};
}
