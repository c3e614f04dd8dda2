// Runs the built program on an X display of the test's own (Xvfb, with no
// X11 tray) beside a StatusNotifier watcher and host of the test's own on a
// private session bus, as on Plasma or GNOME with the AppIndicator
// extension: the icon registers whenever a host is there, however late it
// comes, and its exported menu and activation work the window and the list.
#include "app/config.h"
#include "e2esupport.h"
#include "fakenotifications.h"
#include "fakestatusnotifier.h"
#include "support/recordingscript.h"
#include "support/testsupport.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QHash>
#include <QTest>

#include <functional>
#include <memory>

using namespace E2E;

namespace {

// Waits, this thread's events flowing, until done() holds or timeoutMs of
// real time have passed. QTRY counts its steps rather than the time, and a
// look that runs tools on the display can take long on a loaded machine.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    return QTest::qWaitFor(done, timeoutMs);
}

// When the panel and its tray come, counted from the program's start.
enum class Host {
    AtStart,
    // Watcher and host together, 5 s after the program.
    LateWithWatcher,
    // A watcher from the start, its host 5 s after the program.
    LateAfterWatcher,
    // Present at the start; the panel then quits and comes back.
    WatcherRestarted,
};

constexpr int LateHostMs = 5000;
// How soon the icon must follow a host that comes.
constexpr int RegisterWithinMs = 2000;

const QString BusName = QStringLiteral("statusnotifier");

// The menu's entries by label, mnemonics taken out.
void collectEntries(const QDBusArgument &layout, QHash<QString, int> *entries)
{
    int id = 0;
    QVariantMap properties;
    layout.beginStructure();
    layout >> id >> properties;
    layout.beginArray();
    while (!layout.atEnd()) {
        QDBusVariant child;
        layout >> child;
        collectEntries(child.variant().value<QDBusArgument>(), entries);
    }
    layout.endArray();
    layout.endStructure();
    const QString label = properties.value(QStringLiteral("label")).toString();
    if (!label.isEmpty())
        entries->insert(QString(label).remove(u'_'), id);
}

} // namespace

Q_DECLARE_METATYPE(Host)

class TestStatusNotifier : public TestCase
{
    Q_OBJECT

public:
    ~TestStatusNotifier() override;

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void iconServesWhenTheHostComes_data();
    void iconServesWhenTheHostComes();
    void withoutHostNoIconAndTheListStillRuns();
    void hostQuitsDuringARunFromItsMenu();

private:
    void storeList(int pauseSec = 0);
    void startProgram(const QStringList &arguments = {});
    qint64 pid() const { return program->processId(); }
    // Calls the program over the bus and waits, this thread's events
    // flowing: the program may call the watcher here meanwhile.
    QDBusMessage call(const QString &service, const QString &path, const QString &interface,
                      const QString &method, const QVariantList &arguments = {});
    bool windowShown();
    void useIcon();

    std::unique_ptr<SessionBus> bus;
    std::unique_ptr<DisplaySession> display;
    std::unique_ptr<FakeNotifications> notifications;
    std::unique_ptr<FakeStatusNotifierWatcher> watcher;
    QString record;
    QString missing;
    QString mainId;
};

TestStatusNotifier::~TestStatusNotifier()
{
    QDBusConnection::disconnectFromBus(BusName);
    QDBusConnection::disconnectFromBus(QStringLiteral("notifications"));
}

void TestStatusNotifier::initTestCase()
{
    TestCase::initTestCase();
    if (QTest::currentTestFailed())
        return;
    bus = std::make_unique<SessionBus>(home->environment(), home->path());
    bus->start();
    if (QTest::currentTestFailed())
        return;
    QDBusConnection connection = QDBusConnection::connectToBus(bus->address(), BusName);
    QVERIFY2(connection.isConnected(), qPrintable(connection.lastError().message()));
    watcher = std::make_unique<FakeStatusNotifierWatcher>();
    notifications = std::make_unique<FakeNotifications>();
    QDBusConnection notificationBus =
        QDBusConnection::connectToBus(bus->address(), QStringLiteral("notifications"));
    QVERIFY(notifications->serveOn(notificationBus));
    // No X11 tray: whatever shows the icon, shows it over the bus.
    display = std::make_unique<DisplaySession>(home->environment(), home->path());
    display->start({});
}

