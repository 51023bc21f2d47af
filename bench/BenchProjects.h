/*
 * Builds projects that come out the same on every run, for the store benchmarks. transcribedItem
 * fills one MediaItem with fixed media info, two speakers and a French transcript whose words
 * follow a 0.4 s clock. When asked, it adds an English translation for each twelve-word sentence.
 * project stacks such items with consecutive seeds; the seed only shifts which vocabulary word
 * each position takes, so items differ in text but not in shape. peakMB reports the process's peak
 * resident memory to set beside them.
 */
#pragma once

// Projects of the size the store must handle: media items of 9,000 words
// with a sentence-by-sentence translation (one project of three such items
// is about 5.5 MB of JSON). The same on every run.

#include "model/Records.h"

#include <QStringList>

#include <sys/resource.h>

namespace BenchProjects {

constexpr int wordsPerItem = 9000;
constexpr int wordsPerParagraph = 60;
// 60 is a multiple of 12, so sentences never straddle a paragraph; when the word count is not a
// multiple of 12, the trailing words get no translated sentence.
constexpr int wordsPerSentence = 12;

inline MediaItem transcribedItem(int seed, int words = wordsPerItem, bool translated = true)
{
    static const QStringList fr = {
        QStringLiteral("alors"), QStringLiteral("on"), QStringLiteral("était"), QStringLiteral("à"),
        QStringLiteral("Lyon,"), QStringLiteral("avec"), QStringLiteral("ma"), QStringLiteral("grand-mère"),
        QStringLiteral("qui"), QStringLiteral("racontait"), QStringLiteral("l'été"), QStringLiteral("1962."),
    };
    static const QStringList en = {QStringLiteral("so"), QStringLiteral("we"), QStringLiteral("were"),
                                   QStringLiteral("in"), QStringLiteral("Lyon,"), QStringLiteral("with"),
                                   QStringLiteral("my"), QStringLiteral("grandmother"), QStringLiteral("who"),
                                   QStringLiteral("told"), QStringLiteral("the summer"), QStringLiteral("1962.")};
    MediaItem m;
    m.name = QStringLiteral("Entretien %1.mov").arg(seed);
    m.sourcePath = QStringLiteral("/media/disk/Entretien %1.mov").arg(seed);
    m.info.container = QStringLiteral("mov,mp4,m4a,3gp,3g2,mj2");
    m.info.videoCodec = QStringLiteral("h264");
    // Matches the 0.4 s step per word in the loop below, so the last word, ending 0.31 s after its
    // start, still ends inside the duration.
    m.info.duration = words * 0.4;
    m.info.audioStreams = {AudioStreamInfo{0, QStringLiteral("aac"), 2, 48000, QStringLiteral("fra")}};
    m.audio = AudioChoice{0, std::nullopt, 2, QStringLiteral("AAC"), QStringLiteral("Piste 1")};
    m.rate = FrameRate{25, 1, false};
    m.startTimecode = QStringLiteral("10:00:00:00");
    m.status = MediaStatus::Ready;
    m.progress = 1;
    m.speakers = {Speaker{QStringLiteral("S1"), QStringLiteral("Locuteur 1"), 0},
                  Speaker{QStringLiteral("S2"), QStringLiteral("Locuteur 2"), 1}};
    Transcript t;
    t.language = QStringLiteral("fr");
    if (translated)
        t.translationLanguage = QStringLiteral("en");
    double time = 0;
    for (int w = 0; w < words; ++w) {
        if (w % wordsPerParagraph == 0) {
            Paragraph p;
            p.speakerID = (w / wordsPerParagraph) % 2 ? QStringLiteral("S2") : QStringLiteral("S1");
            // The translation must hold a value here, since the sentence append below goes through
            // it.
            if (translated)
                p.translation = QList<TranslatedSentence>();
            t.paragraphs << p;
        }
        Paragraph &p = t.paragraphs.last();
        Word word{fr[(w + seed) % fr.size()], time, time + 0.31, w % 97 == 0, std::nullopt};
        if (w % 41 == 0)
            word.uncertain = true;
        p.words << word;
        if (translated && w % wordsPerSentence == wordsPerSentence - 1) {
            QStringList sentence;
            for (int k = 0; k < wordsPerSentence; ++k)
                sentence << en[(w + k + seed) % en.size()];
            // Spans back to the sentence's first word: at w = 11, time is 4.4, so the sentence
            // runs from 0 to 4.71.
            p.translation->append({time - 0.4 * (wordsPerSentence - 1), time + 0.31, sentence.join(u' ')});
        }
        time += 0.4;
    }
    m.transcript = t;
    return m;
}

inline Project project(const QString &name, int items, int seed = 0)
{
    Project p;
    p.name = name;
    for (int i = 0; i < items; ++i)
        p.media << transcribedItem(seed + i);
    return p;
}

// The peak resident memory of this process, in MB.
inline double peakMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is taken as kilobytes, as Linux reports it.
    return double(usage.ru_maxrss) / 1024.0;
}

} // namespace BenchProjects
