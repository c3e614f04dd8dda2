#include "launch/schedulerthread.h"

#include "launch/launcher.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <chrono>

#include <time.h>

namespace {

constexpr qint64 DayMs = 24 * 60 * 60 * 1000;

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

qint64 clockMs(clockid_t id)
{
    timespec now{};
    ::clock_gettime(id, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The record of an item in the state: what starts it and when, not its
// title, so that a renamed item keeps its last start.
QString stateKeyOf(const LaunchItem &item)
{
    // "type|HH:mm|location|args", or "-" for no time. Put together by hand:
    // formatting through QTime and arg() took most of a first pass over
    // thousands of items.
    QString key;
    key.reserve(10 + item.location.size() + item.args.size());
    key += QString::number(int(item.type));
    key += QLatin1Char('|');
    if (item.startTime.isValid()) {
        const int hour = item.startTime.hour();
        const int minute = item.startTime.minute();
        const char time[] = {char('0' + hour / 10), char('0' + hour % 10), ':',
                             char('0' + minute / 10), char('0' + minute % 10)};
        key += QLatin1String(time, 5);
    } else {
        key += QLatin1Char('-');
    }
    key += QLatin1Char('|');
    key += item.location;
    key += QLatin1Char('|');
    key += item.args;
    return key;
}

// A clock of the time of day only, made a wall clock: the day turns when a
// reading is half a day or more earlier than the one before.
SchedulerThread::WallClock fromTimeOfDay(SchedulerThread::Clock clock)
{
    struct Days
    {
        QTime last;
        qint64 count = 0;
    };
    auto days = std::make_shared<Days>();
    return [clock = std::move(clock), days]() -> QDateTime {
        const QTime now = clock();
        if (!now.isValid())
            return QDateTime();
        if (days->last.isValid() &&
            now.msecsSinceStartOfDay() <= days->last.msecsSinceStartOfDay() - DayMs / 2)
            ++days->count;
        days->last = now;
        return QDateTime(QDate(2027, 1, 4).addDays(days->count), now, Qt::UTC);
    };
}

} // namespace

SchedulerThread::SchedulerThread(const QList<LaunchItem> &items, QObject *parent)
    : SchedulerThread(items, WallClock([] { return QDateTime::currentDateTimeUtc(); }), QTimeZone(),
                      parent)
{}

SchedulerThread::SchedulerThread(const QList<LaunchItem> &items, Clock clockSeam, QObject *parent)
    : SchedulerThread(items, fromTimeOfDay(std::move(clockSeam)), QTimeZone::utc(), parent)
{}

SchedulerThread::SchedulerThread(const QList<LaunchItem> &items, WallClock clockSeam,
                                 QObject *parent)
    : SchedulerThread(items, std::move(clockSeam), QTimeZone(), parent)
{}

SchedulerThread::SchedulerThread(const QList<LaunchItem> &items, WallClock clockSeam,
                                 const QTimeZone &zoneSeam, QObject *parent)
    : QThread(parent)
    , wallClock(std::move(clockSeam))
    , awakeClock([] { return clockMs(CLOCK_MONOTONIC); })
    , elapsedClock([] { return clockMs(CLOCK_BOOTTIME); })
    , fixedZone(zoneSeam)
    , launcher([this](const LaunchItem &item) {
        const LaunchOutcome outcome = launchItem(item, LaunchContext::Scheduled);
        if (!outcome.started)
            emit scheduledStartFailed(itemDisplayName(item), outcome.reason);
        emit scheduledStartTried(item.identity, outcome.started, outcome.reason);
    })
    , stateFile(ScheduleState::fileFor(QFileInfo(configFilePath()).absoluteFilePath()))
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        zone = currentZone();
        havePrevious = read(&previous);
    }
    updateSchedule(items);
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
    wallClock = fromTimeOfDay(std::move(c));
    fixedZone = QTimeZone::utc();
    havePrevious = false;
}

void SchedulerThread::setClock(WallClock c)
{
    std::lock_guard<std::mutex> lock(mutex);
    wallClock = std::move(c);
    havePrevious = false;
}

