#pragma once

#include "app/config.h"

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>

// The launch journal: one info line per start attempt, a warning for each
// one that failed. Desktop sessions keep a program's standard error in the
// user's journal; QT_LOGGING_RULES="tessaldrin.launch=false" silences it.
Q_DECLARE_LOGGING_CATEGORY(lcLaunch)

// Why a start was made, as the journal names it.
enum class LaunchContext { Manual, Scheduled, OneClick };

// Whether a start could be made and, if not, why in the user's words.
struct LaunchOutcome
{
    // Nothing went wrong: also true for a program left alone because it
    // already runs, which is no failure to warn of.
    bool started = true;
    QString reason;
    // Not started again: the program already runs for this user (reason
    // says so too).
    bool alreadyRunning = false;

    static LaunchOutcome failed(const QString &reason) { return {false, reason}; }
};

// What a one-click run did: how many items it tried and which failed.
struct OneClickReport
{
    struct Failure
    {
        QString name; // the title, or the location when the title is empty
        QString reason;
    };

    int attempted = 0;
    // The enabled manual items the run meant to start, web sites included.
    int total = 0;
    QList<Failure> failures;
    // Items left alone because they already ran, by name; counted as
    // attempted, not as failures.
    QStringList alreadyRunning;
    // The program began to exit during a pause; nothing more was started.
    bool stoppedByExit = false;
    // The user stopped it in a pause; nothing more was started.
    bool stopped = false;
};

// Follows one-click runs as they go and stops them. Lives on the thread the
// runs are made on (the GUI thread), so everything it tells comes while the
// run waits or works there.
class OneClickControl : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    bool isStopRequested() const { return stopRequest; }
    // Cleared by each run as it begins: a stop is meant for the run under
    // way only.
    void clearStopRequest() { stopRequest = false; }

public slots:
    // Nothing more is started: the pause under way ends at once, and the
    // items and web sites still to come are left alone.
    void requestStop();

signals:
    // Items first to last (numbered from 1) of total are about to start;
    // more than one only for the web sites, which open together.
    void starting(int first, int last, int total, const QStringList &names);
    // One item's start was tried; identity is the item's own.
    void itemTried(quint64 identity, const QString &name, bool started, const QString &reason);
    // The run waits for an item's window or for the network; text says
    // what for, in the user's words.
    void waiting(const QString &text);
    void stopRequested();

private:
    bool stopRequest = false;
};

// Starts one item by its type, on the calling thread, and returns at once.
// Checks that cost no more than a system call are made first; a file or web
// site counts as started once the desktop's handler has been started. Except
// for a start by hand, a program item that asks for it is left alone when
// its program already runs for this user.
LaunchOutcome launchItem(const LaunchItem &item, LaunchContext context = LaunchContext::Manual);
// Opens the addresses in the browser chosen in settings; one outcome per
// address, in order.
QList<LaunchOutcome> openWebsites(const QStringList &urls, const LaunchSettings &settings,
                                  LaunchContext context = LaunchContext::Manual);
// The settings as they stand whenever asked: a one-click run reads them
// after every item, since the user may change them during a pause.
using LaunchSettingsSource = std::function<LaunchSettings()>;
// Starts every enabled manual item of items in list order with a pause after
// each (its own, else the one of the settings), then opens the enabled manual web
// sites together. An item that waits for the network is started once the
// network is online, one that waits for its window is followed by that wait
// in place of the pause, each wait at most the item's limit; what cannot be
// watched here falls back to the pause, said once a run in the journal. Waits in local event loops,
// so it must run on a thread with an event loop (the GUI thread). Once the
// application is exiting, or once control was asked to stop, it starts
// nothing more.
OneClickReport oneClickLaunch(const QList<LaunchItem> &items, const LaunchSettingsSource &settings,
                              OneClickControl *control = nullptr);
// The same with settings that stay as they are.
OneClickReport oneClickLaunch(const QList<LaunchItem> &items, const LaunchSettings &settings,
                              OneClickControl *control = nullptr);
// How long oneClickLaunch() on config may last: its pauses, one after every
// enabled manual item (its own where it has one), web sites included, and
// the longest its waits for windows and the network may take. Without
// waits that is also how long it lasts at the least. Bounded to a day.
int oneClickRunMilliseconds(const Configuration &config);

// What the user is told after a one-click run: the status-bar text, and the
// notification text (empty when everything started).
QString oneClickStatusText(const OneClickReport &report);
QString oneClickFailureText(const OneClickReport &report);
// How an item is named to the user: its title, or its location without one.
QString itemDisplayName(const LaunchItem &item);

// The background-tab script for Internet Explorer, as written to ie.js.
QByteArray internetExplorerScript(const QStringList &urls);
// The URL handed to the desktop for a file item: relative paths are taken
// from the working directory, "~/" from the home folder.
QUrl fileItemUrl(const QString &location);
// The URL handed to the desktop for a web site item.
QUrl websiteItemUrl(const QString &location);
// The program a program item starts: a relative path with a folder is taken
// from the working directory, as the user sees it, not from the folder the
// program is started in; a bare name is left to the search path.
QString programItemPath(const QString &location);
// The one-click pause in milliseconds, bounded so it cannot overflow.
int pauseMilliseconds(qint32 seconds);
