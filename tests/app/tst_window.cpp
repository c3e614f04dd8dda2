/*
 * Drives the real main window and checks what it shows, remembers and saves. A typical test stores
 * a list, opens a window on it, acts as a user would, ends it through an exit entry and then reads
 * the files left behind, or opens a second window to see what came back. The list and the window's
 * place are kept in separate files, and several tests check one while the other changes or fails.
 * Two tests cannot run in this process, so they start this program again for a single data row,
 * and a variable in the environment tells the child which half of the function to run.
 */
#include "app/mainwindow.h"
#include "support/ui/formtesting.h"
#include "support/ui/windowtesting.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTest>
#include <QToolTip>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace WindowTesting;

namespace {

// Set in the child process that a test starts of this program with other
// screens.
const char ChildVariable[] = "TESSALDRIN_WINDOW_TEST_CHILD";

QTableView *tableOf(QWidget *window)
{
    // The table belongs to the window and goes with it, so look it up again after every reopening.
    return window->findChild<QTableView *>(QStringLiteral("launcherTable"));
}

// Where a user's window place is kept: the settings of the application's
// name in the user's configuration folder (the sandbox's, in tests).
QSettings placeSettings()
{
    // The application's name stands in the organization's place, so on Linux this is the file
    // window.conf in a folder of that name. QSettings cannot be copied; returning the temporary
    // works because C++17 builds it directly in the caller.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope,
                     QCoreApplication::applicationName(), QStringLiteral("window"));
}

