#pragma once

#include "launch/startwatch.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>

#include <memory>

// Watches the real desktop for the one-click run: the windows through the
// X server's window manager (_NET_CLIENT_LIST and each window's
// _NET_WM_PID), the network through NetworkManager's State on the system
// bus. Under Wayland, or with a window manager that lists no windows, the
// windows cannot be watched; without NetworkManager, the network cannot.
class DesktopWatch final : public QObject, public StartWatch
{
    Q_OBJECT

public:
    // With a display name, that X display is watched whatever the
    // application's platform; without one, the application's own when it
    // runs on X11.
    explicit DesktopWatch(const QByteArray &x11Display = QByteArray(), QObject *parent = nullptr);
    ~DesktopWatch() override;

    QString windowsUnobservable() override;
    QHash<quint32, qint64> clientWindows() override;
    Network network() override;
    QString networkUnobservable() override;

    // For tests: how many events the X connection holds read in and unread,
    // which it then drops. A watch that reads no events should hold none.
    int queuedEvents();

private:
    struct X11;
    void askNetwork();
    void answer(Network state, const QString &whyNot);

    QByteArray display;
    std::unique_ptr<X11> x11;
    Network networkState = Network::Pending;
    QString networkWhyNot;
    bool networkAsking = false;
    QElapsedTimer answered;
};
