// Resume from sleep as logind tells it, on a private system bus of the
// test's own (dbus-daemon) where the test itself is logind.
#include "app/sleepwatch.h"
#include "launch/schedulerthread.h"
#include "support/sandbox.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QMutex>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <memory>

class TestSleepWatch : public SandboxTestCase
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void resumeStartsMissedItems();

private:
    // Emits PrepareForSleep(sleeping) as the connection named name.
    static void prepareForSleep(const QString &name, bool sleeping)
    {
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
        signal << sleeping;
        QVERIFY(QDBusConnection(name).send(signal));
    }

    QProcess bus;
    QTemporaryDir busDir;
};

void TestSleepWatch::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        QFAIL("dbus-daemon is needed (package dbus-daemon)");
    QVERIFY(busDir.isValid());
    const QString address = QStringLiteral("unix:path=") + busDir.filePath(QStringLiteral("bus"));
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--session"), QStringLiteral("--nofork"),
               QStringLiteral("--nopidfile"), QStringLiteral("--address=") + address,
               QStringLiteral("--print-address")});
    QVERIFY(bus.waitForStarted());
    QTRY_VERIFY(bus.canReadLine() || bus.waitForReadyRead(100));
    // The program's system bus, set before anything in this process reaches
    // for it.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());
    QDBusConnection logind = QDBusConnection::connectToBus(address, QStringLiteral("logind"));
    QVERIFY(logind.isConnected());
    QVERIFY(logind.registerService(QStringLiteral("org.freedesktop.login1")));
    QVERIFY(QDBusConnection::connectToBus(address, QStringLiteral("stranger")).isConnected());
}

void TestSleepWatch::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
    QDBusConnection::disconnectFromBus(QStringLiteral("stranger"));
    bus.terminate();
    bus.waitForFinished();
}

// The machine slept over an item's minute; catch-up is turned on for it only
// after the first pass that followed (as an edit of its options does), so
// the resume alone makes the missed start up. Going to sleep, and a signal
// from anyone but logind, do nothing.
void TestSleepWatch::resumeStartsMissedItems()
{
    LaunchItem item(QStringLiteral("a"), QStringLiteral("/opt/a"), ItemType::Program,
                    LaunchMethod::Scheduled, QString(), QTime(8, 0));

    QMutex mutex;
    QDateTime wall(QDate(2027, 1, 4), QTime(7, 0), Qt::UTC);
    qint64 awake = 1000000, slept = 0;
    int reads = 0;
    QStringList started;
    SchedulerThread scheduler{{item}, SchedulerThread::WallClock([&] {
                                  QMutexLocker lock(&mutex);
                                  ++reads;
                                  return wall;
                              })};
    scheduler.setSteadyClocks(
        [&] {
            QMutexLocker lock(&mutex);
            return awake;
        },
        [&] {
            QMutexLocker lock(&mutex);
            return awake + slept;
        });
    scheduler.setTimeZone(QTimeZone::utc());
    scheduler.setStateFile(QDir::current().filePath(QStringLiteral("state.json")));
    scheduler.setLauncher([&](const LaunchItem &launched) {
        QMutexLocker lock(&mutex);
        started.append(launched.location);
    });
    scheduler.setPassInterval(-1);
    const auto startedNow = [&] {
        QMutexLocker lock(&mutex);
        return started;
    };
    const auto readsNow = [&] {
        QMutexLocker lock(&mutex);
        return reads;
    };

    SleepWatch watch;
    QSignalSpy ready(&watch, &SleepWatch::ready);
    QSignalSpy resumed(&watch, &SleepWatch::resumed);
    connect(&watch, &SleepWatch::resumed, &scheduler, &SchedulerThread::catchUpNow);
    watch.start();
    QTRY_COMPARE(ready.size(), 1);
    QCOMPARE(ready.first().first().toBool(), true);

    const int before = readsNow();
    scheduler.start();
    QTRY_VERIFY(readsNow() > before);
    {
        QMutexLocker lock(&mutex);
        wall = wall.addSecs(2 * 3600);
        slept += 2 * 3600 * 1000;
    }
    scheduler.runPassForTesting();
    item.options.catchUp = true;
    scheduler.updateSchedule({item});

    prepareForSleep(QStringLiteral("logind"), true);
    prepareForSleep(QStringLiteral("stranger"), false);
    // The bus keeps their order: the stranger's and the sleep come first.
    prepareForSleep(QStringLiteral("logind"), false);
    QTRY_COMPARE(resumed.size(), 1);
    QTRY_COMPARE(startedNow(), QStringList{QStringLiteral("/opt/a")});
    QTest::qWait(0);
    QCOMPARE(resumed.size(), 1);
    scheduler.requestStop();
    QVERIFY(scheduler.wait(QDeadlineTimer(10000)));
    QCOMPARE(startedNow(), QStringList{QStringLiteral("/opt/a")});
}

QTEST_MAIN(TestSleepWatch)

#include "tst_sleepwatch.moc"