void TestStatusNotifier::init()
{
    QVERIFY2(display && display->isUp() && bus && bus->isUp(), "no display or no bus");
    TestCase::init();
    record = sandbox->filePath(QStringLiteral("starts.record"));
    missing = sandbox->filePath(QStringLiteral("gone/run"));
    QVERIFY(notifications->reset());
    watcher->withdraw();
    watcher->hostQuestions = 0;
}

void TestStatusNotifier::cleanup()
{
    TestCase::cleanup();
    if (watcher)
        watcher->withdraw();
}

void TestStatusNotifier::storeList(int pauseSec)
{
    Configuration config;
    config.launchList = {
        LaunchItem(QStringLiteral("Broken"), missing, ItemType::Program, LaunchMethod::Manual,
                   QString(), QTime()),
        LaunchItem(QStringLiteral("Works"),
                   RecordingScript(record).writeTo(sandbox->filePath(QStringLiteral("tool"))),
                   ItemType::Program, LaunchMethod::Manual, QStringLiteral("ran"), QTime())};
    config.browserType = BrowserType::Firefox;
    config.oneClickPauseSec = pauseSec;
    QVERIFY(saveConfig(config));
}

void TestStatusNotifier::startProgram(const QStringList &arguments)
{
    QProcessEnvironment env = display->environment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->address());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    program = E2E::startProgram(env, sandbox->path(), arguments, {QProcess::SeparateChannels});
    QVERIFY2(program->waitForStarted(StartTimeoutMs), qPrintable(program->errorString()));
}

QDBusMessage TestStatusNotifier::call(const QString &service, const QString &path,
                                      const QString &interface, const QString &method,
                                      const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    QDBusPendingCall pending = QDBusConnection(BusName).asyncCall(message, ActionTimeoutMs);
    // Unfinished, the reply below is an error the caller reports.
    (void)QTest::qWaitFor([&] { return pending.isFinished(); }, ActionTimeoutMs + 1000);
    return pending.reply();
}

bool TestStatusNotifier::windowShown()
{
    return display->mapState(mainId) == QLatin1String("IsViewable");
}