QRect available()
{
    // This area need not start at 0,0, so the tests add its top left corner to the positions they
    // use.
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// The tool tip a user resting the mouse on the cell would get; empty for
// none.
QString toolTipAt(QTableView *table, int row, int column)
{
    // Qt hides a tool tip after a short delay. Without the wait below, the text of the cell asked
    // before could be taken for this one's. If the tip stays, the text returned matches no
    // expected one, and the test fails with the reason in view.
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000))
        return QStringLiteral("(a tool tip that would not go away)");
    const QRect cell = table->visualRect(table->model()->index(row, column));
    // The event takes the position twice, within the viewport and on the whole screen. It is sent
    // directly, so there is no hover delay, and sendEvent() returns only once it is handled, so
    // the tip can be read right after.
    QHelpEvent event(QEvent::ToolTip, cell.center(), table->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(table->viewport(), &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

} // namespace

class TestWindowState : public WindowTestCase
{
    Q_OBJECT

private slots:
    void init();

    void remembersPlaceAndColumns();
    void remembersMaximized();
    void unsavablePlaceLosesNothing();
    void placeFileThatIsNoFileIsLeftAlone_data();
    void placeFileThatIsNoFileIsLeftAlone();
    void placeFittedToScreen_data();
    void placeFittedToScreen();
    void otherScreensInChild_data();
    void otherScreensInChild();

    void itemColumnTakesSpareWidth();
    void rowsAreOneLineHigh();
    void toolTipOnlyWhenCut();

    void trayClick_data();
    void trayClick();
    void exitEntries_data();
    void exitEntries();

private:
    void exitThroughFileMenu();
};

void TestWindowState::init()
{
    // The base goes first, as it makes the working directory in which the list is then stored.
    WindowTestCase::init();
    // Tests that need other items store them again before open().
    storeConfiguration({manual("first"), manual("second")});
}

void TestWindowState::exitThroughFileMenu()
{
    QAction *exit = window->findChild<QAction *>(QStringLiteral("actionExit"));
    // The action has to run inside an event loop, see execUntilExit(). If it does not end the
    // loop, the result is -2 rather than 0. A failed comparison returns from this helper alone:
    // the test is marked as failed, but its caller goes on.
    QCOMPARE(execUntilExit([exit] { exit->trigger(); }), 0);
}

void TestWindowState::remembersPlaceAndColumns()
{
    // Read before the window opens, so that a write at any point of its life would show.
    const QByteArray listBefore = TestSupport::readFile(QStringLiteral("settings.tsdat"));
    open();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QRect place(available().topLeft() + QPoint(20, 50), QSize(760, 400));
    window->setGeometry(place);
    // A window system may apply a new geometry later than the call, so wait until it has arrived.
    QTRY_COMPARE(window->geometry(), place);
    QTableView *table = tableOf(window.get());
    // These differ from the usual widths, 175 for column 0 and 115 for column 3 as
    // placeFittedToScreen() has them, so a window that restored nothing would fail. Column 1 is
    // left out because it takes the spare width.
    table->setColumnWidth(0, 120);
    table->setColumnWidth(3, 90);
    table->setColumnWidth(4, 140);
    exitThroughFileMenu();

    // Nothing of it in the list; all of it in the user's settings.
    QCOMPARE(TestSupport::readFile(QStringLiteral("settings.tsdat")), listBefore);
    QVERIFY(QFile::exists(placeSettings().fileName()));
    // Guards the user's own settings: a path outside the sandbox fails here.
    QVERIFY(placeSettings().fileName().startsWith(sandbox->path()));

    // The first window is gone before the second opens, so the place can come only from the
    // settings.
    window.reset();
    open();
    // Checked before and after show(): opening already restores the place, and showing must not
    // move it.
    QCOMPARE(window->geometry(), place);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(window->geometry(), place);
    table = tableOf(window.get());
    QCOMPARE(table->columnWidth(0), 120);
    QCOMPARE(table->columnWidth(3), 90);
    QCOMPARE(table->columnWidth(4), 140);
}

void TestWindowState::remembersMaximized()
{
    open();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QRect normal(available().topLeft() + QPoint(30, 30), QSize(750, 300));
    window->setGeometry(normal);
    // The normal geometry must have arrived before maximizing, since it is what the second window
    // has to return to.
    QTRY_COMPARE(window->geometry(), normal);
    window->showMaximized();
    QTRY_VERIFY(window->isMaximized());
    exitThroughFileMenu();

    window.reset();
    open();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(window->isMaximized());
    // Un-maximized, it goes back where it was.
    window->showNormal();
    QTRY_COMPARE(window->geometry(), normal);
}

// A settings folder that cannot be made: the place is lost with a word on
// standard error, and the exit goes on as ever.
void TestWindowState::unsavablePlaceLosesNothing()
{
    const QString settingsFile = placeSettings().fileName();
    // A plain file takes the path of the settings folder, so the folder cannot be created and
    // nothing can be written inside it. Only the folder's parent is made beforehand.
    const QString folder = QFileInfo(settingsFile).path();
    QVERIFY(QDir().mkpath(QFileInfo(folder).path()));
    QVERIFY(TestSupport::writeFile(folder, "a file where the folder belongs"));

    open();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // A change not yet in the file. Finding 9 there afterwards shows that the list was saved
    // although the place was not.
    TestSupport::editSettings(list(), [&](LaunchSettings &s) { s.oneClickPauseSec = 9; });
    // This does more than silence the warning: Qt Test fails the test if the message never comes.
    QTest::ignoreMessage(QtWarningMsg, "Tessaldrin: the window's place could not be saved");
    exitThroughFileMenu();
    QCOMPARE(storedConfiguration().oneClickPauseSec, 9);
    QVERIFY(!QFile::exists(settingsFile));
}

void TestWindowState::placeFileThatIsNoFileIsLeftAlone_data()
{
    QTest::addColumn<QString>("suffix"); // after the place file's path
    QTest::addColumn<QString>("kind");

    QTest::newRow("named pipe") << QString() << "pipe";
    QTest::newRow("folder") << QString() << "folder";
    // QSettings takes a lock file beside its own file, with this suffix, when it writes. An
    // obstacle there meets the program at another step than one at the file itself.
    QTest::newRow("named pipe at its lock") << ".lock"
                                            << "pipe";
    QTest::newRow("folder at its lock") << ".lock"
                                        << "folder";
}

// A named pipe where the window's place is kept kept the window from ever
// appearing (and a start that holds the list from ever answering), or the
// program from ever ending. The window opens at its usual place, the exit
// goes on, and what is there is left as it was. Run in a child: the fault
// is a wait without end.
void TestWindowState::placeFileThatIsNoFileIsLeftAlone()
{
    QFETCH(QString, suffix);
    QFETCH(QString, kind);

    // The child's half. It must return before the code below, or each child would start another
    // one.
    if (qEnvironmentVariableIsSet(ChildVariable)) {
        const QString obstacle = placeSettings().fileName() + suffix;
        QVERIFY(QDir().mkpath(QFileInfo(obstacle).path()));
        if (kind == QLatin1String("pipe")) {
            // Opening a pipe for reading waits until someone opens it for writing, and here nobody
            // does. That is the endless wait the test is about.
            QCOMPARE(::mkfifo(QFile::encodeName(obstacle).constData(), 0600), 0);
        } else {
            QVERIFY(QDir().mkdir(obstacle));
            // A file inside shows later that the folder was neither emptied nor replaced.
            QVERIFY(TestSupport::writeFile(obstacle + QStringLiteral("/kept"), "kept"));
        }
        open();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // A moved window and an edited list give the exit something to save for both.
        window->setGeometry(QRect(available().topLeft() + QPoint(20, 50), QSize(700, 300)));
        TestSupport::editSettings(list(), [&](LaunchSettings &s) { s.oneClickPauseSec = 7; });
        exitThroughFileMenu();
        QCOMPARE(storedConfiguration().oneClickPauseSec, 7);
        struct stat info
        {
        };
        // lstat() looks at the entry without opening it, so the check cannot itself hang on the
        // pipe, and it would not follow a link put in its place.
        QCOMPARE(::lstat(QFile::encodeName(obstacle).constData(), &info), 0);
        QVERIFY(kind == QLatin1String("pipe") ? S_ISFIFO(info.st_mode) : S_ISDIR(info.st_mode));
        if (kind == QLatin1String("folder"))
            QCOMPARE(TestSupport::readFile(obstacle + QStringLiteral("/kept")), "kept");
        return;
    }

    QProcess child;
    // The child inherits everything else, so it runs on the same platform plugin as its parent.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(ChildVariable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    // Warnings go to standard error and results may go to standard output; merged, both can be
    // searched below.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Qt Test takes "function:row" as an argument and runs just that row, for example
    // "placeFileThatIsNoFileIsLeftAlone:named pipe".
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("placeFileThatIsNoFileIsLeftAlone:") +
                 QString::fromUtf8(QTest::currentDataTag())});
    // The limit of one minute turns an endless wait into a failure. A child still running is
    // killed and then waited for again, so that its output is complete and no process is left
    // over.
    const bool ended = child.waitForFinished(60000);
    if (!ended)
        child.kill();
    child.waitForFinished(5000);
    const QByteArray output = child.readAll();
    QVERIFY2(ended, ("the child waited without end\n" + output).constData());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             output.constData());
    // The exit code alone does not prove that the row was run; this line of the output does.
    QVERIFY2(output.contains("PASS   : TestWindowState::placeFileThatIsNoFileIsLeftAlone"),
             output.constData());
    // The user is told what is in the way, and how to move it.
    QVERIFY2(output.contains("is not a plain file") && output.contains("mv '"), output.constData());
}

