/*
 * Runs the program under test as a child process on a private X display or session bus and drives
 * it from outside with command-line X tools. ProgramHome supplies an environment cut off from the
 * user's own; DisplaySession and SessionBus work on copies of the environment they are given.
 * DisplaySession::start() has to come before clicks, keys and searches, since it learns the
 * display number and the tray panel's window id. Waiting is done by polling with QTest macros,
 * which on failure return just from the function they stand in, so callers test
 * QTest::currentTestFailed() before their next step.
 */
#include "e2esupport.h"

#include "app/config.h"
#include "support/recordingscript.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/stat.h>

namespace E2E {

namespace {

// These are needed whichever parts a session has; toolsFor() adds the window manager and the tray
// host to them. "import" is ImageMagick's screenshot command.
const QStringList DisplayTools = {QStringLiteral("Xvfb"), QStringLiteral("xdotool"),
                                  QStringLiteral("xwininfo"), QStringLiteral("xprop"),
                                  QStringLiteral("import")};

// Away from the tray at the bottom right and from the windows, which open
// at the top left.
const QPoint RestingPlace(1200, 100);

// xdotool prints window ids in decimal, xwininfo and xprop in hexadecimal. Ids are compared as
// strings in trayIcon() and menu(), so they must share one spelling: "4194307" becomes "0x400003".
QString hexId(const QString &decimal)
{
    return QStringLiteral("0x") + QString::number(decimal.toULong(), 16);
}

QByteArray logOf(const QString &path)
{
    return TestSupport::readFile(path);
}

// Whether every opaque pixel of icon matches image at (x, y).
bool iconAt(const QImage &image, const QImage &icon, int x, int y)
{
    // The caller must keep the whole icon inside the image, because x + ix and y + iy are not
    // checked here; findIcon() does so through its loop bounds.
    for (int iy = 0; iy < icon.height(); ++iy) {
        for (int ix = 0; ix < icon.width(); ++ix) {
            const QRgb want = icon.pixel(ix, iy);
            // A partly transparent pixel shows up mixed with whatever lies behind it, so its
            // colour on the screen can't be foretold.
            if (qAlpha(want) != 255)
                continue;
            const QRgb got = image.pixel(x + ix, y + iy);
            // Each channel may be off by 2, so a wanted red of 200 accepts 198 to 202 and refuses
            // 203. One pixel beyond that ends the comparison, which keeps the search over a whole
            // screenshot affordable.
            if (qAbs(qRed(want) - qRed(got)) > 2 || qAbs(qGreen(want) - qGreen(got)) > 2 ||
                qAbs(qBlue(want) - qBlue(got)) > 2)
                return false;
        }
    }
    return true;
}

} // namespace

// Asks the process to end, gives it five seconds, then kills it. The call blocks meanwhile, for up
// to about ten seconds with a process that ignores the request.
void stopProcess(QProcess *process)
{
    if (process->state() == QProcess::NotRunning)
        return;
    process->terminate();
    if (!process->waitForFinished(5000)) {
        process->kill();
        process->waitForFinished(5000);
    }
}

// Ends the process before deleting it: the destructor of a QProcess that still runs kills it
// outright, without the chance to shut down that terminate() gives.
void ProcessStopper::operator()(QProcess *process) const
{
    stopProcess(process);
    delete process;
}

// Prepares a process without starting it, so that callers can still set log files or a working
// directory, which must be done before start().
Child makeChild(const QProcessEnvironment &environment, const ChildOptions &options)
{
    Child process(new QProcess);
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(options.channels);
    // The modifier runs in the child between fork and exec, where just async-signal-safe calls
    // such as prctl() and umask() are allowed. The death signal makes the kernel kill the child
    // when the thread that started it ends, so a crashed test leaves no X server or program
    // behind. With a umask of 0, a file the child creates with mode 0666 keeps that mode, where a
    // umask of 022 would make it 0644.
    if (options.openUmask) {
        process->setChildProcessModifier([] {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::umask(0);
        });
    } else {
        process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    }
    return process;
}

// Looks along the PATH of the test process itself, not along one set in an environment meant for a
// child.
QStringList missingTools(const QStringList &tools)
{
    QStringList missing;
    for (const QString &name : tools) {
        if (QStandardPaths::findExecutable(name).isEmpty())
            missing.append(name);
    }
    return missing;
}

// A failure here is recorded and ends this function alone; the caller has to look at
// QTest::currentTestFailed() to stop as well.
void requireTools(const QStringList &tools)
{
    const QStringList missing = missingTools(tools);
    QVERIFY2(missing.isEmpty(),
             qPrintable(missing.join(QStringLiteral(", ")) +
                        QStringLiteral(" missing: the end-to-end tests need Xvfb, openbox, "
                                       "trayer, xdotool, x11-utils, imagemagick, dbus-daemon "
                                       "and faketime; run scripts/install-deps test")));
}

QString programPath()
{
    return QStringLiteral(TESSALDRIN_BINARY);
}

// Returns without waiting for the start to succeed, so a command that can't be run shows up later
// in the process's state and error.
Child startProgram(const QProcessEnvironment &environment, const QString &workingDirectory,
                   const QStringList &arguments, const ChildOptions &options,
                   const QString &command)
{
    Child program = makeChild(environment, options);
    program->setWorkingDirectory(workingDirectory);
    program->start(command, arguments);
    return program;
}

void waitForExit(QProcess *process, int exitCode, int timeoutMs)
{
    // Short blocking waits between turns of the event loop: the end is seen
    // at once, and whatever this thread serves still gets its turn.
    QElapsedTimer waited;
    waited.start();
    // Leaves on the end of the process or on the timeout; the check after the loop tells the two
    // apart. After a timeout the process is left running for its owner to stop.
    while (process->state() != QProcess::NotRunning && !waited.hasExpired(timeoutMs)) {
        process->waitForFinished(20);
        QCoreApplication::processEvents();
    }
    QVERIFY2(process->state() == QProcess::NotRunning,
             qPrintable(QStringLiteral("%1 %2 did not end")
                            .arg(process->program(), process->arguments().join(QLatin1Char(' ')))));
    // The exit status comes first because an exit code means something only after a normal exit,
    // not after a crash.
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(process->exitCode(), exitCode);
}

// Gives back a changed copy; the environment passed in stays as it was, so other children can
// still run on the real clock.
QProcessEnvironment withFakedClock(const QProcessEnvironment &environment, const QDateTime &start)
{
    const QStringList candidates = {
        QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"),
        QStringLiteral("/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1"),
        QStringLiteral("/usr/lib/faketime/libfaketime.so.1")};
    QString library;
    // The first candidate that exists wins: once library is set, the later ones are skipped.
    for (const QString &candidate : candidates) {
        if (library.isEmpty() && QFile::exists(candidate))
            library = candidate;
    }
    // QVERIFY can't be used in a function that returns a value, as it contains a bare return.
    // qFail() records the failure but does not leave the function, so the caller still gets an
    // environment, with an empty LD_PRELOAD, and must check for the failure itself.
    if (library.isEmpty())
        QTest::qFail("libfaketime is missing: run scripts/install-deps test", __FILE__, __LINE__);
    QProcessEnvironment faked = environment;
    faked.insert(QStringLiteral("LD_PRELOAD"), library);
    // AddressSanitizer wants to be the first library loaded; libfaketime only
    // wraps the clock and sleeping, which it does not watch.
    const QString asan = faked.value(QStringLiteral("ASAN_OPTIONS"));
    // Options are separated by colons, and those already there are kept: "detect_leaks=0" becomes
    // "detect_leaks=0:verify_asan_link_order=0".
    faked.insert(QStringLiteral("ASAN_OPTIONS"),
                 asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("verify_asan_link_order=0"));
    // The leading "@" tells libfaketime to start at this time and let the clock run on; without it
    // the clock would stand still there. The quotes in the format keep the sign literal.
    faked.insert(QStringLiteral("FAKETIME"),
                 start.toString(QStringLiteral("'@'yyyy-MM-dd HH:mm:ss")));
    // Timers and timeouts that count on the monotonic clock keep running at their real pace; the
    // date and time of day are what changes.
    faked.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
    return faked;
}

QString keepForViewing(const QString &file, const QString &name)
{
    const QString keep = QStringLiteral(TESSALDRIN_E2E_OUTPUT_DIR "/") + name;
    const QString part = keep + QStringLiteral(".part");
    // QFile::copy() refuses to overwrite, so a leftover from an interrupted run has to go first.
    QFile::remove(part);
    // The copy goes to a neighbouring name and is then renamed into place, so whoever opens the
    // final name sees the old file or the whole new one, never half of it. std::rename() replaces
    // an existing target, which QFile::rename() would refuse. A null string reports failure of
    // either step.
    if (!QFile::copy(file, part) ||
        std::rename(QFile::encodeName(part).constData(), QFile::encodeName(keep).constData()) != 0)
        return QString();
    return keep;
}

QList<QPoint> findIcon(const QImage &image, const QImage &icon)
{
    QList<QPoint> found;
    // Tries just those positions where the icon fits completely. An icon larger than the image, or
    // an image that failed to load, gives an empty list.
    for (int y = 0; y + icon.height() <= image.height(); ++y) {
        for (int x = 0; x + icon.width() <= image.width(); ++x) {
            if (iconAt(image, icon, x, y))
                found.append(QPoint(x, y));
        }
    }
    // The scan goes row by row, so matches come ordered by height first. Sorting by x lets callers
    // count from the left: (300, 10) and (100, 12) come back as (100, 12), (300, 10). Matches with
    // equal x stay ordered from top to bottom.
    std::stable_sort(found.begin(), found.end(),
                     [](const QPoint &a, const QPoint &b) { return a.x() < b.x(); });
    return found;
}

// ---- ProgramHome --------------------------------------------------------

ProgramHome::ProgramHome()
{
    if (!root.isValid())
        return;
    const QString home = filePath(QStringLiteral("home"));
    const QString runtime = filePath(QStringLiteral("runtime"));
    for (const QString &dir : {filePath(QStringLiteral("bin")), home, runtime}) {
        if (!QDir().mkdir(dir))
            return;
    }
    // The XDG base directory rules demand that the runtime folder be accessible to its owner
    // alone, and Qt checks its permissions.
    if (!QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return;
    const QString xdgOpen =
        RecordingScript(urlRecord()).writeTo(filePath(QStringLiteral("bin/xdg-open")));
    if (xdgOpen.isEmpty())
        return;

    // The private folder stands in front, so its xdg-open is found before the system's, while the
    // other commands are still found along the test's own PATH.
    env.insert(QStringLiteral("PATH"),
               filePath(QStringLiteral("bin")) + QLatin1Char(':') +
                   qEnvironmentVariable("PATH", QStringLiteral("/usr/bin:/bin")));
    // Settings, cache and data are all placed below this home, so the program neither picks up nor
    // changes those of the person running the tests.
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // Names a socket that nothing here creates. Leaving the variable out could let a D-Bus library
    // look for the desktop's real session bus instead.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + filePath(QStringLiteral("no-session-bus")));
    // Code that chooses a browser through this variable, rather than by looking for xdg-open, ends
    // up at the same script.
    env.insert(QStringLiteral("BROWSER"), xdgOpen);
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.qpa.*=false"));
    // A sanitizer build's program reports by the same rules as the test.
    for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
        if (qEnvironmentVariableIsSet(name))
            env.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
    }
    // Reached only when the folders and the script are in place, since each failure above returns
    // early.
    valid = true;
}

// ---- DisplaySession ------------------------------------------------------------

QStringList DisplaySession::toolsFor(Parts parts)
{
    // Asks for no more than the chosen parts need, so a session without a tray host can run on a
    // machine that has no trayer.
    QStringList tools = DisplayTools;
    if (parts & WindowManager)
        tools.append(QStringLiteral("openbox"));
    if (parts & TrayHost)
        tools.append(QStringLiteral("trayer"));
    return tools;
}

DisplaySession::DisplaySession(const QProcessEnvironment &environment, const QString &logFolder)
    : env(environment)
    , logs(logFolder)
{
    // Qt children must open real X windows, even if the given environment names another platform
    // such as offscreen.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
}

// The members stop the tray host, the window manager and the X server, in
// that order.
DisplaySession::~DisplaySession() = default;

// Needs DISPLAY in env, so it can be used only after Xvfb has reported its number. Both output
// channels end up in the one log file.
Child DisplaySession::startServer(const QString &program, const QStringList &arguments,
                                  const QString &log)
{
    Child server = makeChild(env, {QProcess::MergedChannels});
    server->setStandardOutputFile(log);
    server->start(program, arguments);
    return server;
}

// Brings the parts up in the order in which they depend on each other, waiting for signs that each
// is ready: a display number from Xvfb, a property on the root window from the window manager, a
// panel window from trayer.
void DisplaySession::start(Parts parts)
{
    requireTools(toolsFor(parts));
    if (QTest::currentTestFailed())
        return;

    // -displayfd picks a free display number and writes it to stdout once
    // the server accepts clients.
    const QString xvfbLog = logs + QStringLiteral("/xvfb.log");
    // Standard output carries the display number, so messages must not be mixed into it; they go
    // to the log, which is quoted when a check fails.
    xvfb = makeChild(env, {QProcess::SeparateChannels});
    xvfb->setStandardErrorFile(xvfbLog);
    xvfb->start(QStringLiteral("Xvfb"),
                {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                 QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                 QStringLiteral("tcp"), QStringLiteral("-noreset"),
                 // xdotool presses and releases every key itself; on a busy
                 // machine a release that comes late must not turn into
                 // repeated presses that move through a menu.
                 QStringLiteral("-r")});
    QVERIFY2(xvfb->waitForStarted(StartTimeoutMs), qPrintable(xvfb->errorString()));
    // The second condition ends the wait as soon as the server dies, instead of using up the
    // timeout. The checks below then tell a number from an early end.
    QTRY_VERIFY2_WITH_TIMEOUT(xvfb->canReadLine() || xvfb->state() == QProcess::NotRunning,
                              logOf(xvfbLog).constData(), StartTimeoutMs);
    bool numbered = false;
    // A line of "99\n" is trimmed and read as 99, which makes DISPLAY ":99". An empty line leaves
    // numbered false.
    const int display = xvfb->readLine().trimmed().toInt(&numbered);
    QVERIFY2(numbered && xvfb->state() == QProcess::Running, logOf(xvfbLog).constData());
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));

    // A window manager of the kind users have: minimizing from the title
    // bar, withdrawing and mapping go through it as on a desktop.
    if (parts & WindowManager) {
        const QString log = logs + QStringLiteral("/openbox.log");
        windowManager =
            startServer(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")}, log);
        QVERIFY2(windowManager->waitForStarted(StartTimeoutMs),
                 qPrintable(windowManager->errorString()));
        // A window manager that follows the EWMH standard sets this property on the root window
        // once it has taken charge. Until then property() returns an empty string, so the text is
        // not found and the wait goes on.
        QTRY_VERIFY2_WITH_TIMEOUT(
            property(QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK"))
                    .contains(QLatin1String("window id")) ||
                windowManager->state() == QProcess::NotRunning,
            logOf(log).constData(), StartTimeoutMs);
        QVERIFY2(windowManager->state() == QProcess::Running, logOf(log).constData());
        waitForWindowManager();
    }

    if (parts & TrayHost) {
        const QString log = logs + QStringLiteral("/trayer.log");
        trayer = startServer(QStringLiteral("trayer"),
                             {QStringLiteral("--edge"), QStringLiteral("bottom"),
                              QStringLiteral("--align"), QStringLiteral("right"),
                              QStringLiteral("--widthtype"), QStringLiteral("request"),
                              QStringLiteral("--height"), QStringLiteral("24")},
                             log);
        QVERIFY2(trayer->waitForStarted(StartTimeoutMs), qPrintable(trayer->errorString()));
        // The assignment inside the condition is repeated on each try; value(0) of an empty list
        // is an empty string, which keeps the wait going. The id found stays in panel, which
        // windowsInTray() and waitForTrayIcon() rely on.
        QTRY_VERIFY2_WITH_TIMEOUT(
            !(panel = searchWindows({QStringLiteral("--classname"), QStringLiteral("^panel$")})
                          .value(0))
                    .isEmpty() ||
                trayer->state() == QProcess::NotRunning,
            logOf(log).constData(), StartTimeoutMs);
        QVERIFY2(trayer->state() == QProcess::Running, logOf(log).constData());
    }
}

// A part that was not asked for is a null Child and doesn't count against the session. The X
// server is required, so the answer is false before start().
bool DisplaySession::isUp() const
{
    const auto running = [](const Child &child) {
        return !child || child->state() == QProcess::Running;
    };
    return xvfb && xvfb->state() == QProcess::Running && running(windowManager) && running(trayer);
}

// Runs one command to its end and returns its standard output, even when it exits with an error.
// toolFailed speaks of the latest call alone. A command that can't be started takes the same path
// as one that runs out of time.
QString DisplaySession::tool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForFinished(ActionTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        qWarning() << program << arguments << "did not finish";
        toolFailed = true;
        return QString();
    }
    toolFailed = process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0;
    return QString::fromUtf8(process.readAllStandardOutput());
}

