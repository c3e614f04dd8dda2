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

#include <csignal>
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
    AppConfig.oneClickPauseSec = 0;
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
    AppConfig.launchList = {late, program(QStringLiteral("Next"), QStringLiteral("/bin/true"))};
    if (strangerMapsOne)
        startLateWindow(200);
    RecordingPlatform platform(true);
    JournalCapture journal;
    OneClickControl control;
    QStringList waiting;
    connect(&control, &OneClickControl::waiting, this,
            [&](const QString &text) { waiting.append(text); });

    const OneClickReport report = oneClickLaunch(&control);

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
    AppConfig.launchList = {first, second};
    RecordingPlatform platform(true);
    JournalCapture journal;

    oneClickLaunch();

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
    AppConfig.launchList = {first, second};
    JournalCapture journal;
    RecordingPlatform platform;

    const OneClickReport report = oneClickLaunch();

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
    AppConfig.launchList = {first, second};
    RecordingPlatform platform;
    OneClickControl control;
    connect(&control, &OneClickControl::waiting, &control, &OneClickControl::requestStop,
            Qt::QueuedConnection);
    QElapsedTimer clock;
    clock.start();

    const OneClickReport report = oneClickLaunch(&control);

    QVERIFY2(clock.elapsed() < 60000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(report.stopped);
    QCOMPARE(report.attempted, 1);
    QCOMPARE(platform.calls().size(), 1);
    QCOMPARE(platform.calls()[0].program, QStringLiteral("/bin/true"));
}

QTEST_GUILESS_MAIN(TestOneClickWaits)
#include "tst_oneclickwaits.moc"
