// A one-click run as the user watches it: its progress in the status bar,
// the button and tray entry that stop it, a second request while it runs,
// and the rows of items that failed to start.
#include "app/mainwindow.h"
#include "launch/launcher.h"
#include "launch/schedulerthread.h"

#include "support/recordingplatform.h"
#include "support/recordingscript.h"
#include "support/testsupport.h"
#include "support/ui/windowtesting.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStyleHints>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <memory>

using namespace WindowTesting;

Q_DECLARE_METATYPE(LaunchItem)

namespace {

// Locations hold this where the sandbox's folder goes; rows are made before
// the sandbox is.
const QString Dir = QStringLiteral("%DIR%");

LaunchItem item(const QString &title, const QString &location, ItemType type = ItemType::Program,
                LaunchMethod method = LaunchMethod::Manual, const QString &args = QString())
{
    return LaunchItem(title, location, type, method, args, QTime(4, 0));
}

QString withoutMnemonic(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
}

// Every status-bar message of the window, with what the one-click button and
// tray entry read at that moment.
class StatusWatch : public QObject
{
public:
    explicit StatusWatch(MainWindow *window)
    {
        auto *button = window->findChild<QPushButton *>(QStringLiteral("btnOneClickLaunch"));
        QAction *tray = window->findChild<QMenu *>(QStringLiteral("trayMenu"))->actions().value(0);
        connect(window->statusBar(), &QStatusBar::messageChanged, this,
                [this, button, tray](const QString &message) {
                    messages.append(message);
                    buttonTexts.append(withoutMnemonic(button->text()));
                    trayTexts.append(withoutMnemonic(tray->text()));
                });
    }

    QStringList messages;
    QStringList buttonTexts;
    QStringList trayTexts;
};

} // namespace

class TestOneClickProgress : public WindowTestCase
{
    Q_OBJECT

private slots:
    void progressIsTold_data();
    void progressIsTold();
    void stopStartsNothingMore_data();
    void stopStartsNothingMore();
    void stopAfterTheLastStartIsNoStop();
    void doubleClickStopsNothing();
    void stopInAOneClickStartDropsItsQueuedRuns();
    void secondRequestStartsNothingMore_data();
    void secondRequestStartsNothingMore();
    void failedStartMarksItsRow_data();
    void failedStartMarksItsRow();
    void statusTexts_data();
    void statusTexts();

private:
    QPushButton *button() const
    {
        return window->findChild<QPushButton *>(QStringLiteral("btnOneClickLaunch"));
    }
    QAction *trayEntry() const
    {
        return window->findChild<QMenu *>(QStringLiteral("trayMenu"))->actions().value(0);
    }
    QAbstractItemModel *model() const
    {
        return window->findChild<QTableView *>(QStringLiteral("launcherTable"))->model();
    }
    // The list items with the sandbox's folder in place of Dir.
    QList<LaunchItem> inSandbox(QList<LaunchItem> items) const
    {
        for (LaunchItem &each : items)
            each.location.replace(Dir, sandbox->path());
        return items;
    }
    static int doubleClickInterval()
    {
        return QGuiApplication::styleHints()->mouseDoubleClickInterval();
    }
    QStringList inSandbox(QStringList texts) const
    {
        return texts.replaceInStrings(Dir, sandbox->path());
    }
};

void TestOneClickProgress::progressIsTold_data()
{
    QTest::addColumn<QList<LaunchItem>>("items");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("starts"); // real processes the run leaves behind

    const QString tool = Dir + QStringLiteral("/tool");
    QTest::newRow("items in order, the web sites together last")
        << QList<LaunchItem>{item("One", tool, ItemType::Program, LaunchMethod::Manual, "1"),
                             item("Site A", "https://a.example/", ItemType::Website),
                             item("", tool, ItemType::Program, LaunchMethod::Manual, "2"),
                             item("Later", tool, ItemType::Program, LaunchMethod::Scheduled),
                             item("Tool %1 and %2", tool + " 3", ItemType::Command),
                             item("Site B", "https://b.example/", ItemType::Website)}
        << QStringList{"Starting 1 of 5: One",
                       "Starting 2 of 5: " + tool, // untitled: its location
                       "Starting 3 of 5: Tool %1 and %2", "Starting 4-5 of 5: Site A, Site B",
                       "One-click launch activated!"}
        << 4;
    QTest::newRow("a failure told as it happens")
        << QList<LaunchItem>{item("Gone", Dir + "/gone/run"),
                             item("One", tool, ItemType::Program, LaunchMethod::Manual, "1")}
        << QStringList{"Starting 1 of 2: Gone",
                       "Could not start Gone: program not found: " + Dir + "/gone/run",
                       "Starting 2 of 2: One",
                       "One-click launch: 1 of 2 items could not be started"}
        << 1;
    QTest::newRow("one web site")
        << QList<LaunchItem>{item("Site", "https://a.example/", ItemType::Website)}
        << QStringList{"Starting 1 of 1: Site", "One-click launch activated!"} << 1;
    const QStringList nothing{"Nothing to start: the list has no manual items"};
    QTest::newRow("empty list") << QList<LaunchItem>{} << nothing << 0;
    QTest::newRow("scheduled items only")
        << QList<LaunchItem>{item("Later", tool, ItemType::Program, LaunchMethod::Scheduled)}
        << nothing << 0;
}

