/*
 * Edits one Configuration and keeps its watchers in step through signals. Calls that shift rows
 * check them first, then signal on both sides of the change, so watchers see the old list in the
 * first signal and the new one in the second. Edits within a row signal only afterwards.
 */
#include "app/launchlist.h"

LaunchList::LaunchList(QObject *parent)
    : QObject(parent)
{}

int LaunchList::rowOf(quint64 identity) const
{
    for (int row = 0; row < size(); ++row) {
        if (config.launchList.at(row).identity == identity)
            return row;
    }
    return -1;
}

bool LaunchList::contains(const QString &title, const QString &location, int exceptRow) const
{
    for (int row = 0; row < size(); ++row) {
        const LaunchItem &item = config.launchList.at(row);
        if (row != exceptRow && item.title == title && item.location == location)
            return true;
    }
    return false;
}

bool LaunchList::insert(int row, const LaunchItem &item)
{
    // Row size() appends, which holds() would refuse.
    if (row < 0 || row > size())
        return false;
    emit aboutToInsert(row);
    config.launchList.insert(row, item);
    emit inserted(row);
    return true;
}

LaunchItem LaunchList::remove(int row)
{
    if (!holds(row))
        return LaunchItem();
    emit aboutToRemove(row);
    LaunchItem item = config.launchList.takeAt(row);
    emit removed(row);
    return item;
}

bool LaunchList::move(int from, int to)
{
    if (!holds(from) || !holds(to) || from == to)
        return false;
    emit aboutToMove(from, to);
    // The target row counts once the item is out: moving 0 to 2 in A, B, C gives B, C, A.
    config.launchList.move(from, to);
    emit moved(from, to);
    return true;
}

bool LaunchList::replace(int row, const LaunchItem &item)
{
    if (!holds(row))
        return false;
    LaunchItem &kept = config.launchList[row];
    // Saved first, as the assignment below overwrites it.
    const quint64 identity = kept.identity;
    kept = item;
    kept.identity = identity;
    emit changed(row);
    return true;
}

bool LaunchList::rename(int row, const QString &title)
{
    if (!holds(row))
        return false;
    config.launchList[row].title = title;
    emit renamed(row);
    return true;
}

void LaunchList::setSettings(const LaunchSettings &settings)
{
    if (settings == config.settings())
        return;
    config.setSettings(settings);
    emit settingsChanged();
}

void LaunchList::reset(const Configuration &configuration)
{
    emit aboutToReset();
    // Replaces the settings too, without settingsChanged: whoever follows them must also heed
    // wasReset.
    config = configuration;
    emit wasReset();
}
