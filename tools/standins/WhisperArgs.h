#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The two command lines the application gives whisper-cli, and nothing else:
//   -m MODEL -f WAV -l auto -dl
//   -m MODEL -l LANG -ojf -pp -np -sns -t N [-nfa -dtw PRESET] -f WAV [-f WAV ...]
struct WhisperArgs {
    bool detectLanguage = false;
    QString model;
    QString language;
    int threads = 0;
    QString dtwPreset; // empty: no DTW
    QStringList inputs;
};

// Empty with `problem` set when the arguments are not one of the two forms.
std::optional<WhisperArgs> parseWhisperArgs(const QStringList &args, QString &problem);

extern const char *const kWhisperUsage;
