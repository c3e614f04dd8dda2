// The notifier against a notification service of the test's own on a
// private bus (dbus-daemon): it never waits for the service, and every text
// gets exactly one outcome, whenever and however the service answers.
#include "app/desktopnotifier.h"
#include "e2esupport.h"
#include "fakenotifications.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace E2E;
using Outcome = DesktopNotifier::Outcome;
using Answer = FakeNotifications::Answer;

Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(Answer)

namespace {

const QString ServiceConnection = QStringLiteral("service");

// What the notifier told one caller.
struct Told
{
    QList<Outcome> outcomes;
    std::function<void(Outcome)> recorder()
    {
        return [this](Outcome outcome) {
            outcomes.append(outcome);
        };
    }
};

} // namespace

class TestDesktopNotifier : public SandboxTestCase
{
    Q_OBJECT

public:
    ~TestDesktopNotifier() override;

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void eachTextHasOneOutcome_data();
    void eachTextHasOneOutcome();
    void tenTextsToASilentServiceEachFallBackOnce();
    void noOutcomeOnceTheCallerHasGone();
    void endingWaitsUntilAnsweredOrDeadline_data();
    void endingWaitsUntilAnsweredOrDeadline();

private:
    void serviceAnswers(Answer answer, int delayMs);

    QTemporaryDir busFolder;
    std::unique_ptr<SessionBus> bus;
    std::unique_ptr<FakeNotifications> service;
    // The caller of each test, whose outcomes are recorded.
    std::unique_ptr<QObject> caller;
};

TestDesktopNotifier::~TestDesktopNotifier()
{
    // The connection outlives this object otherwise, and would route calls
    // to the service after it has gone.
    QDBusConnection::disconnectFromBus(ServiceConnection);
}

void TestDesktopNotifier::initTestCase()
{
    QVERIFY(busFolder.isValid());
    bus = std::make_unique<SessionBus>(QProcessEnvironment::systemEnvironment(), busFolder.path());
    bus->start();
    if (QTest::currentTestFailed())
        return;
    // The notifier sends on the session bus, which is made when first asked
    // for: from here on it is the test's own.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address().toUtf8());
    QVERIFY(QDBusConnection::sessionBus().isConnected());

    service = std::make_unique<FakeNotifications>();
    const QDBusConnection connection =
        QDBusConnection::connectToBus(bus->address(), ServiceConnection);
    QVERIFY2(connection.isConnected(), qPrintable(connection.lastError().message()));
    QVERIFY(service->serveOn(connection));
}

void TestDesktopNotifier::init()
{
    QVERIFY2(bus && bus->isUp() && service, "no bus");
    SandboxTestCase::init();
    QVERIFY(service->reset());
    caller = std::make_unique<QObject>();
}

void TestDesktopNotifier::cleanup()
{
    // Whatever a failed test left waiting is settled here, not in the next.
    DesktopNotifier::waitForPending(0);
    caller.reset();
    SandboxTestCase::cleanup();
}

void TestDesktopNotifier::serviceAnswers(Answer answer, int delayMs)
{
    service->answer = answer;
    service->answerDelayMs = delayMs;
}

void TestDesktopNotifier::eachTextHasOneOutcome_data()
{
    QTest::addColumn<bool>("registered");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<int>("answerDelayMs");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<Outcome>("expected");

    QTest::newRow("taken") << true << Answer::AtOnce << 0 << 3000 << Outcome::Shown;
    QTest::newRow("taken a moment later") << true << Answer::Late << 300 << 3000 << Outcome::Shown;
    // The bus itself answers, at once.
    QTest::newRow("no service on the bus")
        << false << Answer::AtOnce << 0 << 3000 << Outcome::NotShown;
    QTest::newRow("refused") << true << Answer::Refusal << 0 << 3000 << Outcome::NotShown;
    QTest::newRow("never answered") << true << Answer::Never << 0 << 500 << Outcome::NotShown;
    // The answer after the time-out finds the text already shown another
    // way: it must not bring a second outcome.
    QTest::newRow("answered after the time-out")
        << true << Answer::Late << 1500 << 500 << Outcome::NotShown;
}

void TestDesktopNotifier::eachTextHasOneOutcome()
{
    QFETCH(bool, registered);
    QFETCH(Answer, answer);
    QFETCH(int, answerDelayMs);
    QFETCH(int, timeoutMs);
    QFETCH(Outcome, expected);

    if (!registered)
        service->withdraw();
    serviceAnswers(answer, answerDelayMs);
    Told told;
    DesktopNotifier::notify(QStringLiteral("Tessaldrin"), QStringLiteral("Broken: not found"),
                            caller.get(), told.recorder(), timeoutMs);
    // Whatever the service does, nothing is decided before the caller's
    // thread gets back to its events.
    QVERIFY(told.outcomes.isEmpty());
    QCOMPARE(DesktopNotifier::pendingCount(), 1);

    QTRY_COMPARE_WITH_TIMEOUT(told.outcomes.size(), 1, ActionTimeoutMs);
    QCOMPARE(told.outcomes.constFirst(), expected);
    QCOMPARE(DesktopNotifier::pendingCount(), 0);
    QCOMPARE(service->received.size(), registered ? 1 : 0);
    if (registered) {
        QCOMPARE(service->received.constFirst().body, QStringLiteral("Broken: not found"));
        QCOMPARE(service->received.constFirst().appName, QStringLiteral("Tessaldrin"));
    }
    if (answer == Answer::Late)
        QTRY_COMPARE_WITH_TIMEOUT(service->lateAnswersSent, 1, ActionTimeoutMs);
    QTest::qWait(200);
    QCOMPARE(told.outcomes.size(), 1);
}

