#include "launch/launcher.h"
#include "launch/schedulerthread.h"
#include "support/recordingplatform.h"
#include "support/sandbox.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMutex>
#include <QSemaphore>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

// The wall clock as the test sets it. It counts how often it is read: the
// scheduler reads it twice a pass, at its start and at its end, which is how
// a test knows that a pass has happened.
class FakeClock
{
public:
    void set(const QTime &time)
    {
        QMutexLocker lock(&mutex);
        current = time;
        readCount = 0;
    }
    void resetReads()
    {
        QMutexLocker lock(&mutex);
        readCount = 0;
    }
    int reads() const
    {
        QMutexLocker lock(&mutex);
        return readCount;
    }
    SchedulerThread::Clock seam()
    {
        return [this] {
            QMutexLocker lock(&mutex);
            ++readCount;
            return current;
        };
    }

private:
    mutable QMutex mutex;
    QTime current;
    int readCount = 0;
};

QString label(const LaunchItem &item)
{
    return item.args.isEmpty() ? item.location : item.location + QLatin1Char(' ') + item.args;
}

// Stands in for launchItem: records what the scheduler starts and where.
class RecordingLauncher
{
public:
    SchedulerThread::Launcher seam()
    {
        return [this](const LaunchItem &item) {
            QMutexLocker lock(&mutex);
            labels.append(label(item));
            threads.append(QThread::currentThread());
        };
    }
    // Sorted: items due in one pass start in no promised order.
    QStringList started() const
    {
        QMutexLocker lock(&mutex);
        QStringList sorted = labels;
        sorted.sort();
        return sorted;
    }
    QList<QThread *> startThreads() const
    {
        QMutexLocker lock(&mutex);
        return threads;
    }

private:
    mutable QMutex mutex;
    QStringList labels;
    QList<QThread *> threads;
};

// The threads the platform's calls were made on, in order.
QList<QThread *> callThreads(const RecordingPlatform &platform)
{
    QList<QThread *> threads;
    for (const RecordingPlatform::Call &call : platform.calls())
        threads.append(call.thread);
    return threads;
}

QTime t(const char *text)
{
    const QString s = QString::fromLatin1(text);
    for (const char *format : {"HH:mm:ss.zzz", "HH:mm:ss", "HH:mm"}) {
        const QTime time = QTime::fromString(s, QLatin1String(format));
        if (time.isValid())
            return time;
    }
    qFatal("bad time in test data: %s", text);
    return QTime();
}

// A time as the configuration file may hold it: any count of milliseconds.
QTime storedTime(quint32 milliseconds)
{
    QByteArray bytes;
    QDataStream(&bytes, QIODevice::WriteOnly) << milliseconds;
    QDataStream in(bytes);
    QTime time;
    in >> time;
    return time;
}

LaunchItem scheduled(const QString &location, const QTime &startTime,
                     const QString &args = QString())
{
    return LaunchItem(QString(), location, ItemType::Program, LaunchMethod::Scheduled, args,
                      startTime);
}

LaunchItem manual(const QString &location, const QTime &startTime)
{
    return LaunchItem(QString(), location, ItemType::Program, LaunchMethod::Manual, QString(),
                      startTime);
}

// One step of a scenario. Every step that changes something is followed,
// once the thread runs, by at least one whole pass before the next step.
struct Step
{
    enum Kind { SetClock, StartThread, Add, Remove, RemoveLast, Rename, Expect } kind;
    QTime time;
    LaunchItem item;
    QString label;
    QString title;
    QStringList started;
};
using Steps = QList<Step>;

Step at(const QTime &time)
{
    return {Step::SetClock, time, {}, {}, {}, {}};
}
Step at(const char *time)
{
    return at(t(time));
}
Step startThread()
{
    return {Step::StartThread, {}, {}, {}, {}, {}};
}
// Puts the item at the top of the list, as the add commands do, and rebuilds.
Step add(const LaunchItem &item)
{
    return {Step::Add, {}, item, {}, {}, {}};
}
// Removes the first item with this label and rebuilds.
Step removeItem(const QString &label)
{
    return {Step::Remove, {}, {}, label, {}, {}};
}
// Removes the last item with this label, the oldest of equal ones, and
// rebuilds.
Step removeLast(const QString &label)
{
    return {Step::RemoveLast, {}, {}, label, {}, {}};
}
// Edits a title in place, as the table does: no rebuild.
Step retitle(const QString &label, const QString &title)
{
    return {Step::Rename, {}, {}, label, title, {}};
}
// Everything started so far, in any order.
Step expect(QStringList started)
{
    started.sort();
    return {Step::Expect, {}, {}, {}, {}, started};
}

