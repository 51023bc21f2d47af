#pragma once

#include "model/Records.h"

#include <QStringList>

#include <initializer_list>

namespace translated {

// One spoken sentence: its words, timed evenly from `start` at 0.3 s a
// word (times that no interpolated time meets), and its translation over
// the same span.
struct Spoken {
    const char *words;
    const char *translation;
    double start;
};

inline Paragraph paragraph(const char *speaker, std::initializer_list<Spoken> sentences,
                           std::initializer_list<int> highlighted = {})
{
    Paragraph p;
    p.speakerID = QString::fromUtf8(speaker);
    QList<TranslatedSentence> translation;
    for (const Spoken &s : sentences) {
        const QStringList words = QString::fromUtf8(s.words).split(QLatin1Char(' '));
        double t = s.start;
        for (const QString &w : words) {
            p.words.append(Word{w, t, t + 0.28, false, std::nullopt});
            t += 0.3;
        }
        translation.append({s.start, t - 0.02, QString::fromUtf8(s.translation)});
    }
    for (int i : highlighted)
        p.words[i].highlighted = true;
    p.translation = translation;
    return p;
}

// Four paragraphs of two speakers, each sentence translated, some words
// highlighted and one uncertain:
//   My name is Paul. I grew up here.                      (S1)
//   The farm is old. It was built by my grandfather.      (S1)
//   He knew every field. We sold it.                      (S2)
//   That was long ago.                                    (S2)
inline Transcript interview()
{
    Transcript t;
    t.language = QStringLiteral("en");
    t.translationLanguage = QStringLiteral("fr");
    t.paragraphs = {
        paragraph("S1", {{"My name is Paul.", "Je m'appelle Paul.", 0.05}, {"I grew up here.", "J'ai grandi ici.", 1.55}},
                  {2, 3}),
        paragraph("S1",
                  {{"The farm is old.", "La ferme est ancienne.", 3.55},
                   {"It was built by my grandfather.", "Elle a été construite par mon grand-père.", 5.05}},
                  {6, 7, 8}),
        paragraph("S2", {{"He knew every field.", "Il connaissait chaque champ.", 8.05},
                         {"We sold it.", "Nous l'avons vendue.", 10.05}}),
        paragraph("S2", {{"That was long ago.", "C'était il y a longtemps.", 12.05}}, {0}),
    };
    t.paragraphs[2].words[3].uncertain = true;
    return t;
}

} // namespace translated
