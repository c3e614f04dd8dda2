/*
 * Subscribes to logind's sleep signal on a worker thread, then turns its wake-up half into
 * resumed() on this object's own thread.
 */
#include "app/sleepwatch.h"

#include <QDBusConnection>
#include <QThread>

SleepWatch::~SleepWatch()
{
    // The thread's code uses this object, and destroying a QThread that still runs aborts the
    // program.
    if (connecting)
        connecting->wait();
}

void SleepWatch::start()
{
    // Never reset, so each object makes one attempt, even if that one failed.
    if (connecting)
        return;
    connecting = QThread::create([this] {
        QDBusConnection bus = QDBusConnection::systemBus();
        // Delivered to this object on its own thread, queued.
        const bool watching =
            bus.isConnected() &&
            bus.connect(QStringLiteral("org.freedesktop.login1"),
                        QStringLiteral("/org/freedesktop/login1"),
                        QStringLiteral("org.freedesktop.login1.Manager"),
                        QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
        QMetaObject::invokeMethod(
            this, [this, watching] { emit ready(watching); }, Qt::QueuedConnection);
    });
    connecting->setParent(this);
    connecting->start();
}

void SleepWatch::prepareForSleep(bool sleeping)
{
    // logind sends true before sleep and false after waking.
    if (!sleeping)
        emit resumed();
}
