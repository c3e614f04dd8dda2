/*
 * Starts the main window on a stored configuration and checks what it shows, what it writes back
 * and how it ends. A test stores a configuration, calls open(), finds widgets by object name or
 * type and acts on them, then reads the outcome from the list, the widgets or the file. Several
 * tests delete the configuration file once the window is open, so that a file found later proves a
 * save and a missing one proves there was none. Helpers that record message boxes, opened URLs or
 * list signals must exist before the step they are to observe.
 */
#include "app/mainwindow.h"
#include "app/sleepwatch.h"
#include "buildconfig.h"
#include "support/recordingplatform.h"
#include "support/testsupport.h"
#include "support/ui/formtesting.h"
#include "support/ui/windowtesting.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTest>

#include <memory>

using namespace WindowTesting;

namespace {

const QString Title = QStringLiteral("Tessaldrin v" TESSALDRIN_VERSION);
const QString NoticeText =
    QStringLiteral("Before adding any websites/URLs to Tessaldrin, click on 'File'->'Settings' "
                   "and select your preferred internet browser.");

// Gives nullptr when no entry has the text, so callers check the result. The menu itself is not
// checked: the window must already have its trayMenu.
QAction *trayEntry(MainWindow *window, const QString &text)
{
    for (QAction *action : window->findChild<QMenu *>(QStringLiteral("trayMenu"))->actions()) {
        if (FormTesting::plainText(action->text()) == text)
            return action;
    }
    return nullptr;
}

} // namespace

// Qt Test runs each private slot as a test and takes its rows from the slot of the same name
// ending in _data. A failed QVERIFY or QCOMPARE returns from the slot at once, so anything that
// must be undone has to hang on a destructor or scope guard, not on the last lines.
class TestMainWindow : public WindowTestCase
{
    Q_OBJECT

private slots:

    void startUp();
    void resumeWatchedOnlyForCatchUp();
    void trayToolTip_data();
    void trayToolTip();
    void firstRunNotice_data();
    void firstRunNotice();
    void closingSavesAndEnds_data();
    void closingSavesAndEnds();
    void removeSelected_data();
    void removeSelected();
    void showHide_data();
    void showHide();
    void hideButton_data();
    void hideButton();
    void titleEditIsSaved_data();
    void titleEditIsSaved();
    void helpIndexOpensFileOfWorkingDirectory();
    void about();
    void oneClickModeQuitsWithoutSaving();

private:
    QTableView *table() const;
};

QTableView *TestMainWindow::table() const
{
    return window->findChild<QTableView *>(QStringLiteral("launcherTable"));
}

// Only an item that catches up needs the word that the machine woke: until
// the list has one, the system bus is not asked; once an edit gives it one,
// the watch is there.
void TestMainWindow::resumeWatchedOnlyForCatchUp()
{
    storeConfiguration({manual("first"), LaunchItem("second", "/opt/second", ItemType::File,
                                                    LaunchMethod::Scheduled, "", QTime(8, 15))});
    open();
    QVERIFY(!window->findChild<SleepWatch *>());

    // Catching up, but not scheduled, or scheduled but disabled: still none.
    TestSupport::editItem(list(), 0, [&](LaunchItem &i) { i.options.catchUp = true; });
    // Item 1 now has both the schedule and the catch-up. It must be disabled before the signal
    // below goes out, or the window could rightly start a watch and the check for none would fail.
    TestSupport::editItem(list(), 1, [&](LaunchItem &i) { i.options.catchUp = true; });
    TestSupport::editItem(list(), 1, [&](LaunchItem &i) { i.options.enabled = false; });
    emit window->notifyItemListUpdate();
    QVERIFY(!window->findChild<SleepWatch *>());

    TestSupport::editItem(list(), 1, [&](LaunchItem &i) { i.options.enabled = true; });
    emit window->notifyItemListUpdate();
    // Counted with findChildren, since findChild would return the first watch and hide a second
    // one. The repeated signal, with the list unchanged, must leave the count at 1.
    QCOMPARE(window->findChildren<SleepWatch *>().size(), 1);
    emit window->notifyItemListUpdate();
    QCOMPARE(window->findChildren<SleepWatch *>().size(), 1);
}

