#pragma once

#include <QHash>
#include <QString>

// What the one-click run looks at on the desktop while it waits for an item:
// the top-level windows the window manager lists, and whether the network
// is online. The core cannot see either (the window system and the system
// bus are the user interface's), so the program installs a watcher of the
// real desktop; with none installed nothing can be watched, and the run
// falls back to its pauses.
class StartWatch
{
public:
    enum class Network {
        Online,
        Offline,
        // No answer yet: ask again.
        Pending,
        // Nothing here tells: see networkUnobservable().
        Unobservable,
    };

    StartWatch() = default;
    virtual ~StartWatch();
    StartWatch(const StartWatch &) = delete;
    StartWatch &operator=(const StartWatch &) = delete;

    // Why windows cannot be watched here, for the journal; empty when they
    // can.
    virtual QString windowsUnobservable() = 0;
    // Every top-level window the window manager lists now, with the id of
    // the process it says it belongs to (0 where it names none).
    virtual QHash<quint32, qint64> clientWindows() = 0;

    // The network as last heard of. Asking starts a new question where
    // none is under way; the answer comes through the event loop.
    virtual Network network() = 0;
    // Why the network cannot be watched, once network() said so.
    virtual QString networkUnobservable() = 0;

    static StartWatch &instance();
    // Installs watch (not owned); nullptr restores the one that sees
    // nothing.
    static void install(StartWatch *watch);
};
