#pragma once

#include "app/config.h"
#include "launch/launcher.h"

#include <QList>
#include <QThread>
#include <QTime>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

// Starts every scheduled item once a day when the local clock reaches its
// hour and minute. The object lives in the GUI thread, so its slots run
// there; only run() runs on the thread of its own.
class SchedulerThread : public QThread
{
    Q_OBJECT

public:
    using Clock = std::function<QTime()>;
    using Launcher = std::function<void(const LaunchItem &)>;

    // Builds the schedule from the launch list as it stands; does not start
    // the thread.
    explicit SchedulerThread(QObject *parent = nullptr);
    // The same with another clock, so that the first schedule, built here,
    // already reads it.
    explicit SchedulerThread(Clock clock, QObject *parent = nullptr);
    // Asks the thread to stop, wakes it and waits for it.
    ~SchedulerThread() override;

    // Seams for tests: the wall clock, the wait between passes and what
    // starting an item means. A new interval counts at once: a thread that
    // waits makes its next pass now, not at the end of the old wait.
    void setClock(Clock clock);
    void setPassInterval(int milliseconds);
    void setLauncher(Launcher launcher);

    // Ends the thread body at its next wait and wakes it; does not wait.
    void requestStop();

    // Follows and stops the one-click runs of runOneClick(); they run on the
    // GUI thread, and so does it.
    OneClickControl *oneClickControl() { return &oneClick; }

    // One pass made on the calling thread, as the thread body makes it
    // between two waits; lets benchmarks time a single pass.
    void runPassForTesting();

signals:
    // A scheduled item could not be started. Emitted on the scheduler
    // thread: connected across threads, it reaches the GUI thread queued.
    void scheduledStartFailed(const QString &name, const QString &reason);
    // Every scheduled start tried, after any scheduledStartFailed() for it;
    // identity is the item's own. Emitted on the scheduler thread.
    void scheduledStartTried(quint64 identity, bool started, const QString &reason);
    // A one-click run asked for through runOneClick() is over.
    void oneClickFinished(const OneClickReport &report);

public slots:
    void runOneClick();
    void updateSchedule();

protected:
    void run() override;

private:
    // A copy of what scheduling and starting need, so the thread never reads
    // the launch list itself.
    struct Entry
    {
        LaunchItem item;
        bool started = false;
    };

    class PreviousEntries;

    // The schedule for the launch list as it stands, the entries of the
    // previous one carried over. *dropped holds the entries the rebuild
    // before dropped, and gets those this one drops: an item put back by
    // Undo comes back with its day's flag.
    static QList<Entry> rebuiltSchedule(QList<Entry> previous, const QTime &now,
                                        QList<Entry> *dropped);
    // Both expect the mutex to be held.
    QList<LaunchItem> takeDueItems();
    void takeDueItemsAt(const QTime &now, QList<LaunchItem> &due);
    // One pass; the lock is held on entry and exit but not while starting.
    void runPass(std::unique_lock<std::mutex> &lock);

    QList<Entry> schedule;
    // The entries the last rebuild dropped (removed items), until the next.
    QList<Entry> dropped;
    // Standard rather than Qt primitives: they end in pthreads, which
    // ThreadSanitizer follows, whereas QMutex and QWaitCondition wait on
    // futexes inside a QtCore it cannot see into.
    mutable std::mutex mutex; // guards schedule and the seams
    std::condition_variable wakeUp;
    // Written with the mutex held, so a waiting thread cannot miss it; read
    // without it between two starts of a pass.
    std::atomic<bool> stopRequested{false};
    Clock clock;
    int passIntervalMs = 10000;
    bool intervalChanged = false; // ends the wait under way
    Launcher launcher;
    OneClickControl oneClick;
};
