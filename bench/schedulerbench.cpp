// Scheduler: one pass over 10,000 scheduled entries none of which is due,
// the rebuild of the schedule from 10,000 items, and how soon the thread ends
// when asked to stop while it waits between passes.
#include "benchmarks.h"

#include "launch/schedulerthread.h"

#include <QDir>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

namespace {

constexpr int ItemCount = 10000;

// Keeps the baselines' results alive, so the compiler cannot drop their work.
volatile qsizetype sink = 0;

struct PlainEntry
{
    LaunchItem item;
    bool started = false;
};

// The least a rebuild can do: copy the scheduled items.
QList<PlainEntry> copyScheduled(const QList<LaunchItem> &items)
{
    QList<PlainEntry> entries;
    for (const LaunchItem &item : items) {
        if (item.method == LaunchMethod::Scheduled)
            entries.append({item, false});
    }
    return entries;
}

// The least a pass can do: compare each start time with one reading of the
// clock.
int countDue(const QList<QTime> &startTimes)
{
    const QTime now = QTime::currentTime();
    int due = 0;
    for (const QTime &start : startTimes)
        due += start.hour() == now.hour() && start.minute() == now.minute();
    return due;
}

// The least a thread can do to end while it waits: wake from a wait
// condition and return.
class WaitingThread : public QThread
{
public:
    void stop()
    {
        QMutexLocker lock(&mutex);
        stopRequested = true;
        wakeUp.wakeAll();
    }
    std::atomic<bool> waiting{false};

protected:
    void run() override
    {
        QMutexLocker lock(&mutex);
        waiting = true;
        while (!stopRequested)
            wakeUp.wait(&mutex, QDeadlineTimer(10000));
    }

private:
    QMutex mutex;
    QWaitCondition wakeUp;
    bool stopRequested = false;
};

double stopScheduler(const QList<LaunchItem> &items)
{
    std::atomic<int> reads{0};
    SchedulerThread scheduler(items);
    scheduler.setClock([&reads] {
        ++reads;
        return QTime::currentTime();
    });
    // The first pass writes the last-start records of every item, which
    // takes longer than the wait below; that is timed on its own.
    scheduler.setStateFile(QString());
    scheduler.start();
    while (reads == 0)
        QThread::usleep(100);
    // Well past the end of the first pass: the thread now sits in its wait.
    QThread::msleep(100);
    return Bench::timeMs([&] {
        scheduler.requestStop();
        scheduler.wait();
    });
}

double stopBareThread()
{
    WaitingThread thread;
    thread.start();
    while (!thread.waiting)
        QThread::usleep(100);
    QThread::msleep(100);
    return Bench::timeMs([&] {
        thread.stop();
        thread.wait();
    });
}

} // namespace

namespace Bench {

void scheduler(Table &table, const Options &options)
{
    progress(QStringLiteral("scheduler: %1 scheduled items").arg(ItemCount));
    const Sandbox scratch;
    QList<LaunchItem> items = makeItems(ItemCount, LaunchMethod::Scheduled);
    QList<QTime> startTimes;
    for (const LaunchItem &item : std::as_const(items))
        startTimes.append(item.startTime);
    const QString count = formatCount(ItemCount);
    const int quickRuns = 2 * options.runs + 1;

    // Built in the constructor from an empty schedule: every item is new.
    const Pair first = interleave(
        options.runs, [&] { return timeMs([&] { SchedulerThread scheduler(items); }); },
        [&] { return timeMs([&] { sink = copyScheduled(items).size(); }); });

    SchedulerThread scheduler(items);
    // Nothing is due, so nothing should start; were something due, it
    // must not start for real.
    scheduler.setLauncher([](const LaunchItem &) {});
    const Pair pass = interleave(
        quickRuns, [&] { return timeMs([&] { scheduler.runPassForTesting(); }); },
        [&] { return timeMs([&] { sink = countDue(startTimes); }); });

    // As after the add command: one new item at the top, the rest known;
    // and as after removing it again.
    const LaunchItem added(QStringLiteral("Added"), QStringLiteral("/opt/added"), ItemType::Program,
                           LaunchMethod::Scheduled, QString(), farFromNow(7));
    const Pair afterAdd = interleave(
        quickRuns,
        [&] {
            items.prepend(added);
            const double ms = timeMs([&] { scheduler.updateSchedule(items); });
            items.removeFirst();
            scheduler.updateSchedule(items);
            return ms;
        },
        [&] { return timeMs([&] { sink = copyScheduled(items).size(); }); });
    const Pair afterRemove = interleave(
        quickRuns,
        [&] {
            items.prepend(added);
            scheduler.updateSchedule(items);
            items.removeFirst();
            return timeMs([&] { scheduler.updateSchedule(items); });
        },
        [&] { return timeMs([&] { sink = copyScheduled(items).size(); }); });

    // The first pass after start-up: every item's record looked up, the
    // records of all written to the state file.
    int stateRun = 0;
    const Pair firstPass = interleave(
        options.runs,
        [&] {
            SchedulerThread fresh(items);
            fresh.setLauncher([](const LaunchItem &) {});
            fresh.setStateFile(
                QDir::current().filePath(QStringLiteral("state-%1.json").arg(++stateRun)));
            return timeMs([&] { fresh.runPassForTesting(); });
        },
        [&] { return timeMs([&] { sink = countDue(startTimes); }); });

    progress(QStringLiteral("scheduler: stopping the waiting thread, %1 runs").arg(options.runs));
    const Pair stop = interleave(
        options.runs, [&] { return stopScheduler(items); }, stopBareThread);

    table.addPair(QStringLiteral("scheduler pass, %1 entries, none due").arg(count), pass,
                  QStringLiteral("< 1 ms"));
    table.addPair(QStringLiteral("schedule rebuild after an add, %1 items").arg(count), afterAdd,
                  QStringLiteral("—"));
    table.addPair(QStringLiteral("schedule rebuild after a remove, %1 items").arg(count),
                  afterRemove, QStringLiteral("—"));
    table.addPair(QStringLiteral("first schedule build (constructor), %1 items").arg(count), first,
                  QStringLiteral("—"));
    table.addPair(
        QStringLiteral("first pass after start-up, %1 entries, state file written").arg(count),
        firstPass, QStringLiteral("—"));
    table.addPair(QStringLiteral("stop while waiting: request to end of thread"), stop,
                  QStringLiteral("< 50 ms"));
}

} // namespace Bench