void TestMainWindow::startUp()
{
    storeConfiguration({manual("first"), LaunchItem("second", "/opt/second", ItemType::File,
                                                    LaunchMethod::Scheduled, "", QTime(8, 15))});
    open();

    QCOMPARE(window->windowTitle(), Title);
    QCOMPARE(window->appVersion(), QStringLiteral(TESSALDRIN_VERSION));
    // open() leaves the window hidden; tests that need it on screen call show() themselves and
    // wait until it is exposed.
    QVERIFY(!window->isVisible());

    QTableView *view = table();
    QCOMPARE(view->model()->rowCount(), 2);
    QCOMPARE(view->model()->index(0, 0).data().toString(), QStringLiteral("first"));
    // The time is shown with seconds, so QTime(8, 15) reads 08:15:00.
    QCOMPARE(view->model()->index(1, 5).data().toString(), QStringLiteral("08:15:00"));
    QCOMPARE(view->columnWidth(0), 175);
    // The item column takes the width the others leave.
    QCOMPARE(view->horizontalHeader()->sectionResizeMode(1), QHeaderView::Stretch);
    QCOMPARE(view->columnWidth(3), 115);
    QCOMPARE(view->columnWidth(2), view->horizontalHeader()->defaultSectionSize());
    QCOMPARE(view->columnWidth(4), view->horizontalHeader()->defaultSectionSize());

    auto *menu = window->findChild<QMenu *>(QStringLiteral("trayMenu"));
    QVERIFY(menu);
    QCOMPARE(menu->parent(), window.get());
    QCOMPARE(menu->title(), QStringLiteral("Tessaldrin Tray"));
    QStringList entries;
    // Separators become "-", so a single comparison covers the entries, their order and the places
    // of the separators.
    for (const QAction *action : menu->actions()) {
        entries.append(action->isSeparator() ? QStringLiteral("-")
                                             : FormTesting::plainText(action->text()));
        QVERIFY(action->shortcut().isEmpty());
    }
    QCOMPARE(entries, QStringList({"One-click launch", "-", "Show/Hide", "-", "Exit"}));

    auto *tray = window->findChild<QSystemTrayIcon *>(QStringLiteral("trayIcon"));
    QVERIFY(tray);
    QCOMPARE(tray->parent(), window.get());
    QCOMPARE(tray->contextMenu(), menu);
    QVERIFY(tray->isVisible());
    // QIcon has no comparison operator, so both icons are rendered at the same size and compared
    // as images.
    QCOMPARE(tray->icon().pixmap(QSize(16, 16)).toImage(),
             QIcon(":/files/logo").pixmap(QSize(16, 16)).toImage());
}

void TestMainWindow::trayToolTip_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("secondLine");

    // Only a count of exactly 1 takes the singular; 0 takes the plural like 2 and 11.
    QTest::newRow("none") << 0 << "0 items";
    QTest::newRow("one") << 1 << "1 item";
    QTest::newRow("two") << 2 << "2 items";
    QTest::newRow("eleven") << 11 << "11 items";
}

void TestMainWindow::trayToolTip()
{
    QFETCH(int, count);
    QFETCH(QString, secondLine);

    QList<LaunchItem> items;
    for (int i = 0; i < count; ++i)
        items.append(manual(QString::number(i)));
    storeConfiguration(items);
    open();

    QCOMPARE(window->findChild<QSystemTrayIcon *>()->toolTip(), Title + "\n" + secondLine);
    QCOMPARE(window->windowTitle(), Title);
}

void TestMainWindow::firstRunNotice_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<int>("browser");
    QTest::addColumn<bool>("notice");

    // In this row nothing is stored, so the browser value is not used. In the others it is cast to
    // BrowserType: 0 brings the notice, and any other code keeps it away, even 7, which stands for
    // no known browser.
    QTest::newRow("first start, no file") << false << 0 << true;
    QTest::newRow("no browser chosen") << true << 0 << true;
    QTest::newRow("firefox") << true << 1 << false;
    QTest::newRow("internet explorer") << true << 2 << false;
    QTest::newRow("unknown browser code") << true << 7 << false;
}

