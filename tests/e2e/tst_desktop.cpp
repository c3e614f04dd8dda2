// Runs the built program on a real X display (Xvfb) under a real window
// manager (openbox) beside a real tray host (trayer) and works it as a user
// would, with the mouse and the keyboard through xdotool. Nothing it starts
// can reach a real browser: xdg-open and $BROWSER are a recording script, the
// session bus leads nowhere, and the configured Firefox is a script too.
#include "app/config.h"
#include "e2esupport.h"
#include "support/recordingscript.h"
#include "support/testsupport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTest>

#include <memory>

using namespace E2E;

namespace {

QString describe(const LaunchItem &item)
{
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(item.title)
        .arg(qint32(item.type))
        .arg(qint32(item.method))
        .arg(item.location, item.args);
}

// The launch list as the program stored it in the working directory.
QList<LaunchItem> storedItems()
{
    QByteArray bytes = TestSupport::readFile(configFilePath());
    QDataStream stream(&bytes, QIODevice::ReadOnly);
    Configuration stored;
    readConfig(stream, stored);
    return stored.launchList;
}

QStringList storedDescriptions()
{
    QStringList result;
    for (const LaunchItem &item : storedItems())
        result.append(describe(item));
    return result;
}

} // namespace

class TestDesktop : public TestCase
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void trayIconIsEmbeddedInTheTray();
    void trayShowHideHidesAndShowsTheWindow();
    void trayShowHideBringsBackAMinimizedWindow();
    void trayOneClickLaunchStartsTheManualItems();
    void programButtonAddsTypedItemAtTheTop();
    void fileExitSavesAndEndsWithZero();
    void trayLeftClickHidesAndShowsTheWindow();
    void trayExitSavesAndEndsWithZero_data();
    void trayExitSavesAndEndsWithZero();

private:
    // Writes a script in the working directory that records its arguments
    // in name.record beside it.
    QString recorder(const QString &name) const;
    void chooseShowHide();
    // Chooses Show/Hide and waits until the main window's map state is state.
    void showHideUntil(const QString &state);
    qint64 pid() const { return program->processId(); }
    // Where the program keeps the window's place for the user of home.
    QString windowPlaceFile() const
    {
        return home->environment().value(QStringLiteral("XDG_CONFIG_HOME")) +
               QStringLiteral("/TESSALDRIN/window.conf");
    }
    // Back-dates the list, so that a save shows even though the contents
    // do not change.
    QDateTime backDateList();

    std::unique_ptr<DisplaySession> display;
    QString mainId;
    QStringList initialItems;
};

void TestDesktop::initTestCase()
{
    TestCase::initTestCase();
    if (QTest::currentTestFailed())
        return;
    display = std::make_unique<DisplaySession>(home->environment(), home->path());
    display->start(DisplaySession::WindowManager | DisplaySession::TrayHost);
}

QString TestDesktop::recorder(const QString &name) const
{
    return RecordingScript(sandbox->filePath(name + QStringLiteral(".record")))
        .writeTo(sandbox->filePath(name));
}

void TestDesktop::init()
{
    QVERIFY2(display && display->isUp(), "no display");
    TestCase::init();
    QFile::remove(home->urlRecord());
    // Each test starts the program where a first start puts its window.
    QFile::remove(windowPlaceFile());

    Configuration config;
    config.launchList = {
        LaunchItem(QStringLiteral("Alpha"), recorder(QStringLiteral("alpha")), ItemType::Program,
                   LaunchMethod::Manual, QStringLiteral("one two"), QTime()),
        LaunchItem(QStringLiteral("Start page"),
                   QStringLiteral("https://www.example.org/start?x=1"), ItemType::Website,
                   LaunchMethod::Manual, QString(), QTime()),
        // Half a day away, so the scheduler leaves it alone meanwhile.
        LaunchItem(QStringLiteral("Nightly"), recorder(QStringLiteral("nightly")),
                   ItemType::Program, LaunchMethod::Scheduled, QString(),
                   QTime(QTime::currentTime().addSecs(12 * 3600).hour(), 0)),
        LaunchItem(QStringLiteral("Beta"), recorder(QStringLiteral("beta")), ItemType::Program,
                   LaunchMethod::Manual, QString(), QTime()),
    };
    config.browserType = BrowserType::Firefox;
    config.browserPath = recorder(QStringLiteral("firefox"));
    config.oneClickPauseSec = 0;
    QVERIFY(saveConfig(config));
    initialItems = storedDescriptions();

    display->releaseEverything();
    display->movePointerAway();

    program = startProgram(display->environment(), sandbox->path());
    QVERIFY2(program->waitForStarted(StartTimeoutMs), qPrintable(program->errorString()));
    display->waitForMainWindow(pid(), &mainId);
}