int indexOfLabel(const QString &wanted, bool last = false)
{
    int found = -1;
    for (int i = 0; i < AppConfig.launchList.size(); ++i) {
        if (label(AppConfig.launchList.at(i)) == wanted) {
            found = i;
            if (!last)
                break;
        }
    }
    return found;
}

// A scheduler built at programStart on a fake clock, making a pass every
// intervalMs. What it starts is recorded unless the real launcher is wanted.
struct Rig
{
    enum LauncherKind { Recording, Real };
    Rig(const QTime &programStart, int intervalMs, LauncherKind kind = Recording)
    {
        clock.set(programStart);
        scheduler = std::make_unique<SchedulerThread>(clock.seam());
        scheduler->setPassInterval(intervalMs);
        if (kind == Recording)
            scheduler->setLauncher(launcher.seam());
    }

    FakeClock clock;
    RecordingLauncher launcher;
    std::unique_ptr<SchedulerThread> scheduler;
};

} // namespace

Q_DECLARE_METATYPE(Step)

// Stands for the main window's signal.
class OneClickSender : public QObject
{
    Q_OBJECT
signals:
    void requestOneClickRun();
};

class TestScheduler : public SandboxTestCase
{
    Q_OBJECT

private slots:
    void clockRules_data();
    void clockRules() { runScenario(); }
    void rebuildRules_data();
    void rebuildRules() { runScenario(); }
    void itemsDueInOneMinuteStartInOnePass();
    void minuteTurningDuringAPass_data();
    void minuteTurningDuringAPass();
    void stopsPromptlyWhileWaiting_data();
    void stopsPromptlyWhileWaiting();
    void stopEndsAPassBeforeTheNextStart();
    void newIntervalCountsAtOnce_data();
    void newIntervalCountsAtOnce();
    void scheduledWebsiteGoesToTheDesktopHandler();
    void runOneClickRunsOnTheGuiThread();

private:
    void scenarioColumns();
    void runScenario();
};

void TestScheduler::scenarioColumns()
{
    QTest::addColumn<QList<LaunchItem>>("list");
    QTest::addColumn<QTime>("programStart");
    QTest::addColumn<Steps>("steps");
}

void TestScheduler::runScenario()
{
    QFETCH(QList<LaunchItem>, list);
    QFETCH(QTime, programStart);
    QFETCH(Steps, steps);

    AppConfig.launchList = list;
    Rig rig(programStart, 5);
    FakeClock &clock = rig.clock;
    SchedulerThread &scheduler = *rig.scheduler;

    // Waits for a pass that began after this point and ended with its
    // starts: a pass under way reads the clock at most twice more, the next
    // whole one twice, and one more read means that one is over.
    auto settle = [&] {
        clock.resetReads();
        if (!scheduler.isRunning())
            return true;
        return QTest::qWaitFor([&] { return clock.reads() > 4; }, 10000);
    };

    for (int i = 0; i < steps.size(); ++i) {
        const Step &step = steps.at(i);
        const QByteArray where = "step " + QByteArray::number(i);
        switch (step.kind) {
        case Step::SetClock:
            clock.set(step.time);
            break;
        case Step::StartThread:
            scheduler.start();
            break;
        case Step::Add:
            AppConfig.launchList.prepend(step.item);
            scheduler.updateSchedule();
            break;
        case Step::Remove:
        case Step::RemoveLast: {
            const int index = indexOfLabel(step.label, step.kind == Step::RemoveLast);
            QVERIFY2(index >= 0, where.constData());
            AppConfig.launchList.removeAt(index);
            scheduler.updateSchedule();
            break;
        }
        case Step::Rename: {
            const int index = indexOfLabel(step.label);
            QVERIFY2(index >= 0, where.constData());
            AppConfig.launchList[index].title = step.title;
            break;
        }
        case Step::Expect: {
            const QStringList started = rig.launcher.started();
            QVERIFY2(started == step.started,
                     (where + ": started [" + started.join(QLatin1Char(',')).toUtf8() +
                      "], expected [" + step.started.join(QLatin1Char(',')).toUtf8() + "]")
                         .constData());
            continue;
        }
        }
        QVERIFY2(settle(), (where + ": no pass came").constData());
    }
    for (QThread *thread : rig.launcher.startThreads())
        QCOMPARE(thread, static_cast<QThread *>(&scheduler));
}