void SchedulerThread::setSteadyClocks(SteadyClock awake, SteadyClock elapsed)
{
    std::lock_guard<std::mutex> lock(mutex);
    awakeClock = std::move(awake);
    elapsedClock = std::move(elapsed);
    // Counted from here on: the old clocks' readings mean nothing to these.
    if (havePrevious)
        havePrevious = read(&previous);
}

void SchedulerThread::setTimeZone(const QTimeZone &z)
{
    std::lock_guard<std::mutex> lock(mutex);
    fixedZone = z;
    const QTimeZone shown = currentZone();
    if (shown == zone)
        return;
    zone = shown;
    for (Entry &entry : schedule)
        entry.nextDueMs = nextDueFor(entry, previous.wallMs);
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

void SchedulerThread::setStateFile(const QString &path)
{
    std::lock_guard<std::mutex> lock(mutex);
    stateFile = path;
    stateLoaded = false;
    stateResolved = false;
    records.clear();
    // Another file may well be saved: what was held for the old one is
    // looked for again.
    stateUnsaved = false;
    unsavedProblemTold.clear();
    if (catchUpsHeld) {
        catchUpsHeld = false;
        catchUpWanted = true;
    }
}

void SchedulerThread::setCatchUpSpacing(int milliseconds)
{
    std::lock_guard<std::mutex> lock(mutex);
    catchUpSpacingMs = std::max(0, milliseconds);
}

void SchedulerThread::requestStop()
{
    std::lock_guard<std::mutex> lock(mutex);
    stopRequested = true;
    wakeUp.notify_all();
}

void SchedulerThread::catchUpNow()
{
    std::lock_guard<std::mutex> lock(mutex);
    catchUpWanted = true;
    wakeUp.notify_all();
}

void SchedulerThread::runOneClick(const QList<LaunchItem> &items,
                                  const LaunchSettingsSource &settings)
{
    emit oneClickFinished(oneClickLaunch(items, settings, &oneClick));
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

void SchedulerThread::updateSchedule(const QList<LaunchItem> &items)
{
    std::lock_guard<std::mutex> lock(mutex);
    const QDateTime now = wallClock();
    const qint64 nowMs = now.isValid() ? now.toMSecsSinceEpoch() : previous.wallMs;
    schedule = rebuiltSchedule(items, std::move(schedule), nowMs, &dropped);
    stateResolved = false;
    rebuiltAtMs = nowMs;
}

QList<SchedulerThread::Entry> SchedulerThread::rebuiltSchedule(const QList<LaunchItem> &items,
                                                               QList<Entry> previousEntries,
                                                               qint64 nowMs, QList<Entry> *gone)
{
    // An item that was scheduled before keeps its next due moment, so a
    // rebuild neither cancels a start still due in this pass nor repeats one
    // already made. Entries are taken one to one by the list entry they
    // stand for.
    QList<Entry> rebuilt;
    rebuilt.reserve(std::count_if(items.cbegin(), items.cend(), [](const LaunchItem &item) {
        return item.method == LaunchMethod::Scheduled;
    }));
    PreviousEntries known(std::move(previousEntries));
    // Most items share their time and days with others: each due moment is
    // worked out once per rebuild.
    QHash<qint64, qint64> nextByTime;
    const auto firstDue = [&](const Entry &entry) {
        const QTime time = entry.item.startTime;
        if (!time.isValid())
            return NotDue;
        const qint64 key = (time.hour() * 60 + time.minute()) * 256 + entry.item.options.days;
        const auto it = nextByTime.constFind(key);
        if (it != nextByTime.constEnd())
            return *it;
        const qint64 due = nextDueFor(entry, nowMs);
        nextByTime.insert(key, due);
        return due;
    };
    for (const LaunchItem &item : items) {
        if (item.method != LaunchMethod::Scheduled)
            continue;
        Entry entry{item, NotDue, QDate(), QString(), false};
        if (const Entry *before = known.take(item)) {
            entry.startedOn = before->startedOn;
            // Other days make another next due moment; the day it started
            // on still counts.
            entry.nextDueMs = before->item.options.days == item.options.days
                                  ? before->nextDueMs
                                  : nextDueFor(entry, nowMs);
        } else if (const Entry *removed = droppedEntry(*gone, item)) {
            // Put back by Undo: as it was. A due moment that passed meanwhile
            // is not made up by the next pass, which works it out anew.
            entry.startedOn = removed->startedOn;
            entry.nextDueMs = removed->nextDueMs;
            entry.restored = true;
        } else {
            // New to the schedule: its first start is its first due moment
            // after now, so an item added in its minute starts the next day.
            entry.nextDueMs = firstDue(entry);
        }
        rebuilt.append(std::move(entry));
    }
    *gone = known.untaken();
    return rebuilt;
}

bool SchedulerThread::read(Schedule::Readings *readings)
{
    const QDateTime wall = wallClock();
    if (!wall.isValid())
        return false;
    readings->wallMs = wall.toMSecsSinceEpoch();
    readings->awakeMs = awakeClock();
    readings->elapsedMs = elapsedClock();
    return true;
}

QTimeZone SchedulerThread::currentZone()
{
    return fixedZone.isValid() ? fixedZone : QTimeZone::systemTimeZone();
}

qint64 SchedulerThread::nextDueFor(const Entry &entry, qint64 afterMs) const
{
    const QDateTime next = Schedule::nextDueMoment(entry.item.startTime, entry.item.options.days,
                                                   QDateTime::fromMSecsSinceEpoch(afterMs, Qt::UTC),
                                                   zone, entry.startedOn);
    return next.isValid() ? next.toMSecsSinceEpoch() : NotDue;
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
            return stopRequested.load() || intervalChanged || catchUpWanted;
        };
        // A negative interval waits for the stop or a new interval alone.
        if (passIntervalMs < 0) {
            wakeUp.wait(lock, stoppedOrChanged);
        } else {
            wakeUp.wait_for(lock, std::chrono::milliseconds(waitMs()), stoppedOrChanged);
        }
    }
}

