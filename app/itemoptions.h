#pragma once

#include <QJsonObject>
#include <QtGlobal>

// What the user chose for one item beyond what settings.tsdat holds. Older
// copies of the program read the list without these, so they live in a file
// of their own beside it; an item without an entry there has the defaults
// below.
struct ItemOptions
{
    enum class WaitFor { None, Window, Network };

    // Days as Qt numbers them: bit 0 is Monday (Qt::Monday == 1), bit 6
    // Sunday.
    static constexpr quint8 AllDays = 0x7f;

    // A disabled item is passed over by the one-click run and the scheduler;
    // starting it by hand still works.
    bool enabled = true;
    quint8 days = AllDays;
    // A scheduled start missed while the program was not running is made
    // once, later.
    bool catchUp = false;
    // Seconds the one-click run waits after this item; below zero, the
    // global pause.
    qint32 pauseAfterSec = -1;
    bool skipIfRunning = false;
    WaitFor waitFor = WaitFor::None;
    qint32 waitLimitSec = 60;
    // Keys of the item's entry this version does not know, kept as read so
    // that a newer copy's options survive a save by this one.
    QJsonObject unknownKeys;

    bool runsOn(int dayOfWeek) const
    {
        return dayOfWeek >= 1 && dayOfWeek <= 7 && (days & (1u << (dayOfWeek - 1))) != 0;
    }
    bool hasGlobalPause() const { return pauseAfterSec < 0; }

    bool operator==(const ItemOptions &other) const
    {
        return enabled == other.enabled && days == other.days && catchUp == other.catchUp &&
               pauseAfterSec == other.pauseAfterSec && skipIfRunning == other.skipIfRunning &&
               waitFor == other.waitFor && waitLimitSec == other.waitLimitSec &&
               unknownKeys == other.unknownKeys;
    }
    bool operator!=(const ItemOptions &other) const { return !(*this == other); }
};