// Failed scheduled starts come in bursts: each text falls back once, none
// is lost to another, and the caller gets them in the order sent.
void TestDesktopNotifier::tenTextsToASilentServiceEachFallBackOnce()
{
    serviceAnswers(Answer::Never, 0);
    QStringList fellBack;
    for (int i = 0; i < 10; ++i) {
        const QString text = QStringLiteral("item %1").arg(i);
        DesktopNotifier::notify(
            QStringLiteral("Tessaldrin"), text, caller.get(),
            [&fellBack, text](Outcome outcome) {
                if (outcome == Outcome::NotShown)
                    fellBack.append(text);
            },
            500);
    }
    QCOMPARE(DesktopNotifier::pendingCount(), 10);
    QTRY_COMPARE_WITH_TIMEOUT(fellBack.size(), 10, ActionTimeoutMs);
    QTest::qWait(300);
    QStringList sent;
    for (int i = 0; i < 10; ++i)
        sent.append(QStringLiteral("item %1").arg(i));
    QCOMPARE(fellBack, sent);
    QCOMPARE(service->received.size(), 10);
}

// The window may be gone before the service answers.
void TestDesktopNotifier::noOutcomeOnceTheCallerHasGone()
{
    serviceAnswers(Answer::Late, 300);
    Told told;
    DesktopNotifier::notify(QStringLiteral("Tessaldrin"), QStringLiteral("text"), caller.get(),
                            told.recorder());
    caller.reset();
    QTRY_COMPARE_WITH_TIMEOUT(service->lateAnswersSent, 1, ActionTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(DesktopNotifier::pendingCount(), 0, ActionTimeoutMs);
    QTest::qWait(100);
    QVERIFY(told.outcomes.isEmpty());
}

void TestDesktopNotifier::endingWaitsUntilAnsweredOrDeadline_data()
{
    QTest::addColumn<bool>("registered");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<int>("answerDelayMs");
    QTest::addColumn<bool>("allAnswered");
    QTest::addColumn<Outcome>("expected");

    QTest::newRow("taken in time") << true << Answer::Late << 300 << true << Outcome::Shown;
    // The tray goes with the program: only standard error is left.
    QTest::newRow("no service on the bus")
        << false << Answer::AtOnce << 0 << true << Outcome::Abandoned;
    QTest::newRow("refused") << true << Answer::Refusal << 0 << true << Outcome::Abandoned;
    QTest::newRow("never answered") << true << Answer::Never << 0 << false << Outcome::Abandoned;
    QTest::newRow("answered after the deadline")
        << true << Answer::Late << 4500 << false << Outcome::Abandoned;
}

void TestDesktopNotifier::endingWaitsUntilAnsweredOrDeadline()
{
    QFETCH(bool, registered);
    QFETCH(Answer, answer);
    QFETCH(int, answerDelayMs);
    QFETCH(bool, allAnswered);
    QFETCH(Outcome, expected);

    if (!registered)
        service->withdraw();
    serviceAnswers(answer, answerDelayMs);
    Told told;
    // The service's own time-out comes long after the deadline: only the
    // deadline can end the wait of a row that is never answered.
    const int deadlineMs = 3000;
    DesktopNotifier::notify(QStringLiteral("Tessaldrin"), QStringLiteral("text"), caller.get(),
                            told.recorder(), 30000);
    QElapsedTimer waited;
    waited.start();
    QCOMPARE(DesktopNotifier::waitForPending(deadlineMs), allAnswered);
    const qint64 waitedMs = waited.elapsed();

    QCOMPARE(told.outcomes, QList<Outcome>{expected});
    QCOMPARE(DesktopNotifier::pendingCount(), 0);
    if (allAnswered)
        QVERIFY2(waitedMs < deadlineMs, qPrintable(QString::number(waitedMs)));
    else
        QVERIFY2(waitedMs >= deadlineMs && waitedMs < 20000, qPrintable(QString::number(waitedMs)));
    if (answer == Answer::Late)
        QTRY_COMPARE_WITH_TIMEOUT(service->lateAnswersSent, 1, ActionTimeoutMs);
    QTest::qWait(200);
    QCOMPARE(told.outcomes, QList<Outcome>{expected});
}

QTEST_GUILESS_MAIN(TestDesktopNotifier)
#include "tst_desktopnotifier.moc"