qint64 SchedulerThread::waitMs() const
{
    // Passes every interval see the clock being set; a due moment or a
    // catch-up start before then is not kept waiting for the next one. The
    // wall clock is not read again: the time since the pass is the steady
    // clock's.
    const qint64 awakeMs = awakeClock();
    const qint64 wallMs = previous.wallMs + (awakeMs - previous.awakeMs);
    qint64 ms = passIntervalMs;
    if (!catchUps.isEmpty())
        ms = std::min(ms, nextCatchUpAwakeMs - awakeMs);
    for (const Entry &entry : schedule) {
        if (entry.nextDueMs != NotDue)
            ms = std::min(ms, entry.nextDueMs - wallMs + 1);
    }
    return std::max<qint64>(ms, 1);
}

void SchedulerThread::runPass(std::unique_lock<std::mutex> &lock)
{
    const QList<Start> due = takeDueItems();
    const Schedule::Readings now = previous;
    Start catchUp;
    qint64 missedMs = 0;
    bool catching = havePrevious && takeCatchUp(now.awakeMs, &catchUp, &missedMs);
    // Written down before anything starts: a program ended while it starts
    // them must not start them again, after a restart, as missed.
    if (!saveState(lock) && catching) {
        // Made up but not written down, it would be made up again at every
        // start of the program.
        unrecord({catchUp});
        catching = false;
        catchUps.clear();
        catchUpsHeld = true;
    }
    const QTimeZone shownZone = zone;
    const Launcher launch = launcher;
    // Starting may take a while; a rebuild must not wait for it.
    lock.unlock();
    // A program being closed must not wait for every due item to start.
    qsizetype made = 0;
    for (; made < due.size(); ++made) {
        if (stopRequested.load(std::memory_order_acquire))
            break;
        launch(due.at(made).item);
    }
    if (catching && !stopRequested.load(std::memory_order_acquire)) {
        const QDateTime missed = QDateTime::fromMSecsSinceEpoch(missedMs, shownZone);
        const QDateTime started = QDateTime::fromMSecsSinceEpoch(now.wallMs, shownZone);
        const QString when = missed.date() == started.date()
                                 ? missed.toString(QStringLiteral("HH:mm"))
                                 : missed.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        qCInfo(lcLaunch).noquote().nospace()
            << started.toString(Qt::ISODate) << " scheduled " << itemDisplayName(catchUp.item)
            << ": caught up (missed at " << when << ')';
        launch(catchUp.item);
        catching = false;
    }
    lock.lock();
    // Stopped on the way: the starts not made are still missed, for the
    // next run of the program to catch up.
    QList<Start> notMade = due.mid(made);
    if (catching)
        notMade.append(catchUp);
    if (!notMade.isEmpty()) {
        unrecord(notMade);
        // A rebuild while starting leaves the records to be matched to the
        // list again; there is no next pass to do it.
        if (!stateResolved)
            resolveState(now.wallMs);
        saveState(lock);
    }
}

