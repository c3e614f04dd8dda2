/*
 * Keeps a list of the tray items that programs register over D-Bus, and a flag for whether a host
 * is there. serveOn() must run first, since withdraw() finds the bus by the connection name stored
 * there. The host is present from the start or comes later through registerHost(), which the D-Bus
 * slot calls too.
 */
#include "fakestatusnotifier.h"

#include <QDBusMessage>

namespace {
const QString ServiceName = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString ObjectPath = QStringLiteral("/StatusNotifierWatcher");
} // namespace

bool FakeStatusNotifierWatcher::serveOn(const QDBusConnection &connection, bool withHost)
{
    connectionName = connection.name();
    QDBusConnection bus(connection);
    items.clear();
    host = withHost;
    // Qt refuses to register an object on a path already taken, so a second serveOn() without this
    // would fail.
    bus.unregisterObject(ObjectPath);
    if (!bus.registerObject(ObjectPath, this,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                QDBusConnection::ExportAllProperties))
        return false;
    registered = bus.registerService(ServiceName);
    return registered;
}

void FakeStatusNotifierWatcher::withdraw()
{
    if (registered) {
        QDBusConnection bus(connectionName);
        bus.unregisterService(ServiceName);
        bus.unregisterObject(ObjectPath);
    }
    registered = false;
    host = false;
    items.clear();
}

void FakeStatusNotifierWatcher::registerHost()
{
    // Set before the signal, so that a program reading the property in response finds true.
    host = true;
    emit StatusNotifierHostRegistered();
}

QStringList FakeStatusNotifierWatcher::registeredItems() const
{
    QStringList names;
    for (const Item &item : items)
        names.append(item.service + item.path);
    return names;
}

bool FakeStatusNotifierWatcher::hostRegistered() const
{
    // Read through the property interface: counted, so that a test knows
    // the program has asked before a host comes.
    ++const_cast<FakeStatusNotifierWatcher *>(this)->hostQuestions;
    return host;
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierItem(const QString &service)
{
    // An item names its bus name, or only its path on the caller's
    // connection.
    Item item;
    // A call from ":1.7" with "/Item" is listed as ":1.7/Item"; a bus name alone gets the default
    // path.
    if (service.startsWith(u'/')) {
        item.service = message().service();
        item.path = service;
    } else {
        item.service = service;
        item.path = QStringLiteral("/StatusNotifierItem");
    }
    items.append(item);
    emit StatusNotifierItemRegistered(item.service + item.path);
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierHost(const QString &service)
{
    Q_UNUSED(service);
    registerHost();
}