void TestWindowState::placeFittedToScreen_data()
{
    QTest::addColumn<QVariant>("geometry"); // as stored; invalid: none stored
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QVariant>("frame");
    // Relative to the available area; where the window manager chooses the
    // position, only the size.
    QTest::addColumn<QRect>("expected");
    QTest::addColumn<bool>("placed");

    // All expectations are worked out from the screen at hand, so the rows hold for any size that
    // has room for the smaller windows.
    const QRect area = available();
    const int w = area.width();
    const int h = area.height();
    const QString here = QGuiApplication::primaryScreen()->name();
    const QVariant noFrame;
    // The form is 843 by 427. On an area 800 wide and 800 high this gives 800 by 427.
    const QRect ownSize(0, 0, qMin(843, w), qMin(427, h));

    QTest::newRow("fits: kept") << QVariant(QRect(area.topLeft() + QPoint(10, 20), QSize(500, 300)))
                                << here << noFrame << QRect(10, 20, 500, 300) << true;
    QTest::newRow("larger than the screen: cut to it")
        << QVariant(QRect(area.topLeft(), QSize(2 * w, 2 * h))) << here << noFrame
        << QRect(0, 0, w, h) << true;
    // The frame is given as left, top, right and bottom. The window starts at 4,30 and loses 4 + 4
    // = 8 in width and 30 + 4 = 34 in height: on an area of 800 by 800 it becomes 792 by 766.
    QTest::newRow("larger, with its frame: frame inside too")
        << QVariant(QRect(area.topLeft(), QSize(2 * w, 2 * h))) << here
        << QVariant(QVariantList{4, 30, 4, 4}) << QRect(4, 30, w - 8, h - 34) << true;
    // Starting 100 short of the right edge, a width of 400 reaches 300 beyond it, so the window
    // moves left to w - 400. In the same way its top moves up from h - 50 to h - 300. The size
    // stays.
    QTest::newRow("over the right and bottom edges: moved in")
        << QVariant(QRect(area.topLeft() + QPoint(w - 100, h - 50), QSize(400, 300))) << here
        << noFrame << QRect(w - 400, h - 300, 400, 300) << true;
    // Only the coordinate that lies outside changes: x goes from -1920 to 0, while y stays at 100.
    QTest::newRow("on a screen that is gone: onto this one")
        << QVariant(QRect(area.topLeft() + QPoint(-1920, 100), QSize(400, 300))) << "gone"
        << noFrame << QRect(0, 100, 400, 300) << true;
    QTest::newRow("no place yet: the form's size, cut to the screen")
        << QVariant() << QString() << noFrame << ownSize << false;
    QTest::newRow("unusable: too small, as no place")
        << QVariant(QRect(0, 0, 3, 2)) << here << noFrame << ownSize << false;
    // A string where a rectangle belongs, as a file edited by hand might hold.
    QTest::newRow("unusable: not a rectangle, as no place")
        << QVariant(QStringLiteral("wide")) << here << noFrame << ownSize << false;
}

