#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// Stands for the desktop panel's StatusNotifier watcher and, once asked,
// its host, on a test's own bus: records the items that register, as a
// panel would show them. Answers from the thread it lives on.
class FakeStatusNotifierWatcher : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    struct Item
    {
        // The bus name to call the item on, and its object path.
        QString service;
        QString path;
    };

    // Serves on connection under the watcher's name, with a host or
    // without one yet.
    bool serveOn(const QDBusConnection &connection, bool withHost);
    // Gone from the bus, as when the panel quits: items and host forgotten.
    void withdraw();
    // A host comes to the watcher already on the bus.
    void registerHost();

    QList<Item> items;
    // How often a program read IsStatusNotifierHostRegistered.
    int hostQuestions = 0;

    QStringList registeredItems() const;
    bool hostRegistered() const;
    int protocolVersion() const { return 0; }

public slots:
    void RegisterStatusNotifierItem(const QString &service);
    void RegisterStatusNotifierHost(const QString &service);

signals:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierItemUnregistered(const QString &service);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private:
    QString connectionName;
    bool registered = false;
    bool host = false;
};
