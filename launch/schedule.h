#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QTime>
#include <QTimeZone>

// When a scheduled item is due, as plain functions of the clock's readings, so
// that every rule about days, daylight saving and clock changes can be tried
// with any date, zone and jump.
//
// A due moment is a local date and time in a zone: the item's hour and
// minute on each of its days, never "the last one plus 24 hours", which
// drifts by an hour across every change of daylight saving time.
namespace Schedule {

// Days as ItemOptions holds them: bit 0 Monday ... bit 6 Sunday.
bool runsOn(quint8 days, const QDate &date);

// The moment an item set for time (hour and minute; seconds are ignored) is
// due on date, in zone; invalid when time is. A time the day does not have
// (the spring gap) is due at the first minute after the gap; a time the day
// has twice (the autumn repeat) is due at the first of the two only.
QDateTime dueMomentOn(const QDate &date, const QTime &time, const QTimeZone &zone);

// The due moments of an item in the window (from, to]: later than from, no
// later than to, earliest first. Days say on which local dates it runs.
// Empty when the window is empty or backwards.
QList<QDateTime> dueMoments(const QTime &time, quint8 days, const QDateTime &from,
                            const QDateTime &to,
                            const QTimeZone &zone = QTimeZone::systemTimeZone());

// The first due moment later than after whose local date is not skipDate
// (the day it has already started on); invalid when there is none (no days,
// no valid time).
QDateTime nextDueMoment(const QTime &time, quint8 days, const QDateTime &after,
                        const QTimeZone &zone = QTimeZone::systemTimeZone(),
                        const QDate &skipDate = QDate());

// The latest due moment in (from, to]; invalid when there is none.
QDateTime latestDueMoment(const QTime &time, quint8 days, const QDateTime &from,
                          const QDateTime &to, const QTimeZone &zone = QTimeZone::systemTimeZone());

// Three readings taken together at one pass, in milliseconds: the wall clock
// (since the epoch), a clock that stops while the machine sleeps, and one
// that does not. The last two are never set by anyone.
struct Readings
{
    qint64 wallMs = 0;
    qint64 awakeMs = 0;
    qint64 elapsedMs = 0;
};

// What a pass makes of the time since the one before it.
struct PassWindow
{
    // Due moments in (fromMs, toMs] are started now.
    qint64 fromMs = 0;
    qint64 toMs = 0;
    // The wall clock moved by other than the time that passed, beyond what
    // a clock kept in step by small corrections does.
    bool clockSetBack = false;
    bool clockSetForward = false;
    // Set forward so far that it is a correction, not time to make up.
    bool clockCorrected = false;
    // The machine slept since the last pass.
    bool slept = false;

    // Whether starts missed meanwhile are worth looking for.
    bool wantsCatchUp() const { return clockSetBack || clockSetForward || slept; }
};

// The most the wall clock may differ from the time that passed without
// counting as set, and the least a sleep must last to count as one.
constexpr qint64 JumpToleranceMs = 5000;
// A clock set forward by less than this has its skipped minutes started at
// once, as cron does; by this or more it was wrong before, and nothing it
// jumped over is replayed.
constexpr qint64 CorrectionMs = 3 * 60 * 60 * 1000;

PassWindow passWindow(const Readings &previous, const Readings &now);

} // namespace Schedule
