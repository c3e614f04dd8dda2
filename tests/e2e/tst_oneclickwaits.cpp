#include "launch/desktopwatch.h"
#include "launch/launcher.h"

#include "e2esupport.h"
#include "support/journalcapture.h"
#include "support/recordingplatform.h"
#include "support/sandbox.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <memory>

namespace {

using Call = RecordingPlatform::Call;

const QString networkManagerService = QStringLiteral("org.freedesktop.NetworkManager");
const QString networkManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");

// NetworkManager as far as the run asks it: its State property.
class FakeNetworkManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager")
    Q_PROPERTY(uint State READ state)

public:
    uint state() const { return current; }
    void setState(uint state) { current = state; }

private:
    uint current = 20; // NM_STATE_DISCONNECTED
};

LaunchItem program(const QString &title, const QString &location, const QString &args = QString())
{
    return LaunchItem(title, location, ItemType::Program, LaunchMethod::Manual, args, QTime());
}

qint64 startOf(const QList<Call> &calls, const QString &program)
{
    for (const Call &call : calls) {
        if (call.program == program)
            return call.atMs;
    }
    return -1;
}

} // namespace

// The one-click run's waits on a real desktop: windows on an X display of
// the test's own under a real window manager, the network through a
// NetworkManager of the test's own on a private bus that stands in for the
// system bus.
class TestOneClickWaits : public SandboxTestCase
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void watchKeepsNothingOfTheServer();
    void waitForWindow_data();
    void waitForWindow();
    void windowsThatCannotBeWatched();
    void waitForNetwork_data();
    void waitForNetwork();
    void stopEndsAWait();

private:
    // Starts latewindow outside the run; its ids are ended after the test.
    void startLateWindow(int delayMs);
    QString idFile();

    std::unique_ptr<QTemporaryDir> logs;
    std::unique_ptr<E2E::DisplaySession> display;
    std::unique_ptr<E2E::SessionBus> bus;
    QStringList idFiles;
    std::unique_ptr<FakeNetworkManager> networkManager;
    // The list and settings the runs go by; new for every test.
    Configuration config;
};

void TestOneClickWaits::initTestCase()
{
    logs = std::make_unique<QTemporaryDir>();
    QVERIFY(logs->isValid());
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    display = std::make_unique<E2E::DisplaySession>(environment, logs->path());
    display->start(E2E::DisplaySession::WindowManager);
    QVERIFY(display->isUp());
    // The window manager names itself before it lists its windows.
    DesktopWatch watch(display->environment().value(QStringLiteral("DISPLAY")).toLocal8Bit());
    QTRY_COMPARE_WITH_TIMEOUT(watch.windowsUnobservable(), QString(), 30000);
    bus = std::make_unique<E2E::SessionBus>(environment, logs->path());
    bus->start();
    QVERIFY(bus->isUp());
    // Read once, by the first use of the system bus in this process.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus->address().toUtf8());
    // The programs the runs start find the display here.
    qputenv("DISPLAY", display->environment().value(QStringLiteral("DISPLAY")).toUtf8());
}

void TestOneClickWaits::init()
{
    SandboxTestCase::init();
    config = Configuration();
    config.oneClickPauseSec = 0;
}

void TestOneClickWaits::cleanup()
{
    for (const QString &file : std::as_const(idFiles)) {
        QFile ids(file);
        if (!ids.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &id : ids.readAll().simplified().split(' ')) {
            if (id.toInt() > 0)
                ::kill(pid_t(id.toInt()), SIGKILL);
        }
    }
    idFiles.clear();
    if (networkManager) {
        QDBusConnection fake(QStringLiteral("fake-network-manager"));
        fake.unregisterObject(networkManagerPath);
        fake.unregisterService(networkManagerService);
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-network-manager"));
        networkManager.reset();
    }
    SandboxTestCase::cleanup();
}

void TestOneClickWaits::cleanupTestCase()
{
    bus.reset();
    display.reset();
}

namespace {

// The test's own connection to the display, with the round trips it needs.
struct X11Client
{
    explicit X11Client(const QByteArray &display)
        : connection(xcb_connect(display.constData(), &screenNumber))
    {
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = screenNumber; screens.rem && i > 0; --i)
            xcb_screen_next(&screens);
        if (screens.rem)
            root = screens.data->root;
    }
    ~X11Client() { xcb_disconnect(connection); }
    X11Client(const X11Client &) = delete;
    X11Client &operator=(const X11Client &) = delete;

