#include "launch/schedule.h"

#include <algorithm>

namespace Schedule {

namespace {

constexpr qint64 DayMs = 24 * 60 * 60 * 1000;

// The zone's offset from UTC at an instant, in milliseconds.
qint64 offsetAt(const QTimeZone &zone, qint64 utcMs)
{
    return qint64(zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC))) * 1000;
}

// The instant of the due moment on date, as milliseconds since the epoch.
// A local time can stand for no instant, one or two; the offsets a day
// before and a day after are the only ones it can have (zones change at
// most once a day).
bool dueMsOn(const QDate &date, const QTime &time, const QTimeZone &zone, qint64 *result)
{
    if (!date.isValid() || !time.isValid())
        return false;
    const qint64 wall =
        QDateTime(date, QTime(time.hour(), time.minute()), Qt::UTC).toMSecsSinceEpoch();
    if (!zone.isValid()) {
        *result = wall;
        return true;
    }
    const qint64 before = offsetAt(zone, wall - DayMs);
    const qint64 after = offsetAt(zone, wall + DayMs);
    if (before == after) {
        // No change within a day either side, as on nearly every day: the
        // one offset there is.
        *result = wall - before;
        return true;
    }
    bool found = false;
    for (const qint64 offset :
         {before, after, offsetAt(zone, wall - before), offsetAt(zone, wall - after)}) {
        const qint64 instant = wall - offset;
        if (offsetAt(zone, instant) == offset && (!found || instant < *result)) {
            *result = instant;
            found = true;
        }
    }
    if (found)
        return true;
    // In the gap: the clocks went forward over this time. The first minute
    // after the gap is the change itself.
    const qint64 earliest = wall - std::max(before, after) - 1;
    const QTimeZone::OffsetData change =
        zone.nextTransition(QDateTime::fromMSecsSinceEpoch(earliest, Qt::UTC));
    if (!change.atUtc.isValid())
        return false;
    *result = change.atUtc.toMSecsSinceEpoch();
    return true;
}

QDate localDate(qint64 utcMs, const QTimeZone &zone)
{
    return QDateTime::fromMSecsSinceEpoch(utcMs, zone.isValid() ? zone : QTimeZone::utc()).date();
}

QDateTime inZone(qint64 utcMs, const QTimeZone &zone)
{
    return QDateTime::fromMSecsSinceEpoch(utcMs, zone.isValid() ? zone : QTimeZone::utc());
}

} // namespace

bool runsOn(quint8 days, const QDate &date)
{
    const int day = date.dayOfWeek();
    return day >= 1 && day <= 7 && (days & (1u << (day - 1))) != 0;
}

QDateTime dueMomentOn(const QDate &date, const QTime &time, const QTimeZone &zone)
{
    qint64 ms = 0;
    if (!dueMsOn(date, time, zone, &ms))
        return QDateTime();
    return inZone(ms, zone);
}

QList<QDateTime> dueMoments(const QTime &time, quint8 days, const QDateTime &from,
                            const QDateTime &to, const QTimeZone &zone)
{
    QList<QDateTime> moments;
    if (!time.isValid() || !from.isValid() || !to.isValid() || (days & 0x7f) == 0)
        return moments;
    const qint64 fromMs = from.toMSecsSinceEpoch();
    const qint64 toMs = to.toMSecsSinceEpoch();
    if (toMs <= fromMs)
        return moments;
    // A moment's local date lies within a day of the instant's date in any
    // zone; the dates on both edges are looked at one more day out.
    const QDate last = localDate(toMs, zone).addDays(1);
    for (QDate date = localDate(fromMs, zone).addDays(-1); date <= last; date = date.addDays(1)) {
        qint64 ms = 0;
        if (runsOn(days, date) && dueMsOn(date, time, zone, &ms) && ms > fromMs && ms <= toMs)
            moments.append(inZone(ms, zone));
    }
    return moments;
}

QDateTime nextDueMoment(const QTime &time, quint8 days, const QDateTime &after,
                        const QTimeZone &zone, const QDate &skipDate)
{
    if (!time.isValid() || !after.isValid() || (days & 0x7f) == 0)
        return QDateTime();
    const qint64 afterMs = after.toMSecsSinceEpoch();
    const QDate first = localDate(afterMs, zone).addDays(-1);
    // Two weeks hold every weekday twice, whatever the gaps.
    for (QDate date = first; date <= first.addDays(15); date = date.addDays(1)) {
        qint64 ms = 0;
        if (date != skipDate && runsOn(days, date) && dueMsOn(date, time, zone, &ms) &&
            ms > afterMs)
            return inZone(ms, zone);
    }
    return QDateTime();
}

QDateTime latestDueMoment(const QTime &time, quint8 days, const QDateTime &from,
                          const QDateTime &to, const QTimeZone &zone)
{
    if (!time.isValid() || !from.isValid() || !to.isValid() || (days & 0x7f) == 0)
        return QDateTime();
    const qint64 fromMs = from.toMSecsSinceEpoch();
    const qint64 toMs = to.toMSecsSinceEpoch();
    const QDate earliest = localDate(fromMs, zone).addDays(-1);
    for (QDate date = localDate(toMs, zone).addDays(1); date >= earliest; date = date.addDays(-1)) {
        qint64 ms = 0;
        if (runsOn(days, date) && dueMsOn(date, time, zone, &ms) && ms > fromMs && ms <= toMs)
            return inZone(ms, zone);
    }
    return QDateTime();
}

PassWindow passWindow(const Readings &previous, const Readings &now)
{
    PassWindow window;
    window.toMs = now.wallMs;
    const qint64 awake = std::max<qint64>(0, now.awakeMs - previous.awakeMs);
    const qint64 elapsed = std::max<qint64>(awake, now.elapsedMs - previous.elapsedMs);
    const qint64 drift = (now.wallMs - previous.wallMs) - elapsed;
    window.slept = elapsed - awake > JumpToleranceMs;
    window.clockSetBack = drift < -JumpToleranceMs;
    window.clockSetForward = drift > JumpToleranceMs;
    window.clockCorrected = drift >= CorrectionMs;
    // What the clock passed over while set back, set right or asleep is not
    // started here: only the time the program was awake to see counts, and
    // the rest is left to catch-up. Set forward a little, the skipped minutes
    // are started now.
    if (window.clockSetBack || window.clockCorrected || window.slept)
        window.fromMs = now.wallMs - awake;
    else
        window.fromMs = previous.wallMs;
    window.fromMs = std::min(window.fromMs, window.toMs);
    return window;
}

} // namespace Schedule