void TestWindowState::placeFittedToScreen()
{
    QFETCH(QVariant, geometry);
    QFETCH(QString, screen);
    QFETCH(QVariant, frame);
    QFETCH(QRect, expected);
    QFETCH(bool, placed);

    {
        // The inner block ends the life of this object before open(), and its destructor writes
        // the values to the file the window will read.
        QSettings settings = placeSettings();
        if (geometry.isValid())
            settings.setValue(QStringLiteral("window/geometry"), geometry);
        settings.setValue(QStringLiteral("window/screen"), screen);
        if (frame.isValid())
            settings.setValue(QStringLiteral("window/frame"), frame);
        // Widths that would leave a column out of reach are not taken.
        settings.setValue(QStringLiteral("table/columnWidths"),
                          QVariantList{0, 500, -3, 100000, QStringLiteral("x"), 60});
    }
    open();
    if (placed)
        QCOMPARE(window->geometry(), expected.translated(available().topLeft()));
    else
        QCOMPARE(window->size(), expected.size());
    QTableView *table = tableOf(window.get());
    const int usual = table->horizontalHeader()->defaultSectionSize();
    // Of the stored widths only the last, 60 for column 5, is usable. 0, -3, 100000 and "x" are
    // each refused on their own, and those columns keep the widths they have without any settings.
    // Column 1 is not checked, because its width follows the window.
    QCOMPARE(table->columnWidth(0), 175);
    QCOMPARE(table->columnWidth(2), usual);
    QCOMPARE(table->columnWidth(3), 115);
    QCOMPARE(table->columnWidth(4), usual);
    QCOMPARE(table->columnWidth(5), 60);
}

void TestWindowState::otherScreensInChild_data()
{
    QTest::addColumn<QByteArray>("screens"); // the offscreen platform's, as JSON
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QRect>("stored"); // null: no place stored
    QTest::addColumn<QString>("storedScreen");
    QTest::addColumn<QString>("expectedScreen");

    const QByteArray wide = R"([{"name": "Wide", "x": 0, "y": 0, "width": 1600, "height": 900,
                               "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}])";
    const QByteArray two = R"([{"name": "Left", "x": 0, "y": 0, "width": 1600, "height": 900,
                                "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
                               {"name": "Right", "x": 1600, "y": 0, "width": 1280,
                                "height": 1024, "logicalDpi": 96, "logicalBaseDpi": 96,
                                "dpr": 1}])";
    // A 1600-pixel screen at scale 2 is 800 wide for the window.
    QTest::newRow("scale 2, first start") << wide << "2" << QRect() << ""
                                          << "Wide";
    // The stored 1500 by 800 does not fit the 800 by 450 that scale 2 leaves.
    QTest::newRow("scale 2, place from a larger screen")
        << wide << "2" << QRect(100, 80, 1500, 800) << "Wide"
        << "Wide";
    QTest::newRow("scale 1.5, first start") << wide << "1.5" << QRect() << ""
                                            << "Wide";
    // Right spans x from 1600 to 2880. The window reaches from 1700 to 2600 and down to 700, so it
    // fits there as stored.
    QTest::newRow("two screens: back on the second")
        << two << "1" << QRect(1700, 100, 900, 600) << "Right"
        << "Right";
    QTest::newRow("two screens: too large for the second, cut to it")
        << two << "1" << QRect(1650, 0, 1500, 1200) << "Right"
        << "Right";
    // Both screens together end at x = 2880, so a window at 3000 lies on neither.
    QTest::newRow("a screen that is gone: onto the primary one")
        << two << "1" << QRect(3000, 100, 900, 600) << "Gone"
        << "Left";
}

