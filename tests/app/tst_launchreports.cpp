// What the main window tells the user about starts: failed one-click and
// scheduled starts, the help it opens, and a run cut short by closing.
#include "app/mainwindow.h"
#include "launch/schedulerthread.h"

#include "support/recordingplatform.h"
#include "support/recordingscript.h"
#include "support/testsupport.h"
#include "support/ui/windowtesting.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

using namespace WindowTesting;

namespace {

// Drives the real main window through one-click, tray and scheduled starts and its help action,
// and compares what the user is told with what happened. Each test stores its configuration before
// opening the window, then works on a button, action or scheduler found among the window's
// children. Messages are read back from the status bar and from the notifications the test window
// keeps. Where real processes run, scripts write a line per start into one shared record, which
// this helper splits so that starts can be counted or compared. Processes and the scheduler's
// thread finish in their own time, so their results are polled for.
QStringList recordedLines(const QString &record)
{
    // The newline that ends the record would otherwise give one empty piece too many: "1\n2\n" has
    // to count as two starts.
    return QString::fromUtf8(TestSupport::readFile(record)).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

class TestLaunchReports : public WindowTestCase
{
    Q_OBJECT

private slots:
    void oneClickButtonReports_data();
    void oneClickButtonReports();
    void trayRunNotifies();
    void scheduledFailureNotifiesOnTheGuiThread();
    void scheduledUrlWithoutHandlerNotifies();
    void helpIndex_data();
    void helpIndex();
    void closingDuringTrayRunPauseStartsNothingMore();
};

void TestLaunchReports::oneClickButtonReports_data()
{
    QTest::addColumn<bool>("withFailures");
    QTest::newRow("two of five fail") << true;
    QTest::newRow("all start") << false;
}

// Real processes and real checks: two of five items cannot start.
void TestLaunchReports::oneClickButtonReports()
{
    QFETCH(bool, withFailures);

    const QString dir = sandbox->path();
    const QString record = dir + QStringLiteral("/starts.record");
    const QString tool = RecordingScript(record).writeTo(dir + QStringLiteral("/tool"));
    const QString firefox = RecordingScript(record).writeTo(dir + QStringLiteral("/firefox"));
    QList<LaunchItem> items{
        LaunchItem("One", tool, ItemType::Program, LaunchMethod::Manual, "1", QTime()),
        LaunchItem("Gone", dir + "/gone/run", ItemType::Program, LaunchMethod::Manual, "", QTime()),
        LaunchItem("", dir + "/deleted.txt", ItemType::File, LaunchMethod::Manual, "", QTime()),
        LaunchItem("Two", tool, ItemType::Program, LaunchMethod::Manual, "2", QTime()),
        LaunchItem("Site", "https://a.example/", ItemType::Website, LaunchMethod::Manual, "",
                   QTime()),
    };
    // Takes out two items from index 1, the missing program and the deleted file. One, Two and
    // Site remain, so both rows expect the same three lines in the record.
    if (!withFailures)
        items.remove(1, 2);
    // The browser is a recording script too, so the web site leaves its line in the same record as
    // the programs. The pause of 0 keeps the run short.
    storeConfiguration(items, BrowserType::Firefox, firefox, 0);
    open();
    RecordingPlatform platform(true);

    window->findChild<QPushButton *>(QStringLiteral("btnOneClickLaunch"))->click();

    // The started processes write after the click has been handled, and in no fixed order, so the
    // lines are polled for and only their number is compared.
    QTRY_COMPARE_WITH_TIMEOUT(recordedLines(record).size(), 3, 10000);
    if (!withFailures) {
        QCOMPARE(window->statusBar()->currentMessage(),
                 QStringLiteral("One-click launch activated!"));
        QVERIFY(testWindow()->notifications.isEmpty());
        return;
    }
    // Failures are counted against the whole list: three of the five started, and the message says
    // 2 of 5.
    QCOMPARE(window->statusBar()->currentMessage(),
             QStringLiteral("One-click launch: 2 of 5 items could not be started"));
    QCOMPARE(testWindow()->notifications.size(), 1);
    const QString text = testWindow()->notifications.first().text;
    QVERIFY2(text.startsWith(QLatin1String("2 of 5 items could not be started:")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Gone: program not found: ") + dir + "/gone/run"),
             qPrintable(text));
    // An item without a title is named by its location instead.
    QVERIFY2(text.contains(dir + QStringLiteral("/deleted.txt: file not found")), qPrintable(text));
}

// The tray's run leaves the status bar alone, as it always did, but tells
// what failed.
void TestLaunchReports::trayRunNotifies()
{
    storeConfiguration({LaunchItem("Gone", "/opt/tessaldrin-gone/run", ItemType::Program,
                                   LaunchMethod::Manual, "", QTime())});
    RecordingPlatform platform(true);
    open();
    // The run is taken by position, as the first action of the tray menu; an entry put before it
    // would be triggered in its place.
    window->findChild<QMenu *>(QStringLiteral("trayMenu"))->actions().value(0)->trigger();

    // Nothing is waited for here: the notification has to be there by the time trigger() returns.
    QCOMPARE(testWindow()->notifications.size(), 1);
    QCOMPARE(testWindow()->notifications.first().text,
             QStringLiteral("1 of 1 items could not be started:\n"
                            "Gone: program not found: /opt/tessaldrin-gone/run"));
    QCOMPARE(window->statusBar()->currentMessage(), QString());
}

void TestLaunchReports::scheduledFailureNotifiesOnTheGuiThread()
{
    // Far from now, so the real clock never makes it due during the test.
    const QTime at(QTime::currentTime().addSecs(6 * 3600).hour(), 30);
    storeConfiguration({LaunchItem("Backup", sandbox->path() + "/gone/backup", ItemType::Program,
                                   LaunchMethod::Scheduled, "", at),
                        LaunchItem("", sandbox->path() + "/gone.txt", ItemType::File,
                                   LaunchMethod::Scheduled, "", at)});
    // Checked as the desktop checks them.
    RecordingPlatform platform(true);
    open();
    auto *scheduler = window->findChild<SchedulerThread *>();
    QVERIFY(scheduler);
    // The scheduler's thread reads this clock while the test sets it, hence the atomic; shared
    // ownership keeps it alive for as long as the scheduler holds the lambda. For a start at 14:30
    // it begins at 52200000 - 60000 ms, which is 14:29:00.
    auto now = std::make_shared<std::atomic<int>>(at.msecsSinceStartOfDay() - 60000);
    scheduler->setClock([now] { return QTime::fromMSecsSinceStartOfDay(now->load()); });
    scheduler->setPassInterval(20);
    QTest::qWait(100);
    QVERIFY(testWindow()->notifications.isEmpty());

    // One second into the due minute, 14:30:01 in the same example: both items become due together
    // and are reported in list order.
    now->store(at.msecsSinceStartOfDay() + 1000);
    QTRY_COMPARE_WITH_TIMEOUT(testWindow()->notifications.size(), 2, 10000);
    QCOMPARE(testWindow()->notifications[0].text,
             QStringLiteral("Scheduled start failed: Backup: program not found: ") +
                 sandbox->path() + "/gone/backup");
    // The location stands here twice, first as the name of the untitled item and then as the file
    // that was not found.
    QCOMPARE(testWindow()->notifications[1].text,
             QStringLiteral("Scheduled start failed: ") + sandbox->path() +
                 QStringLiteral("/gone.txt: file not found: ") + sandbox->path() + "/gone.txt");
    // The scheduler works on a thread of its own, while Qt allows widgets to be used only on the
    // GUI thread, so the report has to cross over before it is shown.
    for (const TestWindow::Notification &shown : std::as_const(testWindow()->notifications))
        QCOMPARE(shown.thread, window->thread());
    // Once per item and day, as the starts themselves.
    QTest::qWait(200);
    QCOMPARE(testWindow()->notifications.size(), 2);
}

// A scheduled web site is opened on the GUI thread after the scheduler has
// moved on; that nothing opened it is told there, once.
void TestLaunchReports::scheduledUrlWithoutHandlerNotifies()
{
    // Six hours on, with the minute set to 30; addSecs() wraps at midnight. At 20:59 this gives
    // 02:30, about five and a half hours away, and at 20:00 six and a half.
    const QTime at(QTime::currentTime().addSecs(6 * 3600).hour(), 30);
    storeConfiguration({LaunchItem("News", "www.example.org/news", ItemType::Website,
                                   LaunchMethod::Scheduled, "", at)});
    // Before the window: it listens to the platform installed when it starts
    // its scheduler.
    RecordingPlatform platform;
    platform.setNoUrlHandler(true);
    open();
    auto *scheduler = window->findChild<SchedulerThread *>();
    QVERIFY(scheduler);
    // The clock starts inside the due minute, so no step forward is needed as in the test before.
    auto now = std::make_shared<std::atomic<int>>(at.msecsSinceStartOfDay() + 1000);
    scheduler->setClock([now] { return QTime::fromMSecsSinceStartOfDay(now->load()); });
    scheduler->setPassInterval(20);

    QTRY_COMPARE_WITH_TIMEOUT(testWindow()->notifications.size(), 1, 10000);
    QCOMPARE(testWindow()->notifications.first().text,
             QStringLiteral("Scheduled start failed: http://www.example.org/news: no "
                            "application to open it"));
    QCOMPARE(testWindow()->notifications.first().thread, window->thread());
    QCOMPARE(platform.urls(), QList<QUrl>{QUrl("http://www.example.org/news")});
    QTest::qWait(200);
    QCOMPARE(testWindow()->notifications.size(), 1);
}

void TestLaunchReports::helpIndex_data()
{
    QTest::addColumn<bool>("helpFile");
    QTest::newRow("help file in the working directory") << true;
    QTest::newRow("no help file: the manual") << false;
}

void TestLaunchReports::helpIndex()
{
    QFETCH(bool, helpFile);

    storeConfiguration({});
    open();
    // Written once the window is open, so the action has to look for the file when it is triggered
    // and not at startup.
    if (helpFile)
        QVERIFY(TestSupport::writeFile(QStringLiteral("tessaldrin.chm"), "ITSF"));
    RecordingPlatform platform;

    window->findChild<QAction *>(QStringLiteral("actionIndex"))->trigger();

    QCOMPARE(platform.urls().size(), 1);
    const QUrl url = platform.urls().first();
    QVERIFY(url.isLocalFile());
    if (helpFile) {
        QCOMPARE(url.toLocalFile(), QDir::current().absoluteFilePath("tessaldrin.chm"));
        return;
    }
    // The manual of the build tree, found from this test's own folder.
    const QString manual = url.toLocalFile();
    // Only the end of the path is fixed, since the build tree can lie anywhere. Reading the file
    // afterwards shows that the address leads to a real manual.
    QVERIFY2(manual.endsWith(QLatin1String("/share/doc/tessaldrin/manual.html")),
             qPrintable(manual));
    QVERIFY2(TestSupport::readFile(manual).contains("Tessaldrin"), qPrintable(manual));
    QCOMPARE(window->statusBar()->currentMessage(), QString());
}

// Five items with a pause; the window is closed in the pause after the
// first. Real processes.
void TestLaunchReports::closingDuringTrayRunPauseStartsNothingMore()
{
    const QString dir = sandbox->path();
    const QString record = dir + QStringLiteral("/starts.record");
    const QString tool = RecordingScript(record).writeTo(dir + QStringLiteral("/tool"));
    const QString firefox = RecordingScript(record).writeTo(dir + QStringLiteral("/firefox"));
    QList<LaunchItem> items;
    // Each program gets its own number as argument, so the record tells which items started and
    // not just how many.
    for (int i = 1; i <= 4; ++i)
        items.append(LaunchItem(QString::number(i), tool, ItemType::Program, LaunchMethod::Manual,
                                QString::number(i), QTime()));
    items.append(LaunchItem("Site", "https://a.example/", ItemType::Website, LaunchMethod::Manual,
                            "", QTime()));
    storeConfiguration(items, BrowserType::Firefox, firefox, 2);
    RecordingPlatform platform(true);
    open();
    window->show();

    QAction *trayRun = window->findChild<QMenu *>(QStringLiteral("trayMenu"))->actions().value(0);
    QTimer closer;
    closer.setSingleShot(true);
    connect(&closer, &QTimer::timeout, window.get(), &QWidget::close);
    // With a pause of 2 seconds the second item is due about 2000 ms into the run, and the close
    // at 800 ms falls before it. The timer is started ahead of the trigger, so it counts from the
    // beginning of the run even if trigger() returns late.
    const int code = execUntilExit([&] {
        closer.start(800);
        trayRun->trigger();
    });

    QCOMPARE(code, 0);
    QTRY_COMPARE_WITH_TIMEOUT(recordedLines(record), QStringList{"1"}, 10000);
    // Items left out because the window closed are not failures and must not be reported as such.
    QVERIFY(testWindow()->notifications.isEmpty());
    // Absence over the time the rest would have needed to come.
    QTest::qWait(2500);
    QCOMPARE(recordedLines(record), QStringList{"1"});
}

QTEST_MAIN(TestLaunchReports)
#include "tst_launchreports.moc"