// Real processes; the status bar is watched as each message comes.
void TestOneClickProgress::progressIsTold()
{
    QFETCH(QList<LaunchItem>, items);
    QFETCH(QStringList, messages);
    QFETCH(int, starts);

    const QString dir = sandbox->path();
    const QString record = dir + QStringLiteral("/starts.record");
    RecordingScript(record).writeTo(dir + QStringLiteral("/tool"));
    const QString firefox = RecordingScript(record).writeTo(dir + QStringLiteral("/firefox"));
    storeConfiguration(inSandbox(items), BrowserType::Firefox, firefox, 0);
    open();
    RecordingPlatform platform(true);
    StatusWatch watch(window.get());

    button()->click();

    QCOMPARE(watch.messages, inSandbox(messages));
    // The button and the tray entry stop the run while it is in progress,
    // and are themselves again once its outcome is told.
    for (qsizetype i = 0; i + 1 < watch.messages.size(); ++i) {
        QCOMPARE(watch.buttonTexts.at(i), QStringLiteral("Stop One-Click Launch"));
        QCOMPARE(watch.trayTexts.at(i), QStringLiteral("Stop one-click launch"));
    }
    QCOMPARE(watch.buttonTexts.constLast(), QStringLiteral("One-Click Launch"));
    QCOMPARE(watch.trayTexts.constLast(), QStringLiteral("One-click launch"));
    QTRY_COMPARE_WITH_TIMEOUT(RecordingScript(record).texts().size(), starts, 10000);
}

void TestOneClickProgress::stopStartsNothingMore_data()
{
    QTest::addColumn<QString>("startBy");
    QTest::addColumn<QString>("stopBy");

    QTest::newRow("button, stopped by the button") << "button"
                                                   << "button";
    QTest::newRow("button, stopped by the tray entry") << "button"
                                                       << "tray";
    QTest::newRow("tray entry, stopped by the tray entry") << "tray"
                                                           << "tray";
    QTest::newRow("tray entry, stopped by the button") << "tray"
                                                       << "button";
}

