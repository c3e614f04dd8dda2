#pragma once

#include "app/config.h"
#include "launch/launcher.h"
#include "launch/schedule.h"
#include "launch/schedulestate.h"

#include <QDateTime>
#include <QList>
#include <QThread>
#include <QTime>
#include <QTimeZone>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>

// Starts every enabled scheduled item on its days when the local clock
// reaches its hour and minute, at most once a local day, and once more later
// for a start missed while the program was not running or the machine slept
// (catch-up, for the items that ask for it). The object lives in the GUI
// thread, so its slots run there; only run() runs on the thread of its own.
class SchedulerThread : public QThread
{
    Q_OBJECT

public:
    // A clock that tells the time of day only; the days it passes through
    // are counted from the readings (a reading earlier by half a day or
    // more is the next day), in UTC.
    using Clock = std::function<QTime()>;
    using WallClock = std::function<QDateTime()>;
    // Milliseconds from any fixed point, never set by anyone.
    using SteadyClock = std::function<qint64()>;
    using Launcher = std::function<void(const LaunchItem &)>;

    // Builds the schedule from a copy of items; does not start the thread.
    explicit SchedulerThread(const QList<LaunchItem> &items, QObject *parent = nullptr);
    // The same with another clock, so that the first schedule, built here,
    // already reads it.
    SchedulerThread(const QList<LaunchItem> &items, Clock clock, QObject *parent = nullptr);
    SchedulerThread(const QList<LaunchItem> &items, WallClock clock, QObject *parent = nullptr);
    // Asks the thread to stop, wakes it and waits for it.
    ~SchedulerThread() override;

    // Seams for tests: the wall clock, the wait between passes and what
    // starting an item means. A new interval counts at once: a thread that
    // waits makes its next pass now, not at the end of the old wait.
    // A new clock starts a new count of time: what is due in the minute it
    // shows first is still due.
    void setClock(Clock clock);
    void setClock(WallClock clock);
    // The clock that stops while the machine sleeps, and the one that does
    // not: together with the wall clock they tell a clock being set from
    // time passing and from sleep.
    void setSteadyClocks(SteadyClock awake, SteadyClock elapsed);
    // Invalid: the system's zone, looked up at every pass. Due moments are
    // worked out anew from the last pass on.
    void setTimeZone(const QTimeZone &zone);
    void setPassInterval(int milliseconds);
    void setLauncher(Launcher launcher);
    // Where the last starts are kept; empty keeps none. By default the file
    // of the list in the working directory (ScheduleState::fileFor), read
    // when the thread starts. Records the list's trust rules refuse are not
    // used, and while they cannot be saved nothing is caught up; the launch
    // journal says so once.
    void setStateFile(const QString &path);
    // The time between two catch-up starts.
    void setCatchUpSpacing(int milliseconds);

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
    // A one-click run of items on the calling thread (the GUI thread), told
    // through oneClickFinished().
    void runOneClick(const QList<LaunchItem> &items, const LaunchSettingsSource &settings);
    // The schedule for a copy of items, the list as it now stands.
    void updateSchedule(const QList<LaunchItem> &items);
    // Looks for missed starts at once, as after the machine resumed.
    void catchUpNow();

protected:
    void run() override;

private:
    SchedulerThread(const QList<LaunchItem> &items, WallClock clock, const QTimeZone &zone,
                    QObject *parent);

    static constexpr qint64 NotDue = std::numeric_limits<qint64>::max();

    // A copy of what scheduling and starting need, so the thread never reads
    // the launch list itself.
    struct Entry
    {
        LaunchItem item;
        // The next due moment in milliseconds since the epoch; NotDue when
        // there is none, or once it is to be worked out again.
        qint64 nextDueMs = NotDue;
        // The local date of the due moment it last started for: never
        // twice on one day, however the clock is set.
        QDate startedOn;
        // Its record in the state, once looked up by the thread.
        QString stateKey;
        // Put back by Undo since the last pass.
        bool restored = false;
    };

    // A missed start to be made up.
    struct CatchUp
    {
        quint64 identity = 0;
        qint64 missedMs = 0;
    };

    // A start a pass makes, written down in the records before it is made;
    // one the pass does not reach gets back the last start it had.
    struct Start
    {
        LaunchItem item;
        QString stateKey;
        qint64 lastStartBeforeMs = 0;
    };

    class PreviousEntries;

    // The schedule for items, the entries of the previous one carried over. *dropped holds the
    // entries the rebuild before dropped, and gets those this one drops: an item put back by Undo
    // comes back as it was.
    QList<Entry> rebuiltSchedule(const QList<LaunchItem> &items, QList<Entry> previous,
                                 qint64 nowMs, QList<Entry> *dropped);
    // All below expect the mutex to be held.
    bool read(Schedule::Readings *readings);
    QTimeZone currentZone();
    qint64 nextDueFor(const Entry &entry, qint64 afterMs) const;
    QList<Start> takeDueItems();
    void resolveState(qint64 nowMs);
    void findMissedStarts(qint64 nowMs);
    bool takeCatchUp(qint64 awakeMs, Start *start, qint64 *missedMs);
    // Writes lastStartMs into the record of key, never moving it back in time.
    qint64 recordStart(const QString &key, qint64 lastStartMs);
    // Takes back the records of starts that were not made.
    void unrecord(const QList<Start> &notMade);
    // How long the thread may wait before the next pass.
    qint64 waitMs() const;
    // One pass; the lock is held on entry and exit but not while starting.
    void runPass(std::unique_lock<std::mutex> &lock);
    // Whether the records are written down, or there is nothing to write
    // them to: false while they cannot be saved.
    bool saveState(std::unique_lock<std::mutex> &lock);

    QList<Entry> schedule;
    // The entries the last rebuild dropped (removed items), until the next.
    QList<Entry> dropped;
    // Standard rather than Qt primitives: they end in pthreads, which
    // ThreadSanitizer follows, whereas QMutex and QWaitCondition wait on
    // futexes inside a QtCore it cannot see into.
    mutable std::mutex mutex; // guards everything below but stopRequested
    std::condition_variable wakeUp;
    // Written with the mutex held, so a waiting thread cannot miss it; read
    // without it between two starts of a pass.
    std::atomic<bool> stopRequested{false};
    WallClock wallClock;
    SteadyClock awakeClock;
    SteadyClock elapsedClock;
    QTimeZone fixedZone;
    QTimeZone zone;
    // The readings of the last pass (or of the start), and whether there is
    // one to compare with.
    Schedule::Readings previous;
    bool havePrevious = false;
    // Every entry's next due moment is worked out again at the next pass.
    bool recompute = false;
    int passIntervalMs = 10000;
    bool intervalChanged = false; // ends the wait under way
    Launcher launcher;
    OneClickControl oneClick;

    QString stateFile;
    bool stateLoaded = false;
    bool stateDirty = false;
    bool stateResolved = false;
    qint64 rebuiltAtMs = 0; // the wall clock at the last rebuild
    ScheduleState::Records records;
    // The last save failed; written again at every pass until one succeeds.
    bool stateUnsaved = false;
    // Why the records could not be saved, as last said in the journal: said
    // once, not at every pass that tries again.
    QString unsavedProblemTold;
    // Nothing is caught up while the records cannot be saved: a start made up
    // but not written down would be made up again at every start of the
    // program. Looked for again once a save succeeds.
    bool catchUpsHeld = false;
    bool catchUpWanted = true; // at start-up
    QList<CatchUp> catchUps;
    qint64 nextCatchUpAwakeMs = 0;
    int catchUpSpacingMs = 3000;
};