void TestMainWindow::firstRunNotice()
{
    QFETCH(bool, fileExists);
    QFETCH(int, browser);
    QFETCH(bool, notice);

    if (fileExists)
        storeConfiguration({manual("a")}, BrowserType(browser));

    // Must exist before open(), because the notice comes up while open() runs; its record is read
    // straight afterwards.
    ModalAnswerer watcher;
    open();

    if (!notice) {
        QCOMPARE(watcher.seen.size(), 0);
        return;
    }
    QCOMPARE(watcher.seen.size(), 1);
    const ModalAnswerer::Seen &box = watcher.seen.first();
    QCOMPARE(box.className, QStringLiteral("QMessageBox"));
    QCOMPARE(box.title, QStringLiteral("Notice"));
    QCOMPARE(box.text, NoticeText);
    QCOMPARE(box.buttons, QStringList{"OK"});
    QVERIFY(!box.mainWindowVisible);
    // In the row without a file nothing was stored beforehand, so here the file must have been
    // written during the start itself.
    QVERIFY(QFile::exists(configFilePath()));
}

void TestMainWindow::closingSavesAndEnds_data()
{
    QTest::addColumn<bool>("throughExit");

    QTest::newRow("title bar") << false;
    QTest::newRow("File > Exit") << true;
}

void TestMainWindow::closingSavesAndEnds()
{
    QFETCH(bool, throughExit);

    storeConfiguration({manual("a"), manual("b")}, BrowserType::Firefox, "/usr/bin/firefox", 3);
    // Shown first because open() alone leaves the window hidden, and the later check that it is no
    // longer visible would then prove nothing.
    open()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Taken from the list in memory before the window closes, to be compared byte for byte with
    // the file written on the way out.
    const QByteArray expected = configurationBytes(list().configuration());

    // Saved even when nothing changed: the file is written anew.
    QVERIFY(QFile::remove(configFilePath()));
    auto *exitAction = window->findChild<QAction *>(QStringLiteral("actionExit"));
    const int code = execUntilExit([&] {
        if (throughExit)
            exitAction->trigger();
        else
            window->close();
    });

    QCOMPARE(code, 0);
    QVERIFY(!window->isVisible());
    QCOMPARE(TestSupport::readFile(configFilePath()), expected);
}

void TestMainWindow::removeSelected_data()
{
    QTest::addColumn<int>("selectedRow"); // -1: nothing selected
    QTest::addColumn<QStringList>("remaining");

    QTest::newRow("nothing selected") << -1 << QStringList({"a", "b", "c"});
    QTest::newRow("first") << 0 << QStringList({"b", "c"});
    QTest::newRow("middle") << 1 << QStringList({"a", "c"});
    QTest::newRow("last") << 2 << QStringList({"a", "b"});
}

void TestMainWindow::removeSelected()
{
    QFETCH(int, selectedRow);
    QFETCH(QStringList, remaining);

    storeConfiguration({manual("a"), manual("b"), manual("c")});
    open();
    if (selectedRow >= 0)
        table()->selectRow(selectedRow);
    // From here on the file exists only if the window saves again, which tells a removal from a
    // click that did nothing.
    QVERIFY(QFile::remove(configFilePath()));

    // At the signal the file must already hold the new list while the tool
    // tip still shows the old count: save, notify, title, in that order.
    auto *tray = window->findChild<QSystemTrayIcon *>();
    ListUpdateWatch notified(window.get());

    window->findChild<QPushButton *>(QStringLiteral("btnRemove"))->click();

    QCOMPARE(titlesOf(list().items()), remaining);
    QCOMPARE(table()->model()->rowCount(), remaining.size());
    if (selectedRow < 0) {
        QCOMPARE(notified.toolTips.size(), 0);
        QVERIFY(!QFile::exists(configFilePath()));
        QCOMPARE(tray->toolTip(), Title + "\n3 items");
        return;
    }
    // Comparing with a list of one element also checks that the signal came exactly once. For the
    // middle row the file holds a and c at the signal while the tool tip still says 3 items; after
    // the click it says 2 items.
    QCOMPARE(notified.storedTitles, QList<QStringList>{remaining});
    QCOMPARE(notified.toolTips, QStringList{Title + "\n3 items"});
    QCOMPARE(tray->toolTip(), Title + "\n2 items");
    QCOMPARE(titlesOf(storedConfiguration().launchList), remaining);
}