// xdotool exits with an error when no window matches, which is an ordinary answer here: the output
// is empty and so is the list. Callers take value(0) and get an empty string for "none".
QStringList DisplaySession::searchWindows(const QStringList &criteria)
{
    QStringList ids;
    const QStringList lines =
        tool(QStringLiteral("xdotool"), QStringList{QStringLiteral("search")} + criteria)
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines)
        ids.append(hexId(line.trimmed()));
    return ids;
}

QStringList DisplaySession::programWindows(qint64 pid, bool onlyVisible)
{
    // Without "--all" xdotool accepts a window that meets any one of the criteria, so visible
    // windows of other processes would come back too.
    QStringList criteria{QStringLiteral("--all")};
    if (onlyVisible)
        criteria.append(QStringLiteral("--onlyvisible"));
    criteria << QStringLiteral("--pid") << QString::number(pid);
    return searchWindows(criteria);
}

// Gives xwininfo's word for the state, such as "IsViewable" or "IsUnMapped", or an empty string
// when the window no longer exists.
QString DisplaySession::mapState(const QString &window)
{
    static const QRegularExpression state(QStringLiteral("Map State: (\\w+)"));
    return state.match(tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}))
        .captured(1);
}

// Returns the state seen before the wake-up. It is meant for polling: the next try shows whether
// waking the window manager helped.
QString DisplaySession::mapStateWaking(const QString &window)
{
    const QString state = mapState(window);
    if (state != QLatin1String("IsViewable"))
        wakeWindowManager();
    return state;
}

