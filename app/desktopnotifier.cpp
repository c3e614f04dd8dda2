#include "app/desktopnotifier.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

namespace DesktopNotifier {

namespace {

// One notification on its way to the service. Whichever comes first (the
// answer, the call's time-out, the end of an ending program's wait) decides
// it; what comes later is ignored, so the caller never shows one text
// twice.
class Pending : public QDBusPendingCallWatcher
{
public:
    Pending(const QDBusPendingCall &call, QObject *context,
            const std::function<void(Outcome)> &outcome);
    void decide(Outcome result);

private:
    QPointer<QObject> context;
    std::function<void(Outcome)> outcome;
    bool decided = false;
};

// Sent and not yet decided, in the order sent.
QList<Pending *> &undecided()
{
    static QList<Pending *> list;
    return list;
}

// Set while an ending program waits: a refusal then can no longer be shown
// in the tray, which goes a moment later.
bool ending = false;
QEventLoop *endingLoop = nullptr;

Pending::Pending(const QDBusPendingCall &call, QObject *context_,
                 const std::function<void(Outcome)> &outcome_)
    : QDBusPendingCallWatcher(call)
    , context(context_)
    , outcome(outcome_)
{
    undecided().append(this);
    connect(this, &QDBusPendingCallWatcher::finished, this, [this] {
        decide(isError() ? Outcome::NotShown : Outcome::Shown);
        deleteLater();
    });
}

void Pending::decide(Outcome result)
{
    if (decided)
        return;
    decided = true;
    undecided().removeOne(this);
    if (result == Outcome::NotShown && ending)
        result = Outcome::Abandoned;
    if (context)
        outcome(result);
    if (endingLoop && undecided().isEmpty())
        endingLoop->quit();
}

QDBusMessage notifyCall(const QString &title, const QString &text)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Normal urgency: a failed start is worth a look, not an interruption.
    const QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue(uchar(1))}};
    call << QStringLiteral("Tessaldrin") << uint(0) << QStringLiteral("tessaldrin") << title << text
         << QStringList() << hints << int(-1);
    return call;
}

} // namespace

void notify(const QString &title, const QString &text, QObject *context,
            const std::function<void(Outcome)> &outcome, int timeoutMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        outcome(ending ? Outcome::Abandoned : Outcome::NotShown);
        return;
    }
    // A missing service answers at once with an error; an activatable one
    // is started first, which is what the time-out leaves room for.
    new Pending(bus.asyncCall(notifyCall(title, text), timeoutMs), context, outcome);
}

int pendingCount()
{
    return int(undecided().size());
}

bool waitForPending(int deadlineMs)
{
    if (!undecided().isEmpty()) {
        ending = true;
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        // A coarse timer may end the wait up to 5 % early.
        deadline.setTimerType(Qt::PreciseTimer);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(deadlineMs);
        endingLoop = &loop;
        loop.exec();
        endingLoop = nullptr;
        ending = false;
        // Those answered in the loop are freed here: the loop that would have
        // done it has ended, and no other follows.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const bool allAnswered = undecided().isEmpty();
    // Their answers would come to a program that has moved on; none of
    // them is waited for any more.
    while (!undecided().isEmpty()) {
        Pending *late = undecided().constFirst();
        late->decide(Outcome::Abandoned);
        delete late;
    }
    return allAnswered;
}

} // namespace DesktopNotifier
