/*
 * Turns a Clip into compact JSON for the application's clipboard type and back, and joins its runs
 * into plain text. write stores each run's text, stores its times only when at least one is set,
 * and stores the flags only when true. read accepts only an object of the current version that has
 * a pieces array, and gives defaults for absent keys. Both sides must agree on the key names and
 * on -1 meaning untimed.
 */
#include "editor/TranscriptClip.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace TranscriptClip {

namespace {

// read refuses any other version, so a change to the layout needs a new number here.
constexpr int kVersion = 1;

// A negative time is written as JSON null, not as -1.
QJsonValue time(double t)
{
    return t >= 0 ? QJsonValue(t) : QJsonValue();
}

// A missing, null, non-numeric or negative value gives -1, the untimed mark.
double timeOf(const QJsonValue &value)
{
    return value.isDouble() && value.toDouble() >= 0 ? value.toDouble() : -1;
}

} // namespace

QString Clip::text() const
{
    // Runs within a piece are joined with nothing between them, and pieces with line feeds: pieces
    // "a" and "b"+" "+"c" give "a\nb c".
    QStringList parts;
    for (const Piece &piece : pieces) {
        QString text;
        for (const Run &run : piece.runs)
            text += run.text;
        parts.append(text);
    }
    return parts.join(QLatin1Char('\n'));
}

QByteArray write(const Clip &clip)
{
    QJsonArray pieces;
    for (const Piece &piece : clip.pieces) {
        QJsonArray runs;
        for (const Run &run : piece.runs) {
            QJsonObject o{{QStringLiteral("text"), run.text}};
            // A run with start 2.0 and end -1 is written as start 2.0 and end null, and read later
            // makes both -1.
            if (run.start >= 0 || run.end >= 0) {
                o.insert(QStringLiteral("start"), time(run.start));
                o.insert(QStringLiteral("end"), time(run.end));
            }
            if (run.highlighted)
                o.insert(QStringLiteral("highlighted"), true);
            if (run.uncertain)
                o.insert(QStringLiteral("uncertain"), true);
            runs.append(o);
        }
        pieces.append(QJsonObject{{QStringLiteral("paragraph"), piece.paragraph.toString(QUuid::WithoutBraces)},
                                  {QStringLiteral("speaker"), piece.speaker},
                                  {QStringLiteral("runs"), runs}});
    }
    QJsonArray sentences;
    for (const TranslatedSentence &s : clip.sentences)
        sentences.append(QJsonObject{
            {QStringLiteral("start"), s.start}, {QStringLiteral("end"), s.end}, {QStringLiteral("text"), s.text}});
    QJsonObject root{{QStringLiteral("version"), kVersion},
                     {QStringLiteral("media"), clip.media.toString(QUuid::WithoutBraces)},
                     {QStringLiteral("pieces"), pieces},
                     {QStringLiteral("sentences"), sentences}};
    if (clip.cut)
        root.insert(QStringLiteral("cut"), true);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<Clip> read(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // Malformed JSON, or a top level that is not an object, gives nothing.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    // A missing version reads as 0 and fails this check.
    if (root.value(QStringLiteral("version")).toInt() != kVersion || !root.value(QStringLiteral("pieces")).isArray())
        return std::nullopt;
    Clip clip;
    clip.media = QUuid(root.value(QStringLiteral("media")).toString());
    clip.cut = root.value(QStringLiteral("cut")).toBool();
    for (const QJsonValue &p : root.value(QStringLiteral("pieces")).toArray()) {
        const QJsonObject o = p.toObject();
        Piece piece;
        piece.paragraph = QUuid(o.value(QStringLiteral("paragraph")).toString());
        piece.speaker = o.value(QStringLiteral("speaker")).toString();
        for (const QJsonValue &r : o.value(QStringLiteral("runs")).toArray()) {
            const QJsonObject ro = r.toObject();
            Run run;
            run.text = ro.value(QStringLiteral("text")).toString();
            run.start = timeOf(ro.value(QStringLiteral("start")));
            run.end = timeOf(ro.value(QStringLiteral("end")));
            // A run with only one usable time becomes wholly untimed, so a half-timed run never
            // comes back.
            if (run.start < 0 || run.end < 0)
                run.start = run.end = -1;
            run.highlighted = ro.value(QStringLiteral("highlighted")).toBool();
            run.uncertain = ro.value(QStringLiteral("uncertain")).toBool();
            // Empty runs are dropped, but their piece is still kept, so the paragraph break it
            // stands for survives.
            if (!run.text.isEmpty())
                piece.runs.append(run);
        }
        clip.pieces.append(piece);
    }
    for (const QJsonValue &s : root.value(QStringLiteral("sentences")).toArray()) {
        const QJsonObject o = s.toObject();
        // A sentence without numeric start and end is skipped; its text may be empty.
        if (o.value(QStringLiteral("start")).isDouble() && o.value(QStringLiteral("end")).isDouble())
            clip.sentences.append({o.value(QStringLiteral("start")).toDouble(), o.value(QStringLiteral("end")).toDouble(),
                                   o.value(QStringLiteral("text")).toString()});
    }
    // Data with no pieces at all is refused, even when its sentences were read.
    if (clip.pieces.isEmpty())
        return std::nullopt;
    return clip;
}

} // namespace TranscriptClip
