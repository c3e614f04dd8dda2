// A later start on a list that already has a running program: from exec to
// the later process's exit, against the bare window's start-up (the same
// floor as the start-up figures, its 250 ms quit timer taken off). The later
// start builds no window, so it should cost a fraction of that.
//
// And the same hand-over while another process of the user floods the
// running program's socket with connections as fast as it can, against the
// hand-over on a quiet socket: a flood must not keep a real start waiting
// for more than a second.
#include "benchmarks.h"

#include "app/instanceguard.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <iterator>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int ItemCount = 1000;

// A process of the same user that connects to socketPath as fast as it can,
// keeping the last few hundred connections open and sending nothing, until
// it is killed. Forked: it uses plain system calls only.
pid_t startFlood(const QByteArray &socketPath)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.constData(), sizeof(address.sun_path) - 1);
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    // Nothing allocated from here on: the fork of a process with threads
    // may only make system calls.
    int kept[256];
    std::fill(std::begin(kept), std::end(kept), -1);
    std::size_t next = 0;
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            continue;
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
            ::close(fd);
            continue;
        }
        if (kept[next] >= 0)
            ::close(kept[next]);
        kept[next] = fd;
        next = (next + 1) % std::size(kept);
    }
}

void stopFlood(pid_t pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

} // namespace

namespace Bench {

void handOver(Table &table, const Options &options)
{
    progress(QStringLiteral("hand-over: %1 later starts beside a running program, and as many "
                            "bare windows")
                 .arg(options.runs));
    const Sandbox scratch;
    const QString settings = scratch.filePath(QStringLiteral("settings.tsdat"));
    writeScheduledList(settings, ItemCount);
    // A runtime directory of its own, beside the one every benchmark's
    // programs get, so that no program started before answers instead.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/handover");
    QDir().mkdir(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray previousRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    const QString socket =
        runtime + QLatin1Char('/') + InstanceGuard::keyFor(settings) + QStringLiteral(".socket");

    QProcess running;
    running.setWorkingDirectory(scratch.path());
    running.setStandardOutputFile(QProcess::nullDevice());
    running.setStandardErrorFile(QProcess::nullDevice());
    running.start(QStringLiteral(TESSALDRIN_PROGRAM_PATH), QStringList());
    const qint64 runningPid = running.processId();
    const double waitStart = nowMs();
    while (!QFile::exists(socket) && nowMs() - waitStart < 20000)
        QThread::msleep(10);
    // The first hand-over also waits for the running program's window to be
    // built; the warm-up pair takes it.
    bool failed = !QFile::exists(socket);

    const QString programPath = QStringLiteral(TESSALDRIN_PROGRAM_PATH);
    const QString windowPath = QStringLiteral(TESSALDRIN_BASELINE_WINDOW_PATH);
    const Pair time = interleave(
        options.runs,
        [&] {
            const ProcessRun run = runProcess(programPath, {}, scratch.path());
            failed = failed || !run.ok;
            return run.ms;
        },
        [&] {
            const ProcessRun run = runProcess(windowPath, {}, scratch.path());
            failed = failed || !run.ok;
            return run.ms - QuitTimerMs;
        });
    progress(QStringLiteral("hand-over: %1 later starts during a flood of connections, and as "
                            "many on a quiet socket")
                 .arg(options.runs));
    const Pair flooded = interleave(
        options.runs,
        [&] {
            const pid_t flood = startFlood(QFile::encodeName(socket));
            // The flood under way, its connections filling the queue.
            QThread::msleep(300);
            const ProcessRun run = runProcess(programPath, {}, scratch.path());
            stopFlood(flood);
            failed = failed || !run.ok;
            return run.ms;
        },
        [&] {
            const ProcessRun run = runProcess(programPath, {}, scratch.path());
            failed = failed || !run.ok;
            return run.ms;
        });
    if (failed)
        progress(QStringLiteral("hand-over: a process did not end with exit code 0"));
    // Asked of the system: this thread runs no event loop to tell QProcess.
    if (::kill(pid_t(runningPid), 0) != 0)
        progress(QStringLiteral("hand-over: the running program ended during the runs"));

    running.terminate();
    running.waitForFinished(5000);
    qputenv("XDG_RUNTIME_DIR", previousRuntime);

    table.addPair(QStringLiteral("later start handing over to the running program (%1 items), "
                                 "exec to exit, against the bare window's start-up")
                      .arg(formatCount(ItemCount)),
                  time, QStringLiteral("≤ 0.1×"));
    table.addPair(QStringLiteral("later start handing over while another process floods the "
                                 "socket with connections, against the hand-over on a quiet "
                                 "socket"),
                  flooded, QStringLiteral("≤ 1 s"));
}

} // namespace Bench
