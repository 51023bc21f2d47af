/*
 * Turns whisper-cli's output into values: the language line into a code and probability,
 * standard-error lines into overall progress, and the JSON segments of one result into timed
 * words. Each segment's tokens are joined into words, a token led by a space starting a new one;
 * the segment's own spelled text replaces the joined text when the word counts agree.
 * Punctuation-only words are glued to the word before, start and end times are derived from token
 * times and the previous word's end, and makeMonotonic runs once over the whole result.
 */
#include "pipeline/Transcription.h"

#include "model/Errors.h"

#include <QJsonObject>

#include <cmath>

// Pure readers of whisper-cli's output: the detection line, the progress
// lines and the JSON segments of one result.
namespace Transcription {

LanguageGuess parseLanguage(const QString &text)
{
    static const QLatin1String marker("auto-detected language: ");
    const qsizetype at = text.indexOf(marker);
    if (at < 0)
        throw ToolError(QStringLiteral("language"));
    const qsizetype from = at + marker.size();
    qsizetype end = from;
    // The code is the run of letters after the marker: "auto-detected language: fr (p = 0.97)"
    // gives "fr".
    while (end < text.size() && text[end].isLetter())
        ++end;
    if (end == from)
        throw ToolError(QStringLiteral("language"));
    LanguageGuess guess{text.mid(from, end - from), 0.0};
    static const QLatin1String pMarker("p = ");
    // The search starts at the code, so a "p = " earlier in the text is never taken.
    const qsizetype p = text.indexOf(pMarker, from);
    if (p >= 0) {
        qsizetype stop = p + pMarker.size();
        // Only digits and dots are taken, so "0.97)" yields 0.97; text that does not parse leaves
        // the probability at 0.
        while (stop < text.size() && (text[stop].isDigit() || text[stop] == u'.'))
            ++stop;
        bool ok = false;
        const double value = text.mid(p + pMarker.size(), stop - p - pMarker.size()).toDouble(&ok);
        if (ok && std::isfinite(value))
            guess.probability = value;
    }
    return guess;
}

std::optional<double> Progress::onLine(const QString &line)
{
    if (line.contains(QLatin1String("saving output to"))) {
        // A finished piece counts in full from now on; the line itself reports no value.
        ++m_finished;
        return std::nullopt;
    }
    static const QLatin1String marker("progress = ");
    const qsizetype at = line.indexOf(marker);
    if (at < 0)
        return std::nullopt;
    QString text = line.mid(at + marker.size());
    text.remove(u'%');
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    const double piece = ok && std::isfinite(v) ? v / 100.0 : 0.0;
    // With 3 pieces, 1 finished and "progress = 50%", the value is (0.5 + 1) / 3 = 0.5; an
    // unreadable percentage counts as 0 within the current piece.
    const double value = (piece + double(m_finished)) / double(m_pieces);
    return std::clamp(value, 0.0, 1.0);
}

namespace {

// A word being assembled from its tokens.
struct Pending {
    QString text;
    double time = 0;
    QList<double> probabilities;
};

bool isPunctuationOrSymbol(const QString &text)
{
    // Every code point must be punctuation or a symbol; callers skip blank text before asking.
    const QList<uint> scalars = text.toUcs4();
    return std::all_of(scalars.cbegin(), scalars.cend(), [](uint c) {
        switch (QChar::category(char32_t(c))) {
        case QChar::Punctuation_Connector:
        case QChar::Punctuation_Dash:
        case QChar::Punctuation_Open:
        case QChar::Punctuation_Close:
        case QChar::Punctuation_InitialQuote:
        case QChar::Punctuation_FinalQuote:
        case QChar::Punctuation_Other:
        case QChar::Symbol_Math:
        case QChar::Symbol_Currency:
        case QChar::Symbol_Modifier:
        case QChar::Symbol_Other:
            return true;
        default:
            return false;
        }
    });
}

// An integer JSON number, or nothing.
std::optional<qint64> integer(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // Doubles hold integers exactly only up to about 9.007e15, so larger, fractional or non-finite
    // values give nothing.
    if (!std::isfinite(d) || std::floor(d) != d || std::abs(d) > 9e15)
        return std::nullopt;
    return qint64(d);
}

QList<Pending> wordsFromTokens(const QJsonArray &tokens)
{
    QList<Pending> words;
    for (const QJsonValue &value : tokens) {
        const QJsonObject token = value.toObject();
        const QString text = token.value(QLatin1String("text")).toString();
        // Empty tokens and those starting with "[_" contribute neither text nor time.
        if (text.isEmpty() || text.startsWith(QLatin1String("[_")))
            continue;
        double t = 0;
        // t_dtw is read in hundredths of a second and offsets.to in milliseconds: 250 and 2500
        // both give 2.5 s; a missing or negative t_dtw falls back to offsets.to, and a missing one
        // of those gives 0.
        if (const auto dtw = integer(token.value(QLatin1String("t_dtw"))); dtw && *dtw >= 0)
            t = double(*dtw) / 100.0;
        else
            t = double(integer(token.value(QLatin1String("offsets")).toObject().value(QLatin1String("to"))).value_or(0))
                / 1000.0;
        const QJsonValue pv = token.value(QLatin1String("p"));
        // A token without a numeric "p" counts as certain.
        const double p = pv.isDouble() ? pv.toDouble() : 1.0;
        // The first token or one led by a space opens a word with its leading spaces removed; any
        // other extends the last word, keeping the later time and every probability, so " hel" and
        // "lo" make "hello".
        if (text.startsWith(u' ') || words.isEmpty()) {
            qsizetype lead = 0;
            while (lead < text.size() && text[lead] == u' ')
                ++lead;
            words.append({text.mid(lead), t, {p}});
        } else {
            Pending &last = words.last();
            last.text += text;
            last.time = std::max(last.time, t);
            last.probabilities.append(p);
        }
    }
    return words;
}

double mean(const QList<double> &values)
{
    if (values.isEmpty())
        return 0;
    double sum = 0;
    for (double v : values)
        sum += v;
    return sum / double(values.size());
}

void appendSegment(const QJsonObject &segment, Words &out)
{
    const QJsonObject offsets = segment.value(QLatin1String("offsets")).toObject();
    const double from = double(integer(offsets.value(QLatin1String("from"))).value_or(0)) / 1000.0;
    const double to = double(integer(offsets.value(QLatin1String("to"))).value_or(0)) / 1000.0;
    QList<Pending> words = wordsFromTokens(segment.value(QLatin1String("tokens")).toArray());
    const QStringList spelled = segment.value(QLatin1String("text")).toString().split(u' ', Qt::SkipEmptyParts);
    // Without usable tokens the spelled words are spread evenly, word j ending at from + (to -
    // from) * j / n: a segment from 1.0 to 2.0 with 4 words ends them at 1.25, 1.5, 1.75 and 2.0.
    // Their probability lists stay empty, so mean gives them 0.
    if (words.isEmpty()) {
        const qsizetype n = spelled.size();
        for (qsizetype j = 1; j <= n; ++j)
            words.append({spelled[j - 1], from + (to - from) * double(j) / double(std::max<qsizetype>(n, 1)), {}});
    }
    // When the counts differ, the token-joined texts are kept as they are.
    if (words.size() == spelled.size()) {
        for (qsizetype i = 0; i < words.size(); ++i)
            words[i].text = spelled[i];
    }
    QualityControl::Segment indexes;
    double prev = from;
    for (const Pending &word : words) {
        if (word.text.trimmed().isEmpty())
            continue;
        // The glue reaches back into earlier segments; a punctuation word with no word before it
        // is kept as a word of its own.
        if (isPunctuationOrSymbol(word.text) && !out.words.isEmpty()) {
            static const QString tight = QStringLiteral("?!:;\u00BB");
            // When the first character is one of these, a narrow no-break space goes between the
            // word and the punctuation.
            const bool spaced = tight.contains(word.text.front());
            out.words.last().text += (spaced ? QStringLiteral("\u202F") : QString()) + word.text;
            continue;
        }
        // Each end lies at least 0.04 s after the previous one; after a gap of more than 1.2 s the
        // word starts 0.5 s before its end, otherwise at the previous end. With prev 1.0, a time
        // of 3.0 gives 2.5 to 3.0, and 1.5 gives 1.0 to 1.5.
        const double end = std::max(word.time, prev + 0.04);
        const double start = end - prev > 1.2 ? end - 0.5 : prev;
        indexes.append(out.words.size());
        out.words.append({word.text, start, end, mean(word.probabilities)});
        prev = end;
    }
    // Indexes count words across all segments of the result; a segment that keeps no word adds no
    // entry.
    if (!indexes.isEmpty())
        out.segments.append(indexes);
}

} // namespace

void makeMonotonic(QList<RawWord> &words)
{
    // Starts of 1.0 then 0.8 become 1.0 and 1.0; a raised start that passes its end then gets an
    // end 0.05 s later.
    for (qsizetype i = 1; i < words.size(); ++i)
        words[i].start = std::max(words[i].start, words[i - 1].start);
    for (RawWord &w : words) {
        if (w.start > w.end)
            w.end = w.start + 0.05;
    }
}

Words parseWhisper(const QJsonArray &transcription)
{
    Words out;
    for (const QJsonValue &value : transcription) {
        const QJsonObject segment = value.toObject();
        // Segments without string text or object offsets are skipped.
        if (!segment.value(QLatin1String("text")).isString() || !segment.value(QLatin1String("offsets")).isObject())
            continue;
        appendSegment(segment, out);
    }
    makeMonotonic(out.words);
    return out;
}

} // namespace Transcription
