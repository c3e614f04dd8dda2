#include "app/desktopnotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace DesktopNotifier {

bool notify(const QString &title, const QString &text, int timeoutMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Normal urgency: a failed start is worth a look, not an interruption.
    const QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue(uchar(1))}};
    call << QStringLiteral("Tessaldrin") << uint(0) << QStringLiteral("tessaldrin") << title << text
         << QStringList() << hints << int(-1);
    // Waiting, rather than sending and going on: the one-click start quits a
    // moment later, and the message must have left by then. A missing
    // service answers at once with an error; an activatable one is started.
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace DesktopNotifier
