// Start-up: the whole program started through the command with "-oneclick"
// on a list of 1,000 scheduled items and no program running yet, against a
// bare Qt window with a table; both quit on a 250 ms timer, which is taken
// off the times.
#include "benchmarks.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

namespace {

constexpr int ItemCount = 1000;

} // namespace

namespace Bench {

void startup(Table &table, const Options &options)
{
    progress(QStringLiteral("start-up: %1 runs of the program and of the bare window")
                 .arg(options.runs));
    const Sandbox scratch;
    writeScheduledList(scratch.filePath(QStringLiteral("settings.tsdat")), ItemCount);
    // The program reads the user's window place as it starts: here the
    // scratch's, as a user has it once the window was closed, never the
    // place of whoever runs the benchmark.
    const QString config = scratch.filePath(QStringLiteral("config"));
    QDir().mkpath(config + QStringLiteral("/TESSALDRIN"));
    QFile place(config + QStringLiteral("/TESSALDRIN/window.conf"));
    if (place.open(QIODevice::WriteOnly)) {
        place.write("[table]\ncolumnWidths=175, 225, 100, 115, 100, 100\n\n"
                    "[window]\nframe=0, 0, 0, 0\ngeometry=@Rect(40 40 843 427)\n"
                    "maximized=false\nscreen=\n");
        place.close();
    }
    const QByteArray previousConfig = qgetenv("XDG_CONFIG_HOME");
    const bool hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    const auto restoreConfig = qScopeGuard([&] {
        if (hadConfig)
            qputenv("XDG_CONFIG_HOME", previousConfig);
        else
            qunsetenv("XDG_CONFIG_HOME");
    });

    // Peak memory and CPU time come from the same runs as the times. CPU
    // time tells the work apart from the waiting on a machine that others
    // load too.
    bool failed = false;
    auto sample = [&](const QString &program, const QStringList &arguments, QList<double> &peaks,
                      QList<double> &cpu) {
        const ProcessRun run = runProcess(program, arguments, scratch.path());
        failed = failed || !run.ok;
        peaks.append(run.peakMiB);
        cpu.append(run.cpuMs);
        return run.ms - QuitTimerMs;
    };
    const QString programPath = QStringLiteral(TESSALDRIN_PROGRAM_PATH);
    const QString windowPath = QStringLiteral(TESSALDRIN_BASELINE_WINDOW_PATH);
    auto compare = [&](const QStringList &windowArguments, Pair &memory, Pair &cpu) {
        const Pair time = interleave(
            options.runs,
            [&] {
                return sample(programPath, {QStringLiteral("-oneclick")}, memory.measured,
                              cpu.measured);
            },
            [&] { return sample(windowPath, windowArguments, memory.baseline, cpu.baseline); });
        // The warm-up pair's are not samples.
        for (Pair *pair : {&memory, &cpu}) {
            pair->measured.removeFirst();
            pair->baseline.removeFirst();
        }
        return time;
    };
    auto addMemory = [&](const QString &figure, const Pair &memory, const QString &goal) {
        table.add({figure,
                   QString::number(memory.measuredMedian(), 'f', 1) + QStringLiteral(" MiB"),
                   QString::number(memory.baselineMedian(), 'f', 1) + QStringLiteral(" MiB"),
                   formatRatio(memory.ratio()), goal, QString::number(memory.measured.size())});
    };

    Pair memory;
    Pair cpu;
    const Pair time = compare({}, memory, cpu);
    // The bare window draws an empty table; the program lays out and draws
    // its list, menus and buttons. The same window showing as many rows
    // tells how much of the difference the list's display alone accounts for.
    Pair memoryWithRows;
    Pair cpuWithRows;
    const Pair timeWithRows = compare({QStringLiteral("--rows"), QString::number(ItemCount)},
                                      memoryWithRows, cpuWithRows);
    // What the command itself adds to a first start: its ask that finds no
    // running program and its execv, against the full program started
    // directly.
    const QString fullProgramPath = QStringLiteral(TESSALDRIN_FULL_PROGRAM_PATH);
    Pair peaksIgnored;
    Pair cpuThroughCommand;
    const Pair throughCommand = interleave(
        options.runs,
        [&] {
            return sample(programPath, {QStringLiteral("-oneclick")}, peaksIgnored.measured,
                          cpuThroughCommand.measured);
        },
        [&] {
            return sample(fullProgramPath, {QStringLiteral("-oneclick")}, peaksIgnored.baseline,
                          cpuThroughCommand.baseline);
        });
    cpuThroughCommand.measured.removeFirst();
    cpuThroughCommand.baseline.removeFirst();
    if (failed)
        progress(QStringLiteral("start-up: a process did not end with exit code 0"));

    const QString what =
        QStringLiteral("start-up, -oneclick, %1 scheduled items").arg(formatCount(ItemCount));
    table.addPair(what + QStringLiteral(", time less the 250 ms timer"), time,
                  QStringLiteral("≤ 1.15×"));
    addMemory(what + QStringLiteral(", peak memory (RSS)"), memory, QStringLiteral("≤ 1.15×"));
    const QString against =
        QStringLiteral(", against the bare window showing %1 rows").arg(formatCount(ItemCount));
    // The first start's goal: as fast as the bare window doing the same
    // display work.
    table.addPair(what + QStringLiteral(", time") + against, timeWithRows,
                  QStringLiteral("≤ 1.05×"));
    table.addPair(what + QStringLiteral(", CPU time (user and system)") + against, cpuWithRows,
                  QStringLiteral("—"));
    addMemory(what + QStringLiteral(", peak memory") + against, memoryWithRows,
              QStringLiteral("—"));
    const QString direct = QStringLiteral(" through the command against the full program "
                                          "started directly");
    table.addPair(what + QStringLiteral(", time") + direct, throughCommand, QStringLiteral("—"));
    table.addPair(what + QStringLiteral(", CPU time") + direct, cpuThroughCommand,
                  QStringLiteral("—"));
}

} // namespace Bench