// The menu reads "One-click launch", a separator, "Show/Hide".
void TestDesktop::chooseShowHide()
{
    display->openTrayMenu(pid(), mainId);
    if (QTest::currentTestFailed())
        return;
    display->keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
    // Off the icon, so that its tool tip does not show meanwhile.
    display->movePointerAway();
    QTRY_VERIFY2_WITH_TIMEOUT(display->menu(pid(), mainId).isEmpty(), "the tray menu stayed open",
                              ActionTimeoutMs);
}

void TestDesktop::showHideUntil(const QString &state)
{
    chooseShowHide();
    if (QTest::currentTestFailed())
        return;
    if (state == QLatin1String("IsViewable"))
        QTRY_COMPARE_WITH_TIMEOUT(display->mapStateWaking(mainId), state, ActionTimeoutMs);
    else
        QTRY_COMPARE_WITH_TIMEOUT(display->mapState(mainId), state, ActionTimeoutMs);
}

void TestDesktop::trayIconIsEmbeddedInTheTray()
{
    QString icon;
    display->waitForTrayIcon(pid(), &icon);
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(display
                 ->tool(QStringLiteral("xprop"),
                        {QStringLiteral("-id"), icon, QStringLiteral("WM_CLASS")})
                 .trimmed(),
             QStringLiteral("WM_CLASS(STRING) = \"tessaldrin\", \"TESSALDRIN\""));
    const QRect inTray = display->geometry(icon);
    const QRect tray = display->geometry(display->trayWindow());
    QVERIFY2(tray.contains(inTray) && inTray.width() > 1 && inTray.height() > 1,
             qPrintable(QStringLiteral("icon at %1,%2 %3x%4, tray at %5,%6 %7x%8")
                            .arg(inTray.x())
                            .arg(inTray.y())
                            .arg(inTray.width())
                            .arg(inTray.height())
                            .arg(tray.x())
                            .arg(tray.y())
                            .arg(tray.width())
                            .arg(tray.height())));
}

void TestDesktop::trayShowHideHidesAndShowsTheWindow()
{
    showHideUntil(QStringLiteral("IsUnMapped"));
    if (QTest::currentTestFailed())
        return;
    // Hidden is not closed: the program goes on in the tray.
    QCOMPARE(program->state(), QProcess::Running);

    showHideUntil(QStringLiteral("IsViewable"));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(program->state(), QProcess::Running);
    QCOMPARE(storedDescriptions(), initialItems);
}

void TestDesktop::trayShowHideBringsBackAMinimizedWindow()
{
    // Minimized as by the title bar's button: the window manager is asked
    // to iconify the window, and unmaps it.
    display->tool(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), mainId});
    QTRY_VERIFY2_WITH_TIMEOUT(
        display->property(mainId, QStringLiteral("WM_STATE")).contains(QLatin1String("Iconic")),
        "the window manager did not minimize the window", ActionTimeoutMs);
    QCOMPARE(display->mapState(mainId), QStringLiteral("IsUnMapped"));

    // The first Show/Hide puts the minimized window into the tray...
    chooseShowHide();
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY2_WITH_TIMEOUT(
        !display->property(mainId, QStringLiteral("WM_STATE")).contains(QLatin1String("Iconic")),
        "the window stayed minimized instead of going into the tray", ActionTimeoutMs);
    QCOMPARE(display->mapState(mainId), QStringLiteral("IsUnMapped"));

    // ...and the second brings it back on the screen, not minimized.
    showHideUntil(QStringLiteral("IsViewable"));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(
        display->property(mainId, QStringLiteral("WM_STATE")).contains(QLatin1String("Normal")));
    QVERIFY(!display->property(mainId, QStringLiteral("_NET_WM_STATE"))
                 .contains(QLatin1String("_NET_WM_STATE_HIDDEN")));
    // Once more, to see that it stays a plain toggle from here on.
    showHideUntil(QStringLiteral("IsUnMapped"));
    if (QTest::currentTestFailed())
        return;
    showHideUntil(QStringLiteral("IsViewable"));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(program->state(), QProcess::Running);
}

