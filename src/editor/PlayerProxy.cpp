#include "editor/PlayerController.h"

#include "editor/PlayerTuning.h"
#include "editor/ProxyState.h"
#include "editor/QtMediaBackend.h"
#include "editor/StillPictures.h"
#include "model/FrameTimes.h"
#include "model/ProjectFolders.h"
#include "base/L.h"
#include "pipeline/Proxy.h"

#include <QDir>
#include <QFileSystemWatcher>
#include <QFile>
#include <QFileInfo>

#include <QMediaPlayer>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace playertuning;

// A proxy that changed while open (gone, written again, made again): judged
// by what it holds, told at once, and taken up anew once whole.

QString PlayerController::problem() const
{
    if (m_problem == Problem::None)
        return {};
    if (m_problem == Problem::Missing) {
        // The proxy lies in its project's folder (<project>/media/<item>/):
        // that folder gone, the project was moved or renamed by hand.
        const QString items = QFileInfo(QFileInfo(m_file).absolutePath()).absolutePath();
        const QString projectFolder = QFileInfo(items).absolutePath();
        if (QFileInfo(items).fileName() == ProjectFolders::kMedia && !QFileInfo(projectFolder).isDir())
            return ProxyState::folderLostText(projectFolder);
    }
    return ProxyState::pictureText(m_problem == Problem::Missing ? ProxyState::Kind::Missing
                                                                 : ProxyState::Kind::Damaged);
}

bool PlayerController::fileIsPlayable()
{
    if (m_file.isEmpty() || m_problem != Problem::None)
        return m_problem == Problem::None;
    const QFileInfo info(m_file);
    if (!info.exists()) {
        setProblem(Problem::Missing);
        return false;
    }
    const FileStamp now{info.size(), info.lastModified()};
    if (now == m_fileStamp)
        return true;
    // Written since it was opened (in place, or replaced): judged by what
    // it holds now, not by its name or its size.
    m_fileStamp = now;
    if (ProxyState::ofFile(m_file) != ProxyState::Kind::Present) {
        setProblem(Problem::Damaged);
        return false;
    }
    // Whole, but another file than the one the engine and our own decode
    // opened: both take it up anew, after the events at hand.
    QMetaObject::invokeMethod(this, &PlayerController::reopenFile, Qt::QueuedConnection);
    return true;
}

void PlayerController::setProblem(Problem problem)
{
    if (problem == m_problem)
        return;
    m_problem = problem;
    if (problem != Problem::None) {
        setPlay(Play::Engine); // the engine stops too
        pause();
        // Nothing of the file is on show: the message stands alone.
        forgetPicture();
        showOutput(QVideoFrame());
        // The proxy's mark of a whole file no longer holds: the next
        // processing of the item builds the proxy again from its source.
        ProxyState::forgetCompleteMark(m_file);
        watchForRebuild();
    } else if (m_rebuild) {
        m_rebuild->deleteLater();
        m_rebuild = nullptr;
    }
    emit problemChanged();
}

void PlayerController::watchForRebuild()
{
    // The proxy made again (its mark written once it is whole) is played
    // at once: the editor need not be left and opened again.
    const QFileInfo info(m_file);
    if (!info.fileName().startsWith(QStringLiteral("proxy.")) || !QFileInfo(info.absolutePath()).isDir())
        return;
    if (!m_rebuild) {
        m_rebuild = new QFileSystemWatcher(this);
        connect(m_rebuild, &QFileSystemWatcher::directoryChanged, this, &PlayerController::takeUpRebuild);
    }
    m_rebuild->addPath(info.absolutePath());
}

void PlayerController::takeUpRebuild()
{
    const QFileInfo info(m_file);
    if (m_problem == Problem::None || !info.isFile() || !QFileInfo::exists(Proxy::completeMarkerPath(info.absolutePath())))
        return;
    reopenFile();
}

void PlayerController::reopenFile()
{
    // The engine and the paused pictures' decode both open the file anew,
    // and the picture of the place shows again.
    if (m_file.isEmpty() || !QFileInfo(m_file).isFile())
        return;
    const double at = m_time;
    const QUrl url = QUrl::fromLocalFile(m_file);
    if (m_backend && m_backend->hasMedia())
        m_backend->unload();
    load(url);
    seek(at, true); // where it was, once the file is open
}

void PlayerController::watchFile()
{
    // A file removed or changed while paused is told at once, not at the
    // next move.
    if (!m_fileWatch) {
        m_fileWatch = new QFileSystemWatcher(this);
        connect(m_fileWatch, &QFileSystemWatcher::fileChanged, this, [this] { fileIsPlayable(); });
    }
    if (!m_fileWatch->files().isEmpty())
        m_fileWatch->removePaths(m_fileWatch->files());
    if (!m_file.isEmpty() && QFileInfo::exists(m_file))
        m_fileWatch->addPath(m_file);
}
