// One-click run: 500 manual program items starting /bin/true with no pause,
// against a plain loop of QProcess::startDetached over the same programs.
#include "benchmarks.h"

#include "launch/desktopplatform.h"
#include "launch/launcher.h"

#include <QFileInfo>
#include <QProcess>
#include <QThread>

namespace {

constexpr int ItemCount = 500;
const QString Program = QStringLiteral("/bin/true");

// Each run starts hundreds of processes, so there are fewer of them; an even
// number, so each side goes first as often as the other.
int oneClickRuns(const Bench::Options &options)
{
    return 2 * qMax(2, options.runs / 3);
}

// The processes a run started are still ending for a while after it; they
// must not weigh on the next run.
double settled(double ms)
{
    QThread::msleep(200);
    return ms;
}

} // namespace

namespace Bench {

void oneClickRun(Table &table, const Options &options)
{
    const int runs = oneClickRuns(options);
    progress(QStringLiteral("one-click run: %1 runs of %2 starts").arg(runs).arg(ItemCount));
    const Sandbox scratch;
    // The run's starts are real, as the program's are.
    DesktopPlatform desktop;
    const InstalledPlatform installed(desktop);
    LaunchSettings settings;
    settings.browserType = BrowserType::Firefox;
    settings.oneClickPauseSec = 0;
    QList<LaunchItem> items;
    for (int i = 0; i < ItemCount; ++i)
        items.append(LaunchItem(QStringLiteral("true %1").arg(i), Program, ItemType::Program,
                                LaunchMethod::Manual, QString(), QTime()));

    // Exactly what the run hands to the system for each item.
    const QStringList arguments{QString()};
    const QString workingDirectory = QFileInfo(Program).path();
    const Pair run = interleave(
        runs, [&] { return settled(timeMs([&] { oneClickLaunch(items, settings); })); },
        [&] {
            return settled(timeMs([&] {
                for (int i = 0; i < ItemCount; ++i)
                    QProcess::startDetached(Program, arguments, workingDirectory);
            }));
        });
    table.addPair(QStringLiteral("one-click run, %1 programs, pause 0").arg(ItemCount), run,
                  QStringLiteral("≤ 1.15×"));
}

} // namespace Bench
