#pragma once

#include "app/config.h"

#include <QObject>

// The running program's launch list and its settings: the one object that
// changes them. The table shows it and the window edits it; whoever needs
// the items on another thread (the scheduler) takes copies.
//
// Every change is a single call that tells its watchers before and after,
// and each has an inverse that puts the list back as it was: insert and
// remove at a row, move from and to, replace with the old item, settings
// with the old settings. Rows are counted from 0 in list order.
class LaunchList : public QObject
{
    Q_OBJECT

public:
    explicit LaunchList(QObject *parent = nullptr);

    const QList<LaunchItem> &items() const { return config.launchList; }
    int size() const { return int(config.launchList.size()); }
    bool isEmpty() const { return config.launchList.isEmpty(); }
    // row must be one of the list's.
    const LaunchItem &at(int row) const { return config.launchList.at(row); }
    // The items and settings together, in the form settings.tsdat holds.
    const Configuration &configuration() const { return config; }

    LaunchSettings settings() const { return config.settings(); }
    BrowserType browserType() const { return config.browserType; }
    QString browserPath() const { return config.browserPath; }
    qint32 oneClickPauseSec() const { return config.oneClickPauseSec; }

    // The row of the item with identity; -1 when no item has it.
    int rowOf(quint64 identity) const;
    // Whether an item other than the one at exceptRow has this title and
    // location: the two make an item what it is, so no two may share them.
    // Compared exactly, case included.
    bool contains(const QString &title, const QString &location, int exceptRow = -1) const;

    // Puts item at row (0 to size()); false, and no change, for another row.
    // Takes the item as it is, identity included, so that a removed item
    // put back is the same item again.
    bool insert(int row, const LaunchItem &item);
    // Takes the item at row out of the list and returns it; for a row not in
    // the list nothing changes and a new empty item is returned.
    LaunchItem remove(int row);
    // Moves the item at from so that it ends up at row to; false, and no
    // change, when either is not in the list or they are the same.
    bool move(int from, int to);
    // Puts item's data in place of the item at row, which keeps its
    // identity: an edit, not another item. False for a row not in the list.
    bool replace(int row, const LaunchItem &item);
    // Gives the item at row another title. False for a row not in the list.
    bool rename(int row, const QString &title);
    void setSettings(const LaunchSettings &settings);
    // Everything at once, as a list is loaded.
    void reset(const Configuration &configuration);

signals:
    void aboutToInsert(int row);
    void inserted(int row);
    void aboutToRemove(int row);
    void removed(int row);
    void aboutToMove(int from, int to);
    void moved(int from, int to);
    // Any field of the item at row may have changed.
    void changed(int row);
    // Only the title of the item at row changed.
    void renamed(int row);
    void settingsChanged();
    void aboutToReset();
    void wasReset();

private:
    bool holds(int row) const { return row >= 0 && row < size(); }

    Configuration config;
};
