#pragma once

#include <QList>
#include <QObject>

#include <sys/types.h>

#include <chrono>
#include <map>
#include <set>

class QSocketNotifier;

// Every program the application runs leads a process group of its own, so
// that what it starts in turn (a script's pipeline) can be ended with it:
// ending the program alone would leave its children running, orphaned.
//
// Ending a group asks each of its processes to stop (SIGTERM) and, once the
// grace has passed, kills whatever is left (SIGKILL). The processes are held
// by pidfd from the moment they are found, so a signal never reaches another
// process that later took a freed number; the group is looked up again
// whenever the held ones have gone, for those started meanwhile.
class ProcessGroups : public QObject
{
    Q_OBJECT
public:
    static ProcessGroups &shared();

    // Between fork and exec, in the child: a group of its own (async-signal-
    // safe). The parent sets it too, so no signal can come before it.
    static void leadOwnGroup();
    // A program started (its leader's number) and one that has ended: the
    // running ones are ended when the application quits.
    static void started(pid_t leader);
    static void stopped(pid_t leader);

    // Ends the group led (or once led) by `group`. Nothing when it is empty.
    // Safe to call while its leader has not been reaped; afterwards, right
    // after it was (the number stays taken as long as the group has members).
    void end(pid_t group);
    // At the application's end (by itself at aboutToQuit): ends every
    // running program's group and waits until no group has a process left
    // (SIGKILL after the grace), without the event loop.
    void endAllNow();

    bool isEnding(pid_t group) const { return m_endings.count(group) != 0; }
    // The live processes of a group (zombies left out), read from /proc.
    static QList<pid_t> members(pid_t group);

    static constexpr std::chrono::milliseconds grace{3000};

signals:
    // The group has no process left.
    void ended(qint64 group);

private:
    struct Held {
        pid_t pid = 0;
        int fd = -1;
        QSocketNotifier *notifier = nullptr;
    };
    struct Ending {
        quint64 serial = 0;
        std::chrono::steady_clock::time_point killAt;
        bool killing = false;
        QList<Held> held;
    };

    ProcessGroups() = default;
    // Drops the held processes that have gone; signals the others when the
    // ending turns to SIGKILL, and every new member found in the group.
    // Returns false once the group is empty (the ending is then over).
    bool sweep(pid_t group, Ending &ending);
    void onHeldExit(pid_t group);
    void onGrace(pid_t group, quint64 serial);
    void finish(pid_t group);
    static void release(Held &held);

    std::map<pid_t, Ending> m_endings;
    quint64 m_serial = 0;
};
