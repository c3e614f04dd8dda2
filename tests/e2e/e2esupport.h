#pragma once

#include "support/sandbox.h"

// What the end-to-end tests share: a home that keeps the built program away
// from the caller's desktop session, children that are stopped
// whenever their owner goes, an X display of the test's own with a window
// manager and a tray host, a session bus of its own, and the waits for the
// program and its windows.

#include <QDateTime>
#include <QElapsedTimer>
#include <QFlags>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace E2E {

// Generous: the suite shares two cores, and X servers start slowly there.
constexpr int StartTimeoutMs = 20000;
constexpr int ActionTimeoutMs = 10000;

// Ends a process politely, then for sure.
void stopProcess(QProcess *process);

struct ProcessStopper
{
    void operator()(QProcess *process) const;
};
// A child process that is stopped whenever its owner goes, failed checks
// included.
using Child = std::unique_ptr<QProcess, ProcessStopper>;

struct ChildOptions
{
    QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel;
    // Starts it with umask 0, as a careless desktop session might.
    bool openUmask = false;
};

// A child that dies with the test too: should the test itself be killed (a
// CTest time-out), nothing it started lingers.
Child makeChild(const QProcessEnvironment &environment, const ChildOptions &options = {});

// Fails the current test, naming what is missing and how to get it, unless
// every tool is on the search path.
void requireTools(const QStringList &tools);
// The tools of the list that are not on the search path.
QStringList missingTools(const QStringList &tools);

// The built program, as installed in the build folder.
QString programPath();
// Starts the built program (or another command) in workingDirectory.
Child startProgram(const QProcessEnvironment &environment, const QString &workingDirectory,
                   const QStringList &arguments = {}, const ChildOptions &options = {},
                   const QString &command = programPath());
// Waits, with this thread's events flowing (a service the test answers
// from here may be what the program waits for), until process ends
// normally with exitCode. Checks with QTest::currentTestFailed().
void waitForExit(QProcess *process, int exitCode = 0, int timeoutMs = StartTimeoutMs);

// environment with the clock of what is started faked by libfaketime: the
// day and time of day start at start and go on from there; timers, which
// read the monotonic clock, are left alone. Fails the current test when
// libfaketime is missing.
QProcessEnvironment withFakedClock(const QProcessEnvironment &environment, const QDateTime &start);

// Copies file into the build folder of the end-to-end tests under name,
// put in place whole for whoever looks at it meanwhile. Returns the copy's
// path, or an empty text.
QString keepForViewing(const QString &file, const QString &name);

// Top left corners of every place where icon is drawn in image, from left
// to right: where a button with that icon is.
QList<QPoint> findIcon(const QImage &image, const QImage &icon);

// A temporary home for the built program: nothing from the caller's desktop
// session reaches what is started with environment(). It has a home and a
// runtime folder of its own, no session bus (so no portal), and the
// desktop's URL handler (xdg-open, and $BROWSER as Qt's fallback) only
// writes down what it is asked to open.
class ProgramHome
{
public:
    ProgramHome();
    ProgramHome(const ProgramHome &) = delete;
    ProgramHome &operator=(const ProgramHome &) = delete;

    bool isValid() const { return valid; }
    QString path() const { return root.path(); }
    QString filePath(const QString &name) const { return root.filePath(name); }
    // One line for each address the desktop's handler was asked to open.
    QString urlRecord() const { return filePath(QStringLiteral("xdg-open.record")); }
    QProcessEnvironment environment() const { return env; }

private:
    QTemporaryDir root;
    QProcessEnvironment env;
    bool valid = false;
};

// An X display of the test's own (Xvfb), with a real window manager
// (openbox) and a real tray host (trayer) where asked for, and the tools
// that look at it and work it as a user would (xdotool, xwininfo, xprop,
// import). Everything it started is stopped when it goes.
class DisplaySession
{
public:
    enum Part {
        WindowManager = 0x1,
        TrayHost = 0x2,
    };
    Q_DECLARE_FLAGS(Parts, Part)

    // The tools start() and the helpers need for parts.
    static QStringList toolsFor(Parts parts);

    // Logs of the servers go to logFolder.
    DisplaySession(const QProcessEnvironment &environment, const QString &logFolder);
    ~DisplaySession();
    DisplaySession(const DisplaySession &) = delete;
    DisplaySession &operator=(const DisplaySession &) = delete;

    // Starts the X server and parts and waits until they serve. Check with
    // QTest::currentTestFailed() or isUp().
    void start(Parts parts);
    bool isUp() const;
    // The environment given, with the display.
    QProcessEnvironment environment() const { return env; }
    // The tray host's window, which takes in the tray icons.
    QString trayWindow() const { return panel; }

