// Runs the built program beside a notification service of the test's own
// (org.freedesktop.Notifications on a private bus) and, where a tray is
// needed, on a real X display (Xvfb) with a real tray host (trayer): failed
// starts must reach the user, also from the one-click start that quits at
// once.
#include "app/config.h"
#include "app/desktopnotifier.h"
#include "e2esupport.h"
#include "fakenotifications.h"
#include "support/recordingscript.h"
#include "support/testsupport.h"
#ifdef TESSALDRIN_HAVE_XCB
#include "windowpinger.h"
#endif

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <memory>

using namespace E2E;
using Answer = FakeNotifications::Answer;

namespace {

// How the desktop's notification service behaves for a test.
enum class Service {
    // The program is given no session bus at all.
    NoBus,
    // A bus where nobody owns the service's name.
    NotOnTheBus,
    AnswersAtOnce,
    Refuses,
    NeverAnswers,
    // After the time-out the program gives it.
    AnswersLate,
};

} // namespace

Q_DECLARE_METATYPE(Service)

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
    void oneClickSwitchEndsWithinItsDeadlineWhenTheServiceIsSilent();
    void trayRunNotifiesThroughTheService();
    void trayRunFallsBackToOneBalloon_data();
    void trayRunFallsBackToOneBalloon();
    void windowAnswersWhileFailuresAreReported();

private:
    void storeList(bool withFailure, qint32 pauseSec = 0);
    void serviceBehaves(Service behaviour);
    QProcessEnvironment programEnvironment(bool withService,
                                           const QString &platform = QStringLiteral("xcb"));
    void startProgram(const QStringList &arguments, bool withService,
                      const QString &platform = QStringLiteral("xcb"));
    void startProgram(const QStringList &arguments, const QProcessEnvironment &environment);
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
    QVERIFY(service->serveOn(connection));

    display = std::make_unique<DisplaySession>(home->environment(), home->path());
    display->start(DisplaySession::TrayHost);
}

void TestNotifications::init()
{
    QVERIFY2(display && display->isUp() && bus && bus->isUp() && service, "no display or no bus");
    TestCase::init();
    record = sandbox->filePath(QStringLiteral("starts.record"));
    missing = sandbox->filePath(QStringLiteral("gone/run"));
    QVERIFY(service->reset());
}

void TestNotifications::storeList(bool withFailure, qint32 pauseSec)
{
    Configuration config;
    config.launchList = {
        LaunchItem(QStringLiteral("Works"),
                   RecordingScript(record).writeTo(sandbox->filePath(QStringLiteral("tool"))),
                   ItemType::Program, LaunchMethod::Manual, QStringLiteral("ran"), QTime())};
    if (withFailure) {
        config.launchList.prepend(LaunchItem(QStringLiteral("Broken"), missing, ItemType::Program,
                                             LaunchMethod::Manual, QString(), QTime()));
    }
    config.browserType = BrowserType::Firefox;
    config.oneClickPauseSec = pauseSec;
    QVERIFY(saveConfig(config));
}

void TestNotifications::serviceBehaves(Service behaviour)
{
    switch (behaviour) {
    case Service::NoBus:
    case Service::AnswersAtOnce:
        break;
    case Service::NotOnTheBus:
        service->withdraw();
        break;
    case Service::Refuses:
        service->answer = Answer::Refusal;
        break;
    case Service::NeverAnswers:
        service->answer = Answer::Never;
        break;
    case Service::AnswersLate:
        service->answer = Answer::Late;
        service->answerDelayMs = DesktopNotifier::AnswerTimeoutMs + 1500;
        break;
    }
}

QProcessEnvironment TestNotifications::programEnvironment(bool withService, const QString &platform)
{
    QProcessEnvironment env = display->environment();
    if (withService)
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->address());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    return env;
}

void TestNotifications::startProgram(const QStringList &arguments, bool withService,
                                     const QString &platform)
{
    startProgram(arguments, programEnvironment(withService, platform));
}