void TestScheduler::clockRules_data()
{
    scenarioColumns();
    const QList<LaunchItem> at0815 = {scheduled("a", t("08:15"))};

    QTest::newRow("once in its minute, not again that day, again the next day")
        << at0815 << t("08:14:50")
        << Steps{startThread(), at("08:14:59.999"), expect({}),         at("08:15:00"),
                 expect({"a"}), at("08:15:09"),     at("08:15:59.999"), at("08:16:00"),
                 at("12:00"),   at("23:59:59.999"), at("00:00"),        at("08:14:59"),
                 expect({"a"}), at("08:15:30"),     expect({"a", "a"})};
    QTest::newRow("seconds of the start time ignored")
        << QList<LaunchItem>{scheduled("a", t("08:15:45"))} << t("08:14:50")
        << Steps{startThread(), at("08:15:00"), expect({"a"}), at("08:15:50"), expect({"a"})};
    QTest::newRow("hour and minute both count")
        << at0815 << t("08:14:50") << Steps{startThread(), at("09:15"), at("20:15"), at("08:16"),
                                            at("08:14"),   expect({}),  at("08:15"), expect({"a"})};
    QTest::newRow("program start inside the minute starts it the next day only")
        << at0815 << t("08:15:30")
        << Steps{startThread(), at("08:15:40"), expect({}),   at("08:16"),
                 at("00:00"),   at("08:15:01"), expect({"a"})};
    QTest::newRow("clock set back into a left minute starts it again")
        << at0815 << t("08:14:50") << Steps{startThread(), at("08:15:05"), expect({"a"}),
                                            at("08:17"),   at("08:15:20"), expect({"a", "a"})};
    QTest::newRow("clock set back within the minute does not")
        << at0815 << t("08:14:50")
        << Steps{startThread(), at("08:15:40"), expect({"a"}), at("08:15:00"), expect({"a"})};
    QTest::newRow("clock set forward past the minute skips it")
        << at0815 << t("08:14:50")
        << Steps{startThread(), at("08:14:58"), at("08:16:00"), at("12:00"), expect({})};
    QTest::newRow("null start time never")
        << QList<LaunchItem>{scheduled("a", QTime())} << t("00:00")
        << Steps{startThread(), at("00:00:30"), at("08:15"), at(QTime()), expect({})};
    QTest::newRow("start time out of range never")
        << QList<LaunchItem>{scheduled("a", storedTime(90000000))} << t("00:00")
        << Steps{startThread(), at("01:00"), at("00:00:30"), at(storedTime(90000000)),
                 at(QTime()),   expect({})};
}