    bool ok() const { return !xcb_connection_has_error(connection) && root != 0; }

    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    }

    QList<quint32> windowList(xcb_atom_t property)
    {
        QList<quint32> windows;
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, root, property, XCB_ATOM_WINDOW, 0, 1 << 16), nullptr);
        if (reply && reply->format == 32) {
            const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply));
            for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
                windows.append(data[i]);
        }
        std::free(reply);
        return windows;
    }

    void setWindowList(xcb_atom_t property, const QList<quint32> &windows)
    {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, property, XCB_ATOM_WINDOW, 32,
                            uint32_t(windows.size()), windows.constData());
        sync();
    }

    // The keysyms of one key.
    QList<xcb_keysym_t> keysyms(xcb_keycode_t key)
    {
        QList<xcb_keysym_t> syms;
        xcb_get_keyboard_mapping_reply_t *reply = xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, key, 1), nullptr);
        if (reply) {
            const xcb_keysym_t *data = xcb_get_keyboard_mapping_keysyms(reply);
            syms = QList<xcb_keysym_t>(data, data + xcb_get_keyboard_mapping_keysyms_length(reply));
        }
        std::free(reply);
        return syms;
    }

    void setKeysyms(xcb_keycode_t key, const QList<xcb_keysym_t> &syms)
    {
        xcb_change_keyboard_mapping(connection, 1, key, uint8_t(syms.size()), syms.constData());
        sync();
    }

    // Once this returns, the server has done all asked before and sent what
    // followed from it.
    void sync()
    {
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }

    int dropEvents()
    {
        int count = 0;
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            std::free(event);
            ++count;
        }
        return count;
    }

    int screenNumber = 0;
    xcb_connection_t *connection;
    xcb_window_t root = 0;
};

} // namespace

// The watch reads no events from its connection, yet the server sends some
// to every client (a MappingNotify at each change of the keyboard map), and
// a window the window manager lists may be gone by the time it is asked
// about. Looked at again and again for a long run, the watch keeps nothing
// of either.
void TestOneClickWaits::watchKeepsNothingOfTheServer()
{
    const QByteArray name = display->environment().value(QStringLiteral("DISPLAY")).toLocal8Bit();
    X11Client client(name);
    QVERIFY(client.ok());
    const xcb_atom_t clientList = client.atom("_NET_CLIENT_LIST");
    const QList<quint32> listed = client.windowList(clientList);
    // An id of this client's that names no window: the server says
    // BadWindow for it.
    const quint32 gone = xcb_generate_id(client.connection);
    const xcb_keycode_t key = xcb_get_setup(client.connection)->max_keycode;
    const QList<xcb_keysym_t> keyWas = client.keysyms(key);
    QVERIFY(!keyWas.isEmpty());
    const auto restore = qScopeGuard([&] {
        client.setKeysyms(key, keyWas);
        client.setWindowList(clientList, listed);
    });
    client.setWindowList(clientList, listed + QList<quint32>{gone});

    DesktopWatch watch(name);
    QCOMPARE(watch.windowsUnobservable(), QString());
    constexpr int rounds = 50;
    client.dropEvents();
    for (int round = 0; round < rounds; ++round) {
        QList<xcb_keysym_t> syms = keyWas;
        syms[0] = round % 2 ? 0x61 : 0x62; // XK_a, XK_b
        client.setKeysyms(key, syms);
        const QHash<quint32, qint64> windows = watch.clientWindows();
        QVERIFY(windows.contains(gone));
        QCOMPARE(windows.value(gone), 0);
    }
    // The server did send them: this client has its own.
    QVERIFY2(client.dropEvents() >= rounds, "no MappingNotify reached any client");
    QCOMPARE(watch.queuedEvents(), 0);
}

QString TestOneClickWaits::idFile()
{
    const QString file = sandbox->filePath(QStringLiteral("ids-%1").arg(idFiles.size()));
    idFiles.append(file);
    return file;
}

void TestOneClickWaits::startLateWindow(int delayMs)
{
    QVERIFY(QProcess::startDetached(QStringLiteral(LATEWINDOW_PATH),
                                    {QString::number(delayMs) + u' ' + idFile()}));
}

// The run goes on once the program's child has mapped its window, not before
// and not only at the limit; without a window of its own (another program's
// does not count) it goes on at the limit.
void TestOneClickWaits::waitForWindow_data()
{
    QTest::addColumn<int>("delayMs"); // below zero: never
    QTest::addColumn<int>("limitSec");
    QTest::addColumn<bool>("strangerMapsOne");
    QTest::addColumn<bool>("shown");

    QTest::newRow("window after a moment") << 800 << 60 << false << true;
    QTest::newRow("never a window") << -1 << 1 << false << false;
    QTest::newRow("only another program's window") << -1 << 2 << true << false;
}