void TestNotifications::startProgram(const QStringList &arguments,
                                     const QProcessEnvironment &environment)
{
    program =
        E2E::startProgram(environment, sandbox->path(), arguments, {QProcess::SeparateChannels});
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
    // An item did not start: the exit code says so.
    waitForExit(program.get(), 1);

    QCOMPARE(TestSupport::readFile(record), QByteArray("ran\n"));
    // Sent before the program went: the ending start waits for the service.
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
    // An item did not start: the exit code says so.
    waitForExit(program.get(), 1);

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

// The ending start waits for the service only so long. What the service has
// not taken by then goes to standard error, which outlives the program; the
// tray's balloon would not.
void TestNotifications::oneClickSwitchEndsWithinItsDeadlineWhenTheServiceIsSilent()
{
    storeList(true);
    serviceBehaves(Service::NeverAnswers);
    startProgram({QStringLiteral("-oneclick")}, true);
    QTRY_COMPARE_WITH_TIMEOUT(service->received.size(), 1, StartTimeoutMs);
    QElapsedTimer sinceSent;
    sinceSent.start();
    // An item did not start: the exit code says so.
    waitForExit(program.get(), 1);
    if (QTest::currentTestFailed())
        return;

    // The start's own quarter of a second, the wait, and room for ending on
    // a loaded machine.
    QVERIFY2(sinceSent.elapsed() < DesktopNotifier::EndingWaitMs + 3000,
             qPrintable(QStringLiteral("ended %1 ms after sending").arg(sinceSent.elapsed())));
    const QString errors = QString::fromUtf8(program->readAllStandardError());
    QVERIFY2(errors.contains(QStringLiteral("Tessaldrin: 1 of 2 items could not be started:\n"
                                            "Broken: program not found: ") +
                             missing),
             qPrintable(errors));
    QCOMPARE(TestSupport::readFile(record), QByteArray("ran\n"));
}

void TestNotifications::trayRunFallsBackToOneBalloon_data()
{
    QTest::addColumn<Service>("behaviour");
    // The calls the service sees.
    QTest::addColumn<int>("sent");

    QTest::newRow("no session bus") << Service::NoBus << 0;
    QTest::newRow("no service on the bus") << Service::NotOnTheBus << 0;
    QTest::newRow("service refuses") << Service::Refuses << 1;
    QTest::newRow("service never answers") << Service::NeverAnswers << 1;
    QTest::newRow("service answers after the time-out") << Service::AnswersLate << 1;
}

// Qt draws the tray's own balloon where the desktop's service does not take
// the text: one balloon for one text, however late the service answers.
void TestNotifications::trayRunFallsBackToOneBalloon()
{
    QFETCH(Service, behaviour);
    QFETCH(int, sent);

    storeList(true);
    serviceBehaves(behaviour);
    startProgram({}, behaviour != Service::NoBus);
    openTrayMenuAndRunOneClick();
    if (QTest::currentTestFailed())
        return;

    // The menu closes, the balloon opens.
    QString balloon;
    QTRY_VERIFY2_WITH_TIMEOUT(!(balloon = otherShownWindows().value(0)).isEmpty() &&
                                  otherShownWindows().size() == 1 &&
                                  display->geometry(balloon).height() > 40,
                              "no balloon appeared", ActionTimeoutMs);
    if (behaviour == Service::NoBus) {
        const QString shot = sandbox->filePath(QStringLiteral("balloon.png"));
        display->screenshot(QStringLiteral("root"), shot);
        QVERIFY(QFile::exists(shot));
        QVERIFY(!keepForViewing(shot, QStringLiteral("notification-balloon.png")).isEmpty());
    }
    QCOMPARE(service->received.size(), sent);

    // A second balloon would take the first one's place as a window of its
    // own.
    if (behaviour == Service::AnswersLate)
        QTRY_COMPARE_WITH_TIMEOUT(service->lateAnswersSent, 1, ActionTimeoutMs);
    QElapsedTimer watched;
    watched.start();
    while (!watched.hasExpired(1000)) {
        QCOMPARE(otherShownWindows(), QStringList{balloon});
        QTest::qWait(50);
    }
}

// Failed scheduled starts are told while the window goes on: a service that
// never answers holds up nothing, neither the window nor the requests that
// later starts hand over to it. The window is asked as a window manager
// asks before it calls a program "not responding".
void TestNotifications::windowAnswersWhileFailuresAreReported()
{
#ifndef TESSALDRIN_HAVE_XCB
    QFAIL("asking the window needs XCB's headers: run scripts/install-deps");
#else
    const QTime due(10, 1);
    Configuration config;
    for (int i = 1; i <= 10; ++i) {
        config.launchList.append(LaunchItem(QStringLiteral("Timed %1").arg(i),
                                            sandbox->filePath(QStringLiteral("gone/run%1").arg(i)),
                                            ItemType::Program, LaunchMethod::Scheduled, QString(),
                                            due));
    }
    config.browserType = BrowserType::Firefox;
    QVERIFY(saveConfig(config));
    serviceBehaves(Service::NeverAnswers);
    // The items fall due a while after the start: by then the window is up
    // and being asked.
    const QProcessEnvironment environment =
        withFakedClock(programEnvironment(true), QDateTime(QDate(2026, 6, 1), due.addSecs(-15)));
    if (QTest::currentTestFailed())
        return;
    startProgram({}, environment);
    display->waitForMainWindow(pid(), &mainId);
    if (QTest::currentTestFailed())
        return;
    bool isId = false;
    const quint32 window = mainId.toUInt(&isId, 0);
    QVERIFY2(isId, qPrintable(mainId));

    WindowPinger pinger(environment.value(QStringLiteral("DISPLAY")), window);
    QString problem;
    QVERIFY2(pinger.start(&problem), qPrintable(problem));
    QVERIFY2(service->received.isEmpty(),
             "the machine is too slow for this case: the items fell due before the window was "
             "asked");
    QTRY_VERIFY_WITH_TIMEOUT(!service->received.isEmpty(), 30000);
    const qint64 firstToldMs = pinger.elapsedMs();
    // The window is asked until a while after the last text has reached
    // the service, and before any of them falls back to the tray.
    QElapsedTimer told;
    told.start();
    while (service->received.size() < 10 && !told.hasExpired(ActionTimeoutMs))
        QTest::qWait(20);
    QTest::qWait(DesktopNotifier::AnswerTimeoutMs / 3);
    pinger.stop();

    // From a moment before the first text was sent: what the window did
    // before, while it was being built, is not what is asked here.
    WindowPinger::Ping slowest{0, -1};
    qsizetype asked = 0;
    for (const WindowPinger::Ping &ping : pinger.pings()) {
        if (ping.sentMs < firstToldMs - 1000)
            continue;
        ++asked;
        if (ping.answeredAfterMs > slowest.answeredAfterMs)
            slowest = ping;
    }
    const QString figures =
        QStringLiteral(
            "%1 pings, the slowest answered after %2 ms, sent %3 ms after the first text")
            .arg(asked)
            .arg(slowest.answeredAfterMs)
            .arg(slowest.sentMs - firstToldMs);
    qInfo("%s", qPrintable(figures));
    QVERIFY2(asked > 10, qPrintable(figures));
    QVERIFY2(slowest.answeredAfterMs < 100, qPrintable(figures));
    QCOMPARE(service->received.size(), 10);
    for (int i = 1; i <= 10; ++i) {
        QVERIFY(service->received.at(i - 1).body.startsWith(
            QStringLiteral("Scheduled start failed: Timed %1: ").arg(i)));
    }

    // Once the service has let their time pass, all ten fall back to one
    // balloon: ten balloons would each replace the one before, unread. A
    // balloon of one such text is under 100 pixels high.
    QString balloon;
    QTRY_VERIFY2_WITH_TIMEOUT(!(balloon = otherShownWindows().value(0)).isEmpty(),
                              "no balloon appeared", ActionTimeoutMs);
    QTest::qWait(500);
    QCOMPARE(otherShownWindows(), QStringList{balloon});
    const int height = display->geometry(balloon).height();
    QVERIFY2(height > 150, qPrintable(QString::number(height)));
    const QString shot = sandbox->filePath(QStringLiteral("balloon.png"));
    display->screenshot(QStringLiteral("root"), shot);
    QVERIFY(!keepForViewing(shot, QStringLiteral("notification-balloon-burst.png")).isEmpty());
#endif
}

QTEST_GUILESS_MAIN(TestNotifications)
#include "tst_notifications.moc"
