// Runs the built program beside a notification service of the test's own
// (org.freedesktop.Notifications on a private bus) and, where a tray is
// needed, on a real X display (Xvfb) with a real tray host (trayer): failed
// starts must reach the user, also from the one-click start that quits at
// once.
#include "app/config.h"
#include "e2esupport.h"
#include "support/recordingscript.h"
#include "support/testsupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <memory>

using namespace E2E;

// Stands for the desktop's notification service and records what it is sent.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Received
    {
        QString appName;
        QString summary;
        QString body;
        QVariantMap hints;
    };
    QList<Received> received;

public slots:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon,
                const QString &summary, const QString &body, const QStringList &actions,
                const QVariantMap &hints, int expireTimeout)
    {
        Q_UNUSED(replacesId);
        Q_UNUSED(appIcon);
        Q_UNUSED(actions);
        Q_UNUSED(expireTimeout);
        received.append({appName, summary, body, hints});
        return uint(received.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion)
    {
        vendor = QStringLiteral("tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("fake");
    }
};

class TestNotifications : public TestCase
{
    Q_OBJECT

public:
    ~TestNotifications() override;

private slots:
    void initTestCase();
    void init();

    void oneClickSwitchNotifiesThroughTheService();
    void oneClickSwitchWithoutFailuresNotifiesNothing();
    void oneClickSwitchWithoutServiceOrTrayWritesToStandardError();
    void trayRunNotifiesThroughTheService();
    void trayRunWithoutServiceShowsTheTrayBalloon();

private:
    void storeList(bool withFailure, qint32 pauseSec = 0);
    void startProgram(const QStringList &arguments, bool withService,
                      const QString &platform = QStringLiteral("xcb"));
    qint64 pid() const { return program->processId(); }
    QStringList otherShownWindows();
    void openTrayMenuAndRunOneClick();

    std::unique_ptr<SessionBus> bus;
    std::unique_ptr<DisplaySession> display;
    std::unique_ptr<FakeNotifications> service;
    QString mainId;
    QString record;
    QString missing;
};

TestNotifications::~TestNotifications()
{
    // The connection outlives this object otherwise, and would route calls
    // to the service after it has gone.
    QDBusConnection::disconnectFromBus(QStringLiteral("notifications"));
}

void TestNotifications::initTestCase()
{
    TestCase::initTestCase();
    if (QTest::currentTestFailed())
        return;

    bus = std::make_unique<SessionBus>(home->environment(), home->path());
    bus->start();
    if (QTest::currentTestFailed())
        return;
    service = std::make_unique<FakeNotifications>();
    QDBusConnection connection =
        QDBusConnection::connectToBus(bus->address(), QStringLiteral("notifications"));
    QVERIFY2(connection.isConnected(), qPrintable(connection.lastError().message()));
    QVERIFY(connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                      service.get(), QDBusConnection::ExportAllSlots));
    QVERIFY(connection.registerService(QStringLiteral("org.freedesktop.Notifications")));

    display = std::make_unique<DisplaySession>(home->environment(), home->path());
    display->start(DisplaySession::TrayHost);
}

void TestNotifications::init()
{
    QVERIFY2(display && display->isUp() && bus && bus->isUp() && service, "no display or no bus");
    TestCase::init();
    record = sandbox->filePath(QStringLiteral("starts.record"));
    missing = sandbox->filePath(QStringLiteral("gone/run"));
    service->received.clear();
}

void TestNotifications::storeList(bool withFailure, qint32 pauseSec)
{
    resetConfig();
    AppConfig.launchList = {
        LaunchItem(QStringLiteral("Works"),
                   RecordingScript(record).writeTo(sandbox->filePath(QStringLiteral("tool"))),
                   ItemType::Program, LaunchMethod::Manual, QStringLiteral("ran"), QTime())};
    if (withFailure) {
        AppConfig.launchList.prepend(LaunchItem(QStringLiteral("Broken"), missing,
                                                ItemType::Program, LaunchMethod::Manual, QString(),
                                                QTime()));
    }
    AppConfig.browserType = BrowserType::Firefox;
    AppConfig.oneClickPauseSec = pauseSec;
    QVERIFY(saveConfig());
    resetConfig();
}

void TestNotifications::startProgram(const QStringList &arguments, bool withService,
                                     const QString &platform)
{
    QProcessEnvironment env = display->environment();
    if (withService)
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->address());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    program = E2E::startProgram(env, sandbox->path(), arguments, {QProcess::SeparateChannels});
    QVERIFY2(program->waitForStarted(StartTimeoutMs), qPrintable(program->errorString()));
}