void TestOneClickWaits::waitForWindow()
{
    QFETCH(int, delayMs);
    QFETCH(int, limitSec);
    QFETCH(bool, strangerMapsOne);
    QFETCH(bool, shown);

    DesktopWatch watch(display->environment().value(QStringLiteral("DISPLAY")).toLocal8Bit());
    StartWatch::install(&watch);
    const auto uninstall = qScopeGuard([] { StartWatch::install(nullptr); });
    LaunchItem late = program(QStringLiteral("Late"), QStringLiteral(LATEWINDOW_PATH),
                              QString::number(delayMs) + u' ' + idFile());
    late.options.waitFor = ItemOptions::WaitFor::Window;
    late.options.waitLimitSec = limitSec;
    // Its own pause would be the wrong thing to take after a window.
    late.options.pauseAfterSec = 20;
    config.launchList = {late, program(QStringLiteral("Next"), QStringLiteral("/bin/true"))};
    if (strangerMapsOne)
        startLateWindow(200);
    RecordingPlatform platform(true);
    JournalCapture journal;
    OneClickControl control;
    QStringList waiting;
    connect(&control, &OneClickControl::waiting, this,
            [&](const QString &text) { waiting.append(text); });

    const OneClickReport report = oneClickLaunch(config.launchList, config.settings(), &control);

    QCOMPARE(report.attempted, 2);
    QVERIFY(report.failures.isEmpty());
    const QList<Call> calls = platform.calls();
    QCOMPARE(calls.size(), 2);
    const qint64 waited = startOf(calls, QStringLiteral("/bin/true")) -
                          startOf(calls, QStringLiteral(LATEWINDOW_PATH));
    QCOMPARE(waiting, QStringList{QStringLiteral("Waiting for Late's window")});
    if (shown) {
        QVERIFY2(waited >= delayMs - 100 && waited < limitSec * 1000 - 5000,
                 qPrintable(QString::number(waited)));
        QCOMPARE(journal.linesWith(QStringLiteral(": window shown after ")), 1);
    } else {
        QVERIFY2(waited >= limitSec * 1000 - 100, qPrintable(QString::number(waited)));
        QCOMPARE(journal.linesWith(QStringLiteral(": no window within %1 s").arg(limitSec)), 1);
    }
}

// Where windows cannot be watched (here: a platform that is not X11) the
// run takes the item's pause instead and says so once, not once an item.
void TestOneClickWaits::windowsThatCannotBeWatched()
{
    DesktopWatch watch;
    StartWatch::install(&watch);
    const auto uninstall = qScopeGuard([] { StartWatch::install(nullptr); });
    LaunchItem first = program(QStringLiteral("First"), QStringLiteral("/bin/true"));
    first.options.waitFor = ItemOptions::WaitFor::Window;
    first.options.pauseAfterSec = 1;
    LaunchItem second = program(QStringLiteral("Second"), QStringLiteral("/bin/echo"));
    second.options.waitFor = ItemOptions::WaitFor::Window;
    second.options.pauseAfterSec = 0;
    config.launchList = {first, second};
    RecordingPlatform platform(true);
    JournalCapture journal;

    oneClickLaunch(config.launchList, config.settings());

    const QList<Call> calls = platform.calls();
    QCOMPARE(calls.size(), 2);
    const qint64 between = calls[1].atMs - calls[0].atMs;
    QVERIFY2(between >= 900, qPrintable(QString::number(between)));
    QCOMPARE(journal.linesWith(QStringLiteral("cannot wait for windows")), 1);
}

// An item that waits for the network is started once NetworkManager says
// the network is online, at its limit when it never does, and at once where
// there is no NetworkManager to ask, which the journal says once a run.
void TestOneClickWaits::waitForNetwork_data()
{
    QTest::addColumn<bool>("networkManagerThere");
    QTest::addColumn<uint>("state");
    QTest::addColumn<int>("onlineAfterMs"); // below zero: stays as it is
    QTest::addColumn<int>("limitSec");
    QTest::addColumn<int>("earliestMs");
    QTest::addColumn<int>("latestMs");
    QTest::addColumn<QString>("journalSays");

    QTest::newRow("online after a moment")
        << true << 20u << 800 << 60 << 700 << 30000 << QStringLiteral("network online after");
    QTest::newRow("online already")
        << true << 70u << -1 << 60 << 0 << 30000 << QStringLiteral("network online after");
    QTest::newRow("connected without the Internet never counts")
        << true << 60u << -1 << 1 << 900 << 30000 << QStringLiteral("not online within 1 s");
    QTest::newRow("never online") << true << 20u << -1 << 1 << 900 << 30000
                                  << QStringLiteral("not online within 1 s");
    QTest::newRow("no NetworkManager")
        << false << 0u << -1 << 60 << 0 << 30000 << QStringLiteral("cannot wait for the network");
}

