/*
 * Answers notification calls over D-Bus and keeps each one for the test to look at. serveOn() must
 * come first, since it notes the connection name by which withdraw(), reset() and late replies
 * find the bus again. Notify() records a call before it looks at answer, so refused and unanswered
 * calls are in received too.
 */
#include "fakenotifications.h"

#include <QTimer>

namespace {
const QString ServiceName = QStringLiteral("org.freedesktop.Notifications");
} // namespace

bool FakeNotifications::serveOn(const QDBusConnection &connection)
{
    connectionName = connection.name();
    QDBusConnection bus(connection);
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                            QDBusConnection::ExportAllSlots))
        return false;
    registered = bus.registerService(ServiceName);
    return registered;
}

void FakeNotifications::withdraw()
{
    if (registered)
        QDBusConnection(connectionName).unregisterService(ServiceName);
    registered = false;
}

bool FakeNotifications::reset()
{
    answer = Answer::AtOnce;
    answerDelayMs = 0;
    received.clear();
    lateAnswersSent = 0;
    unanswered.clear();
    ++generation;
    // withdraw() gives up only the name and leaves the object registered, so taking the name again
    // is enough to serve.
    if (!registered)
        registered = QDBusConnection(connectionName).registerService(ServiceName);
    return registered;
}

uint FakeNotifications::Notify(const QString &appName, uint replacesId, const QString &appIcon,
                               const QString &summary, const QString &body,
                               const QStringList &actions, const QVariantMap &hints,
                               int expireTimeout)
{
    Q_UNUSED(replacesId);
    Q_UNUSED(appIcon);
    Q_UNUSED(actions);
    Q_UNUSED(expireTimeout);
    received.append({appName, summary, body, hints, message().service()});
    // Counted after the append, so the first call gets 1 and the third 3. A replacement gets a new
    // id too, as replacesId is ignored.
    const uint id = uint(received.size());
    switch (answer) {
    case Answer::AtOnce:
        return id;
    case Answer::Refusal:
        // The error is the whole reply: Qt drops the 0 returned after it.
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not now"));
        return 0;
    case Answer::Never:
        setDelayedReply(true);
        unanswered.append(message());
        return 0;
    case Answer::Late:
        setDelayedReply(true);
        // The call is copied because message() holds it only while the slot runs.
        QTimer::singleShot(answerDelayMs, this, [this, call = message(), id, sentIn = generation] {
            QDBusConnection(connectionName).send(call.createReply(id));
            if (sentIn == generation)
                ++lateAnswersSent;
        });
        return 0;
    }
    return id;
}

QString FakeNotifications::GetServerInformation(QString &vendor, QString &version,
                                                QString &specVersion)
{
    vendor = QStringLiteral("tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake");
}