// The program's shown windows besides the main window and the tray icon.
QStringList TestNotifications::otherShownWindows()
{
    QStringList shown = display->programWindows(pid(), true);
    shown.removeAll(mainId);
    shown.removeAll(display->trayIcon(pid()));
    return shown;
}

void TestNotifications::openTrayMenuAndRunOneClick()
{
    display->waitForMainWindow(pid(), &mainId);
    if (QTest::currentTestFailed())
        return;
    display->openTrayMenu(pid(), mainId);
    if (QTest::currentTestFailed())
        return;
    // The menu's first entry is "One-click launch".
    display->keys({QStringLiteral("Down"), QStringLiteral("Return")});
    // Off the icon, so that its tool tip is not taken for the balloon.
    display->movePointerAway();
}

void TestNotifications::oneClickSwitchNotifiesThroughTheService()
{
    storeList(true);
    startProgram({QStringLiteral("-oneclick")}, true);
    waitForExit(program.get());

    QCOMPARE(TestSupport::readFile(record), QByteArray("ran\n"));
    // Sent before the program went: the call waits for the service.
    QCOMPARE(service->received.size(), 1);
    const FakeNotifications::Received &got = service->received.first();
    QCOMPARE(got.appName, QStringLiteral("Tessaldrin"));
    QCOMPARE(got.summary, QStringLiteral("Tessaldrin"));
    QCOMPARE(got.body, QStringLiteral("1 of 2 items could not be started:\n"
                                      "Broken: program not found: ") +
                           missing);
}

void TestNotifications::oneClickSwitchWithoutFailuresNotifiesNothing()
{
    storeList(false);
    startProgram({QStringLiteral("-oneclick")}, true);
    waitForExit(program.get());

    QCOMPARE(TestSupport::readFile(record), QByteArray("ran\n"));
    QTest::qWait(300);
    QVERIFY(service->received.isEmpty());
}

// Neither a tray (offscreen) nor a service: the text goes to standard error.
void TestNotifications::oneClickSwitchWithoutServiceOrTrayWritesToStandardError()
{
    storeList(true);
    startProgram({QStringLiteral("-oneclick")}, false, QStringLiteral("offscreen"));
    waitForExit(program.get());

    const QString errors = QString::fromUtf8(program->readAllStandardError());
    QVERIFY2(errors.contains(QStringLiteral("Tessaldrin: 1 of 2 items could not be started:\n"
                                            "Broken: program not found: ") +
                             missing),
             qPrintable(errors));
    // The journal's warning for the failed start, and its line for the other.
    QVERIFY2(errors.contains(QStringLiteral(" one-click program ") + missing +
                             QStringLiteral(": not started: program not found: ") + missing),
             qPrintable(errors));
    QVERIFY(service->received.isEmpty());
}

void TestNotifications::trayRunNotifiesThroughTheService()
{
    storeList(true);
    startProgram({}, true);
    openTrayMenuAndRunOneClick();
    if (QTest::currentTestFailed())
        return;

    QTRY_COMPARE_WITH_TIMEOUT(service->received.size(), 1, ActionTimeoutMs);
    QCOMPARE(service->received.first().body,
             QStringLiteral("1 of 2 items could not be started:\nBroken: program not found: ") +
                 missing);
    QTRY_COMPARE_WITH_TIMEOUT(TestSupport::readFile(record), QByteArray("ran\n"), ActionTimeoutMs);
}

// Qt draws the tray's own balloon where the desktop has no service.
void TestNotifications::trayRunWithoutServiceShowsTheTrayBalloon()
{
    storeList(true);
    startProgram({}, false);
    openTrayMenuAndRunOneClick();
    if (QTest::currentTestFailed())
        return;

    // The menu closes, the balloon opens.
    QString balloon;
    QTRY_VERIFY2_WITH_TIMEOUT(!(balloon = otherShownWindows().value(0)).isEmpty() &&
                                  otherShownWindows().size() == 1 &&
                                  display->geometry(balloon).height() > 40,
                              "no balloon appeared", ActionTimeoutMs);
    const QString shot = sandbox->filePath(QStringLiteral("balloon.png"));
    display->screenshot(QStringLiteral("root"), shot);
    QVERIFY(QFile::exists(shot));
    QVERIFY(!keepForViewing(shot, QStringLiteral("notification-balloon.png")).isEmpty());
    QVERIFY(service->received.isEmpty());
}

QTEST_GUILESS_MAIN(TestNotifications)
#include "tst_notifications.moc"