// The screens a program sees are fixed when it starts: this test runs
// itself again in a child with other screens.
void TestWindowState::otherScreensInChild()
{
    QFETCH(QByteArray, screens);
    QFETCH(QString, scale);
    QFETCH(QRect, stored);
    QFETCH(QString, storedScreen);
    QFETCH(QString, expectedScreen);

    // The child's half: here the screens are already those of the row. It returns before the code
    // that starts a child.
    if (qEnvironmentVariableIsSet(ChildVariable)) {
        // A null rectangle stands for a first start, so nothing is written. Otherwise the settings
        // object goes out of scope, and is written, before open().
        if (!stored.isNull()) {
            QSettings settings = placeSettings();
            settings.setValue(QStringLiteral("window/geometry"), stored);
            settings.setValue(QStringLiteral("window/screen"), storedScreen);
        }
        open();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_COMPARE(window->screen()->name(), expectedScreen);
        const QRect area = window->screen()->availableGeometry();
        // Makes sure the scale took effect: on an area wide enough for the form's 843, the rows at
        // scale 2 would prove nothing.
        QVERIFY2(scale != QLatin1String("2") || area.width() < 843,
                 qPrintable(QStringLiteral("the screen is %1 wide").arg(area.width())));
        // Its frame as well, once the frame is known.
        const auto where = [this] {
            // Worked out when the message is made, so it tells where the frame ended up after the
            // wait.
            const QRect frame = window->frameGeometry();
            return QStringLiteral("%1,%2 %3x%4")
                .arg(frame.x())
                .arg(frame.y())
                .arg(frame.width())
                .arg(frame.height());
        };
        QTRY_VERIFY2(area.contains(window->frameGeometry()),
                     qPrintable(where() + QStringLiteral(" outside %1,%2 %3x%4")
                                              .arg(area.x())
                                              .arg(area.y())
                                              .arg(area.width())
                                              .arg(area.height())));
        return;
    }

    const QString config = sandbox->filePath(QStringLiteral("screens.json"));
    QVERIFY(TestSupport::writeFile(config, "{\"screens\": " + screens + "}"));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(ChildVariable), QStringLiteral("1"));
    // Qt reads the platform, its screens and the scale while the application object is created, so
    // they must be in the environment before the child starts.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                       QStringLiteral("offscreen:configfile=") + config);
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    // The child gets a configuration folder of its own, apart from the one this process uses.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), sandbox->filePath("child-config"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("otherScreensInChild:") + QString::fromUtf8(QTest::currentDataTag())});
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             output.constData());
    // A child that ran no test would pass as well.
    QVERIFY2(output.contains("PASS   : TestWindowState::otherScreensInChild"), output.constData());
}

void TestWindowState::itemColumnTakesSpareWidth()
{
    open();
    window->resize(740, 300);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTableView *table = tableOf(window.get());
    QList<int> before;
    for (int column = 0; column < 6; ++column)
        before.append(table->columnWidth(column));

    // The window grows by 50, from 740 to 790, and column 1 must take exactly that; the loop below
    // checks that no other column changed.
    window->resize(790, 300);
    QTRY_COMPARE(table->columnWidth(1), before.at(1) + 50);
    for (int column : {0, 2, 3, 4, 5})
        QCOMPARE(table->columnWidth(column), before.at(column));
}

void TestWindowState::rowsAreOneLineHigh()
{
    // 1000 characters, far more than a column shows. The text goes into several fields, so that
    // more than one column could make the row higher.
    const QString longText = QStringLiteral("word ").repeated(200);
    storeConfiguration({LaunchItem(longText, "/opt/" + longText, ItemType::Program,
                                   LaunchMethod::Manual, longText, QTime()),
                        manual("short")});
    open();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTableView *table = tableOf(window.get());
    const int line = table->fontMetrics().height();
    for (int row = 0; row < 2; ++row) {
        // Less than two lines leaves room for the cell's margins but not for a second line of
        // text.
        QVERIFY2(table->rowHeight(row) >= line && table->rowHeight(row) < 2 * line,
                 qPrintable(QStringLiteral("row %1 is %2 high, a line %3")
                                .arg(row)
                                .arg(table->rowHeight(row))
                                .arg(line)));
    }
    QCOMPARE(table->rowHeight(0), table->rowHeight(1));
    // Long text is cut on its one line, not wrapped onto lines unseen.
    QVERIFY(!table->wordWrap());
}