void TestDesktop::trayOneClickLaunchStartsTheManualItems()
{
    display->openTrayMenu(pid(), mainId);
    if (QTest::currentTestFailed())
        return;
    display->keys({QStringLiteral("Down"), QStringLiteral("Return")});

    const QString dir = sandbox->path();
    QTRY_COMPARE_WITH_TIMEOUT(TestSupport::readFile(dir + QStringLiteral("/alpha.record")),
                              QByteArray("one two\n"), ActionTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(TestSupport::readFile(dir + QStringLiteral("/beta.record")),
                              QByteArray("\n"), ActionTimeoutMs);
    // The configured Firefox gets the site, the desktop's handler nothing.
    QTRY_COMPARE_WITH_TIMEOUT(TestSupport::readFile(dir + QStringLiteral("/firefox.record")),
                              QByteArray("https://www.example.org/start?x=1\n"), ActionTimeoutMs);
    QVERIFY(!QFile::exists(dir + QStringLiteral("/nightly.record")));
    QVERIFY(!QFile::exists(home->urlRecord()));
    QCOMPARE(display->mapState(mainId), QStringLiteral("IsViewable"));
}

void TestDesktop::programButtonAddsTypedItemAtTheTop()
{
    const QString location = recorder(QStringLiteral("gamma"));
    display->addProgram(pid(), mainId, location);
    if (QTest::currentTestFailed())
        return;

    QTRY_COMPARE_WITH_TIMEOUT(storedDescriptions().size(), initialItems.size() + 1,
                              ActionTimeoutMs);
    const QStringList stored = storedDescriptions();
    QCOMPARE(stored.first(), describe(LaunchItem(QString(), location, ItemType::Program,
                                                 LaunchMethod::Manual, QString(), QTime())));
    QCOMPARE(stored.mid(1), initialItems);
    QCOMPARE(program->state(), QProcess::Running);

    // The file is written in the same turn of the event loop as the row is
    // inserted, but the repaint that follows sends X nothing to wait for.
    QTest::qWait(300);
    const QString after = sandbox->filePath(QStringLiteral("after.png"));
    display->screenshot(mainId, after);
    QVERIFY2(!QImage(after).isNull(), "no screenshot of the main window");
    const QString keep = keepForViewing(after, QStringLiteral("mainwindow.png"));
    QVERIFY(!keep.isEmpty());
    qInfo("Screenshot of the main window: %s", qPrintable(keep));
}

QDateTime TestDesktop::backDateList()
{
    const QDateTime longAgo = QDateTime::currentDateTime().addSecs(-3600);
    QFile file(configFilePath());
    if (!file.open(QIODevice::ReadWrite) ||
        !file.setFileTime(longAgo, QFileDevice::FileModificationTime))
        QTest::qFail("the list could not be back-dated", __FILE__, __LINE__);
    return longAgo;
}

void TestDesktop::fileExitSavesAndEndsWithZero()
{
    const QDateTime longAgo = backDateList();
    if (QTest::currentTestFailed())
        return;

    display->chooseFileExit(pid(), mainId);
    if (QTest::currentTestFailed())
        return;

    waitForExit(program.get(), 0, ActionTimeoutMs);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(QFileInfo(configFilePath()).lastModified() > longAgo.addSecs(60));
    QCOMPARE(storedDescriptions(), initialItems);
    QVERIFY(QFile::exists(windowPlaceFile()));
}

// As the menu's Show/Hide: a left click on the icon.
void TestDesktop::trayLeftClickHidesAndShowsTheWindow()
{
    QString icon;
    display->waitForTrayIcon(pid(), &icon);
    if (QTest::currentTestFailed())
        return;
    for (const char *state : {"IsUnMapped", "IsViewable"}) {
        display->click(display->geometry(icon).center(), 1);
        if (QTest::currentTestFailed())
            return;
        display->movePointerAway();
        QTRY_COMPARE_WITH_TIMEOUT(display->mapState(mainId), QString::fromLatin1(state),
                                  ActionTimeoutMs);
        // Two clicks within Qt's double-click interval (400 ms unless the
        // desktop says otherwise, and this one says nothing) are one double
        // click, which is not a click: the next comes after it.
        QTest::qWait(500);
    }
    QCOMPARE(program->state(), QProcess::Running);
    QCOMPARE(storedDescriptions(), initialItems);
}

void TestDesktop::trayExitSavesAndEndsWithZero_data()
{
    QTest::addColumn<bool>("hidden");
    QTest::newRow("window shown") << false;
    QTest::newRow("window in the tray") << true;
}

// The tray menu's last entry, Exit, ends the program as File > Exit does.
void TestDesktop::trayExitSavesAndEndsWithZero()
{
    QFETCH(bool, hidden);
    if (hidden) {
        showHideUntil(QStringLiteral("IsUnMapped"));
        if (QTest::currentTestFailed())
            return;
    }
    const QDateTime longAgo = backDateList();
    if (QTest::currentTestFailed())
        return;

    display->openTrayMenu(pid(), mainId);
    if (QTest::currentTestFailed())
        return;
    display->keys({QStringLiteral("Up"), QStringLiteral("Return")});

    waitForExit(program.get(), 0, ActionTimeoutMs);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(QFileInfo(configFilePath()).lastModified() > longAgo.addSecs(60));
    QCOMPARE(storedDescriptions(), initialItems);
    QVERIFY(QFile::exists(windowPlaceFile()));
}

QTEST_GUILESS_MAIN(TestDesktop)
#include "tst_desktop.moc"