void TestScheduler::rebuildRules_data()
{
    scenarioColumns();
    const QList<LaunchItem> at0815 = {scheduled("a", t("08:15"))};

    QTest::newRow("add before the pass keeps the item due")
        << at0815 << t("08:14:50")
        << Steps{at("08:15:05"), add(scheduled("b", t("09:00"))), startThread(), expect({"a"})};
    QTest::newRow("remove before the pass keeps the item due")
        << QList<LaunchItem>{scheduled("a", t("08:15")), scheduled("b", t("09:00"))}
        << t("08:14:50") << Steps{at("08:15:05"), removeItem("b"), startThread(), expect({"a"})};
    QTest::newRow("retitled item keeps its flag")
        << at0815 << t("08:14:50")
        << Steps{at("08:15:05"), retitle("a", "Renamed"), add(scheduled("b", t("09:00"))),
                 startThread(), expect({"a"})};
    QTest::newRow("started item not started again after rebuilds")
        << at0815 << t("08:14:50")
        << Steps{startThread(),   at("08:15:01"),    expect({"a"}), add(scheduled("b", t("09:00"))),
                 removeItem("b"), at("08:15:40"),    expect({"a"}), at("08:16"),
                 at("08:15:00"),  expect({"a", "a"})};
    QTest::newRow("item added in its minute starts the next day")
        << QList<LaunchItem>{} << t("08:14:50")
        << Steps{startThread(), at("08:15:05"), add(scheduled("a", t("08:15"))),
                 expect({}),    at("08:16"),    at("08:15"),
                 expect({"a"})};
    QTest::newRow("item added before its minute starts in it")
        << QList<LaunchItem>{scheduled("z", t("20:00"))} << t("08:14:50")
        << Steps{startThread(), add(scheduled("a", t("08:15"))), at("08:15:00"), expect({"a"})};
    QTest::newRow("item added after its minute starts the next day")
        << QList<LaunchItem>{scheduled("z", t("20:00"))} << t("08:16:10")
        << Steps{startThread(), add(scheduled("a", t("08:15"))), at("08:15:10"), expect({"a"})};
    QTest::newRow("duplicate added before the pass does not take the old flag")
        << at0815 << t("08:14:50") << Steps{at("08:15:05"),
                                            add(scheduled("a", t("08:15"))),
                                            startThread(),
                                            expect({"a"}),
                                            at("08:16"),
                                            at("08:15"),
                                            expect({"a", "a", "a"})};
    QTest::newRow("started duplicates keep their flags")
        << QList<LaunchItem>{scheduled("a", t("08:15")), scheduled("a", t("08:15"))}
        << t("08:14:50")
        << Steps{startThread(),
                 at("08:15:01"),
                 expect({"a", "a"}),
                 add(scheduled("a", t("08:15"))),
                 removeItem("a"),
                 expect({"a", "a"}),
                 at("08:16"),
                 at("08:15"),
                 expect({"a", "a", "a", "a"})};
    // The duplicate is new to the schedule in the minute it was added,
    // whatever became of the item it copies.
    QTest::newRow("duplicate added in the minute, original removed before the pass")
        << at0815 << t("08:14:50") << Steps{at("08:15:03"),  add(scheduled("a", t("08:15"))),
                                            removeLast("a"), startThread(),
                                            expect({}),      at("08:16"),
                                            at("08:15"),     expect({"a"})};
    QTest::newRow("duplicates on both sides, an original removed before the pass")
        << QList<LaunchItem>{scheduled("a", t("08:15")), scheduled("a", t("08:15"))}
        << t("08:14:50") << Steps{at("08:15:03"),  add(scheduled("a", t("08:15"))),
                                  removeLast("a"), startThread(),
                                  expect({"a"}),   at("08:16"),
                                  at("08:15"),     expect({"a", "a", "a"})};
    QTest::newRow("duplicates on both sides, all originals removed before the pass")
        << QList<LaunchItem>{scheduled("a", t("08:15")), scheduled("a", t("08:15"))}
        << t("08:14:50")
        << Steps{at("08:15:03"),
                 add(scheduled("a", t("08:15"))),
                 add(scheduled("a", t("08:15"))),
                 removeLast("a"),
                 removeLast("a"),
                 startThread(),
                 expect({}),
                 at("08:16"),
                 at("08:15"),
                 expect({"a", "a"})};
    // Same title and location make equal items, yet they start differently.
    QTest::newRow("other arguments make another item")
        << QList<LaunchItem>{scheduled("a", t("08:15"), "1")} << t("08:14:50")
        << Steps{at("08:15:05"), add(scheduled("a", t("08:15"), "2")), startThread(),
                 expect({"a 1"})};
}