void DisplaySession::wakeWindowManager()
{
    // Callers poll many times a second, and each wake-up changes the number of desktops twice, so
    // two seconds must pass between them. The timer is invalid before the first call, which
    // therefore goes through.
    if (sinceWake.isValid() && !sinceWake.hasExpired(2000))
        return;
    waitForWindowManager();
    sinceWake.start();
}

QString DisplaySession::property(const QString &window, const QString &name)
{
    QStringList arguments;
    if (window == QLatin1String("-root"))
        arguments << window;
    else
        arguments << QStringLiteral("-id") << window;
    arguments << name;
    const QString line = tool(QStringLiteral("xprop"), arguments).trimmed();
    if (line.contains(QLatin1String("not found")) || line.contains(QLatin1String("no such atom")))
        return QString();
    // xprop prints the name and its type in brackets before the value.
    // "_NET_NUMBER_OF_DESKTOPS(CARDINAL) = 4" yields "= 4", and "WM_TRANSIENT_FOR(WINDOW): window
    // id # 0x400003" yields ": window id # 0x400003"; callers have to pick the value out of that.
    const qsizetype start = line.indexOf(QLatin1Char(')'));
    return start < 0 ? line : line.mid(start + 1).trimmed();
}

// Positions count from the corner of the screen and leave out the frame the window manager adds. A
// label that isn't found reads as 0, so a vanished window gives an empty rectangle.
QRect DisplaySession::geometry(const QString &window)
{
    const QString info = tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    const auto value = [&info](const char *label) {
        const QRegularExpression pattern(QLatin1String(label) + QStringLiteral(":\\s+(-?\\d+)"));
        return pattern.match(info).captured(1).toInt();
    };
    return QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
                 value("Height"));
}