void TestWindowState::toolTipOnlyWhenCut()
{
    // 5 + 30 x 12 = 365 characters, too long for the column in a window 700 wide.
    const QString longLocation =
        QStringLiteral("/opt/") + QStringLiteral("long-folder/").repeated(30);
    storeConfiguration(
        {LaunchItem("short", longLocation, ItemType::Program, LaunchMethod::Manual, "", QTime())});
    open();
    window->resize(700, 300);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTableView *table = tableOf(window.get());

    // The same row gives both answers: the short title fits and has no tip, the location is cut
    // and has one.
    QCOMPARE(toolTipAt(table, 0, 0), QString());
    QCOMPARE(toolTipAt(table, 0, 1), longLocation);
    // Empty cells have nothing to show.
    QCOMPARE(toolTipAt(table, 0, 4), QString());

    // Wide enough for the whole location, the cell needs no tool tip.
    table->setColumnWidth(0, 15); // now the title is cut instead
    window->resize(qMin(available().width(), 5000), 300);
    // The 10 extra leave room for the margins of the cell.
    const int needed = table->fontMetrics().horizontalAdvance(longLocation) + 10;
    if (table->columnWidth(1) < needed) {
        // A header section set to stretch does not take a width from setColumnWidth(), so the mode
        // is changed first. This happens only if the widened window did not give enough.
        table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Interactive);
        table->setColumnWidth(1, needed);
    }
    QCOMPARE(toolTipAt(table, 0, 1), QString());
    QCOMPARE(toolTipAt(table, 0, 0), QStringLiteral("short"));
}

void TestWindowState::trayClick_data()
{
    // An int column needs no registration of the enum with Qt's meta types; the value is cast back
    // when the signal is emitted.
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("toggles");

    QTest::newRow("left click") << int(QSystemTrayIcon::Trigger) << true;
    QTest::newRow("menu") << int(QSystemTrayIcon::Context) << false;
    QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick) << false;
}

void TestWindowState::trayClick()
{
    QFETCH(int, reason);
    QFETCH(bool, toggles);

    open(false, true);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto *tray = window->findChild<QSystemTrayIcon *>(QStringLiteral("trayIcon"));

    // Emitting the icon's own signal stands in for a click, which needs no real tray. A left click
    // hides the window and the second brings it back; for the other reasons it stays visible both
    // times.
    emit tray->activated(QSystemTrayIcon::ActivationReason(reason));
    QCOMPARE(window->isVisible(), !toggles);
    emit tray->activated(QSystemTrayIcon::ActivationReason(reason));
    QVERIFY(window->isVisible());
}

void TestWindowState::exitEntries_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("hidden");

    QTest::newRow("File > Exit") << "actionExit" << false;
    QTest::newRow("tray Exit, window shown") << "trayExit" << false;
    QTest::newRow("tray Exit, window in the tray") << "trayExit" << true;
}

// The tray's Exit ends the program as File > Exit does: the list saved,
// the closing announced, the window's place kept.
void TestWindowState::exitEntries()
{
    QFETCH(QString, entry);
    QFETCH(bool, hidden);

    open(false, true);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QRect place(available().topLeft() + QPoint(20, 20), QSize(760, 320));
    window->setGeometry(place);
    QTRY_COMPARE(window->geometry(), place);
    if (hidden) {
        // From here the window is hidden, yet its place must still be saved on exit, as the last
        // check shows.
        window->manageSysTray();
        QVERIFY(!window->isVisible());
    }
    auto *menu = window->findChild<QMenu *>(QStringLiteral("trayMenu"));
    // Exit is the last entry and a separator sets it apart, so that it is not hit by mistake for
    // the entry above.
    QCOMPARE(menu->actions().constLast()->objectName(), QStringLiteral("trayExit"));
    QVERIFY(menu->actions().at(menu->actions().size() - 2)->isSeparator());

    TestSupport::editSettings(
        list(), [&](LaunchSettings &s) { s.oneClickPauseSec = 7; }); // a change not yet in the file
    // The spy has to be there before the action runs. A count of 1 also rules out an exit that
    // announces itself twice.
    QSignalSpy closing(window.get(), &MainWindow::closing);
    QAction *action = window->findChild<QAction *>(entry);
    QCOMPARE(execUntilExit([action] { action->trigger(); }), 0);
    QCOMPARE(closing.count(), 1);
    QCOMPARE(storedConfiguration().oneClickPauseSec, 7);
    QCOMPARE(placeSettings().value(QStringLiteral("window/geometry")).toRect(), place);
}

// The class with Q_OBJECT is declared in this source file, so its moc output is included at the
// end, after the class.
QTEST_MAIN(TestWindowState)
#include "tst_window.moc"