// Three programs and a web site, with a long pause; stopped in the pause
// after the first. Real processes.
void TestOneClickProgress::stopStartsNothingMore()
{
    QFETCH(QString, startBy);
    QFETCH(QString, stopBy);

    const QString dir = sandbox->path();
    const QString record = dir + QStringLiteral("/starts.record");
    const QString tool = RecordingScript(record).writeTo(dir + QStringLiteral("/tool"));
    const QString firefox = RecordingScript(record).writeTo(dir + QStringLiteral("/firefox"));
    constexpr int PauseSec = 60;
    storeConfiguration({item("1", tool, ItemType::Program, LaunchMethod::Manual, "1"),
                        item("2", tool, ItemType::Program, LaunchMethod::Manual, "2"),
                        item("Site", "https://a.example/", ItemType::Website),
                        item("3", tool, ItemType::Program, LaunchMethod::Manual, "3")},
                       BrowserType::Firefox, firefox, PauseSec);
    open();
    RecordingPlatform platform(true);
    StatusWatch watch(window.get());
    const auto press = [this](const QString &which) {
        if (which == QLatin1String("button"))
            button()->click();
        else
            trayEntry()->trigger();
    };
    // Pressed from within the pause that follows the first start, once.
    bool stopPressed = false;
    connect(window->statusBar(), &QStatusBar::messageChanged, this, [&](const QString &message) {
        if (message != QLatin1String("Starting 1 of 4: 1") || stopPressed)
            return;
        stopPressed = true;
        // Past a double click's second click, which is no stop.
        QTimer::singleShot(doubleClickInterval() + 50, this, [&] { press(stopBy); });
    });

    QElapsedTimer clock;
    clock.start();
    press(startBy);

    // The pause ended with the stop, not with its time.
    QVERIFY2(clock.elapsed() < PauseSec * 1000 / 2, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(platform.calls().size(), 1);
    QCOMPARE(platform.calls().first().arguments, QStringList{"1"});
    QTRY_COMPARE_WITH_TIMEOUT(RecordingScript(record).texts(), QStringList{"1"}, 10000);
    QCOMPARE(watch.buttonTexts.value(0), QStringLiteral("Stop One-Click Launch"));
    QCOMPARE(watch.trayTexts.value(0), QStringLiteral("Stop one-click launch"));
    QCOMPARE(withoutMnemonic(button()->text()), QStringLiteral("One-Click Launch"));
    QCOMPARE(withoutMnemonic(trayEntry()->text()), QStringLiteral("One-click launch"));
    // The button's run tells what it came to; the tray's leaves the status
    // bar as it found it.
    QCOMPARE(window->statusBar()->currentMessage(),
             startBy == QLatin1String("button")
                 ? QStringLiteral("One-click launch stopped after 1 of 4 items")
                 : QString());
    QVERIFY(testWindow()->notifications.isEmpty());

    // The stop was for that run only: the next one starts everything.
    TestSupport::editSettings(list(), [&](LaunchSettings &s) { s.oneClickPauseSec = 0; });
    platform.clear();
    press(startBy);
    QCOMPARE(platform.calls().size(), 4);
    QTRY_COMPARE_WITH_TIMEOUT(RecordingScript(record).texts().size(), 5, 10000);
}

// Stopped in the pause after its last start, a run has nothing left to
// leave out: it is over as any other.
void TestOneClickProgress::stopAfterTheLastStartIsNoStop()
{
    constexpr int PauseSec = 60;
    storeConfiguration({manual("only")}, BrowserType::Firefox, QString(), PauseSec);
    open();
    RecordingPlatform platform;
    bool stopPressed = false;
    connect(window->statusBar(), &QStatusBar::messageChanged, this, [&](const QString &message) {
        if (message != QLatin1String("Starting 1 of 1: only") || stopPressed)
            return;
        stopPressed = true;
        QTimer::singleShot(doubleClickInterval() + 50, this, [this] { button()->click(); });
    });

    QElapsedTimer clock;
    clock.start();
    button()->click();

    QVERIFY2(clock.elapsed() < PauseSec * 1000 / 2, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(platform.calls().size(), 1);
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("One-click launch activated!"));
}

// The second click of a double click on One-Click Launch lands on the button
// that by then reads "Stop One-Click Launch": it neither stops the run nor
// starts another.
void TestOneClickProgress::doubleClickStopsNothing()
{
    storeConfiguration({manual("first"), manual("second")}, BrowserType::Firefox, QString(), 1);
    open();
    RecordingPlatform platform;
    StatusWatch watch(window.get());
    connect(window->statusBar(), &QStatusBar::messageChanged, this, [&](const QString &message) {
        if (message == QLatin1String("Starting 1 of 2: first"))
            QTimer::singleShot(0, this, [this] { button()->click(); });
    });

    button()->click();

    QCOMPARE(platform.calls().size(), 2);
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("One-click launch activated!"));
    QVERIFY2(!watch.messages.contains(QStringLiteral("One-click launch is already running")),
             qPrintable(watch.messages.join(QLatin1Char('|'))));
}

// A "-oneclick" start runs once more for a run handed over; stopping that
// run also drops the one handed over behind it, and the start still ends as
// it should.
void TestOneClickProgress::stopInAOneClickStartDropsItsQueuedRuns()
{
    storeConfiguration({manual("first"), manual("second")}, BrowserType::Firefox, QString(), 1);
    RecordingPlatform platform;
    open(true);
    QCOMPARE(platform.calls().size(), 2);
    QSignalSpy ending(window.get(), &MainWindow::oneClickStartEnding);

    int runs = 0;
    connect(window->statusBar(), &QStatusBar::messageChanged, this, [&](const QString &message) {
        if (message != QLatin1String("Starting 1 of 2: first") || ++runs > 1)
            return;
        QTimer::singleShot(0, this, [&] {
            window->handOverOneClick(); // queued behind the run under way
            trayEntry()->trigger();
        });
    });
    const int exitCode = execUntilExit([&] { window->handOverOneClick(); });

    QCOMPARE(exitCode, 0);
    QCOMPARE(ending.size(), 1);
    QStringList started;
    for (const RecordingPlatform::Call &call : platform.calls())
        started.append(call.program);
    QCOMPARE(started, QStringList({"/opt/first", "/opt/second", "/opt/first"}));
}

