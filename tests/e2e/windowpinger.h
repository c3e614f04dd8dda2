#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

// Asks a window on an X display, again and again, whether it is alive, the
// way window managers do before they call a program "not responding"
// (_NET_WM_PING), and notes how long each answer took. A Qt program
// answers from its GUI thread's event loop, so the answer is as late as
// that thread is busy. Pings come from a thread of their own, on a
// connection of their own: the test's own thread may be busy meanwhile.
class WindowPinger
{
public:
    WindowPinger(const QString &display, quint32 window, int intervalMs = 20);
    ~WindowPinger();
    WindowPinger(const WindowPinger &) = delete;
    WindowPinger &operator=(const WindowPinger &) = delete;

    // False, with *problem, when the display cannot be reached.
    bool start(QString *problem);
    // Waits for the ping on its way, then ends.
    void stop();

    struct Ping
    {
        qint64 sentMs; // since start()
        qint64 answeredAfterMs;
    };
    // After stop(): every ping, in the order asked. One still unanswered at
    // stop() counts with the time it had waited.
    QList<Ping> pings() const { return sent; }
    // Since start(), on the clock of pings().
    qint64 elapsedMs() const { return clock.elapsed(); }

private:
    void run();

    QString displayName;
    quint32 target;
    int interval;
    struct Connection;
    std::unique_ptr<Connection> x;
    std::atomic<bool> stopping{false};
    std::thread pinger;
    QElapsedTimer clock;
    QList<Ping> sent;
};