void TestScheduler::itemsDueInOneMinuteStartInOnePass()
{
    AppConfig.launchList = {scheduled("a", t("08:15")), manual("m", t("08:15")),
                            scheduled("c", t("08:16")), scheduled("b", t("08:15:30"))};
    // Only the first pass, made at once, falls within the test.
    Rig rig(t("08:14:50"), 60000);
    rig.clock.set(t("08:15:00"));
    rig.scheduler->start();

    QTRY_COMPARE(rig.launcher.started().size(), 2);
    rig.scheduler->requestStop();
    QVERIFY(rig.scheduler->wait(QDeadlineTimer(10000)));
    QCOMPARE(rig.launcher.started(), QStringList({"a", "b"}));
    QThread *const schedulerThread = rig.scheduler.get();
    QCOMPARE(rig.launcher.startThreads(), QList<QThread *>({schedulerThread, schedulerThread}));
}

using Readings = QList<QTime>;

void TestScheduler::minuteTurningDuringAPass_data()
{
    QTest::addColumn<QList<LaunchItem>>("list");
    QTest::addColumn<QTime>("programStart");
    // What the clock shows at each reading, in turn: two readings a pass.
    QTest::addColumn<Readings>("readings");
    QTest::addColumn<QStringList>("expected");

    const QList<LaunchItem> list = {scheduled("a", t("08:15")), scheduled("b", t("08:14"))};
    QTest::newRow("minute begun during the pass starts its items in it")
        << list << t("08:13") << Readings{t("08:14:59.999"), t("08:15:00")}
        << QStringList{"a", "b"};
    QTest::newRow("minute ended during the pass starts nothing twice")
        << list << t("08:13") << Readings{t("08:15:10"), t("08:15:10"), t("08:15:59.999"),
                                          t("08:16"),    t("08:16:05"), t("08:16:05")}
        << QStringList{"a"};
    QTest::newRow("clock set back into the minute during the pass")
        << list << t("08:13") << Readings{t("08:16"), t("08:15:30"), t("08:15:40"), t("08:15:40")}
        << QStringList{"a"};
    QTest::newRow("clock set forward past both minutes during the pass")
        << list << t("08:13") << Readings{t("08:13:59"), t("08:16")} << QStringList{};
}

// Passes made one at a time on a clock that moves between readings, as it
// does when a pass straddles the turn of a minute or the clock is set.
void TestScheduler::minuteTurningDuringAPass()
{
    QFETCH(QList<LaunchItem>, list);
    QFETCH(QTime, programStart);
    QFETCH(Readings, readings);
    QFETCH(QStringList, expected);

    AppConfig.launchList = list;
    QTime shown = programStart;
    SchedulerThread scheduler([&] { return shown; });
    RecordingLauncher launcher;
    scheduler.setLauncher(launcher.seam());

    qsizetype next = 0;
    scheduler.setClock([&] {
        if (next < readings.size())
            shown = readings.at(next++);
        return shown;
    });
    while (next < readings.size())
        scheduler.runPassForTesting();

    QCOMPARE(next, readings.size());
    expected.sort();
    QCOMPARE(launcher.started(), expected);
}

void TestScheduler::stopsPromptlyWhileWaiting_data()
{
    QTest::addColumn<bool>("byDestructor");
    QTest::newRow("destroyed") << true;
    QTest::newRow("asked to stop") << false;
}

void TestScheduler::stopsPromptlyWhileWaiting()
{
    QFETCH(bool, byDestructor);
    AppConfig.launchList = {scheduled("a", t("08:15"))};
    Rig rig(t("12:00"), 60000);
    rig.clock.resetReads();
    rig.scheduler->start();
    QTRY_VERIFY(rig.clock.reads() > 0);

    QElapsedTimer elapsed;
    elapsed.start();
    if (byDestructor) {
        rig.scheduler.reset();
    } else {
        rig.scheduler->requestStop();
        QVERIFY(rig.scheduler->wait(QDeadlineTimer(30000)));
        QVERIFY(rig.scheduler->isFinished());
    }
    // Loose on purpose: only the 60-second wait being sat out must show.
    QVERIFY2(elapsed.elapsed() < 5000, QByteArray::number(elapsed.elapsed()).constData());
}

