#include "launch/schedulerthread.h"

#include "launch/launcher.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

#include <algorithm>

namespace {

// Everything that decides when and how an item starts. The title is left out:
// it is the only field edited in place, and neither scheduling nor starting
// reads it.
bool sameLaunchData(const LaunchItem &a, const LaunchItem &b)
{
    return a.type == b.type && a.location == b.location && a.args == b.args &&
           a.method == b.method && a.startTime == b.startTime;
}

} // namespace

SchedulerThread::SchedulerThread(QObject *parent)
    : SchedulerThread([] { return QTime::currentTime(); }, parent)
{}

SchedulerThread::SchedulerThread(Clock clock, QObject *parent)
    : QThread(parent)
    , clock(std::move(clock))
    , launcher(launchItem)
{
    updateSchedule();
}

SchedulerThread::~SchedulerThread()
{
    requestStop();
    wait();
}

void SchedulerThread::setClock(Clock c)
{
    QMutexLocker lock(&mutex);
    clock = std::move(c);
}

void SchedulerThread::setPassInterval(int milliseconds)
{
    QMutexLocker lock(&mutex);
    passIntervalMs = milliseconds;
}

void SchedulerThread::setLauncher(Launcher l)
{
    QMutexLocker lock(&mutex);
    launcher = std::move(l);
}

void SchedulerThread::requestStop()
{
    QMutexLocker lock(&mutex);
    stopRequested = true;
    wakeUp.wakeAll();
}

void SchedulerThread::runOneClick()
{
    oneClickLaunch();
}

void SchedulerThread::updateSchedule()
{
    QMutexLocker lock(&mutex);
    // An item that was scheduled before keeps its flag, so a rebuild neither
    // cancels a start still due in this minute nor repeats one already made.
    // Entries are taken one to one, so equal items stay distinct.
    QList<Entry> previous = std::move(schedule);
    schedule.clear();
    for (const LaunchItem &item : std::as_const(AppConfig.launchList)) {
        if (item.method != LaunchMethod::Scheduled)
            continue;
        Entry entry{item, false};
        const auto known = std::find_if(previous.begin(), previous.end(), [&](const Entry &old) {
            return sameLaunchData(old.item, item);
        });
        if (known != previous.end()) {
            entry.started = known->started;
            previous.erase(known);
        } else {
            // New to the schedule: being due in this very minute counts as
            // started, so its first start is at that minute of the next day.
            entry.started = matchesNow(item);
        }
        schedule.append(entry);
    }
}

void SchedulerThread::run()
{
    QMutexLocker lock(&mutex);
    while (!stopRequested) {
        const QList<LaunchItem> due = takeDueItems();
        const Launcher launch = launcher;
        // Starting may take a while; a rebuild must not wait for it.
        lock.unlock();
        for (const LaunchItem &item : due)
            launch(item);
        lock.relock();
        if (stopRequested)
            break;
        wakeUp.wait(&mutex, QDeadlineTimer(passIntervalMs));
    }
}

QList<LaunchItem> SchedulerThread::takeDueItems()
{
    QList<LaunchItem> due;
    for (Entry &entry : schedule) {
        const bool matches = matchesNow(entry.item);
        if (matches && !entry.started) {
            // Set before the start, so a failing start is not retried
            // within the minute.
            entry.started = true;
            due.append(entry.item);
        } else if (!matches && entry.started) {
            entry.started = false;
        }
    }
    return due;
}

bool SchedulerThread::matchesNow(const LaunchItem &item) const
{
    const QTime now = clock();
    // A null or out-of-range time has no hour and minute; it would otherwise
    // compare equal to any other such time.
    if (!item.startTime.isValid() || !now.isValid())
        return false;
    return item.startTime.hour() == now.hour() && item.startTime.minute() == now.minute();
}
