#include "launch/schedulerthread.h"

#include "launch/launcher.h"

#include <algorithm>
#include <chrono>

namespace {

// Everything that decides when and how an item starts. The title is left out:
// neither scheduling nor starting reads it, so a renamed item stays the same
// entry, while an item edited in any other way is new to the schedule.
bool sameLaunchData(const LaunchItem &a, const LaunchItem &b)
{
    return a.type == b.type && a.location == b.location && a.args == b.args &&
           a.method == b.method && a.startTime == b.startTime;
}

// The same list entry, still meaning to start the same way. An entry with
// the same launch data but another identity (a duplicate of a removed
// item) is new to the schedule.
bool sameEntry(const LaunchItem &a, const LaunchItem &b)
{
    return a.identity == b.identity && sameLaunchData(a, b);
}

// The entry of a removed item among dropped that stands for item; null when
// there is none.
template <typename Entry>
const Entry *droppedEntry(const QList<Entry> &dropped, const LaunchItem &item)
{
    for (const Entry &entry : dropped) {
        if (sameEntry(entry.item, item))
            return &entry;
    }
    return nullptr;
}

// A start time is due when the clock shows its hour and minute. A null or
// out-of-range time has no hour and minute; it would otherwise compare equal
// to any other such time.
bool dueAt(const LaunchItem &item, const QTime &now)
{
    if (!item.startTime.isValid() || !now.isValid())
        return false;
    return item.startTime.hour() == now.hour() && item.startTime.minute() == now.minute();
}

bool sameMinute(const QTime &a, const QTime &b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    return a.hour() == b.hour() && a.minute() == b.minute();
}

} // namespace

SchedulerThread::SchedulerThread(QObject *parent)
    : SchedulerThread([] { return QTime::currentTime(); }, parent)
{}

SchedulerThread::SchedulerThread(Clock clockSeam, QObject *parent)
    : QThread(parent)
    , clock(std::move(clockSeam))
    , launcher([this](const LaunchItem &item) {
        const LaunchOutcome outcome = launchItem(item, LaunchContext::Scheduled);
        if (!outcome.started)
            emit scheduledStartFailed(itemDisplayName(item), outcome.reason);
        emit scheduledStartTried(item.identity, outcome.started, outcome.reason);
    })
{
    updateSchedule();
}

SchedulerThread::~SchedulerThread()
{
    requestStop();
    wait();
    // The thread body let go of the mutex last; taking it once more orders
    // everything it did before the members go.
    std::lock_guard<std::mutex> lock(mutex);
}

void SchedulerThread::setClock(Clock c)
{
    std::lock_guard<std::mutex> lock(mutex);
    clock = std::move(c);
}

void SchedulerThread::setPassInterval(int milliseconds)
{
    std::lock_guard<std::mutex> lock(mutex);
    passIntervalMs = milliseconds;
    intervalChanged = true;
    wakeUp.notify_all();
}

void SchedulerThread::setLauncher(Launcher l)
{
    std::lock_guard<std::mutex> lock(mutex);
    launcher = std::move(l);
}

void SchedulerThread::requestStop()
{
    std::lock_guard<std::mutex> lock(mutex);
    stopRequested = true;
    wakeUp.notify_all();
}

void SchedulerThread::runOneClick()
{
    emit oneClickFinished(oneClickLaunch(&oneClick));
}

// Hands out the entries of the previous schedule one to one, each to the
// first list entry that stands for it.
class SchedulerThread::PreviousEntries
{
public:
    explicit PreviousEntries(QList<Entry> previous)
        : entries(std::move(previous))
    {}

    // The first entry not yet taken that stands for item, in the previous
    // schedule's order; null when there is none. The list mostly keeps its
    // order between rebuilds, so that is nearly always the entry after the
    // last one taken; the few passed over on the way (those of removed items,
    // and those a move put later in the list) are searched first. Erasing taken entries instead
    // would shift the whole schedule for every item once a removed item's entry sat in front.
    const Entry *take(const LaunchItem &item)
    {
        for (qsizetype k = 0; k < passedOver.size(); ++k) {
            const qsizetype i = passedOver.at(k);
            if (sameEntry(entries.at(i).item, item)) {
                passedOver.remove(k);
                return &entries.at(i);
            }
        }
        for (qsizetype i = next; i < entries.size(); ++i) {
            if (sameEntry(entries.at(i).item, item)) {
                for (qsizetype skipped = next; skipped < i; ++skipped)
                    passedOver.append(skipped);
                next = i + 1;
                return &entries.at(i);
            }
        }
        return nullptr;
    }