void TestOneClickProgress::secondRequestStartsNothingMore_data()
{
    QTest::addColumn<QString>("secondBy");

    QTest::newRow("a later start") << "later start";
    QTest::newRow("the run slot") << "slot";
}

// Asked for again in the pause after the first item: refused and told, and
// every item and web site still starts once.
void TestOneClickProgress::secondRequestStartsNothingMore()
{
    QFETCH(QString, secondBy);

    storeConfiguration({manual("first"), manual("Site", ItemType::Website), manual("second")},
                       BrowserType::Firefox, QStringLiteral("/opt/firefox"), 1);
    open();
    RecordingPlatform platform;
    StatusWatch watch(window.get());
    connect(window->statusBar(), &QStatusBar::messageChanged, this, [&](const QString &message) {
        if (message != QLatin1String("Starting 1 of 3: first"))
            return;
        QTimer::singleShot(0, this, [&] {
            if (secondBy == QLatin1String("slot"))
                window->runOneClick();
            else
                window->handOverOneClick();
        });
    });

    button()->click();

    QStringList started;
    for (const RecordingPlatform::Call &call : platform.calls())
        started.append(call.program + QLatin1Char(' ') + call.arguments.join(QLatin1Char(' ')));
    QCOMPARE(started, QStringList({"/opt/first ", "/opt/second ", "/opt/firefox /opt/Site"}));
    QVERIFY2(watch.messages.contains(QStringLiteral("One-click launch is already running")),
             qPrintable(watch.messages.join(QLatin1Char('|'))));
    QCOMPARE(watch.messages.constLast(), QStringLiteral("One-click launch activated!"));
}

void TestOneClickProgress::failedStartMarksItsRow_data()
{
    QTest::addColumn<bool>("scheduled");
    QTest::addColumn<bool>("website");

    QTest::newRow("one-click run") << false << false;
    QTest::newRow("scheduled start") << true << false;
    // Known to fail only on this thread, after the scheduler has moved on.
    QTest::newRow("scheduled web site nothing opens") << true << true;
}

