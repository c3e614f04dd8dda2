// Measures the program against what Qt alone costs for the same work and
// prints the figures as a Markdown table. Never passes or fails: it prints.
// Usage: tessaldrin_bench [--runs N] [--only startup|handover|oneclick|config|scheduler|add]
#include "benchmarks.h"
#include "files/resources.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Everything, the programs started for the start-up figures included,
    // runs without a display and without Qt's platform chatter.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");

    initResources();
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption runsOption(QStringLiteral("runs"),
                                        QStringLiteral("Samples per figure and baseline."),
                                        QStringLiteral("N"), QStringLiteral("9"));
    const QCommandLineOption onlyOption(
        QStringLiteral("only"),
        QStringLiteral("Run one group: startup, handover, oneclick, config, scheduler or add."),
        QStringLiteral("group"));
    parser.addOption(runsOption);
    parser.addOption(onlyOption);
    parser.process(app);

    Bench::Options options;
    options.runs = qMax(1, parser.value(runsOption).toInt());
    const QString only = parser.value(onlyOption);

    // All work happens in a scratch directory: nothing here may read or
    // write the settings.tsdat of the directory it was started in.
    const Sandbox scratch;
    // Nor leave the schedule's records of its scratch lists in the state
    // folder of whoever runs it: every program it starts inherits this.
    qputenv("XDG_STATE_HOME", QFile::encodeName(scratch.filePath(QStringLiteral("state"))));
    // A login session's runtime folder, as every desktop has it: private,
    // in memory, and of this run alone, so that no program of the user's
    // session answers the programs started here. Without one the program
    // keeps its lock in the cache folder on disk, where making it and its
    // sync cost a first start about two milliseconds more.
    const bool inMemory = QDir(QStringLiteral("/dev/shm")).exists();
    QTemporaryDir runtime(inMemory ? QStringLiteral("/dev/shm/tessaldrin-bench-XXXXXX")
                                   : scratch.filePath(QStringLiteral("runtime-XXXXXX")));
    if (!runtime.isValid()) {
        std::fprintf(stderr, "tessaldrin_bench: no runtime folder could be made: %s\n",
                     qPrintable(runtime.errorString()));
        return 1;
    }
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    Bench::Table table;
    const struct
    {
        const char *name;
        void (*run)(Bench::Table &, const Bench::Options &);
    } groups[] = {{"startup", Bench::startup},
                  {"handover", Bench::handOver},
                  // Before the large lists of the configuration figures: every
                  // start forks this process, and forking a larger one takes
                  // longer.
                  {"oneclick", Bench::oneClickRun},
                  {"config", Bench::configuration},
                  {"scheduler", Bench::scheduler},
                  {"add", Bench::addingAnItem}};
    for (const auto &group : groups) {
        if (only.isEmpty() || only == QLatin1String(group.name))
            group.run(table, options);
    }

    std::printf("Qt %s, %s, runtime folder %s\n\n%s\nEach figure is the median of its runs, "
                "taken alternately with its baseline's.\n",
                qVersion(), TESSALDRIN_BENCH_BUILD, inMemory ? "in memory" : "on disk",
                qPrintable(table.markdown()));
    return 0;
}