void SchedulerThread::runPassForTesting()
{
    std::unique_lock<std::mutex> lock(mutex);
    runPass(lock);
}

QList<SchedulerThread::Start> SchedulerThread::takeDueItems()
{
    QList<Start> due;
    Schedule::Readings now;
    if (!read(&now))
        return due;
    const QTimeZone shown = currentZone();
    if (shown != zone) {
        // Moved to another zone: every due moment is another instant.
        zone = shown;
        recompute = true;
    }
    Schedule::PassWindow window;
    if (havePrevious) {
        window = Schedule::passWindow(previous, now);
    } else {
        // A new clock: its first minute is still to come.
        window.fromMs = now.wallMs - now.wallMs % 60000 - 1;
        window.toMs = now.wallMs;
        recompute = true;
    }
    if (window.clockSetBack)
        recompute = true;
    if (window.wantsCatchUp())
        catchUpWanted = true;
    previous = now;
    havePrevious = true;
    resolveState(now.wallMs);

    for (Entry &entry : schedule) {
        // Put back by Undo within the minute it was due in, and not started
        // for it: it still is.
        const bool keptByUndo =
            entry.restored && entry.nextDueMs != NotDue && window.toMs < entry.nextDueMs + 60000;
        entry.restored = false;
        if (recompute || (entry.nextDueMs <= window.fromMs && !keptByUndo))
            entry.nextDueMs = nextDueFor(entry, window.fromMs);
        if (entry.nextDueMs > window.toMs)
            continue;
        if (entry.item.options.enabled) {
            entry.startedOn = QDateTime::fromMSecsSinceEpoch(entry.nextDueMs, zone).date();
            Start start{entry.item, entry.stateKey, 0};
            if (!entry.stateKey.isEmpty())
                start.lastStartBeforeMs = recordStart(entry.stateKey, now.wallMs);
            due.append(std::move(start));
        }
        entry.nextDueMs = nextDueFor(entry, window.toMs);
    }
    recompute = false;

    if (catchUpWanted) {
        catchUpWanted = false;
        // Held while the records cannot be saved; the save that succeeds
        // asks for another look.
        if (!catchUpsHeld)
            findMissedStarts(now.wallMs);
    }
    return due;
}

void SchedulerThread::resolveState(qint64 nowMs)
{
    if (!stateLoaded) {
        stateLoaded = true;
        if (!stateFile.isEmpty()) {
            QString problem;
            records = ScheduleState::load(stateFile, &problem);
            if (!problem.isEmpty())
                qCWarning(lcLaunch).noquote() << "schedule state:" << problem;
        }
    }
    if (stateResolved)
        return;
    stateResolved = true;
    // Equal items are told apart by their place among each other.
    QHash<QString, int> seen;
    for (Entry &entry : schedule) {
        const QString base = stateKeyOf(entry.item);
        const int occurrence = seen[base]++;
        entry.stateKey =
            occurrence == 0 ? base : base + QLatin1Char('#') + QString::number(occurrence);
        auto it = records.find(entry.stateKey);
        if (it == records.end()) {
            // Never seen before: nothing before it came into the schedule
            // is made up.
            records.insert(entry.stateKey, {0, std::min(nowMs, rebuiltAtMs)});
            stateDirty = true;
        } else {
            // One copy of the text, not two, for each of thousands of items.
            entry.stateKey = it.key();
        }
    }
}