void DisplaySession::click(const QPoint &at, int button)
{
    QStringList arguments{QStringLiteral("mousemove"), QString::number(at.x()),
                          QString::number(at.y())};
    // Button 0 moves the pointer without pressing anything, which is what movePointerAway() uses.
    if (button)
        arguments << QStringLiteral("click") << QString::number(button);
    tool(QStringLiteral("xdotool"), arguments);
    // A press without its release would disturb every later test.
    if (toolFailed)
        releaseEverything();
    QVERIFY2(!toolFailed, "xdotool could not move or click");
}

// Takes X key names such as "Return" and sends them to whichever window has the focus; the delay
// leaves a menu time to follow each key.
void DisplaySession::keys(const QStringList &names)
{
    tool(QStringLiteral("xdotool"),
         QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50")} +
             names);
    if (toolFailed)
        releaseEverything();
    QVERIFY2(!toolFailed, "xdotool could not type the keys");
}

void DisplaySession::type(const QString &window, const QString &text)
{
    // The typing below names no window and goes to the one with the focus, so the focus has to be
    // there first; "--sync" waits for that.
    tool(QStringLiteral("xdotool"),
         {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    tool(QStringLiteral("xdotool"),
         {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
    if (toolFailed)
        releaseEverything();
    QVERIFY2(!toolFailed, "xdotool could not type the text");
}

void DisplaySession::releaseEverything()
{
    QStringList arguments{QStringLiteral("keyup"), QStringLiteral("Up"), QStringLiteral("Down"),
                          QStringLiteral("Return")};
    for (const char *button : {"1", "2", "3"})
        arguments << QStringLiteral("mouseup") << QString::fromLatin1(button);
    tool(QStringLiteral("xdotool"), arguments);
    // The keys may have changed the keyboard map, which the window manager
    // reloads its bindings for.
    waitForWindowManager();
}

int DisplaySession::numberOfDesktops()
{
    const QString value =
        property(QStringLiteral("-root"), QStringLiteral("_NET_NUMBER_OF_DESKTOPS"));
    // Turns "= 4" into 4. With no property the text is empty and the result 0, which
    // waitForWindowManager() takes as nothing to work with.
    return value.mid(value.indexOf(QLatin1Char('=')) + 1).trimmed().toInt();
}

void DisplaySession::waitForWindowManager()
{
    if (!windowManager || windowManager->state() != QProcess::Running)
        return;
    // Openbox can sit idle with requests it read during its start-up, or
    // while it reloaded its bindings for a new keyboard map, but did not
    // handle, until the next one arrives: a window mapped then is never
    // managed. The same request, sent again until it is answered, wakes
    // it; the answer shows that it handles requests again.
    const int desktops = numberOfDesktops();
    if (desktops < 1)
        return;
    // With 4 desktops it asks for 5 and then for 4 again. Asking for the present number would
    // prove nothing, since it would be met without the window manager doing anything; the second
    // step also restores the count. The comma expression sends the request anew on every try.
    for (const int wanted : {desktops + 1, desktops}) {
        const QStringList request{QStringLiteral("set_num_desktops"), QString::number(wanted)};
        QTRY_VERIFY2_WITH_TIMEOUT(
            (tool(QStringLiteral("xdotool"), request), numberOfDesktops() == wanted),
            "the window manager does not answer", StartTimeoutMs);
    }
}

void DisplaySession::movePointerAway()
{
    click(RestingPlace, 0);
}

void DisplaySession::screenshot(const QString &window, const QString &path)
{
    // Should the new picture fail, no earlier one is left to be taken for it; addProgram() uses
    // the same path over and over.
    QFile::remove(path);
    tool(QStringLiteral("import"),
         {QStringLiteral("-silent"), QStringLiteral("-window"), window, path});
}

// Finds the window by the start of its title, whether it is shown or not, so a window hidden to
// the tray is found too. Returns an empty string when there is none.
QString DisplaySession::mainWindow(qint64 pid)
{
    return searchWindows({QStringLiteral("--all"), QStringLiteral("--pid"), QString::number(pid),
                          QStringLiteral("--name"), QStringLiteral("^Tessaldrin v")})
        .value(0);
}

void DisplaySession::waitForMainWindow(qint64 pid, QString *window)
{
    // The macro returns from the function around it on failure. The lambda confines that return,
    // so the description below is still written.
    [&] {
        QTRY_VERIFY2_WITH_TIMEOUT(!(*window = mainWindow(pid)).isEmpty() &&
                                      mapStateWaking(*window) == QLatin1String("IsViewable"),
                                  "the main window did not show", StartTimeoutMs);
    }();
    if (QTest::currentTestFailed())
        describeProgram(pid);
}

void DisplaySession::describeProgram(qint64 pid)
{
    // A window that never shows is rare and comes only under load: what the
    // program and the window manager were doing then is the one clue there
    // will be.
    std::fprintf(stderr, "Windows of process %lld:\n", pid);
    for (const QString &id : programWindows(pid)) {
        const QString name =
            tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id}).trimmed();
        const QString state = tool(QStringLiteral("xprop"),
                                   {QStringLiteral("-id"), id, QStringLiteral("WM_STATE"),
                                    QStringLiteral("_NET_WM_STATE"), QStringLiteral("WM_HINTS"),
                                    QStringLiteral("_NET_WM_DESKTOP")});
        std::fprintf(stderr, "  %s \"%s\" %s\n%s", qPrintable(id), qPrintable(name),
                     qPrintable(mapState(id)), qPrintable(state));
    }
    if (windowManager) {
        std::fprintf(stderr, "Window manager %s; its log:\n%s\n",
                     windowManager->state() == QProcess::Running ? "running" : "gone",
                     logOf(logs + QStringLiteral("/openbox.log")).constData());
    }
    // The backtraces are an extra: without gdb the window list and the log above have to do.
    if (QStandardPaths::findExecutable(QStringLiteral("gdb")).isEmpty())
        return;
    // gdb halts the process while it is attached and lets it go at the end of the batch. The long
    // limit allows for a busy machine, where loading symbols is slow.
    auto backtraces = [](qint64 process, const QString &command) {
        QProcess gdb;
        gdb.start(QStringLiteral("gdb"),
                  {QStringLiteral("-p"), QString::number(process), QStringLiteral("-batch"),
                   QStringLiteral("-ex"), command});
        if (gdb.waitForFinished(60000))
            std::fprintf(stderr, "Threads of process %lld:\n%s\n", process,
                         gdb.readAllStandardOutput().constData());
    };
    backtraces(pid, QStringLiteral("thread apply all bt 30"));
    if (windowManager && windowManager->state() == QProcess::Running)
        backtraces(windowManager->processId(), QStringLiteral("bt 20"));
}

QStringList DisplaySession::windowsInTray()
{
    // Matches only lines that begin with an id, which are the entries of the tree; the lines about
    // the window itself, its root and its parent begin with words. The multiline option lets "^"
    // match at each line.
    static const QRegularExpression id(QStringLiteral("^\\s*(0x[0-9a-f]+)"),
                                       QRegularExpression::MultilineOption);
    QStringList inTray;
    auto matches = id.globalMatch(
        tool(QStringLiteral("xwininfo"), {QStringLiteral("-tree"), QStringLiteral("-id"), panel}));
    while (matches.hasNext())
        inTray.append(matches.next().captured(1));
    inTray.removeAll(panel);
    return inTray;
}

// An embedded icon is a window of the program that sits inside trayer's window, so it is the one
// that appears in both lists. Empty as long as nothing is embedded.
QString DisplaySession::trayIcon(qint64 pid)
{
    const QStringList inTray = windowsInTray();
    for (const QString &window : programWindows(pid)) {
        if (inTray.contains(window))
            return window;
    }
    return QString();
}

// trayer, asked to be as wide as its icons and aligned right, grows and
// moves its window after taking an icon in; a click aimed where the icon
// was a moment before lands beside it.
void DisplaySession::waitForTrayIcon(qint64 pid, QString *icon)
{
    QRect lastIcon;
    QRect lastPanel;
    const auto settled = [&] {
        *icon = trayIcon(pid);
        if (icon->isEmpty() || mapState(*icon) != QLatin1String("IsViewable"))
            return false;
        const QRect inTray = geometry(*icon);
        const QRect tray = geometry(panel);
        // Two looks in a row must find icon and panel in the same place. The stored rectangles
        // start out empty, so the first look can't succeed.
        const bool still = inTray == lastIcon && tray == lastPanel;
        lastIcon = inTray;
        lastPanel = tray;
        // An icon of one pixel, or one lying outside the panel, has not been laid out yet and
        // would give a wrong place to click.
        return still && tray.contains(inTray) && inTray.width() > 1 && inTray.height() > 1;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(settled(), "the tray icon was not embedded into trayer's window",
                              StartTimeoutMs);
}

// A shown window that passes the window manager by (override-redirect),
// belongs to the main window (transient for it) and is not a tool tip. Qt
// marks its menus as normal windows, so their type alone does not tell;
// the tray icon's tool tip, shown whenever the pointer rests on the icon,
// a balloon, and the embedded icon itself are not taken for one.
QString DisplaySession::menu(qint64 pid, const QString &mainWindow)
{
    static const QRegularExpression overrideRedirect(
        QStringLiteral("Override Redirect State: yes"));
    static const QRegularExpression id(QStringLiteral("0x[0-9a-f]+"));
    for (const QString &window : programWindows(pid, true)) {
        if (window == mainWindow)
            continue;
        const QString type = property(window, QStringLiteral("_NET_WM_WINDOW_TYPE"));
        if (type.contains(QLatin1String("TOOLTIP")) ||
            type.contains(QLatin1String("_KDE_NET_WM_WINDOW_TYPE_OVERRIDE")))
            continue;
        // Compares just the id within the property's text. A window without the property gives an
        // empty match, which differs from the main window's id and is passed over.
        if (id.match(property(window, QStringLiteral("WM_TRANSIENT_FOR"))).captured() != mainWindow)
            continue;
        if (overrideRedirect
                .match(tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}))
                .hasMatch())
            return window;
    }
    return QString();
}

void DisplaySession::openTrayMenu(qint64 pid, const QString &mainWindow)
{
    QString icon;
    waitForTrayIcon(pid, &icon);
    if (QTest::currentTestFailed())
        return;
    // The position is read after the icon has settled; button 3 is the right one, which opens the
    // menu.
    click(geometry(icon).center(), 3);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY2_WITH_TIMEOUT(!menu(pid, mainWindow).isEmpty(), "the tray menu did not open",
                              ActionTimeoutMs);
}

void DisplaySession::addProgram(qint64 pid, const QString &mainWindow, const QString &location)
{
    // The four add buttons carry the same icon; "Program" is the first of
    // them from the left. Looked for until the window is drawn.
    const QString shot = logs + QStringLiteral("/window.png");
    // The format with alpha lets iconAt() see which pixels are opaque. The picture comes from
    // resources, so TestSupport::initResources() has to run first, as TestCase::initTestCase()
    // does.
    const QImage add =
        QImage(QStringLiteral(":/files/files/Add.png")).convertToFormat(QImage::Format_ARGB32);
    QVERIFY2(!add.isNull(), "no add icon among the resources");
    QList<QPoint> addButtons;
    const auto drawn = [&] {
        screenshot(mainWindow, shot);
        addButtons = findIcon(QImage(shot).convertToFormat(QImage::Format_RGB32), add);
        return addButtons.size();
    };
    // Exactly four matches are required, so a window that is still blank or half drawn is
    // photographed again instead of being clicked in the wrong place.
    QTRY_COMPARE_WITH_TIMEOUT(drawn(), 4, ActionTimeoutMs);
    // Matches are relative to the window, clicks to the screen. With the window at (10, 30), a
    // match at (8, 40) and an icon of 16 by 16, the click goes to (26, 78), the icon's middle.
    click(geometry(mainWindow).topLeft() + addButtons.first() +
              QPoint(add.width() / 2, add.height() / 2),
          1);
    if (QTest::currentTestFailed())
        return;

    const QStringList addDialog{QStringLiteral("--all"),  QStringLiteral("--onlyvisible"),
                                QStringLiteral("--pid"),  QString::number(pid),
                                QStringLiteral("--name"), QStringLiteral("^Add item\\.\\.\\.$")};
    QString dialog;
    // The part after "||" wakes the window manager after each look that finds nothing and is
    // itself false, so it can't end the wait.
    QTRY_VERIFY2_WITH_TIMEOUT(!(dialog = searchWindows(addDialog).value(0)).isEmpty() ||
                                  (wakeWindowManager(), false),
                              "\"Add item...\" did not open", ActionTimeoutMs);
    movePointerAway();

    // The location field has the focus when the dialog opens; Return
    // accepts.
    type(dialog, location);
    keys({QStringLiteral("Return")});
    if (QTest::currentTestFailed())
        return;
    // Waits until the dialog is gone, so that the caller's next clicks don't meet it.
    QTRY_VERIFY2_WITH_TIMEOUT(searchWindows(addDialog).isEmpty(), "\"Add item...\" stayed open",
                              ActionTimeoutMs);
}

// "File" is the menu bar's first entry, in the window's top left corner,
// and "Exit" its last entry.
void DisplaySession::chooseFileExit(qint64 pid, const QString &mainWindow)
{
    click(geometry(mainWindow).topLeft() + QPoint(15, 9), 1);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY2_WITH_TIMEOUT(!menu(pid, mainWindow).isEmpty(), "the File menu did not open",
                              ActionTimeoutMs);
    // In a freshly opened menu "Up" goes to the last entry, so this doesn't depend on how many
    // entries there are. It doesn't wait for the program to end; waitForExit() can do that.
    keys({QStringLiteral("Up"), QStringLiteral("Return")});
}

// ---- SessionBus ---------------------------------------------------------

SessionBus::SessionBus(const QProcessEnvironment &environment, const QString &folder)
    : env(environment)
    , root(folder)
{}

SessionBus::~SessionBus() = default;

void SessionBus::start()
{
    requireTools({QStringLiteral("dbus-daemon")});
    if (QTest::currentTestFailed())
        return;
    const QString sockets = root + QStringLiteral("/bus");
    QVERIFY(QDir().mkpath(sockets));
    const QString config = root + QStringLiteral("/bus.conf");
    // This configuration names no service folders, so the daemon starts no services by itself and
    // the bus holds just what connects to it. The policy lets clients own any name and also listen
    // to messages meant for others.
    QVERIFY(TestSupport::writeFile(
        config, "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig><type>session</type><listen>unix:dir=" +
                    sockets.toUtf8() +
                    "</listen><auth>EXTERNAL</auth>"
                    "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                    "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n"));
    const QString log = root + QStringLiteral("/bus.log");
    daemon = makeChild(env, {QProcess::SeparateChannels});
    daemon->setStandardErrorFile(log);
    // "--nofork" keeps the daemon the very process that was started, so stopping it and the death
    // signal reach it. With "unix:dir" it makes up the socket's name itself, which is why the
    // address has to be read from its output.
    daemon->start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                   QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    QVERIFY2(daemon->waitForStarted(StartTimeoutMs), qPrintable(daemon->errorString()));
    QTRY_VERIFY2_WITH_TIMEOUT(daemon->canReadLine() || daemon->state() == QProcess::NotRunning,
                              logOf(log).constData(), StartTimeoutMs);
    busAddress = QString::fromUtf8(daemon->readLine().trimmed());
    QVERIFY2(busAddress.startsWith(QLatin1String("unix:")), qPrintable(busAddress));
}

bool SessionBus::isUp() const
{
    return daemon && daemon->state() == QProcess::Running && !busAddress.isEmpty();
}

// ---- TestCase -----------------------------------------------------------

TestCase::TestCase() = default;
TestCase::~TestCase() = default;

// Runs once per test class, so its tests share one ProgramHome, and what the program leaves there
// is still present for the next test.
void TestCase::initTestCase()
{
    QVERIFY2(QFile::exists(programPath()), qPrintable(programPath()));
    TestSupport::initResources();
    home = std::make_unique<ProgramHome>();
    QVERIFY(home->isValid());
}

void TestCase::init()
{
    SandboxTestCase::init();
}

void TestCase::cleanup()
{
    // The program has to end before the sandbox is cleaned up, as it might still be using files
    // there.
    program.reset();
    SandboxTestCase::cleanup();
}

} // namespace E2E