void TestMainWindow::showHide_data()
{
    QTest::addColumn<bool>("tray");

    QTest::newRow("with a tray") << true;
    QTest::newRow("without a tray") << false;
}

void TestMainWindow::showHide()
{
    QFETCH(bool, tray);

    storeConfiguration({});
    open(false, tray)->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->showMinimized();
    // The window system may report the new state later, so this waits for it; the toggle below
    // must start from a window that is really minimized.
    QTRY_VERIFY(window->isMinimized());

    QAction *showHide = trayEntry(window.get(), "Show/Hide");
    QVERIFY(showHide);
    // With a tray the two triggers go from minimized to hidden to visible. Without one they go
    // from minimized to restored and back to minimized, and the window is never hidden.
    showHide->trigger();
    if (tray) {
        // A minimized window counts as visible and goes into the tray.
        QVERIFY(!window->isVisible());
        showHide->trigger();
        QVERIFY(window->isVisible());
    } else {
        // Hidden, it could never come back: it is restored instead.
        QVERIFY(window->isVisible());
        QVERIFY(!window->isMinimized());
        showHide->trigger();
        QVERIFY(window->isVisible());
        QVERIFY(window->isMinimized());
    }
    // The icon stays visible in both rows, so its visibility does not tell whether there is a tray
    // to hide into.
    QVERIFY(window->findChild<QSystemTrayIcon *>()->isVisible());
}

void TestMainWindow::hideButton_data()
{
    // Uses the same two rows, with and without a tray.
    showHide_data();
}

void TestMainWindow::hideButton()
{
    QFETCH(bool, tray);

    storeConfiguration({});
    open(false, tray)->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    window->findChild<QPushButton *>(QStringLiteral("btnHideMyLauncher"))->click();

    // With a tray the window is hidden and not minimized; without one it is minimized and still
    // counts as visible, so both values are the opposite of tray.
    QCOMPARE(window->isVisible(), !tray);
    QCOMPARE(window->isMinimized(), !tray);
    QVERIFY(window->findChild<QSystemTrayIcon *>()->isVisible());
}

void TestMainWindow::titleEditIsSaved_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("saved");

    QTest::newRow("title") << 0 << true;
    QTest::newRow("item") << 1 << false;
    QTest::newRow("args") << 4 << false;
}