// The icon last registered: its menu's Show/Hide and a click on it hide
// and show the window, and its One-click launch runs the list, with the
// failure told by the notification service.
void TestStatusNotifier::useIcon()
{
    QVERIFY(!watcher->items.isEmpty());
    const FakeStatusNotifierWatcher::Item item = watcher->items.last();
    const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");

    const QDBusMessage menuPath =
        call(item.service, item.path, QStringLiteral("org.freedesktop.DBus.Properties"),
             QStringLiteral("Get"), {itemInterface, QStringLiteral("Menu")});
    QVERIFY2(menuPath.type() == QDBusMessage::ReplyMessage, qPrintable(menuPath.errorMessage()));
    const QString menu = menuPath.arguments()
                             .value(0)
                             .value<QDBusVariant>()
                             .variant()
                             .value<QDBusObjectPath>()
                             .path();
    QVERIFY(!menu.isEmpty());

    const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");
    const QDBusMessage layout = call(item.service, menu, menuInterface, QStringLiteral("GetLayout"),
                                     {0, -1, QStringList()});
    QVERIFY2(layout.type() == QDBusMessage::ReplyMessage, qPrintable(layout.errorMessage()));
    QHash<QString, int> entries;
    collectEntries(layout.arguments().value(1).value<QDBusArgument>(), &entries);
    QVERIFY2(entries.contains(QStringLiteral("Show/Hide")) &&
                 entries.contains(QStringLiteral("One-click launch")),
             qPrintable(QStringList(entries.keys()).join(u',')));
    const auto click = [&](const QString &label) {
        return call(item.service, menu, menuInterface, QStringLiteral("Event"),
                    {entries.value(label), QStringLiteral("clicked"),
                     QVariant::fromValue(QDBusVariant(QString())), 0u});
    };
    const auto activate = [&] {
        return call(item.service, item.path, itemInterface, QStringLiteral("Activate"), {0, 0});
    };

    display->waitForMainWindow(pid(), &mainId);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(click(QStringLiteral("Show/Hide")).type(), QDBusMessage::ReplyMessage);
    QVERIFY2(waitFor([&] { return !windowShown(); }, ActionTimeoutMs), "the window stayed");
    QCOMPARE(activate().type(), QDBusMessage::ReplyMessage);
    QVERIFY2(waitFor([&] { return display->mapStateWaking(mainId) == QLatin1String("IsViewable"); },
                     ActionTimeoutMs),
             "the window did not show");
    QCOMPARE(activate().type(), QDBusMessage::ReplyMessage);
    QVERIFY2(waitFor([&] { return !windowShown(); }, ActionTimeoutMs), "the window stayed");
    QCOMPARE(click(QStringLiteral("Show/Hide")).type(), QDBusMessage::ReplyMessage);
    QVERIFY2(waitFor([&] { return display->mapStateWaking(mainId) == QLatin1String("IsViewable"); },
                     ActionTimeoutMs),
             "the window did not show");

    QCOMPARE(click(QStringLiteral("One-click launch")).type(), QDBusMessage::ReplyMessage);
    QTRY_COMPARE_WITH_TIMEOUT(TestSupport::readFile(record), QByteArray("ran\n"), ActionTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(notifications->received.size(), 1, ActionTimeoutMs);
    QCOMPARE(notifications->received.first().body,
             QStringLiteral("1 of 2 items could not be started:\nBroken: program not found: ") +
                 missing);
}

void TestStatusNotifier::iconServesWhenTheHostComes_data()
{
    QTest::addColumn<Host>("host");
    QTest::newRow("host at start") << Host::AtStart;
    QTest::newRow("watcher and host come late") << Host::LateWithWatcher;
    QTest::newRow("host comes late to its watcher") << Host::LateAfterWatcher;
    QTest::newRow("watcher restarted") << Host::WatcherRestarted;
}

void TestStatusNotifier::iconServesWhenTheHostComes()
{
    QFETCH(Host, host);
    storeList();
    QDBusConnection connection(BusName);
    if (host == Host::AtStart || host == Host::WatcherRestarted)
        QVERIFY(watcher->serveOn(connection, true));
    else if (host == Host::LateAfterWatcher)
        QVERIFY(watcher->serveOn(connection, false));

    QElapsedTimer sinceStart;
    sinceStart.start();
    startProgram();
    if (QTest::currentTestFailed())
        return;
    display->waitForMainWindow(pid(), &mainId);
    if (QTest::currentTestFailed())
        return;

    if (host == Host::LateWithWatcher || host == Host::LateAfterWatcher) {
        // Long after the program looked for a tray, as a panel slower than
        // the programs of the session's start.
        if (host == Host::LateAfterWatcher)
            QTRY_VERIFY_WITH_TIMEOUT(watcher->hostQuestions > 0, StartTimeoutMs);
        QTest::qWait(int(qMax<qint64>(0, LateHostMs - sinceStart.elapsed())));
        QVERIFY(watcher->items.isEmpty());
        QElapsedTimer sinceHost;
        sinceHost.start();
        if (host == Host::LateWithWatcher)
            QVERIFY(watcher->serveOn(connection, true));
        else
            watcher->registerHost();
        QTRY_VERIFY_WITH_TIMEOUT(!watcher->items.isEmpty(), RegisterWithinMs);
        qInfo("registered %lld ms after the host came", sinceHost.elapsed());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!watcher->items.isEmpty(), StartTimeoutMs);
    }

    if (host == Host::WatcherRestarted) {
        watcher->withdraw();
        QVERIFY(watcher->serveOn(connection, true));
        QTRY_VERIFY_WITH_TIMEOUT(!watcher->items.isEmpty(), RegisterWithinMs);
    }
    useIcon();
}

