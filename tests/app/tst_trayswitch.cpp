// The main window as a tray host comes and goes while it runs: hiding goes
// into the tray only while an icon is there to bring the window back, and a
// window hidden when the tray goes comes back by itself.
#include "app/mainwindow.h"
#include "support/ui/windowtesting.h"

#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>

namespace {

// The real window, its tray host told by the test rather than by the bus,
// which the offscreen platform never has a tray on.
class HostedWindow : public MainWindow
{
public:
    explicit HostedWindow(LaunchList &list)
        : MainWindow(list, false)
    {}
    using MainWindow::setTrayHostPresent;
    using MainWindow::systemTrayAvailable;
};

} // namespace

class TestTraySwitch : public UiTestCase
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void hideFollowsTheHost();
    void hiddenWindowReturnsWhenTheTrayGoes();
    void hiddenStart_data();
    void hiddenStart();

private:
    void hide();
    QSystemTrayIcon *icon() const { return window->findChild<QSystemTrayIcon *>(); }

    LaunchList list;
    std::unique_ptr<HostedWindow> window;
};

void TestTraySwitch::init()
{
    UiTestCase::init();
    WindowTesting::storeConfiguration({});
    window = std::make_unique<HostedWindow>(list);
}

void TestTraySwitch::cleanup()
{
    window.reset();
    UiTestCase::cleanup();
}

void TestTraySwitch::hide()
{
    window->findChild<QPushButton *>(QStringLiteral("btnHideMyLauncher"))->click();
}

void TestTraySwitch::hideFollowsTheHost()
{
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(!icon());
    QVERIFY(!window->systemTrayAvailable());
    hide();
    QVERIFY(window->isVisible());
    QVERIFY(window->isMinimized());

    window->setWindowState(Qt::WindowNoState);
    window->setTrayHostPresent(true);
    QVERIFY(icon());
    QVERIFY(icon()->isVisible());
    QCOMPARE(icon()->toolTip().section(u'\n', 1), QStringLiteral("0 items"));
    hide();
    QVERIFY(!window->isVisible());

    window->show();
    window->setTrayHostPresent(false);
    QVERIFY(!icon());
    hide();
    QVERIFY(window->isVisible());
    QVERIFY(window->isMinimized());
}

void TestTraySwitch::hiddenWindowReturnsWhenTheTrayGoes()
{
    window->setTrayHostPresent(true);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    hide();
    QVERIFY(!window->isVisible());
    window->setTrayHostPresent(false);
    QVERIFY(window->isVisible());
    QVERIFY(!window->isMinimized());
}

void TestTraySwitch::hiddenStart_data()
{
    QTest::addColumn<bool>("hostComes");
    QTest::newRow("a tray comes") << true;
    QTest::newRow("no tray") << false;
}

// A start at login stays out of sight while a tray comes in time, and shows
// its window once the wait is over without one.
void TestTraySwitch::hiddenStart()
{
    QFETCH(bool, hostComes);
    window->startHidden(300);
    QVERIFY(!window->isVisible());
    if (hostComes)
        window->setTrayHostPresent(true);
    // Past the wait, whatever it would do is done.
    QTest::qWait(600);
    QCOMPARE(window->isVisible(), !hostComes);
    if (hostComes) {
        // The tray gone then, the window comes back.
        window->setTrayHostPresent(false);
        QVERIFY(window->isVisible());
    }
}

QTEST_MAIN(TestTraySwitch)
#include "tst_trayswitch.moc"
