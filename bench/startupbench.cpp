// Start-up: the whole program started with "-oneclick" on a list of 1,000
// scheduled items, against a bare Qt window with a table; both quit on a
// 250 ms timer, which is taken off the times.
#include "benchmarks.h"

#include <QDataStream>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

namespace {

constexpr double QuitTimerMs = 250;
constexpr int ItemCount = 1000;

struct ProcessRun
{
    double ms = 0;
    double peakMiB = 0;
    bool ok = false;
};

// Starts program in dir with its output discarded and waits for it; the
// peak memory is the child's own, from wait4.
ProcessRun runProcess(const QString &program, const QStringList &arguments, const QString &dir)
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

    ProcessRun run;
    pid_t pid = 0;
    const double start = Bench::nowMs();
    const int spawned =
        posix_spawn(&pid, path.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;

    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.ms = Bench::nowMs() - start - QuitTimerMs;
    run.peakMiB = usage.ru_maxrss / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

void writeSettings(const QString &path)
{
    resetConfig();
    AppConfig.launchList = Bench::makeItems(ItemCount, LaunchMethod::Scheduled);
    // A chosen browser: no first-run notice waits for an answer.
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

void startup(Table &table, const Options &options)
{
    progress(QStringLiteral("start-up: %1 runs of the program and of the bare window")
                 .arg(options.runs));
    const WorkingDirectory scratch;
    writeSettings(scratch.filePath(QStringLiteral("settings.tsdat")));

    // Peak memory comes from the same runs as the times.
    bool failed = false;
    auto sample = [&](const QString &program, const QStringList &arguments, QList<double> &peaks) {
        const ProcessRun run = runProcess(program, arguments, scratch.path());
        failed = failed || !run.ok;
        peaks.append(run.peakMiB);
        return run.ms;
    };
    const QString programPath = QStringLiteral(TESSALDRIN_PROGRAM_PATH);
    const QString windowPath = QStringLiteral(TESSALDRIN_BASELINE_WINDOW_PATH);
    auto compare = [&](const QStringList &windowArguments, Pair &memory) {
        const Pair time = interleave(
            options.runs,
            [&] { return sample(programPath, {QStringLiteral("-oneclick")}, memory.measured); },
            [&] { return sample(windowPath, windowArguments, memory.baseline); });
        // The warm-up pair's peaks are not samples.
        memory.measured.removeFirst();
        memory.baseline.removeFirst();
        return time;
    };
    auto addMemory = [&](const QString &figure, const Pair &memory, const QString &goal) {
        table.add({figure, QString::number(memory.measuredMedian(), 'f', 1) + QStringLiteral(" MiB"),
                   QString::number(memory.baselineMedian(), 'f', 1) + QStringLiteral(" MiB"),
                   formatRatio(memory.ratio()), goal, QString::number(memory.measured.size())});
    };

    Pair memory;
    const Pair time = compare({}, memory);
    // The bare window draws an empty table; the program lays out and draws
    // its list, menus and buttons. The same window showing as many rows
    // tells how much of the difference the list's display alone accounts for.
    Pair memoryWithRows;
    const Pair timeWithRows =
        compare({QStringLiteral("--rows"), QString::number(ItemCount)}, memoryWithRows);
    if (failed)
        progress(QStringLiteral("start-up: a process did not end with exit code 0"));

    const QString what =
        QStringLiteral("start-up, -oneclick, %1 scheduled items").arg(formatCount(ItemCount));
    table.addPair(what + QStringLiteral(", time less the 250 ms timer"), time,
                  QStringLiteral("≤ 1.15×"));
    addMemory(what + QStringLiteral(", peak memory (RSS)"), memory, QStringLiteral("≤ 1.15×"));
    const QString against =
        QStringLiteral(", against the bare window showing %1 rows").arg(formatCount(ItemCount));
    table.addPair(what + QStringLiteral(", time") + against, timeWithRows, QStringLiteral("—"));
    addMemory(what + QStringLiteral(", peak memory") + against, memoryWithRows,
              QStringLiteral("—"));
}

} // namespace Bench