void SchedulerThread::findMissedStarts(qint64 nowMs)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs, Qt::UTC);
    const QDateTime dayBefore = now.addMSecs(-DayMs);
    for (Entry &entry : schedule) {
        const ItemOptions &options = entry.item.options;
        if (!options.enabled || !options.catchUp || entry.stateKey.isEmpty())
            continue;
        const bool queued = std::any_of(catchUps.cbegin(), catchUps.cend(), [&](const CatchUp &c) {
            return c.identity == entry.item.identity;
        });
        if (queued)
            continue;
        const ScheduleState::Record record = records.value(entry.stateKey);
        const qint64 since = std::max(record.lastStartMs, record.firstSeenMs);
        const QDateTime missed =
            Schedule::latestDueMoment(entry.item.startTime, options.days, dayBefore, now, zone);
        if (since != 0 && missed.isValid() && missed.toMSecsSinceEpoch() > since)
            catchUps.append({entry.item.identity, missed.toMSecsSinceEpoch()});
    }
}

bool SchedulerThread::takeCatchUp(qint64 awakeMs, Start *start, qint64 *missedMs)
{
    while (!catchUps.isEmpty() && awakeMs >= nextCatchUpAwakeMs) {
        const CatchUp next = catchUps.takeFirst();
        const auto entry = std::find_if(schedule.begin(), schedule.end(), [&](const Entry &e) {
            return e.item.identity == next.identity && e.item.options.enabled &&
                   e.item.options.catchUp;
        });
        if (entry == schedule.end() || entry->stateKey.isEmpty())
            continue;
        // Looked at again now that its turn has come: its own minute may
        // have come while it waited, and a start since the one missed
        // leaves nothing to make up.
        const ScheduleState::Record record = records.value(entry->stateKey);
        if (std::max(record.lastStartMs, record.firstSeenMs) >= next.missedMs)
            continue;
        start->item = entry->item;
        start->stateKey = entry->stateKey;
        start->lastStartBeforeMs = recordStart(entry->stateKey, previous.wallMs);
        *missedMs = next.missedMs;
        // The day it made up counts as started, never a later one it
        // already started on.
        const QDate missedOn = QDateTime::fromMSecsSinceEpoch(next.missedMs, zone).date();
        if (!entry->startedOn.isValid() || entry->startedOn < missedOn)
            entry->startedOn = missedOn;
        nextCatchUpAwakeMs = awakeMs + catchUpSpacingMs;
        return true;
    }
    return false;
}

qint64 SchedulerThread::recordStart(const QString &key, qint64 lastStartMs)
{
    ScheduleState::Record &record = records[key];
    const qint64 before = record.lastStartMs;
    // A clock set back must not make a start look older than one already
    // written down: the later one decides what is missed.
    record.lastStartMs = std::max(before, lastStartMs);
    stateDirty = true;
    return before;
}

void SchedulerThread::unrecord(const QList<Start> &notMade)
{
    for (const Start &start : notMade) {
        if (start.stateKey.isEmpty())
            continue;
        const auto it = records.find(start.stateKey);
        if (it != records.end()) {
            it->lastStartMs = start.lastStartBeforeMs;
            stateDirty = true;
        }
    }
}

bool SchedulerThread::saveState(std::unique_lock<std::mutex> &lock)
{
    if (stateFile.isEmpty())
        return true;
    if (!stateDirty || !stateResolved)
        return !stateUnsaved;
    stateDirty = false;
    // Only the items in the list: records of removed ones go.
    ScheduleState::Records current;
    for (const Entry &entry : std::as_const(schedule)) {
        if (!entry.stateKey.isEmpty())
            current.insert(entry.stateKey, records.value(entry.stateKey));
    }
    const QString path = stateFile;
    lock.unlock();
    QString problem;
    const bool saved = ScheduleState::save(path, current, &problem);
    lock.lock();
    if (saved) {
        stateUnsaved = false;
        unsavedProblemTold.clear();
        if (catchUpsHeld) {
            catchUpsHeld = false;
            catchUpWanted = true;
            wakeUp.notify_all();
        }
        return true;
    }
    // Tried again at the next pass, whether or not anything else changes.
    stateDirty = true;
    stateUnsaved = true;
    if (problem != unsavedProblemTold) {
        unsavedProblemTold = problem;
        qCWarning(lcLaunch).noquote() << "schedule state not saved:" << problem
                                      << "- missed starts are not caught up until it can be saved";
    }
    return false;
}