// A watcher with no host, as a session whose panel shows no tray: no icon,
// the window stays, and the list still runs and tells its failures.
void TestStatusNotifier::withoutHostNoIconAndTheListStillRuns()
{
    storeList();
    QVERIFY(watcher->serveOn(QDBusConnection(BusName), false));
    startProgram();
    if (QTest::currentTestFailed())
        return;
    display->waitForMainWindow(pid(), &mainId);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(watcher->hostQuestions > 0, StartTimeoutMs);

    // A later one-click start hands its run to the program, which stays.
    QProcessEnvironment env = display->environment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->address());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    Child second = E2E::startProgram(env, sandbox->path(), {QStringLiteral("-oneclick")});
    waitForExit(second.get());
    QTRY_COMPARE_WITH_TIMEOUT(TestSupport::readFile(record), QByteArray("ran\n"), ActionTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(notifications->received.size(), 1, ActionTimeoutMs);
    QVERIFY(windowShown());
    QVERIFY(watcher->items.isEmpty());
    QCOMPARE(program->state(), QProcess::Running);
}

// The panel quits while a run started from its menu waits between items:
// the menu's call has been answered long before, the icon goes with the
// host, and the run goes on to its end in a program that stays.
void TestStatusNotifier::hostQuitsDuringARunFromItsMenu()
{
    constexpr int pauseSec = 4;
    storeList(pauseSec);
    QVERIFY(watcher->serveOn(QDBusConnection(BusName), true));
    startProgram();
    if (QTest::currentTestFailed())
        return;
    display->waitForMainWindow(pid(), &mainId);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(!watcher->items.isEmpty(), StartTimeoutMs);
    const FakeStatusNotifierWatcher::Item item = watcher->items.last();

    const QDBusMessage menuPath =
        call(item.service, item.path, QStringLiteral("org.freedesktop.DBus.Properties"),
             QStringLiteral("Get"),
             {QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu")});
    QVERIFY2(menuPath.type() == QDBusMessage::ReplyMessage, qPrintable(menuPath.errorMessage()));
    const QString menu = menuPath.arguments()
                             .value(0)
                             .value<QDBusVariant>()
                             .variant()
                             .value<QDBusObjectPath>()
                             .path();
    const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");
    const QDBusMessage layout = call(item.service, menu, menuInterface, QStringLiteral("GetLayout"),
                                     {0, -1, QStringList()});
    QVERIFY2(layout.type() == QDBusMessage::ReplyMessage, qPrintable(layout.errorMessage()));
    QHash<QString, int> entries;
    collectEntries(layout.arguments().value(1).value<QDBusArgument>(), &entries);
    QVERIFY(entries.contains(QStringLiteral("One-click launch")));

    QElapsedTimer sinceClick;
    sinceClick.start();
    const QDBusMessage clicked =
        call(item.service, menu, menuInterface, QStringLiteral("Event"),
             {entries.value(QStringLiteral("One-click launch")), QStringLiteral("clicked"),
              QVariant::fromValue(QDBusVariant(QString())), 0u});
    QCOMPARE(clicked.type(), QDBusMessage::ReplyMessage);
    // Answered before the run got past its pause.
    QVERIFY2(TestSupport::readFile(record).isEmpty(),
             qPrintable(QStringLiteral("answered after the run, %1 ms after the click")
                            .arg(sinceClick.elapsed())));

    // In the pause after the first item.
    QTest::qWait(1000);
    watcher->withdraw();
    QTRY_COMPARE_WITH_TIMEOUT(TestSupport::readFile(record), QByteArray("ran\n"),
                              ActionTimeoutMs + pauseSec * 1000);
    QTRY_COMPARE_WITH_TIMEOUT(notifications->received.size(), 1, ActionTimeoutMs);
    QCOMPARE(notifications->received.first().body,
             QStringLiteral("1 of 2 items could not be started:\nBroken: program not found: ") +
                 missing);
    QTest::qWait(1000);
    QCOMPARE(program->state(), QProcess::Running);
    QVERIFY(windowShown());
}

QTEST_GUILESS_MAIN(TestStatusNotifier)
#include "tst_statusnotifier.moc"
