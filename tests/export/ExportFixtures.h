/*
 * Builds small in-memory projects for the export tests. word and paragraph make transcript pieces,
 * item wraps paragraphs in a ready 25 fps media item with two speakers and a French transcript,
 * and project gathers items. options sets export choices, and fixedNow gives a constant clock so
 * dates in documents repeat. Tests nest paragraph inside item inside project.
 */
#pragma once

#include "export/ExportOptions.h"
#include "model/Records.h"

#include <QDateTime>
#include <QStringList>

// Small projects for the document tests.
namespace ExportFixtures {

inline Word word(const QString &text, double start, bool highlighted = false)
{
    // Each word lasts 0.4 s from its start: start 2 ends at 2.4.
    return Word{text, start, start + 0.4, highlighted, std::nullopt};
}

inline Paragraph paragraph(const QString &speaker, QList<Word> words, QStringList translation = {})
{
    Paragraph p;
    p.speakerID = speaker;
    p.words = std::move(words);
    // With no translation given, p.translation is left untouched.
    if (!translation.isEmpty()) {
        QList<TranslatedSentence> sentences;
        // Sentences run back to back, one second each, from the first word's start (0 with no
        // words): start 10 with two sentences gives 10–11 and 11–12.
        double t = p.words.isEmpty() ? 0 : p.words.constFirst().start;
        for (const QString &text : translation)
            sentences.append({t, t + 1, text}), t += 1;
        p.translation = sentences;
    }
    return p;
}

// "Interview 3.mov", 25 fps from 10:00:00:00, two speakers, French.
inline MediaItem item(QList<Paragraph> paragraphs, const QString &name = QStringLiteral("Interview 3.mov"))
{
    MediaItem m;
    m.name = name;
    m.sourcePath = QStringLiteral("/media/disk/") + name;
    m.rate = FrameRate{25, 1, false};
    m.startTimecode = QStringLiteral("10:00:00:00");
    m.info.videoCodec = QStringLiteral("hevc");
    m.status = MediaStatus::Ready;
    m.speakers = {Speaker{QStringLiteral("S1"), QStringLiteral("Ana"), 10},
                  Speaker{QStringLiteral("S2"), QStringLiteral("Bo"), 1}};
    Transcript t;
    t.language = QStringLiteral("fr");
    t.paragraphs = std::move(paragraphs);
    m.transcript = t;
    return m;
}

inline Project project(QList<MediaItem> media, const QString &name = QStringLiteral("Docs"))
{
    Project p;
    p.name = name;
    p.media = std::move(media);
    return p;
}

// Options of the given content, speakers and translation included unless said.
inline ExportOptions options(ExportContent content = ExportContent::Full, bool speakers = true, bool translation = true)
{
    ExportOptions o;
    o.content = content;
    o.includeSpeakers = speakers;
    o.includeTranslation = translation;
    return o;
}

inline QDateTime fixedNow()
{
    // A fixed UTC instant, so the date line is the same on every run.
    return QDateTime(QDate(2026, 3, 14), QTime(9, 30), Qt::UTC);
}

} // namespace ExportFixtures
