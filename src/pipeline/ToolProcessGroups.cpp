#include "pipeline/ToolProcessGroups.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct ProcStat {
    char state = 0;
    pid_t group = 0;
};

std::optional<ProcStat> readStat(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char text[1024];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return std::nullopt;
    text[n] = 0;
    // "pid (name) state ppid pgrp ...": the name may hold anything, ")" too.
    const char *afterName = std::strrchr(text, ')');
    ProcStat stat;
    int parent = 0;
    int group = 0;
    if (!afterName || std::sscanf(afterName + 1, " %c %d %d", &stat.state, &parent, &group) != 3)
        return std::nullopt;
    stat.group = pid_t(group);
    return stat;
}

bool gone(const ProcStat &stat)
{
    return stat.state == 'Z' || stat.state == 'X'; // exited, waiting to be reaped
}

int pidfdOpen(pid_t pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

void pidfdSignal(int fd, int signal)
{
    ::syscall(SYS_pidfd_send_signal, fd, signal, nullptr, 0);
}

// A pidfd reads as ready once its process has ended.
bool hasExited(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

std::set<pid_t> &runningLeaders()
{
    static std::set<pid_t> leaders;
    return leaders;
}

} // namespace

ProcessGroups &ProcessGroups::shared()
{
    static ProcessGroups *groups = [] {
        // Never destroyed: a run's end may come after the application's.
        auto *made = new ProcessGroups;
        // Quitting ends every group, the programs' children included; the
        // parent-death signal would reach the programs alone.
        if (QCoreApplication *app = QCoreApplication::instance())
            connect(app, &QCoreApplication::aboutToQuit, made, [made] { made->endAllNow(); });
        return made;
    }();
    return *groups;
}

void ProcessGroups::leadOwnGroup()
{
    ::setpgid(0, 0);
}

void ProcessGroups::started(pid_t leader)
{
    // Also set from here: whichever side runs first, the group exists
    // before anyone can signal it. Fails harmlessly once the child runs its
    // program.
    ::setpgid(leader, leader);
    runningLeaders().insert(leader);
    shared(); // so that quitting ends it

}

void ProcessGroups::stopped(pid_t leader)
{
    runningLeaders().erase(leader);
}

QList<pid_t> ProcessGroups::members(pid_t group)
{
    QList<pid_t> found;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return found;
    while (const dirent *entry = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != 0)
            continue;
        const std::optional<ProcStat> stat = readStat(pid_t(pid));
        if (stat && stat->group == group && !gone(*stat))
            found.append(pid_t(pid));
    }
    ::closedir(proc);
    return found;
}

void ProcessGroups::end(pid_t group)
{
    if (group <= 1)
        return;
    // Most programs leave nobody behind: no need to look through /proc.
    if (!isEnding(group) && ::kill(-group, 0) != 0 && errno == ESRCH)
        return;
    auto [it, fresh] = m_endings.try_emplace(group);
    if (fresh) {
        it->second.serial = ++m_serial;
        it->second.killAt = std::chrono::steady_clock::now() + grace;
        QTimer::singleShot(grace, this, [this, group, serial = it->second.serial] { onGrace(group, serial); });
    }
    if (!sweep(group, it->second))
        finish(group);
}

bool ProcessGroups::sweep(pid_t group, Ending &ending)
{
    const int signal = ending.killing ? SIGKILL : SIGTERM;
    for (qsizetype i = ending.held.size() - 1; i >= 0; --i) {
        Held &held = ending.held[i];
        if (hasExited(held.fd)) {
            release(held);
            ending.held.removeAt(i);
        } else if (ending.killing) {
            pidfdSignal(held.fd, SIGKILL);
        }
    }
    for (const pid_t pid : members(group)) {
        if (std::any_of(ending.held.cbegin(), ending.held.cend(), [pid](const Held &h) { return h.pid == pid; }))
            continue;
        const int fd = pidfdOpen(pid);
        if (fd < 0)
            continue; // ended since the look
        // Alive and still in the group once held: the number is its own.
        const std::optional<ProcStat> stat = readStat(pid);
        if (!stat || stat->group != group || gone(*stat) || hasExited(fd)) {
            ::close(fd);
            continue;
        }
        pidfdSignal(fd, signal);
        Held held{pid, fd, new QSocketNotifier(fd, QSocketNotifier::Read, this)};
        connect(held.notifier, &QSocketNotifier::activated, this, [this, group] { onHeldExit(group); });
        ending.held.append(held);
    }
    return !ending.held.isEmpty();
}

void ProcessGroups::onHeldExit(pid_t group)
{
    const auto it = m_endings.find(group);
    if (it != m_endings.end() && !sweep(group, it->second))
        finish(group);
}

void ProcessGroups::onGrace(pid_t group, quint64 serial)
{
    const auto it = m_endings.find(group);
    if (it == m_endings.end() || it->second.serial != serial)
        return; // ended already (the number may lead another group now)
    it->second.killing = true;
    if (!sweep(group, it->second))
        finish(group);
}

void ProcessGroups::release(Held &held)
{
    if (held.notifier) {
        held.notifier->setEnabled(false);
        held.notifier->deleteLater();
        held.notifier = nullptr;
    }
    if (held.fd >= 0)
        ::close(held.fd);
    held.fd = -1;
}

void ProcessGroups::finish(pid_t group)
{
    const auto it = m_endings.find(group);
    if (it == m_endings.end())
        return;
    for (Held &held : it->second.held)
        release(held);
    m_endings.erase(it);
    emit ended(qint64(group));
}

void ProcessGroups::endAllNow()
{
    using Clock = std::chrono::steady_clock;
    const std::set<pid_t> running = runningLeaders();
    for (const pid_t group : running)
        end(group);
    // SIGKILL cannot be refused; a process stuck in the kernel is not waited
    // for past this.
    const Clock::time_point giveUp = Clock::now() + grace + std::chrono::seconds(5);
    while (!m_endings.empty() && Clock::now() < giveUp) {
        Clock::time_point wake = giveUp;
        std::vector<pollfd> fds;
        for (const auto &[group, ending] : m_endings) {
            if (!ending.killing)
                wake = std::min(wake, ending.killAt);
            for (const Held &held : ending.held)
                fds.push_back({held.fd, POLLIN, 0});
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now());
        ::poll(fds.data(), nfds_t(fds.size()), int(std::max<qint64>(wait.count(), 0)));
        std::vector<pid_t> groups;
        for (const auto &entry : m_endings)
            groups.push_back(entry.first);
        for (const pid_t group : groups) {
            Ending &ending = m_endings.at(group);
            if (!ending.killing && Clock::now() >= ending.killAt)
                ending.killing = true;
            if (!sweep(group, ending))
                finish(group);
        }
    }
}
