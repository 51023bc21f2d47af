#pragma once

#include "base/Settings.h"
#include "model/ProjectStore.h"

#include <QDir>
#include <QString>

// Writes into the data root `root` one project holding one media item, ready,
// with an English transcript of one paragraph ("The house is red."), as the
// application finds it at its next start.
inline void addReadyInterview(const QString &root)
{
    Settings settings(QDir(root).filePath(QStringLiteral("settings.ini")));
    ProjectStore store(root, settings);
    const QUuid project = store.createProject(QStringLiteral("P")).id;
    MediaItem item;
    item.name = QStringLiteral("interview.wav");
    item.status = MediaStatus::Ready;
    Transcript t;
    t.language = QStringLiteral("en");
    Paragraph p;
    p.speakerID = QStringLiteral("S1");
    const auto word = [](const char *text, double start, double end) {
        return Word{QString::fromLatin1(text), start, end, false, std::nullopt};
    };
    p.words = {word("The", 0, 0.4), word("house", 0.4, 0.9), word("is", 0.9, 1.1), word("red.", 1.1, 1.6)};
    t.paragraphs = {p};
    item.transcript = t;
    store.addMedia(item, project);
    store.flushAll();
    ProjectStore::waitForSaves();
}