void TestMainWindow::titleEditIsSaved()
{
    QFETCH(int, column);
    QFETCH(bool, saved);

    storeConfiguration({manual("a"), manual("b")});
    open()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(QFile::remove(configFilePath()));

    // Typed into the table's own editor and committed with Return.
    const QModelIndex cell = table()->model()->index(1, column);
    const QString before = cell.data().toString();
    table()->edit(cell);
    // An item view makes its cell editor a child of the viewport, so a null result means that the
    // cell did not open for editing.
    QLineEdit *editor = table()->viewport()->findChild<QLineEdit *>();
    // Only the title has an editor in its cell.
    if (!saved) {
        QVERIFY(!editor);
        QCOMPARE(cell.data().toString(), before);
        QVERIFY(!QFile::exists(configFilePath()));
        return;
    }
    QVERIFY(editor);
    // It opens holding the title.
    QCOMPARE(editor->text(), QStringLiteral("b"));
    editor->setText(QStringLiteral("Renamed"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The view may delete the closed editor only later, from the event loop, so an editor that is
    // gone and one that is merely hidden both count as closed.
    QTRY_VERIFY(!table()->viewport()->findChild<QLineEdit *>() ||
                !table()->viewport()->findChild<QLineEdit *>()->isVisible());

    QCOMPARE(cell.data().toString(), QStringLiteral("Renamed"));
    // The file was deleted before the edit, so these titles can only come from a save that the
    // edit caused. Row 0 keeps its title.
    QCOMPARE(titlesOf(storedConfiguration().launchList), QStringList({"a", "Renamed"}));
}

void TestMainWindow::helpIndexOpensFileOfWorkingDirectory()
{
    storeConfiguration({});
    open();

    // Characters that a URL written out by hand would misread.
    const QString folder = sandbox->filePath(QStringLiteral("help #2 100%"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir::setCurrent(folder));
    // Restores the working directory even when a check below fails and returns early; otherwise
    // later tests would run in this folder, or in the root folder set further down.
    const auto back = qScopeGuard([this] { QDir::setCurrent(sandbox->path()); });
    // An empty file is enough, as the test looks only at the URL that is opened. The relative name
    // puts it into the folder just made current.
    QVERIFY(TestSupport::writeFile(QStringLiteral("tessaldrin.chm"), QByteArray()));

    RecordingPlatform platform;
    window->findChild<QAction *>(QStringLiteral("actionIndex"))->trigger();

    QCOMPARE(platform.calls().size(), 1);
    // value(0) gives an empty QUrl when nothing was recorded, so the next check fails instead of
    // reading past the end of the list. In a URL parsed from plain text, everything after the #
    // would be the fragment and missing from the path.
    const QUrl url = platform.urls().value(0);
    QVERIFY(url.isLocalFile());
    QCOMPARE(url.toLocalFile(), QDir::currentPath() + QStringLiteral("/tessaldrin.chm"));

    // Started from the root folder, which holds no help file, what opens is
    // still a local file.
    QVERIFY(QDir::setCurrent(QDir::rootPath()));
    // Without this, value(0) would still be the URL of the first trigger.
    platform.clear();
    window->findChild<QAction *>(QStringLiteral("actionIndex"))->trigger();
    // Makes sure of the starting point: with a help file in the root folder, the checks below
    // would not show what opens when there is none.
    QVERIFY(!QFile::exists(QDir::rootPath() + QStringLiteral("tessaldrin.chm")));
    QVERIFY(platform.urls().value(0).isLocalFile());
    QVERIFY(QFile::exists(platform.urls().value(0).toLocalFile()));
}

void TestMainWindow::about()
{
    storeConfiguration({});
    open();

    // Made after open() so that it records only what the action brings up, and before the trigger
    // so that it is there when the box appears.
    ModalAnswerer watcher;
    window->findChild<QAction *>(QStringLiteral("actionAbout"))->trigger();

    QCOMPARE(watcher.seen.size(), 1);
    QCOMPARE(watcher.seen.first().title, QStringLiteral("About"));
    QCOMPARE(watcher.seen.first().text,
             Title + QStringLiteral("\n") + QStringLiteral(TESSALDRIN_HOMEPAGE_URL));
    QCOMPARE(watcher.seen.first().buttons, QStringList{"OK"});
}

void TestMainWindow::oneClickModeQuitsWithoutSaving()
{
    storeConfiguration({manual("a")});
    RecordingPlatform platform;
    open(true);
    // Deleted after the start, so a save on the way out, as closingSavesAndEnds expects of a
    // normal close, would bring it back.
    QVERIFY(QFile::remove(configFilePath()));

    QElapsedTimer clock;
    // Started before the window is shown, so the time covers the whole wait. The limit of 200
    // leaves 50 ms for a timer that fires a little early.
    clock.start();
    const int code = execUntilExit([this] { window->show(); });

    QCOMPARE(code, 0);
    // The quit timer is 250 ms; ending at once would mean something else
    // ended the loop.
    QVERIFY2(clock.elapsed() >= 200, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!QFile::exists(configFilePath()));
}

// Widgets need a QApplication, which this macro sets up; the variant without a GUI would not do
// here.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
