#include "support/ui/windowtesting.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>

namespace WindowTesting {

int execUntilExit(const std::function<void()> &action, int timeoutMs)
{
    // QCoreApplication::exit() marks the thread as quitting until exec()
    // returns, so a window that exits must do it inside exec(), or every
    // later event loop of the test would end at once.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(-2); });
    guard.start(timeoutMs);
    QTimer::singleShot(0, qApp, action);
    return QCoreApplication::exec();
}

} // namespace WindowTesting

TestWindow::TestWindow(LaunchList &list, bool oneClickMode, bool withTray)
    : MainWindow(list, oneClickMode)
    , tray(withTray)
{
    // The icon is there as on a desktop with a tray, so that its menu and
    // tool tip can be looked at; whether hiding goes into it is tray's.
    setTrayHostPresent(true);
}

QStringList TestWindow::notificationTexts() const
{
    QStringList texts;
    for (const Notification &notification : notifications)
        texts.append(notification.text);
    return texts;
}

bool TestWindow::systemTrayAvailable() const
{
    return tray;
}

void TestWindow::showWarningNotification(const QString &text)
{
    notifications.append({text, QThread::currentThread()});
}

WindowTestCase::WindowTestCase() = default;
WindowTestCase::~WindowTestCase() = default;

TestWindow *WindowTestCase::open(bool oneClickMode, bool tray)
{
    window.reset();
    windowList = std::make_unique<LaunchList>();
    window = std::make_unique<TestWindow>(*windowList, oneClickMode, tray);
    return testWindow();
}

MainWindow *WindowTestCase::openPlain(bool oneClickMode)
{
    window.reset();
    windowList = std::make_unique<LaunchList>();
    window = std::make_unique<MainWindow>(*windowList, oneClickMode);
    return window.get();
}

TestWindow *WindowTestCase::testWindow() const
{
    return dynamic_cast<TestWindow *>(window.get());
}

void WindowTestCase::cleanup()
{
    // The window sets hooks of its own for as long as it lives.
    window.reset();
    windowList = std::make_unique<LaunchList>();
    UiTestCase::cleanup();
}

ListUpdateWatch::ListUpdateWatch(MainWindow *window)
{
    auto *tray = window->findChild<QSystemTrayIcon *>();
    connect(window, &MainWindow::notifyItemListUpdate, this, [this, tray] {
        storedTitles.append(
            WindowTesting::titlesOf(WindowTesting::storedConfiguration().launchList));
        toolTips.append(tray->toolTip());
    });
}