void TestOneClickWaits::waitForNetwork()
{
    QFETCH(bool, networkManagerThere);
    QFETCH(uint, state);
    QFETCH(int, onlineAfterMs);
    QFETCH(int, limitSec);
    QFETCH(int, earliestMs);
    QFETCH(int, latestMs);
    QFETCH(QString, journalSays);

    if (networkManagerThere) {
        networkManager = std::make_unique<FakeNetworkManager>();
        networkManager->setState(state);
        QDBusConnection fake =
            QDBusConnection::connectToBus(bus->address(), QStringLiteral("fake-network-manager"));
        QVERIFY(fake.isConnected());
        QVERIFY(fake.registerObject(networkManagerPath, networkManager.get(),
                                    QDBusConnection::ExportAllProperties));
        QVERIFY(fake.registerService(networkManagerService));
    }
    QTRY_COMPARE(QDBusConnection::systemBus()
                     .interface()
                     ->isServiceRegistered(networkManagerService)
                     .value(),
                 networkManagerThere);
    if (onlineAfterMs >= 0) {
        QTimer::singleShot(onlineAfterMs, networkManager.get(),
                           [this] { networkManager->setState(70); });
    }
    DesktopWatch watch;
    StartWatch::install(&watch);
    const auto uninstall = qScopeGuard([] { StartWatch::install(nullptr); });
    LaunchItem first = program(QStringLiteral("Mail"), QStringLiteral("/bin/true"));
    first.options.waitFor = ItemOptions::WaitFor::Network;
    first.options.waitLimitSec = limitSec;
    LaunchItem second = program(QStringLiteral("Chat"), QStringLiteral("/bin/echo"));
    second.options.waitFor = ItemOptions::WaitFor::Network;
    second.options.waitLimitSec = limitSec;
    config.launchList = {first, second};
    JournalCapture journal;
    RecordingPlatform platform;

    const OneClickReport report = oneClickLaunch(config.launchList, config.settings());

    QCOMPARE(report.attempted, 2);
    const QList<Call> calls = platform.calls();
    QCOMPARE(calls.size(), 2);
    QVERIFY2(calls[0].atMs >= earliestMs && calls[0].atMs < latestMs,
             qPrintable(QString::number(calls[0].atMs)));
    QCOMPARE(journal.linesWith(journalSays) >= 1, true);
    if (!networkManagerThere)
        QCOMPARE(journal.linesWith(journalSays), 1);
}

// A stop ends a wait at once, as it ends a pause, and nothing more starts.
void TestOneClickWaits::stopEndsAWait()
{
    networkManager = std::make_unique<FakeNetworkManager>();
    QDBusConnection fake =
        QDBusConnection::connectToBus(bus->address(), QStringLiteral("fake-network-manager"));
    QVERIFY(fake.registerObject(networkManagerPath, networkManager.get(),
                                QDBusConnection::ExportAllProperties));
    QVERIFY(fake.registerService(networkManagerService));
    DesktopWatch watch;
    StartWatch::install(&watch);
    const auto uninstall = qScopeGuard([] { StartWatch::install(nullptr); });
    LaunchItem first = program(QStringLiteral("First"), QStringLiteral("/bin/true"));
    LaunchItem second = program(QStringLiteral("Second"), QStringLiteral("/bin/echo"));
    second.options.waitFor = ItemOptions::WaitFor::Network;
    second.options.waitLimitSec = 600;
    config.launchList = {first, second};
    RecordingPlatform platform;
    OneClickControl control;
    connect(&control, &OneClickControl::waiting, &control, &OneClickControl::requestStop,
            Qt::QueuedConnection);
    QElapsedTimer clock;
    clock.start();

    const OneClickReport report = oneClickLaunch(config.launchList, config.settings(), &control);

    QVERIFY2(clock.elapsed() < 60000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(report.stopped);
    QCOMPARE(report.attempted, 1);
    QCOMPARE(platform.calls().size(), 1);
    QCOMPARE(platform.calls()[0].program, QStringLiteral("/bin/true"));
}

QTEST_GUILESS_MAIN(TestOneClickWaits)
#include "tst_oneclickwaits.moc"
