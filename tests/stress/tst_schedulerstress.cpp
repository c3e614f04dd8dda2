#include "app/launchertablemodel.h"
#include "app/launchlist.h"
#include "launch/schedulerthread.h"
#include "support/recordingplatform.h"
#include "support/sandbox.h"

#include <QAbstractItemModelTester>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>

namespace {

// A wall clock that runs through 08:00 to 08:09 every 20 milliseconds, a day
// later each time, so items scheduled in those minutes fall due and leave
// their minute all the time. Reads made on the scheduler thread are counted: a read after a
// rebuild belongs to a pass that began after it.
class RacingClock
{
public:
    SchedulerThread::WallClock seam()
    {
        return [this] {
            if (QThread::currentThread() == schedulerThread.load())
                ++schedulerReads;
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start);
            const qint64 step = elapsed.count() / 2;
            return QDateTime(QDate(2027, 1, 4).addDays(step / 10), QTime(8, int(step % 10)),
                             Qt::UTC);
        };
    }

    std::atomic<QThread *> schedulerThread{nullptr};
    std::atomic<int> schedulerReads{0};

private:
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

// What a recorded call was made for: every item's location carries its name.
QString target(const RecordingPlatform::Call &call)
{
    switch (call.kind) {
    case RecordingPlatform::Call::OpenUrl:
        return call.url.toString();
    case RecordingPlatform::Call::Start:
        // A command runs as "/bin/sh -c <command>".
        return call.program + QLatin1Char(' ') + call.arguments.join(QLatin1Char(' '));
    case RecordingPlatform::Call::StartNative:
        return call.program + QLatin1Char(' ') + call.arguments.value(0);
    }
    return QString();
}

LaunchItem makeItem(QRandomGenerator &random, int serial)
{
    static const ItemType types[] = {ItemType::Program, ItemType::File, ItemType::Command,
                                     ItemType::Website};
    const ItemType type = types[random.bounded(4)];
    // One in four is manual and must never be started by the scheduler; one
    // in eight is scheduled at a minute the clock never reaches.
    const bool manual = random.bounded(4) == 0;
    const QString name = (manual ? QStringLiteral("manual-") : QStringLiteral("scheduled-")) +
                         QString::number(serial);
    QString location;
    switch (type) {
    case ItemType::File:
        location = QStringLiteral("/tmp/") + name + QStringLiteral(".txt");
        break;
    case ItemType::Website:
        location = QStringLiteral("https://example.org/") + name;
        break;
    default:
        location = QStringLiteral("/opt/") + name;
        break;
    }
    const QTime start = random.bounded(8) == 0 ? QTime(9, 0) : QTime(8, random.bounded(10));
    return LaunchItem(QStringLiteral("Item ") + QString::number(serial), location, type,
                      manual ? LaunchMethod::Manual : LaunchMethod::Scheduled, QString(), start);
}

} // namespace

// Changes the launch list as fast as it can, the way the main window's add
// and remove commands do, while the scheduler thread makes a pass every
// millisecond with items falling due all the time. Run under ThreadSanitizer
// by scripts/sanitize tsan.
class TestSchedulerStress : public SandboxTestCase
{
    Q_OBJECT

private slots:
    void changesRaceWithPasses_data();
    void changesRaceWithPasses();
};

void TestSchedulerStress::changesRaceWithPasses_data()
{
    QTest::addColumn<bool>("throughModel");
    QTest::newRow("through the table model") << true;
    // The same changes made on the list directly, as the model makes them.
    QTest::newRow("on the list directly") << false;
}

void TestSchedulerStress::changesRaceWithPasses()
{
    QFETCH(bool, throughModel);
    LaunchList list;
    LauncherTableModel model(list);
    if (throughModel) {
        QVERIFY(model.insertRows(0, 1));
        QCOMPARE(list.size(), 1);
        QVERIFY(model.removeRows(0, 1));
        QVERIFY(list.isEmpty());
    }
    std::unique_ptr<QAbstractItemModelTester> modelTester;
    if (throughModel)
        modelTester = std::make_unique<QAbstractItemModelTester>(
            &model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    // A fresh row at the top, filled in, shown.
    auto add = [&](const LaunchItem &item) {
        if (throughModel) {
            model.insertRows(0, 1);
            list.replace(0, item);
        } else {
            list.insert(0, item);
        }
    };
    auto remove = [&](int row) {
        if (throughModel)
            model.removeRows(row, 1);
        else
            list.remove(row);
    };

    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    qInfo("seed %u", seed);

    RecordingPlatform platform;
    RacingClock clock;
    SchedulerThread scheduler(list.items(), clock.seam());
    scheduler.setTimeZone(QTimeZone::utc());
    clock.schedulerThread = &scheduler;
    scheduler.setPassInterval(1);
    scheduler.start();

    int serial = 0;
    int changes = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < 3000) {
        const int size = list.size();
        const int choice = size < 20 ? 0 : size > 60 ? 1 : random.bounded(5);
        if (choice <= 1) {
            (choice == 0 ? add(makeItem(random, ++serial)) : remove(random.bounded(size)));
            // The main window saves here too; the file is not what is
            // raced for, so it is left out.
            scheduler.updateSchedule(list.items());
        } else if (choice == 2) {
            // Titles are edited in place, without a rebuild.
            list.rename(random.bounded(size),
                        QStringLiteral("Renamed ") + QString::number(++serial));
        } else if (choice == 3) {
            scheduler.updateSchedule(list.items());
        } else {
            remove(random.bounded(size));
            add(makeItem(random, ++serial));
            scheduler.updateSchedule(list.items());
        }
        ++changes;
    }
    QVERIFY(scheduler.isRunning());
    // Files and web sites handed over to this thread are opened here.
    QCoreApplication::sendPostedEvents();
    const QList<RecordingPlatform::Call> racedCalls = platform.calls();

    // After all that the schedule holds exactly what the list holds.
    while (!list.isEmpty())
        remove(0);
    add(LaunchItem(QStringLiteral("Final"), QStringLiteral("/opt/final"), ItemType::Program,
                   LaunchMethod::Scheduled, QString(), QTime(8, 5)));
    scheduler.updateSchedule(list.items());
    // Starts already taken from the old schedule are over once a pass that
    // began after the rebuild has read the clock.
    const int readsBefore = clock.schedulerReads;
    QTRY_VERIFY_WITH_TIMEOUT(clock.schedulerReads > readsBefore, 20000);
    QCoreApplication::sendPostedEvents();
    platform.clear();
    QTRY_VERIFY_WITH_TIMEOUT(platform.calls().size() >= 3, 20000);
    const QList<RecordingPlatform::Call> finalCalls = platform.calls();

    scheduler.requestStop();
    QVERIFY(scheduler.wait(QDeadlineTimer(20000)));

    qInfo("%d changes, %d starts", changes, int(racedCalls.size()));
    QVERIFY(changes > 100);
    QVERIFY(!racedCalls.isEmpty());
    QThread *const schedulerThread = &scheduler;
    for (const RecordingPlatform::Call &call : racedCalls) {
        QVERIFY2(target(call).contains(QLatin1String("scheduled-")), qPrintable(target(call)));
        QCOMPARE(call.thread,
                 call.kind == RecordingPlatform::Call::OpenUrl ? thread() : schedulerThread);
    }
    for (const RecordingPlatform::Call &call : finalCalls) {
        QCOMPARE(target(call), QStringLiteral("/opt/final "));
        QCOMPARE(call.thread, schedulerThread);
    }
}

QTEST_GUILESS_MAIN(TestSchedulerStress)

#include "tst_schedulerstress.moc"
