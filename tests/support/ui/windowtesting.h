#pragma once

#include "app/launchlist.h"
#include "app/mainwindow.h"
#include "support/testsupport.h"
#include "support/ui/modalanswerer.h"
#include "support/ui/uisandbox.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class QThread;

// Helpers shared by the tests that drive the real main window.
namespace WindowTesting {

using TestSupport::configurationBytes;
using TestSupport::manual;
using TestSupport::storeConfiguration;
using TestSupport::storedConfiguration;
using TestSupport::titlesOf;

// Runs the application's event loop, as main() does, with action called
// from inside it; returns the loop's exit code, or -2 when nothing ended the
// loop within timeoutMs.
int execUntilExit(const std::function<void()> &action, int timeoutMs = 30000);

} // namespace WindowTesting

// The real main window with the user's notifications recorded instead of
// shown, and, where asked, a tray, which the offscreen platform does not
// have.
class TestWindow : public MainWindow
{
public:
    explicit TestWindow(LaunchList &list, bool oneClickMode = false, bool tray = false);

    struct Notification
    {
        QString text;
        QThread *thread; // the thread it was shown from
    };
    QList<Notification> notifications;
    QStringList notificationTexts() const;

protected:
    bool systemTrayAvailable() const override;
    void showWarningNotification(const QString &text) override;

private:
    bool tray;
};

// Base of the test classes that build the real main window: each test runs
// in a sandbox and leaves no window behind.
class WindowTestCase : public UiTestCase
{
    Q_OBJECT

public:
    WindowTestCase();
    ~WindowTestCase() override;

protected slots:
    void cleanup();

protected:
    // Opens a TestWindow on the list in the working directory as window,
    // with a new LaunchList of its own.
    TestWindow *open(bool oneClickMode = false, bool tray = false);
    // window, when open() made it.
    TestWindow *testWindow() const;
    // Opens a plain MainWindow on the list in the working directory as
    // window, with a new LaunchList of its own.
    MainWindow *openPlain(bool oneClickMode = false);
    // The list of the window open() or openPlain() made, or for a window the
    // test makes itself; a new one for every test.
    LaunchList &list() const { return *windowList; }

    // Outlives the window: the window edits it.
    std::unique_ptr<LaunchList> windowList = std::make_unique<LaunchList>();
    std::unique_ptr<MainWindow> window;
};

// Looks at the moment of every notifyItemListUpdate(): what settings.tsdat
// holds (titles) and what the tray tool tip says, to see the order of save,
// signal and title update.
class ListUpdateWatch : public QObject
{
    Q_OBJECT

public:
    explicit ListUpdateWatch(MainWindow *window);

    QList<QStringList> storedTitles;
    QStringList toolTips;
};