    // The entries no item took.
    QList<Entry> untaken() const
    {
        QList<Entry> result;
        for (const qsizetype i : passedOver)
            result.append(entries.at(i));
        for (qsizetype i = next; i < entries.size(); ++i)
            result.append(entries.at(i));
        return result;
    }

private:
    const QList<Entry> entries;
    QList<qsizetype> passedOver;
    qsizetype next = 0;
};

void SchedulerThread::updateSchedule()
{
    std::lock_guard<std::mutex> lock(mutex);
    // Read once for every new item: each reading costs microseconds.
    schedule = rebuiltSchedule(std::move(schedule), clock(), &dropped);
}

QList<SchedulerThread::Entry>
SchedulerThread::rebuiltSchedule(QList<Entry> previous, const QTime &now, QList<Entry> *dropped)
{
    // An item that was scheduled before keeps its flag, so a rebuild neither
    // cancels a start still due in this minute nor repeats one already made.
    // Entries are taken one to one by the list entry they stand for.
    QList<Entry> rebuilt;
    rebuilt.reserve(previous.size() + 1);
    PreviousEntries known(std::move(previous));
    for (const LaunchItem &item : std::as_const(AppConfig.launchList)) {
        if (item.method != LaunchMethod::Scheduled)
            continue;
        Entry entry{item, false};
        if (const Entry *before = known.take(item)) {
            entry.started = before->started;
        } else if (const Entry *removed = droppedEntry(*dropped, item)) {
            // Put back by Undo: started in this minute only if it had been
            // before its removal; a minute that has passed meanwhile is due
            // again tomorrow anyway.
            entry.started = removed->started && dueAt(item, now);
        } else {
            // New to the schedule: being due in this very minute counts as
            // started, so its first start is at that minute of the next day.
            entry.started = dueAt(item, now);
        }
        rebuilt.append(std::move(entry));
    }
    *dropped = known.untaken();
    return rebuilt;
}

void SchedulerThread::run()
{
    std::unique_lock<std::mutex> lock(mutex);
    while (!stopRequested) {
        runPass(lock);
        if (stopRequested)
            break;
        intervalChanged = false;
        const auto stoppedOrChanged = [this] {
            return stopRequested.load() || intervalChanged;
        };
        // A negative interval waits for the stop or a new interval alone.
        if (passIntervalMs < 0)
            wakeUp.wait(lock, stoppedOrChanged);
        else
            wakeUp.wait_for(lock, std::chrono::milliseconds(passIntervalMs), stoppedOrChanged);
    }
}

void SchedulerThread::runPass(std::unique_lock<std::mutex> &lock)
{
    const QList<LaunchItem> due = takeDueItems();
    const Launcher launch = launcher;
    // Starting may take a while; a rebuild must not wait for it.
    lock.unlock();
    // A program being closed must not wait for every due item to start.
    for (const LaunchItem &item : due) {
        if (stopRequested.load(std::memory_order_acquire))
            break;
        launch(item);
    }
    lock.lock();
}

void SchedulerThread::runPassForTesting()
{
    std::unique_lock<std::mutex> lock(mutex);
    runPass(lock);
}

QList<LaunchItem> SchedulerThread::takeDueItems()
{
    // The clock is read once for all entries rather than once per entry:
    // a reading costs microseconds, which adds up to tens of milliseconds
    // over a long list. Read again at the end, it tells whether the minute
    // turned meanwhile; then the entries are looked at once more at the later
    // time, as the next pass would, so that none waits a whole interval for
    // a minute that began during the pass.
    QList<LaunchItem> due;
    const QTime now = clock();
    takeDueItemsAt(now, due);
    const QTime later = clock();
    if (!sameMinute(now, later))
        takeDueItemsAt(later, due);
    return due;
}

void SchedulerThread::takeDueItemsAt(const QTime &now, QList<LaunchItem> &due)
{
    for (Entry &entry : schedule) {
        const bool matches = dueAt(entry.item, now);
        if (matches && !entry.started) {
            // Set before the start, so a failing start is not retried
            // within the minute.
            entry.started = true;
            due.append(entry.item);
        } else if (!matches && entry.started) {
            entry.started = false;
        }
    }
}
