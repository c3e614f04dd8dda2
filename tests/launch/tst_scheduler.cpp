#include "launch/launcher.h"
#include "launch/schedulerthread.h"
#include "support/recordingplatform.h"
#include "support/sandbox.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QMutex>
#include <QSemaphore>
#include <QTest>
#include <QTimeZone>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The wall clock as the test sets it, in UTC, with the steady clocks beside
// it. Moving it forward is time passing (the steady clocks move as much);
// moving it back is the clock being set back; a time of day earlier by half
// a day or more is the next day. It counts how often it is read: the
// scheduler reads it once a pass, at its start, which is how a test knows
// that a pass has happened.
class FakeClock
{
public:
    void set(const QTime &time)
    {
        QMutexLocker lock(&mutex);
        readCount = 0;
        if (!time.isValid()) {
            valid = false;
            return;
        }
        QDateTime next(current.date(), time, Qt::UTC);
        if (valid && time.msecsSinceStartOfDay() <=
                         current.time().msecsSinceStartOfDay() - 12 * 60 * 60 * 1000)
            next = next.addDays(1);
        moveTo(next);
    }
    // Set to another time of the same day, no time passing.
    void jump(const QTime &time)
    {
        QMutexLocker lock(&mutex);
        readCount = 0;
        current = QDateTime(current.date(), time, Qt::UTC);
    }
    // The machine asleep until time: the clock that stops in sleep stands.
    void sleepUntil(const QTime &time)
    {
        QMutexLocker lock(&mutex);
        const QDateTime next(current.date(), time, Qt::UTC);
        sleptMs += current.msecsTo(next);
        current = next;
    }
    // The same time of day, one day later.
    void nextDay(const QTime &time)
    {
        QMutexLocker lock(&mutex);
        readCount = 0;
        moveTo(QDateTime(current.date().addDays(1), time, Qt::UTC));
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
    SchedulerThread::WallClock seam()
    {
        return [this] {
            QMutexLocker lock(&mutex);
            ++readCount;
            return valid ? current : QDateTime();
        };
    }
    void install(SchedulerThread &scheduler)
    {
        scheduler.setSteadyClocks(
            [this] {
                QMutexLocker lock(&mutex);
                return steadyMs;
            },
            [this] {
                QMutexLocker lock(&mutex);
                return steadyMs + sleptMs;
            });
        scheduler.setTimeZone(QTimeZone::utc());
    }

private:
    void moveTo(const QDateTime &next)
    {
        if (valid && next > current)
            steadyMs += current.msecsTo(next);
        current = next;
        valid = true;
    }

    mutable QMutex mutex;
    QDateTime current{QDate(2027, 1, 4), QTime(0, 0), Qt::UTC};
    bool valid = true;
    qint64 steadyMs = 1000000;
    qint64 sleptMs = 0;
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
    enum Kind {
        SetClock,
        Jump,
        NextDay,
        StartThread,
        Add,
        Remove,
        RemoveLast,
        Rename,
        Expect
    } kind;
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
// The clock set to time at once, the steady clocks standing still.
Step jump(const char *time)
{
    return {Step::Jump, t(time), {}, {}, {}, {}};
}
// The same time of day on the next day, the clock having run.
Step tomorrow(const char *time)
{
    return {Step::NextDay, t(time), {}, {}, {}, {}};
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

int indexOfLabel(const QList<LaunchItem> &items, const QString &wanted, bool last = false)
{
    int found = -1;
    for (int i = 0; i < items.size(); ++i) {
        if (label(items.at(i)) == wanted) {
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
    Rig(const QList<LaunchItem> &items, const QTime &programStart, int intervalMs,
        LauncherKind kind = Recording)
    {
        clock.set(programStart);
        scheduler = std::make_unique<SchedulerThread>(items, clock.seam());
        clock.install(*scheduler);
        scheduler->setPassInterval(intervalMs);
        if (kind == Recording)
            scheduler->setLauncher(launcher.seam());
    }

    FakeClock clock;
    RecordingLauncher launcher;
    std::unique_ptr<SchedulerThread> scheduler;
};

// A scheduled item with options.
LaunchItem withOptions(LaunchItem item, bool enabled, quint8 days, bool catchUp)
{
    item.options.enabled = enabled;
    item.options.days = days;
    item.options.catchUp = catchUp;
    return item;
}

// The lines of the launch journal while it lives.
class JournalCapture
{
public:
    JournalCapture()
    {
        lines().clear();
        previous = qInstallMessageHandler(&JournalCapture::handle);
    }
    ~JournalCapture() { qInstallMessageHandler(previous); }
    static QStringList &lines()
    {
        static QStringList captured;
        return captured;
    }
    static QStringList taken()
    {
        QMutexLocker lock(&guard());
        return lines();
    }

private:
    static QMutex &guard()
    {
        static QMutex mutex;
        return mutex;
    }
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &text)
    {
        if (QLatin1String(context.category) != QLatin1String("tessaldrin.launch"))
            return;
        QMutexLocker lock(&guard());
        lines().append(text);
    }
    QtMessageHandler previous = nullptr;
};

// A run of the program: the times (UTC) at which its passes are made, the
// clock running between them.
using Runs = QList<QStringList>;

QDateTime utcAt(const QString &text)
{
    const QDateTime time = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!time.isValid())
        qFatal("bad time in test data: %s", qPrintable(text));
    return QDateTime(time.date(), time.time(), Qt::UTC);
}

// One run of the program on stateFile: a new scheduler whose passes are made
// one at a time at the times of passes (UTC; "jump <time>" sets the clock
// back or forward without time passing). beforePass, when given, is called
// with each pass's text before it is made. What the run starts is appended
// to *started as "<run>:<item>".
void runOnce(const QList<LaunchItem> &list, const QString &stateFile, const QStringList &passes,
             int run, QStringList *started,
             const std::function<void(const QString &)> &beforePass = {})
{
    QMutex mutex;
    QDateTime wall = utcAt(passes.first().section(QLatin1Char(' '), -2));
    qint64 steady = 1000000;
    const auto now = [&] {
        QMutexLocker lock(&mutex);
        return wall;
    };
    const auto steadyNow = [&] {
        QMutexLocker lock(&mutex);
        return steady;
    };
    SchedulerThread scheduler{list, SchedulerThread::WallClock(now)};
    scheduler.setSteadyClocks(steadyNow, steadyNow);
    scheduler.setTimeZone(QTimeZone::utc());
    scheduler.setStateFile(stateFile);
    scheduler.setCatchUpSpacing(500);
    scheduler.setLauncher([started, run](const LaunchItem &item) {
        started->append(QStringLiteral("%1:%2").arg(run).arg(item.location));
    });
    for (const QString &pass : passes) {
        if (beforePass)
            beforePass(pass);
        {
            QMutexLocker lock(&mutex);
            const QDateTime next = utcAt(pass.section(QLatin1Char(' '), -2));
            if (!pass.startsWith(QLatin1String("jump")) && next > wall)
                steady += wall.msecsTo(next);
            wall = next;
        }
        scheduler.runPassForTesting();
    }
}

int linesContaining(const QStringList &lines, const QString &text)
{
    return int(std::count_if(lines.cbegin(), lines.cend(),
                             [&](const QString &line) { return line.contains(text); }));
}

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
    void optionsRules_data();
    void optionsRules();
    void catchUpAcrossRestarts_data();
    void catchUpAcrossRestarts();
    void catchUpAfterResume();
    void catchUpWaitsForRecordsThatCanBeSaved_data();
    void catchUpWaitsForRecordsThatCanBeSaved();
    void startsNotMadeBeforeAStopAreCaughtUp();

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

    QList<LaunchItem> items = list;
    Rig rig(items, programStart, 5);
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
        case Step::NextDay:
            clock.nextDay(step.time);
            break;
        case Step::Jump:
            clock.jump(step.time);
            break;
        case Step::StartThread:
            scheduler.start();
            break;
        case Step::Add:
            items.prepend(step.item);
            scheduler.updateSchedule(items);
            break;
        case Step::Remove:
        case Step::RemoveLast: {
            const int index = indexOfLabel(items, step.label, step.kind == Step::RemoveLast);
            QVERIFY2(index >= 0, where.constData());
            items.removeAt(index);
            scheduler.updateSchedule(items);
            break;
        }
        case Step::Rename: {
            const int index = indexOfLabel(items, step.label);
            QVERIFY2(index >= 0, where.constData());
            items[index].title = step.title;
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
        << at0815 << t("08:16")
        << Steps{startThread(), at("09:15"), at("20:15"),  tomorrow("08:14"),
                 expect({}),    at("08:15"), expect({"a"})};
    QTest::newRow("program start inside the minute starts it the next day only")
        << at0815 << t("08:15:30")
        << Steps{startThread(), at("08:15:40"), expect({}),   at("08:16"),
                 at("00:00"),   at("08:15:01"), expect({"a"})};
    // Set back by any amount, an item does not start a second time that day.
    QTest::newRow("clock set back 90 s across the minute does not start it again")
        << at0815 << t("08:14:50")
        << Steps{startThread(),        at("08:15:05"),    expect({"a"}),  at("08:16:00"),
                 at("08:14:30"),       at("08:15:20"),    at("08:16:30"), expect({"a"}),
                 tomorrow("08:15:01"), expect({"a", "a"})};
    QTest::newRow("clock set back hours does not start it again that day")
        << at0815 << t("08:14:50")
        << Steps{startThread(), at("08:15:05"),       expect({"a"}),
                 at("11:00"),   at("07:00"),          at("08:15:20"),
                 expect({"a"}), tomorrow("08:15:01"), expect({"a", "a"})};
    QTest::newRow("clock set back within the minute does not")
        << at0815 << t("08:14:50")
        << Steps{startThread(), at("08:15:40"), expect({"a"}), at("08:15:00"), expect({"a"})};
    // As cron does: a minute jumped over by less than three hours starts at
    // once; by more, the jump set a wrong clock right and replays nothing.
    QTest::newRow("clock set forward 150 s over the minute starts it at once")
        << at0815 << t("08:14:50") << Steps{startThread(), at("08:13:50"), jump("08:16:20"),
                                            expect({"a"}), at("12:00"),    expect({"a"})};
    QTest::newRow("clock set forward 4 h over the minute skips it")
        << at0815 << t("08:14:50")
        << Steps{startThread(), at("06:00"),          jump("10:00"), at("12:00"),
                 expect({}),    tomorrow("08:15:01"), expect({"a"})};
    QTest::newRow("clock set forward just under 3 h starts it")
        << at0815 << t("05:20") << Steps{startThread(), jump("08:19:59"), expect({"a"})};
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
        << at0815 << t("08:14:50") << Steps{startThread(),        at("08:15:01"),
                                            expect({"a"}),        add(scheduled("b", t("09:00"))),
                                            removeItem("b"),      at("08:15:40"),
                                            expect({"a"}),        at("08:16"),
                                            tomorrow("08:15:00"), expect({"a", "a"})};
    QTest::newRow("item added in its minute starts the next day")
        << QList<LaunchItem>{} << t("08:14:50")
        << Steps{startThread(), at("08:15:05"), add(scheduled("a", t("08:15"))),
                 expect({}),    at("08:16"),    tomorrow("08:15"),
                 expect({"a"})};
    QTest::newRow("item added before its minute starts in it")
        << QList<LaunchItem>{scheduled("z", t("20:00"))} << t("08:14:50")
        << Steps{startThread(), add(scheduled("a", t("08:15"))), at("08:15:00"), expect({"a"})};
    QTest::newRow("item added after its minute starts the next day")
        << QList<LaunchItem>{scheduled("z", t("20:00"))} << t("08:16:10")
        << Steps{startThread(), add(scheduled("a", t("08:15"))), tomorrow("08:15:10"),
                 expect({"a", "z"})};
    QTest::newRow("duplicate added before the pass does not take the old flag")
        << at0815 << t("08:14:50") << Steps{at("08:15:05"),
                                            add(scheduled("a", t("08:15"))),
                                            startThread(),
                                            expect({"a"}),
                                            at("08:16"),
                                            tomorrow("08:15"),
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
                 tomorrow("08:15"),
                 expect({"a", "a", "a", "a"})};
    // The duplicate is new to the schedule in the minute it was added,
    // whatever became of the item it copies.
    QTest::newRow("duplicate added in the minute, original removed before the pass")
        << at0815 << t("08:14:50") << Steps{at("08:15:03"),    add(scheduled("a", t("08:15"))),
                                            removeLast("a"),   startThread(),
                                            expect({}),        at("08:16"),
                                            tomorrow("08:15"), expect({"a"})};
    QTest::newRow("duplicates on both sides, an original removed before the pass")
        << QList<LaunchItem>{scheduled("a", t("08:15")), scheduled("a", t("08:15"))}
        << t("08:14:50") << Steps{at("08:15:03"),    add(scheduled("a", t("08:15"))),
                                  removeLast("a"),   startThread(),
                                  expect({"a"}),     at("08:16"),
                                  tomorrow("08:15"), expect({"a", "a", "a"})};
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
                 tomorrow("08:15"),
                 expect({"a", "a"})};
    // Same title and location make equal items, yet they start differently.
    QTest::newRow("other arguments make another item")
        << QList<LaunchItem>{scheduled("a", t("08:15"), "1")} << t("08:14:50")
        << Steps{at("08:15:05"), add(scheduled("a", t("08:15"), "2")), startThread(),
                 expect({"a 1"})};
}

void TestScheduler::itemsDueInOneMinuteStartInOnePass()
{
    QList<LaunchItem> items = {scheduled("a", t("08:15")), manual("m", t("08:15")),
                               scheduled("c", t("08:16")), scheduled("b", t("08:15:30"))};
    // Only the first pass, made at once, falls within the test.
    Rig rig(items, t("08:14:50"), 60000);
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
    // What the clock shows at each reading, in turn: one reading a pass.
    QTest::addColumn<Readings>("readings");
    QTest::addColumn<QStringList>("expected");

    // The steady clocks are the real ones: each reading is the clock being
    // set, by far more than the time that passed.
    const QList<LaunchItem> list = {scheduled("a", t("08:15")), scheduled("b", t("08:14"))};
    QTest::newRow("minute reached by the next pass starts its items in it")
        << list << t("08:13") << Readings{t("08:14:59.999"), t("08:15:00")}
        << QStringList{"a", "b"};
    QTest::newRow("minutes jumped over start once, left minutes nothing twice")
        << list << t("08:13")
        << Readings{t("08:15:10"), t("08:15:10"), t("08:15:59.999"), t("08:16"), t("08:16:05")}
        << QStringList{"a", "b"};
    QTest::newRow("clock set back into the minute between passes")
        << list << t("08:13") << Readings{t("08:16"), t("08:15:30"), t("08:15:40"), t("08:15:40")}
        << QStringList{"a", "b"};
    QTest::newRow("clock set forward past both minutes by hours")
        << list << t("05:13") << Readings{t("05:13:59"), t("08:16")} << QStringList{};
}

// Passes made one at a time on a clock that is set between them.
void TestScheduler::minuteTurningDuringAPass()
{
    QFETCH(QList<LaunchItem>, list);
    QFETCH(QTime, programStart);
    QFETCH(Readings, readings);
    QFETCH(QStringList, expected);

    QTime shown = programStart;
    bool replaying = false;
    qsizetype next = 0;
    // One clock from the start: a clock put in later starts a count of its
    // own.
    SchedulerThread scheduler(list, SchedulerThread::Clock([&] {
                                  if (replaying && next < readings.size())
                                      shown = readings.at(next++);
                                  return shown;
                              }));
    RecordingLauncher launcher;
    scheduler.setLauncher(launcher.seam());

    replaying = true;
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
    QList<LaunchItem> items = {scheduled("a", t("08:15"))};
    Rig rig(items, t("12:00"), 60000);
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
    QList<LaunchItem> items;
    for (int i = 0; i < 1000; ++i)
        items.append(scheduled(QString::number(i), t("08:15")));
    Rig rig(items, t("08:14:50"), 5);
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
    QList<LaunchItem> items = {scheduled("a", t("08:15"))};
    Rig rig(items, t("12:00"), waitingMs);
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
    QList<LaunchItem> items = {LaunchItem("News", "https://example.org/news?id=1",
                                          ItemType::Website, LaunchMethod::Scheduled, QString(),
                                          t("08:15"))};
    Rig rig(items, t("08:14:50"), 5, Rig::Real);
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
    QList<LaunchItem> items = {LaunchItem("Tool", "/opt/tool/run", ItemType::Program,
                                          LaunchMethod::Manual, QString(), QTime()),
                               scheduled("s", t("12:00"))};
    Rig rig(items, t("11:59:50"), 5);
    rig.scheduler->start();
    OneClickSender window;
    connect(&window, &OneClickSender::requestOneClickRun, rig.scheduler.get(),
            [&] { rig.scheduler->runOneClick(items, [] { return LaunchSettings(); }); });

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

void TestScheduler::optionsRules_data()
{
    scenarioColumns();
    // 2027-01-04, the clock's first day, is a Monday.
    const quint8 weekdays = 0x1f;
    QTest::newRow("disabled item never starts from the schedule")
        << QList<LaunchItem>{withOptions(scheduled("a", t("08:15")), false, 0x7f, false),
                             scheduled("b", t("08:15"))}
        << t("08:14:50")
        << Steps{startThread(), at("08:15:05"), expect({"b"}), tomorrow("08:15:05"),
                 expect({"b", "b"})};
    QTest::newRow("weekdays only: Friday yes, Saturday and Sunday no, Monday yes")
        << QList<LaunchItem>{withOptions(scheduled("a", t("08:15")), true, weekdays, false)}
        << t("08:14:50")
        << Steps{startThread(),
                 at("08:15:05"),
                 expect({"a"}),
                 tomorrow("08:15:05"),
                 tomorrow("08:15:05"),
                 tomorrow("08:15:05"),
                 tomorrow("08:15:05"),
                 expect({"a", "a", "a", "a", "a"}),
                 tomorrow("08:15:05"),
                 tomorrow("08:15:05"),
                 expect({"a", "a", "a", "a", "a"}),
                 tomorrow("08:15:05"),
                 expect({"a", "a", "a", "a", "a", "a"})};
    QTest::newRow("midnight, once, on the new day")
        << QList<LaunchItem>{scheduled("a", t("00:00"))} << t("23:59:50")
        << Steps{startThread(), at("23:59:59.999"), expect({}),  tomorrow("00:00:00"),
                 expect({"a"}), at("00:00:09"),     at("00:01"), expect({"a"})};
}

void TestScheduler::optionsRules()
{
    runScenario();
}

void TestScheduler::catchUpAcrossRestarts_data()
{
    QTest::addColumn<QList<LaunchItem>>("list");
    QTest::addColumn<Runs>("runs");
    // What each run started, "<run>:<item>", in order.
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("journal"); // texts the journal holds

    const QList<LaunchItem> catching = {withOptions(scheduled("a", t("08:00")), true, 0x7f, true)};
    QTest::newRow("missed while not running: caught up once, not again")
        << catching
        << Runs{{"2027-01-04 07:00:00", "2027-01-04 07:30:00"},
                {"2027-01-04 09:00:00", "2027-01-04 09:00:01"},
                {"2027-01-04 09:30:00", "2027-01-04 09:30:01"}}
        << QStringList{"2:a"} << QStringList{"a: caught up (missed at 08:00)"};
    QTest::newRow("no record: nothing before it was first seen")
        << catching << Runs{{"2027-01-04 09:00:00", "2027-01-04 09:00:01"}} << QStringList{}
        << QStringList{};
    QTest::newRow("started in its minute: nothing to catch up")
        << catching
        << Runs{{"2027-01-04 07:59:55", "2027-01-04 08:00:03"},
                {"2027-01-04 09:00:00", "2027-01-04 09:00:01"}}
        << QStringList{"1:a"} << QStringList{};
    QTest::newRow("without catch-up, missed stays missed")
        << QList<LaunchItem>{scheduled("a", t("08:00"))}
        << Runs{{"2027-01-04 07:00:00"}, {"2027-01-04 09:00:00", "2027-01-04 09:00:01"}}
        << QStringList{} << QStringList{};
    QTest::newRow("disabled: not caught up")
        << QList<LaunchItem>{withOptions(scheduled("a", t("08:00")), false, 0x7f, true)}
        << Runs{{"2027-01-04 07:00:00"}, {"2027-01-04 09:00:00", "2027-01-04 09:00:01"}}
        << QStringList{} << QStringList{};
    QTest::newRow("only the latest within a day, named with its date")
        << catching << Runs{{"2027-01-04 07:00:00"}, {"2027-01-07 07:30:00"}} << QStringList{"2:a"}
        << QStringList{"a: caught up (missed at 2027-01-06 08:00)"};
    QTest::newRow("not on its days: nothing")
        << QList<LaunchItem>{withOptions(scheduled("a", t("08:00")), true, 0x1f, true)}
        << Runs{{"2027-01-09 07:00:00"}, {"2027-01-09 09:00:00", "2027-01-09 09:00:01"}}
        << QStringList{} << QStringList{};
    QTest::newRow("several: in list order, one after another")
        << QList<LaunchItem>{withOptions(scheduled("z", t("08:30")), true, 0x7f, true),
                             withOptions(scheduled("a", t("08:00")), true, 0x7f, true),
                             withOptions(scheduled("m", t("08:10")), true, 0x7f, true)}
        << Runs{{"2027-01-04 07:00:00"},
                {"2027-01-04 09:00:00", "2027-01-04 09:00:01", "2027-01-04 09:00:02"}}
        << QStringList{"2:z", "2:a", "2:m"}
        << QStringList{"z: caught up (missed at 08:30)", "a: caught up (missed at 08:00)",
                       "m: caught up (missed at 08:10)"};
    QTest::newRow("clock set forward 4 h: caught up, not replayed twice")
        << catching
        << Runs{{"2027-01-04 07:00:00", "2027-01-04 07:00:10", "jump 2027-01-04 11:00:00",
                 "2027-01-04 11:00:10"},
                {"2027-01-04 11:30:00"}}
        << QStringList{"1:a"} << QStringList{"a: caught up (missed at 08:00)"};
    QTest::newRow("clock set back after catch-up: not again")
        << catching
        << Runs{{"2027-01-04 07:00:00"},
                {"2027-01-04 09:00:00", "jump 2027-01-04 08:30:00", "2027-01-04 08:30:10",
                 "2027-01-04 09:10:00"}}
        << QStringList{"2:a"} << QStringList{"a: caught up (missed at 08:00)"};
    // b's catch-up waits behind a's until its own minute has come: started
    // there, it has nothing left to make up, and the day it started on stays
    // today's, so a clock set back a minute does not start it a third time.
    QTest::newRow("catch-up whose turn comes after the regular start: dropped")
        << QList<LaunchItem>{withOptions(scheduled("a", t("08:00")), true, 0x7f, true),
                             withOptions(scheduled("b", t("09:00")), true, 0x7f, true)}
        << Runs{{"2027-01-04 07:00:00"},
                {"2027-01-05 08:59:59", "2027-01-05 09:00:00", "2027-01-05 09:00:05",
                 "jump 2027-01-05 08:59:30", "2027-01-05 09:00:10", "2027-01-05 09:01:00"},
                {"2027-01-05 09:30:00", "2027-01-05 09:30:01"}}
        << QStringList{"2:a", "2:b"} << QStringList{"a: caught up (missed at 08:00)"};
}

// Each run is a new scheduler on the same state file, as the program
// started again; its passes are made one at a time.
void TestScheduler::catchUpAcrossRestarts()
{
    QFETCH(QList<LaunchItem>, list);
    QFETCH(Runs, runs);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, journal);

    JournalCapture capture;
    const QString stateFile = QDir::current().filePath(QStringLiteral("state/list.json"));
    QStringList started;
    for (int run = 0; run < runs.size(); ++run)
        runOnce(list, stateFile, runs.at(run), run + 1, &started);
    QCOMPARE(started, expected);
    const QString lines = JournalCapture::taken().join(QLatin1Char('\n'));
    for (const QString &text : journal)
        QVERIFY2(lines.contains(text), qPrintable(lines));
    if (journal.isEmpty()) // nothing else was caught up
        QVERIFY2(!lines.contains(QLatin1String("caught up")), qPrintable(lines));
}

// The machine slept over an item's minute. The pass after the sleep looks
// for missed starts; catch-up is turned on for the item only afterwards, as
// an edit of its options does, so the word that the machine resumed alone
// makes the start up.
void TestScheduler::catchUpAfterResume()
{
    LaunchItem item = scheduled("a", t("08:00"));
    QList<LaunchItem> items = {item};
    JournalCapture capture;
    Rig rig(items, t("07:00"), -1);
    rig.scheduler->setStateFile(QDir::current().filePath(QStringLiteral("state.json")));
    rig.clock.resetReads();
    rig.scheduler->start();
    QTRY_VERIFY(rig.clock.reads() > 0);
    rig.clock.sleepUntil(t("09:00"));
    rig.scheduler->runPassForTesting();

    item.options.catchUp = true;
    items = {item};
    rig.scheduler->updateSchedule(items);
    QCOMPARE(rig.launcher.started(), QStringList());

    rig.scheduler->catchUpNow();
    QTRY_COMPARE(rig.launcher.started(), QStringList({"a"}));
    QVERIFY(JournalCapture::taken()
                .join(QLatin1Char('\n'))
                .contains(QLatin1String("caught up (missed at 08:00)")));
}

void TestScheduler::catchUpWaitsForRecordsThatCanBeSaved_data()
{
    QTest::addColumn<QString>("fault");
    // The records' file is refused when read: its records are not used.
    QTest::addColumn<bool>("refused");
    // What the runs after the first start, "<run>:<item>".
    QTest::addColumn<QStringList>("expected");

    // Replaced by a file of the user's alone at the first save: the start
    // it would have made up is gone with it.
    QTest::newRow("records writable by others") << "file 0666" << true << QStringList{};
    // Neither read nor saved; the first save once it is set right writes
    // records that know nothing before it.
    QTest::newRow("records in a folder others can change")
        << "folder 0777" << true << QStringList{};
    QTest::newRow("records in a folder of another user")
        << "folder nobody" << true << QStringList{};
    QTest::newRow("records below a folder others can change")
        << "parent 0777" << true << QStringList{};
    // Read, but not saved: what they miss is made up once they can be.
    QTest::newRow("state folder open to the group") << "folder 0775" << false << QStringList{"5:a"};
}

// Records are read and written under the list's rules. Records that cannot
// be saved make up nothing: a start made up but not written down would be
// made up again at every start of the program. Each run says why once, however
// many passes it makes; once they can be saved, what is missed is made up.
void TestScheduler::catchUpWaitsForRecordsThatCanBeSaved()
{
    QFETCH(QString, fault);
    QFETCH(bool, refused);
    QFETCH(QStringList, expected);
    if (fault.endsWith(QLatin1String("nobody")) && ::geteuid() != 0)
        QSKIP("only root can give a folder to another user");

    JournalCapture capture;
    const QString parent = QDir::current().filePath(QStringLiteral("state"));
    const QString folder = parent + QStringLiteral("/tessaldrin");
    const QString stateFile = folder + QStringLiteral("/list.state");
    const QList<LaunchItem> list = {withOptions(scheduled("a", t("08:00")), true, 0x7f, true)};
    QStringList started;
    runOnce(list, stateFile, {"2027-01-04 07:00:00"}, 1, &started);
    QVERIFY(QFile::exists(stateFile));

    const QByteArray parentPath = QFile::encodeName(parent);
    const QByteArray folderPath = QFile::encodeName(folder);
    const auto setFault = [&](bool on) {
        if (fault == QLatin1String("file 0666")) {
            if (on)
                QCOMPARE(::chmod(QFile::encodeName(stateFile).constData(), 0666), 0);
        } else if (fault == QLatin1String("folder 0777")) {
            QCOMPARE(::chmod(folderPath.constData(), on ? 0777 : 0700), 0);
        } else if (fault == QLatin1String("folder 0775")) {
            QCOMPARE(::chmod(folderPath.constData(), on ? 0775 : 0700), 0);
        } else if (fault == QLatin1String("parent 0777")) {
            QCOMPARE(::chmod(parentPath.constData(), on ? 0777 : 0755), 0);
        } else if (fault == QLatin1String("folder nobody")) {
            const passwd *nobody = ::getpwnam("nobody");
            QVERIFY(nobody);
            QCOMPARE(::chown(folderPath.constData(), on ? nobody->pw_uid : ::getuid(),
                             on ? nobody->pw_gid : ::getgid()),
                     0);
        }
    };
    setFault(true);

    // Three starts of the program, then a fourth during which it is set right.
    const QList<QStringList> runs = {
        {"2027-01-04 09:00:00", "2027-01-04 09:00:01", "2027-01-04 09:00:02"},
        {"2027-01-04 09:10:00", "2027-01-04 09:10:01", "2027-01-04 09:10:02"},
        {"2027-01-04 09:20:00", "2027-01-04 09:20:01", "2027-01-04 09:20:02"},
        {"2027-01-04 09:30:00", "2027-01-04 09:30:01", "repaired 2027-01-04 09:30:10",
         "2027-01-04 09:30:11", "2027-01-04 09:30:12"}};
    const bool unsavable = fault != QLatin1String("file 0666");
    for (int run = 0; run < runs.size(); ++run) {
        const qsizetype before = JournalCapture::taken().size();
        runOnce(list, stateFile, runs.at(run), run + 2, &started, [&](const QString &pass) {
            if (pass.startsWith(QLatin1String("repaired")))
                setFault(false);
        });
        const QStringList lines = JournalCapture::taken().mid(before);
        const QString said = lines.join(QLatin1Char('\n'));
        QVERIFY2(linesContaining(lines, QStringLiteral("not saved")) == (unsavable ? 1 : 0),
                 qPrintable(said));
        if (refused && (run == 0 || unsavable))
            QVERIFY2(said.contains(QLatin1String("will not use")), qPrintable(said));
    }
    QCOMPARE(started, expected);

    // Saved now: nothing is made up twice.
    runOnce(list, stateFile, {"2027-01-04 09:40:00", "2027-01-04 09:40:01"}, 6, &started);
    QCOMPARE(started, expected);
    struct stat info
    {
    };
    QCOMPARE(::stat(QFile::encodeName(stateFile).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0600));
}

// Closing the program ends a pass before all its due items have started: the
// ones it did not reach are still missed, and the next start makes them up.
void TestScheduler::startsNotMadeBeforeAStopAreCaughtUp()
{
    QList<LaunchItem> items;
    for (const char *name : {"x", "y", "z"})
        items.append(withOptions(scheduled(name, t("08:15")), true, 0x7f, true));
    const QString stateFile = QDir::current().filePath(QStringLiteral("state/list.state"));
    {
        Rig rig(items, t("08:14:50"), 5);
        rig.scheduler->setStateFile(stateFile);
        QSemaphore firstStarting;
        QSemaphore stopAsked;
        QMutex madeGuard;
        QStringList made;
        rig.scheduler->setLauncher([&](const LaunchItem &item) {
            QMutexLocker lock(&madeGuard);
            made.append(item.location);
            if (made.size() == 1) {
                lock.unlock();
                firstStarting.release();
                stopAsked.acquire();
            }
        });
        rig.clock.set(t("08:15:01"));
        rig.scheduler->start();
        QVERIFY(firstStarting.tryAcquire(1, 30000));
        rig.scheduler->requestStop();
        stopAsked.release();
        QVERIFY(rig.scheduler->wait(QDeadlineTimer(30000)));
        QMutexLocker lock(&madeGuard);
        QCOMPARE(made, QStringList{"x"});
    }

    Rig again(items, t("08:30"), -1);
    again.scheduler->setStateFile(stateFile);
    again.scheduler->setCatchUpSpacing(0);
    for (int pass = 0; pass < 4; ++pass)
        again.scheduler->runPassForTesting();
    QCOMPARE(again.launcher.started(), QStringList({"y", "z"}));
}

QTEST_GUILESS_MAIN(TestScheduler)

#include "tst_scheduler.moc"
