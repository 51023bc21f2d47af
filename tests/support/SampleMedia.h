#pragma once

#include "model/Records.h"

// A ready movie item as an import would leave it; with a transcript of
// `words` words of half a second each, one paragraph by "S1".
inline MediaItem sampleMedia(MediaStatus status = MediaStatus::Ready, bool withTranscript = false,
                             int words = 3)
{
    MediaItem m;
    m.name = QStringLiteral("entretien.mov");
    m.sourcePath = QStringLiteral("/media/disk/entretien.mov");
    m.info.container = QStringLiteral("mov,mp4,m4a,3gp,3g2,mj2");
    m.info.duration = 60;
    m.audio = AudioChoice{0, std::nullopt, 1, QStringLiteral("AAC"), QStringLiteral("Piste 1")};
    m.rate = FrameRate{25, 1, false};
    m.startTimecode = QStringLiteral("00:00:00:00");
    m.status = status;
    if (withTranscript) {
        Transcript t;
        t.language = QStringLiteral("fr");
        Paragraph p;
        p.speakerID = QStringLiteral("S1");
        for (int i = 0; i < words; ++i)
            p.words << Word{QStringLiteral("mot%1").arg(i), i * 0.5, i * 0.5 + 0.4, false, std::nullopt};
        t.paragraphs << p;
        m.transcript = t;
    }
    return m;
}
