// A later start on a list that already has a running program: from exec to
// the later process's exit, against the bare window's start-up (the same
// floor as the start-up figures, its 250 ms quit timer taken off). The later
// start builds no window, so it should cost a fraction of that.
#include "benchmarks.h"

#include "app/instanceguard.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace {

constexpr double QuitTimerMs = 250;
constexpr int ItemCount = 1000;

// Starts program in dir with its output discarded and waits for it;
// returns the time from the start to its end, or a negative number when it
// did not end with exit code 0.
double runProcess(const QString &program, const QStringList &arguments, const QString &dir)
{
    const QByteArray path = QFile::encodeName(program);
    const QByteArray where = QFile::encodeName(dir);
    QList<QByteArray> encoded{path};
    for (const QString &argument : arguments)
        encoded.append(argument.toLocal8Bit());
    QList<char *> argv;
    for (QByteArray &argument : encoded)
        argv.append(argument.data());
    argv.append(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, where.constData());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    pid_t pid = 0;
    const double start = Bench::nowMs();
    const int spawned =
        posix_spawn(&pid, path.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const double ms = Bench::nowMs() - start;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

void writeSettings(const QString &path)
{
    resetConfig();
    AppConfig.launchList = Bench::makeItems(ItemCount, LaunchMethod::Scheduled);
    AppConfig.browserType = BrowserType::Firefox;
    AppConfig.browserPath = QStringLiteral("/usr/bin/firefox");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        QDataStream stream(&file);
        writeConfig(stream);
    }
    resetConfig();
}

} // namespace

namespace Bench {

void handOver(Table &table, const Options &options)
{
    progress(QStringLiteral("hand-over: %1 later starts beside a running program, and as many "
                            "bare windows")
                 .arg(options.runs));
    const WorkingDirectory scratch;
    const QString settings = scratch.filePath(QStringLiteral("settings.tsdat"));
    writeSettings(settings);
    // A runtime directory of its own, so that no program of the user's
    // session answers instead.
    const QString runtime = scratch.filePath(QStringLiteral("runtime"));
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
            const double ms = runProcess(programPath, {}, scratch.path());
            failed = failed || ms < 0;
            return ms;
        },
        [&] {
            const double ms = runProcess(windowPath, {}, scratch.path());
            failed = failed || ms < 0;
            return ms - QuitTimerMs;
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
                  time, QStringLiteral("≤ 0.5×"));
}

} // namespace Bench
