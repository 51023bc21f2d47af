#pragma once

#include "model/Records.h"

#include <QString>
#include <QUuid>

class ProjectStore;

// Whether a media item's proxy is there to be played or cut, asked at the
// moment of use, and what the user is told when it is not.
namespace ProxyState {

enum class Kind {
    Present,
    Missing,    // its project's folder is there, the proxy is not
    FolderLost, // its project's folder was moved, renamed or deleted by hand
};

struct State {
    Kind kind = Kind::Missing;
    QString path;   // where the proxy is (or would be)
    QString folder; // the project's folder, as last known
};

State of(ProjectStore &store, const QUuid &project, const MediaItem &item);

// "This file's proxy is missing: …" with how to build it again (after the
// lead `what`), in the interface language.
QString rebuildAdvice();
QString missingText();
// The project's folder `folder` is gone, with how to open it again.
QString folderLostText(const QString &folder);
// What a toast says when the proxy is needed and not there.
QString message(const State &state);

} // namespace ProxyState