void TestScheduler::stopEndsAPassBeforeTheNextStart()
{
    // A thousand items due at once; the tenth start is held until the stop
    // has been asked for, as if closing the program met a pass under way.
    // (The destructor asks for the same stop before it waits.)
    for (int i = 0; i < 1000; ++i)
        AppConfig.launchList.append(scheduled(QString::number(i), t("08:15")));
    Rig rig(t("08:14:50"), 5);
    QSemaphore tenthStarting;
    QSemaphore stopAsked;
    std::atomic<int> starts{0};
    rig.scheduler->setLauncher([&](const LaunchItem &) {
        if (++starts == 10) {
            tenthStarting.release();
            stopAsked.acquire();
        }
    });
    rig.clock.set(t("08:15:01"));
    rig.scheduler->start();
    QVERIFY(tenthStarting.tryAcquire(1, 30000));

    rig.scheduler->requestStop();
    stopAsked.release();
    QVERIFY(rig.scheduler->wait(QDeadlineTimer(30000)));
    QCOMPARE(starts.load(), 10);
}

void TestScheduler::newIntervalCountsAtOnce_data()
{
    QTest::addColumn<int>("waitingMs");
    QTest::newRow("a minute") << 60000;
    QTest::newRow("for the stop alone") << -1;
}

// A window's scheduler is already waiting when a test sets its interval; the
// next pass must not wait for the end of the old wait.
void TestScheduler::newIntervalCountsAtOnce()
{
    QFETCH(int, waitingMs);
    AppConfig.launchList = {scheduled("a", t("08:15"))};
    Rig rig(t("12:00"), waitingMs);
    rig.clock.resetReads();
    rig.scheduler->start();
    QTRY_VERIFY(rig.clock.reads() > 0);
    QTest::qWait(50);
    const int before = rig.clock.reads();

    QElapsedTimer elapsed;
    elapsed.start();
    rig.scheduler->setPassInterval(10);
    QTRY_VERIFY_WITH_TIMEOUT(rig.clock.reads() > before + 1, 30000);
    // Loose on purpose: only the old wait being sat out must show.
    QVERIFY2(elapsed.elapsed() < 5000, QByteArray::number(elapsed.elapsed()).constData());
}

void TestScheduler::scheduledWebsiteGoesToTheDesktopHandler()
{
    RecordingPlatform platform;
    AppConfig.browserType = BrowserType::Firefox;
    AppConfig.browserPath = QStringLiteral("/opt/firefox/firefox");
    AppConfig.launchList = {LaunchItem("News", "https://example.org/news?id=1", ItemType::Website,
                                       LaunchMethod::Scheduled, QString(), t("08:15"))};
    Rig rig(t("08:14:50"), 5, Rig::Real);
    rig.scheduler->start();
    rig.clock.set(t("08:15:02"));

    QTRY_COMPARE(platform.urls(), QList<QUrl>({QUrl("https://example.org/news?id=1")}));
    rig.scheduler->requestStop();
    QVERIFY(rig.scheduler->wait(QDeadlineTimer(10000)));
    QCOMPARE(platform.calls().size(), 1);
    // Started by the scheduler, opened by the desktop on the GUI thread.
    QCOMPARE(callThreads(platform), QList<QThread *>({QThread::currentThread()}));
}

void TestScheduler::runOneClickRunsOnTheGuiThread()
{
    RecordingPlatform platform;
    AppConfig.launchList = {LaunchItem("Tool", "/opt/tool/run", ItemType::Program,
                                       LaunchMethod::Manual, QString(), QTime()),
                            scheduled("s", t("12:00"))};
    Rig rig(t("11:59:50"), 5);
    rig.scheduler->start();
    OneClickSender window;
    connect(&window, &OneClickSender::requestOneClickRun, rig.scheduler.get(),
            &SchedulerThread::runOneClick);

    emit window.requestOneClickRun();

    // Done before the emit returned, on this thread, and not by the scheduler.
    const QList<RecordingPlatform::Call> calls = platform.calls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().program, QStringLiteral("/opt/tool/run"));
    QCOMPARE(callThreads(platform), QList<QThread *>({QThread::currentThread()}));
    rig.clock.set(t("12:00:01"));
    QTRY_COMPARE(rig.launcher.started(), QStringList({"s"}));
    QCOMPARE(rig.launcher.startThreads(), QList<QThread *>({rig.scheduler.get()}));
}

QTEST_GUILESS_MAIN(TestScheduler)

#include "tst_scheduler.moc"