    // Runs a tool on the display and returns what it wrote. A tool that
    // hangs is killed and returns nothing.
    QString tool(const QString &program, const QStringList &arguments);
    // Whether the last tool ended with an error (a search that finds
    // nothing does too).
    bool lastToolFailed() const { return toolFailed; }

    // Window ids as xwininfo writes them.
    QStringList searchWindows(const QStringList &criteria);
    QStringList programWindows(qint64 pid, bool onlyVisible = false);
    QString mapState(const QString &window);
    // The same, for a window that is to show: while it does not, the window
    // manager is woken (see wakeWindowManager()).
    QString mapStateWaking(const QString &window);
    // For a wait on a window that is to show: wakes the window manager, at
    // most every two seconds. Openbox can leave a map request it read
    // unhandled until another request reaches it; the window would never
    // show.
    void wakeWindowManager();
    // The value of a property as xprop writes it, after the name; empty
    // when the window does not have it. "-root" stands for the root window.
    QString property(const QString &window, const QString &name);
    QRect geometry(const QString &window);

    // Button 0 only moves the pointer. Fails the test when xdotool cannot.
    void click(const QPoint &at, int button);
    void keys(const QStringList &names);
    // Gives window the focus and types text into it.
    void type(const QString &window, const QString &text);
    // Releases every key and button the tests press: one left down (by a
    // tool that was ended while it pressed, or whose release went to a
    // window that had gone) would close every menu opened later on this
    // display at once.
    void releaseEverything();
    // Returns once the window manager has handled a request of this
    // session's: what was asked of it before has been handled too.
    void waitForWindowManager();
    int numberOfDesktops();
    // Where nothing of the program is: no hover or tool tip changes what it
    // looks like.
    void movePointerAway();
    void screenshot(const QString &window, const QString &path);

    // The program's main window, if it has one yet.
    QString mainWindow(qint64 pid);
    // Waits until the main window is shown; its id goes to *window.
    void waitForMainWindow(qint64 pid, QString *window);
    // Tells on standard error what the program pid shows and where its
    // threads are: for a test that gave up waiting on it.
    void describeProgram(qint64 pid);
    // Every window inside the tray host's: the tray icons of all programs
    // and what the host wraps them in.
    QStringList windowsInTray();
    // The program's window that sits in the tray, if there is one.
    QString trayIcon(qint64 pid);
    // Waits until the program's icon sits in the tray where it stays.
    void waitForTrayIcon(qint64 pid, QString *icon);
    // The program's open menu, if one is open.
    QString menu(qint64 pid, const QString &mainWindow);
    // Opens the tray icon's menu with the right button.
    void openTrayMenu(qint64 pid, const QString &mainWindow);
    // Clicks the main window's "Program" button and adds, through the
    // dialog it opens, a program item at location.
    void addProgram(qint64 pid, const QString &mainWindow, const QString &location);
    // Chooses the main window's File > Exit.
    void chooseFileExit(qint64 pid, const QString &mainWindow);

private:
    Child startServer(const QString &program, const QStringList &arguments, const QString &log);

    QProcessEnvironment env;
    QString logs;
    bool toolFailed = false;
    // Since the window manager was last woken for a window still to show.
    QElapsedTimer sinceWake;
    Child xvfb;
    Child windowManager;
    Child trayer;
    QString panel; // the tray host's window, which takes in the tray icons
};

// A session bus of the test's own (dbus-daemon). Its configuration names no
// service folders, so nothing installed on this machine can be activated
// on it. Stopped when it goes.
class SessionBus
{
public:
    SessionBus(const QProcessEnvironment &environment, const QString &folder);
    ~SessionBus();
    SessionBus(const SessionBus &) = delete;
    SessionBus &operator=(const SessionBus &) = delete;

    // Check with QTest::currentTestFailed() or isUp().
    void start();
    bool isUp() const;
    QString address() const { return busAddress; }

private:
    QProcessEnvironment env;
    QString root;
    QString busAddress;
    Child daemon;
};

// Base of the end-to-end test classes: the built program is there, a
// sandbox for it lives as long as the class's tests, and each test runs in
// a working directory of its own and leaves no program and no settings
// behind. A class that needs more calls these slots from its own.
class TestCase : public SandboxTestCase
{
    Q_OBJECT

public:
    TestCase();
    ~TestCase() override;

protected slots:
    void initTestCase();
    void init();
    void cleanup();

protected:
    // The program's home, for the whole test case; each test function runs
    // in a sandbox of its own, the program's working directory.
    std::unique_ptr<ProgramHome> home;
    // The program a test started; stopped after the test.
    Child program;
};

} // namespace E2E

Q_DECLARE_OPERATORS_FOR_FLAGS(E2E::DisplaySession::Parts)