// An item that cannot start is marked on its row with the reason, the mark
// follows the item when rows move, and goes once the item starts well.
// Real processes.
void TestOneClickProgress::failedStartMarksItsRow()
{
    QFETCH(bool, scheduled);
    QFETCH(bool, website);

    const QString dir = sandbox->path();
    const QString record = dir + QStringLiteral("/starts.record");
    const QString flaky = dir + QStringLiteral("/flaky");
    const QString tool = RecordingScript(record).writeTo(dir + QStringLiteral("/tool"));
    // Far from now, so the real clock never makes it due during the test.
    const QTime at(QTime::currentTime().addSecs(6 * 3600).hour(), 30);
    const LaunchMethod method = scheduled ? LaunchMethod::Scheduled : LaunchMethod::Manual;
    const QString site = QStringLiteral("www.example.org/flaky");
    storeConfiguration({LaunchItem("Steady", tool, ItemType::Program, method, "steady", at),
                        website
                            ? LaunchItem("Flaky", site, ItemType::Website, method, "", at)
                            : LaunchItem("Flaky", flaky, ItemType::Program, method, "flaky", at)});
    RecordingPlatform platform(true);
    platform.setNoUrlHandler(website);
    open();
    const QByteArray stored = TestSupport::readFile(QStringLiteral("settings.tsdat"));

    auto now = std::make_shared<std::atomic<int>>(at.msecsSinceStartOfDay() - 60000);
    auto readings = std::make_shared<std::atomic<int>>(0);
    // Scheduled starts told to the window so far: queued behind the window's
    // own handling of each.
    int told = 0;
    if (scheduled) {
        auto *scheduler = window->findChild<SchedulerThread *>();
        QVERIFY(scheduler);
        connect(
            scheduler, &SchedulerThread::scheduledStartTried, this, [&] { ++told; },
            Qt::QueuedConnection);
        scheduler->setClock([now, readings] {
            ++*readings;
            return QTime::fromMSecsSinceStartOfDay(now->load());
        });
        scheduler->setPassInterval(20);
    }
    const auto startAll = [&] {
        if (!scheduled) {
            button()->click();
            return;
        }
        // On to the next day in steps of eight hours, each seen by passes,
        // to just before the minute, then into it: due once more.
        constexpr int day = 24 * 60 * 60 * 1000, hours8 = 8 * 60 * 60 * 1000;
        for (const int ahead : {hours8, 2 * hours8, day - 60000}) {
            now->store((at.msecsSinceStartOfDay() + ahead) % day);
            const int before = readings->load();
            QTRY_VERIFY_WITH_TIMEOUT(readings->load() >= before + 3, 10000);
        }
        now->store(at.msecsSinceStartOfDay() + 1000);
    };
    const auto toolTip = [this](int row, int column = 0) {
        return model()->index(row, column).data(Qt::ToolTipRole);
    };
    const auto marked = [this](int row, int column = 0) {
        return !model()->index(row, column).data(Qt::DecorationRole).value<QIcon>().isNull();
    };
    const QString reason = website ? QStringLiteral("no application to open it")
                                   : QStringLiteral("program not found: ") + flaky;

    // Marked by the time the failure is told, while the run goes on.
    QVariant tipWhenTold;
    connect(window->statusBar(), &QStatusBar::messageChanged, this, [&](const QString &message) {
        if (message.startsWith(QLatin1String("Could not start Flaky")))
            tipWhenTold = toolTip(1);
    });
    startAll();
    QTRY_COMPARE_WITH_TIMEOUT(toolTip(1), QVariant(reason), 10000);
    if (!scheduled)
        QCOMPARE(tipWhenTold, QVariant(reason));
    // Still so once the window has the scheduler's word on both starts.
    QTRY_COMPARE_WITH_TIMEOUT(told, scheduled ? 2 : 0, 10000);
    QCOMPARE(toolTip(1), QVariant(reason));
    QVERIFY(marked(1));
    for (int column = 1; column < model()->columnCount(); ++column) {
        QVERIFY(!marked(1, column));
        QCOMPARE(toolTip(1, column), QVariant());
    }
    QVERIFY(!marked(0));
    QCOMPARE(toolTip(0), QVariant());
    QTRY_COMPARE_WITH_TIMEOUT(RecordingScript(record).texts(), QStringList{"steady"}, 10000);
    // Window state only.
    QCOMPARE(TestSupport::readFile(QStringLiteral("settings.tsdat")), stored);

    // A row put in front moves the item down; its mark goes with it.
    QVERIFY(model()->insertRows(0, 1));
    list().replace(0, LaunchItem("New", dir + "/new", ItemType::Program, LaunchMethod::Scheduled,
                                 "", at.addSecs(3600)));
    QVERIFY(!marked(0));
    QVERIFY(!marked(1));
    QVERIFY(marked(2));
    QCOMPARE(toolTip(2), QVariant(reason));

    // Once it starts well, the mark is gone.
    QVERIFY(!RecordingScript(record).writeTo(flaky).isEmpty());
    platform.setNoUrlHandler(false);
    // A click soon after the last would be the second of a double click.
    if (!scheduled)
        QTest::qWait(doubleClickInterval() + 50);
    startAll();
    QTRY_VERIFY_WITH_TIMEOUT(!marked(2), 10000);
    QCOMPARE(toolTip(2), QVariant());
    if (website) {
        QTRY_COMPARE_WITH_TIMEOUT(RecordingScript(record).texts().size(), 2, 10000);
        QCOMPARE(platform.urls().size(), 2);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(RecordingScript(record).texts().size(), 3, 10000);
        QVERIFY(RecordingScript(record).texts().contains(QStringLiteral("flaky")));
    }
    QTRY_COMPARE_WITH_TIMEOUT(told, scheduled ? 4 : 0, 10000);
    QVERIFY(!marked(2));
}

void TestOneClickProgress::statusTexts_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("attempted");
    QTest::addColumn<int>("failed");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<QString>("text");

    QTest::newRow("nothing to start")
        << 0 << 0 << 0 << false << "Nothing to start: the list has no manual items";
    QTest::newRow("all started") << 4 << 4 << 0 << false << "One-click launch activated!";
    QTest::newRow("stopped") << 4 << 1 << 0 << true
                             << "One-click launch stopped after 1 of 4 items";
    QTest::newRow("stopped after failures")
        << 4 << 2 << 2 << true
        << "One-click launch stopped after 2 of 4 items; 2 could not be started";
    // A web site first: it was to open last, with the others.
    QTest::newRow("stopped before any start")
        << 4 << 0 << 0 << true << "One-click launch stopped after 0 of 4 items";
}

void TestOneClickProgress::statusTexts()
{
    QFETCH(int, total);
    QFETCH(int, attempted);
    QFETCH(int, failed);
    QFETCH(bool, stopped);
    QFETCH(QString, text);

    OneClickReport report;
    report.total = total;
    report.attempted = attempted;
    for (int i = 0; i < failed; ++i)
        report.failures.append({QStringLiteral("item"), QStringLiteral("why")});
    report.stopped = stopped;
    QCOMPARE(oneClickStatusText(report), text);
}

QTEST_MAIN(TestOneClickProgress)
#include "tst_oneclickprogress.moc"
