#pragma once

#include "model/Records.h"

#include <QString>
#include <QUuid>

class ProjectStore;

// Whether a media item's proxy is there to be played or cut, judged by what
// the file holds at the moment of use, and what the user is told when it is
// not: the same words over the picture, in the information tab, in
// Properties and in a toast.
namespace ProxyState {

enum class Kind {
    Present,    // there, and whole
    Missing,    // its project's folder is there, the proxy is not
    Damaged,    // there, but cut short or not readable as media
    FolderLost, // its project's folder was moved, renamed or deleted by hand
};

struct State {
    Kind kind = Kind::Missing;
    QString path;   // where the proxy is (or would be)
    QString folder; // the project's folder, as last known
};

// A proxy found damaged loses its mark of a whole file, so that the next
// run of the item builds it again from the source.
State of(ProjectStore &store, const QUuid &project, const MediaItem &item);
// Present, Missing or Damaged, for a proxy at `path`.
Kind ofFile(const QString &path);
// The mark of a whole proxy, beside `path`, no longer holds.
void forgetCompleteMark(const QString &path);

// How to build it again from the source, in the interface language.
QString rebuildAdvice();
QString missingText();
// The project's folder `folder` is gone, with how to open it again.
QString folderLostText(const QString &folder);
// What a toast says when the proxy is needed and not there.
QString message(const State &state);
// Said over the picture (or the sound file's placeholder): why nothing can
// be played, and how to build it again. Empty when present.
QString pictureText(Kind kind);
// The information tab's "Local proxy" value for a proxy that is not
// there; empty when present (the tab then describes its format).
QString rowText(Kind kind);
// The note under Properties' runs: what the runs will need.
QString runsNote(Kind kind);

} // namespace ProxyState
