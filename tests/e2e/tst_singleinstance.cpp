// Several starts of the built program on one list, as real processes: later
// starts hand their request to the program already running and end; the
// lock survives kills and simultaneous starts; hostile peers of the local
// socket are dropped. Most cases run on the offscreen platform; the window
// and tray cases run on their own X display (Xvfb) beside a real tray host
// (trayer), driven with xdotool. Scheduled starts are watched under
// libfaketime.
#include "app/config.h"
#include "app/instanceguard.h"
#include "e2esupport.h"
#include "fakenotifications.h"
#include "support/recordingscript.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utime.h>

using namespace E2E;

namespace {

// The launch list as the program stored it in the working directory.
QStringList storedLocations()
{
    QByteArray bytes = TestSupport::readFile(configFilePath());
    QDataStream stream(&bytes, QIODevice::ReadOnly);
    Configuration stored;
    readConfig(stream, stored);
    QStringList result;
    for (const LaunchItem &item : std::as_const(stored.launchList))
        result.append(item.location);
    return result;
}

QString libfaketime()
{
    const QStringList candidates = {
        QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"),
        QStringLiteral("/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1"),
        QStringLiteral("/usr/lib/faketime/libfaketime.so.1")};
    for (const QString &candidate : candidates) {
        if (QFile::exists(candidate))
            return candidate;
    }
    return QString();
}

// One time line for several starts under libfaketime: each start's clock
// begins where the first one's has got to.
class FakedDay
{
public:
    explicit FakedDay(const QTime &start)
        : begin(start)
    {
        sinceBegin.start();
    }
    QTime now() const { return begin.addMSecs(int(sinceBegin.elapsed())); }

private:
    QTime begin;
    QElapsedTimer sinceBegin;
};

// The first line of a lock file is the holder's process id.
qint64 lockHolder(const QString &lockFile)
{
    return TestSupport::readFile(lockFile).split('\n').value(0).toLongLong();
}

// Run by this executable as another user: tries to hand a one-click request
// to the socket at argv[2]. Exit code 2: could not connect; 3: connected but
// not answered; 0: answered.
int runAsPeer(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QLocalSocket socket;
    socket.connectToServer(QString::fromLocal8Bit(argv[2]));
    if (!socket.waitForConnected(3000))
        return 2;
    socket.write("tessaldrin 2 0123456789abcdef0123456789abcdef oneclick\n");
    socket.waitForBytesWritten(3000);
    if (!socket.waitForReadyRead(3000))
        return 3;
    return 0;
}

// Run by this executable: a process of the same user that floods the
// socket at socketPath with connections as fast as it can, keeping the last
// few hundred open and sending nothing on them, until it is killed.
int runFlood(const char *socketPath)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath, sizeof(address.sun_path) - 1);
    std::vector<int> kept(256, -1);
    std::size_t next = 0;
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            ::usleep(1000);
            continue;
        }
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
            ::close(fd);
            continue;
        }
        if (kept[next] >= 0)
            ::close(kept[next]);
        kept[next] = fd;
        next = (next + 1) % kept.size();
    }
}

// Whether process pid has the file at path open.
bool hasOpen(qint64 pid, const QString &path)
{
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    const QStringList entries = QDir(fds).entryList(QDir::Files | QDir::System);
    for (const QString &entry : entries) {
        if (QFile::symLinkTarget(fds + QLatin1Char('/') + entry) == path)
            return true;
    }
    return false;
}

// The first child of process pid; 0 when it has none (yet).
qint64 childOf(qint64 pid)
{
    const QByteArray children =
        TestSupport::readFile(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    return children.trimmed().split(' ').value(0).toLongLong();
}

// Makes what claims a lock's place without being a lock: "pipe", "folder"
// (with a file in it) or "socket".
bool makeObstacle(const QString &path, const QString &kind)
{
    const QByteArray local = QFile::encodeName(path);
    if (kind == QLatin1String("pipe"))
        return ::mkfifo(local.constData(), 0600) == 0;
    if (kind == QLatin1String("folder"))
        return QDir().mkdir(path) &&
               TestSupport::writeFile(path + QStringLiteral("/kept"), QByteArray("kept"));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, local.constData(), sizeof(address.sun_path) - 1);
    const bool bound =
        ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

// Writes a lock file that names no process, as a start long gone left it.
bool writeBrokenLock(const QString &path)
{
    if (!TestSupport::writeFile(path, QByteArray()))
        return false;
    const utimbuf old{::time(nullptr) - 60, ::time(nullptr) - 60};
    return ::utime(QFile::encodeName(path).constData(), &old) == 0;
}

} // namespace

class TestSingleInstance : public TestCase
{
    Q_OBJECT

public:
    ~TestSingleInstance() override;

private slots:
    void initTestCase();
    void init();

    void oneClickIsHandedToTheRunningProgram();
    void oneClickStartTakesFurtherOneClicks();
    void oneClickRunsOnceWhenTheProgramStalls_data();
    void oneClickRunsOnceWhenTheProgramStalls();
    void scheduledItemStartsOnceWithTwoStarts();
    void normalStartWaitsForTheOneClickStart();
    void killedProgramIsReplacedAtOnce();
    void simultaneousStartsLeaveOneProgram();
    void listIsTheCanonicalSettingsPath_data();
    void listIsTheCanonicalSettingsPath();
    void hostilePeersAreDropped_data();
    void hostilePeersAreDropped();
    void otherUsersCannotConnect();
    void runtimeFolderOthersCanTouchIsNotUsed_data();
    void runtimeFolderOthersCanTouchIsNotUsed();
    void startWithoutAPrivatePlaceSaysSo();
    void brokenLockIsTakenOver_data();
    void brokenLockIsTakenOver();
    void brokenLockHeldByALiveProcessIsNamed();
    void simultaneousStartsOnABrokenLock_data();
    void simultaneousStartsOnABrokenLock();
    void lateTakeOverLeavesTheNewLock();
    void notALockWhereTheLockBelongs_data();
    void notALockWhereTheLockBelongs();
    void pipeWhereTheWindowPlaceIsKept();
    void floodLeavesARealStartAnswered();
    void longHomeWithASharedRuntimeFolder_data();
    void longHomeWithASharedRuntimeFolder();
    void renamedFolderIsStillTheSameList();
    void listThroughADanglingLinkHasOneKey();
    void fullBacklogLeavesTheStartWithoutQtWarnings();
    void reconnectingIdlePeersNeverFailARealStart();
    void waitingStartSaysWhatItWaitsFor();
    void waitingStartNotifiesOnceThenTakesOver();
    void waitingStartGivesUp_data();
    void waitingStartGivesUp();
    void unguardedStartSaysWhy_data();
    void unguardedStartSaysWhy();
    void laterStartLoadsNoGuiLibraries_data();
    void laterStartLoadsNoGuiLibraries();
    void commandWithoutTheFullProgramFails();

    void secondStartShowsTheHiddenWindow();
    void itemAddedInTheRunningProgramIsKept();
    void requestDuringTheCloseTimeRescueWaits();

private:
    // What the list's scripts record: when, which, and with what.
    RecordingScript starts() const;
    // Three manual items, a web site and a scheduled item half a day away.
    void writeList(int pauseSec, const QTime &scheduledAt = QTime());
    Child start(const QStringList &arguments, const QProcessEnvironment &environment,
                bool openUmask = false);
    Child start(const QStringList &arguments = {}) { return start(arguments, offscreen); }
    // Waits until program answers on the list's socket.
    void waitUntilListening(QProcess *running);
    // Starts the program and waits until it holds the list.
    Child startHolding(const QStringList &arguments, const QProcessEnvironment &environment,
                       bool openUmask = false);
    Child startHolding(const QStringList &arguments = {})
    {
        return startHolding(arguments, offscreen);
    }
    // A later start that must hand over to running, end with 0 and leave
    // running as it was.
    void handOver(QProcess *running, const QStringList &arguments,
                  const QProcessEnvironment &environment);
    // The program under libfaketime, its clock starting at "at" today.
    QProcessEnvironment faked(const QTime &at) const;
    QString socketPath() const;
    QString lockPath() const;

    void requireDesktop();
    // Starts the program on the display and waits until its main window
    // shows.
    Child startShown(QString *mainId);
    // How many of the program's windows sit in the tray.
    int ownTrayIcons(qint64 pid);

    // A session bus of the test's own with a notification service on it,
    // made when a case first needs it.
    void requireNotifications();
    // offscreen, with that bus.
    QProcessEnvironment withNotifications() const;
    // Once it returns, every notification sender sent so far has been
    // recorded.
    void settleNotificationsFrom(const QString &sender);

    QProcessEnvironment base;
    QString desktopProblem;
    std::unique_ptr<DisplaySession> display;
    QProcessEnvironment desktop;

    std::unique_ptr<SessionBus> bus;
    std::unique_ptr<FakeNotifications> service;

    QString runtimeDir;
    QProcessEnvironment offscreen;
    QString log;
    QStringList manualRun; // what one one-click run starts, in order
};

TestSingleInstance::~TestSingleInstance()
{
    // The connection outlives this object otherwise, and would route calls
    // to the service after it has gone.
    if (service)
        QDBusConnection::disconnectFromBus(QStringLiteral("notifications"));
}

void TestSingleInstance::initTestCase()
{
    TestCase::initTestCase();
    if (QTest::currentTestFailed())
        return;
    // Other users must reach the copy of this executable that runs as them.
    QFile::setPermissions(home->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup |
                                            QFile::ExeGroup);
    base = home->environment();
    base.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));

    // The display is started once; only the two window cases need it, and
    // they report what is missing themselves.
    const DisplaySession::Parts parts = DisplaySession::TrayHost;
    const QStringList missing = missingTools(DisplaySession::toolsFor(parts));
    if (!missing.isEmpty()) {
        desktopProblem = missing.join(QStringLiteral(", ")) + QStringLiteral(" missing. ");
        return;
    }
    display = std::make_unique<DisplaySession>(base, home->path());
    display->start(parts);
}

void TestSingleInstance::init()
{
    TestCase::init();
    // A runtime directory per case, so that nothing one case leaves behind
    // meets the next.
    runtimeDir = sandbox->filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkdir(runtimeDir));
    QVERIFY(
        QFile::setPermissions(runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    offscreen = base;
    offscreen.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (display) {
        desktop = display->environment();
        desktop.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    }
    log = sandbox->filePath(QStringLiteral("starts.log"));
}

RecordingScript TestSingleInstance::starts() const
{
    return RecordingScript(log).recording(RecordingScript::Time | RecordingScript::Name |
                                          RecordingScript::Arguments);
}

void TestSingleInstance::writeList(int pauseSec, const QTime &scheduledAt)
{
    const RecordingScript recorder = starts();
    const auto script = [&](const char *name) {
        return recorder.writeTo(sandbox->filePath(QString::fromLatin1(name)));
    };
    Configuration config;
    config.launchList = {
        LaunchItem("First", script("first"), ItemType::Program, LaunchMethod::Manual, "alpha",
                   QTime()),
        LaunchItem("Timed", script("timed"), ItemType::Program, LaunchMethod::Scheduled, "",
                   scheduledAt.isValid()
                       ? scheduledAt
                       : QTime(QTime::currentTime().addSecs(12 * 3600).hour(), 0)),
        LaunchItem("Second", script("second"), ItemType::Program, LaunchMethod::Manual, "",
                   QTime()),
        LaunchItem("Site", "https://a.example/", ItemType::Website, LaunchMethod::Manual, "",
                   QTime()),
    };
    config.browserType = BrowserType::Firefox;
    config.browserPath = script("firefox");
    config.oneClickPauseSec = pauseSec;
    QVERIFY(saveConfig(config));
    manualRun = QStringList{"first alpha", "second", "firefox https://a.example/"};
}

Child TestSingleInstance::start(const QStringList &arguments,
                                const QProcessEnvironment &environment, bool openUmask)
{
    return startProgram(environment, sandbox->path(), arguments,
                        {QProcess::ForwardedErrorChannel, openUmask});
}

QString TestSingleInstance::socketPath() const
{
    return runtimeDir + QLatin1Char('/') + InstanceGuard::keyFor(configFilePath()) +
           QStringLiteral(".socket");
}

QString TestSingleInstance::lockPath() const
{
    return runtimeDir + QLatin1Char('/') + InstanceGuard::keyFor(configFilePath()) +
           QStringLiteral(".lock");
}

void TestSingleInstance::waitUntilListening(QProcess *running)
{
    QVERIFY2(running->waitForStarted(StartTimeoutMs), qPrintable(running->errorString()));
    QTRY_VERIFY2_WITH_TIMEOUT(lockHolder(lockPath()) == running->processId() &&
                                  QFile::exists(socketPath()),
                              "the program did not take the list", StartTimeoutMs);
    QCOMPARE(running->state(), QProcess::Running);
}

Child TestSingleInstance::startHolding(const QStringList &arguments,
                                       const QProcessEnvironment &environment, bool openUmask)
{
    Child holder = start(arguments, environment, openUmask);
    waitUntilListening(holder.get());
    return holder;
}

void TestSingleInstance::handOver(QProcess *running, const QStringList &arguments,
                                  const QProcessEnvironment &environment)
{
    Child later = start(arguments, environment);
    waitForExit(later.get());
    QCOMPARE(running->state(), QProcess::Running);
}

QProcessEnvironment TestSingleInstance::faked(const QTime &at) const
{
    QProcessEnvironment environment = offscreen;
    environment.insert(QStringLiteral("LD_PRELOAD"), libfaketime());
    // AddressSanitizer wants to be the first library loaded; libfaketime only
    // wraps the clock and sleeping, which it does not watch.
    const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       asan + (asan.isEmpty() ? "" : ":") +
                           QStringLiteral("verify_asan_link_order=0"));
    environment.insert(QStringLiteral("FAKETIME"),
                       QStringLiteral("@2026-06-01 ") + at.toString(QStringLiteral("HH:mm:ss")));
    environment.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
    return environment;
}

void TestSingleInstance::oneClickIsHandedToTheRunningProgram()
{
    writeList(3);
    const QByteArray stored = TestSupport::readFile(configFilePath());
    Child running = startHolding();
    if (QTest::currentTestFailed())
        return;

    Child later = start({QStringLiteral("-oneclick")});
    QVERIFY(later->waitForFinished(StartTimeoutMs));
    const qint64 laterEnded = QDateTime::currentMSecsSinceEpoch();
    QCOMPARE(later->exitCode(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(starts().lines().size(), 3, 30000);
    const QList<RecordingScript::Line> started = starts().lines();
    QCOMPARE(starts().texts(), manualRun);
    // The later start does not wait for the run: it has ended before the
    // first three-second pause is over.
    QVERIFY2(laterEnded < started.at(1).atMs,
             qPrintable(QStringLiteral("ended %1 ms after the first start")
                            .arg(laterEnded - started.at(0).atMs)));
    QTest::qWait(1000);
    QCOMPARE(starts().texts(), manualRun);
    QCOMPARE(running->state(), QProcess::Running);
    QCOMPARE(TestSupport::readFile(configFilePath()), stored);
}

void TestSingleInstance::oneClickStartTakesFurtherOneClicks()
{
    writeList(2);
    Child first = startHolding({QStringLiteral("-oneclick")});
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(!starts().lines().isEmpty(), StartTimeoutMs);

    // Arrives during the first run: the list runs once more after it.
    handOver(first.get(), {QStringLiteral("-oneclick")}, offscreen);
    if (QTest::currentTestFailed())
        return;

    QVERIFY(first->waitForFinished(60000));
    QCOMPARE(first->exitStatus(), QProcess::NormalExit);
    QCOMPARE(first->exitCode(), 0);
    // The first run's browser and the second run's first item are started
    // in the same moment, as two processes: either may record first.
    QStringList started = starts().texts();
    QCOMPARE(started.size(), 2 * manualRun.size());
    if (started.at(manualRun.size() - 1) != manualRun.last())
        started.swapItemsAt(manualRun.size() - 1, manualRun.size());
    QCOMPARE(started, manualRun + manualRun);
}

void TestSingleInstance::oneClickRunsOnceWhenTheProgramStalls_data()
{
    QTest::addColumn<int>("stalledMs");

    // The command gives up on the running program after two seconds and
    // becomes the full program, which asks again: the program reads both
    // requests once it goes on, within the full program's patience.
    QTest::newRow("3 s") << 3000;
    QTest::newRow("5 s") << 5000;
}

void TestSingleInstance::oneClickRunsOnceWhenTheProgramStalls()
{
    QFETCH(int, stalledMs);

    writeList(0);
    Child running = startHolding();
    if (QTest::currentTestFailed())
        return;

    const pid_t stalled = pid_t(running->processId());
    ::kill(stalled, SIGSTOP);
    Child later = start({QStringLiteral("-oneclick")});
    const bool laterStarted = later->waitForStarted(StartTimeoutMs);
    QTest::qWait(stalledMs);
    ::kill(stalled, SIGCONT);
    QVERIFY(laterStarted);
    waitForExit(later.get());
    if (QTest::currentTestFailed())
        return;

    const auto sorted = [](QStringList list) {
        list.sort();
        return list;
    };
    QTRY_COMPARE_WITH_TIMEOUT(sorted(starts().texts()), sorted(manualRun), ActionTimeoutMs);
    QTest::qWait(1500);
    QCOMPARE(sorted(starts().texts()), sorted(manualRun));
    QCOMPARE(running->state(), QProcess::Running);
}

void TestSingleInstance::scheduledItemStartsOnceWithTwoStarts()
{
    if (libfaketime().isEmpty())
        QFAIL("libfaketime is missing: run scripts/install-deps test");
    // A scheduler starts an item when its minute comes while it runs. Both
    // clocks read one time line.
    writeList(0, QTime(10, 1));
    const FakedDay day(QTime(10, 0, 45));
    Child running = startHolding({}, faked(day.now()));
    if (QTest::currentTestFailed())
        return;

    const QTime laterAt = day.now();
    QVERIFY2(laterAt < QTime(10, 1), "the machine is too slow for this case");
    handOver(running.get(), {}, faked(laterAt));
    if (QTest::currentTestFailed())
        return;

    QTRY_COMPARE_WITH_TIMEOUT(starts().texts(), QStringList{"timed"}, 30000);
    // A second scheduler would have come to the minute a moment later.
    QTest::qWait(5000);
    QCOMPARE(starts().texts(), QStringList{"timed"});
    QCOMPARE(running->state(), QProcess::Running);
}

void TestSingleInstance::normalStartWaitsForTheOneClickStart()
{
    if (libfaketime().isEmpty())
        QFAIL("libfaketime is missing: run scripts/install-deps test");
    // The scheduled item falls due during the one-click run, which lasts
    // into its minute: the one-click start's scheduler starts it. A
    // scheduler built later in that minute counts it as started.
    writeList(8, QTime(10, 1));
    const FakedDay day(QTime(10, 0, 45));
    Child oneClick = startHolding({QStringLiteral("-oneclick")}, faked(day.now()));
    if (QTest::currentTestFailed())
        return;

    const QTime normalAt = day.now();
    QVERIFY2(normalAt < QTime(10, 0, 59), "the machine is too slow for this case");
    Child normal = start({}, faked(normalAt));
    QVERIFY(normal->waitForStarted(StartTimeoutMs));

    // The list stays the one-click start's until its run is over and it is
    // on its way out: its scheduler is stopped before it lets go, even if
    // the process itself (a sanitizer's leak check, say) lingers a little.
    const qint64 normalPid = normal->processId();
    while (oneClick->state() != QProcess::NotRunning) {
        QCOMPARE(normal->state(), QProcess::Running);
        if (lockHolder(lockPath()) == normalPid) {
            QVERIFY2(starts().texts().count() == manualRun.size() + 1,
                     qPrintable(starts().texts().join(QLatin1Char('|'))));
            QVERIFY(oneClick->waitForFinished(StartTimeoutMs));
        }
        oneClick->waitForFinished(50);
    }
    QCOMPARE(oneClick->exitCode(), 0);
    waitUntilListening(normal.get());
    if (QTest::currentTestFailed())
        return;

    QTest::qWait(3000);
    QCOMPARE(starts().texts().count(QStringLiteral("timed")), 1);
    QStringList manual = starts().texts();
    manual.removeAll(QStringLiteral("timed"));
    QCOMPARE(manual, manualRun);
    // It is now the running program for further starts.
    handOver(normal.get(), {}, offscreen);
}

void TestSingleInstance::killedProgramIsReplacedAtOnce()
{
    writeList(0);
    Child killed = startHolding();
    if (QTest::currentTestFailed())
        return;
    ::kill(pid_t(killed->processId()), SIGKILL);
    QVERIFY(killed->waitForFinished(ActionTimeoutMs));
    // What it leaves behind is what the next start must see through.
    QVERIFY(QFile::exists(lockPath()));
    QVERIFY(QFile::exists(socketPath()));

    QElapsedTimer taking;
    taking.start();
    Child next = startHolding();
    if (QTest::currentTestFailed())
        return;
    qInfo("The next start took the list %lld ms after it was started.",
          static_cast<long long>(taking.elapsed()));
    handOver(next.get(), {}, offscreen);
}

void TestSingleInstance::simultaneousStartsLeaveOneProgram()
{
    writeList(0);
    for (int round = 0; round < 20; ++round) {
        Child a = start();
        Child b = start();
        QVERIFY(a->waitForStarted(StartTimeoutMs) && b->waitForStarted(StartTimeoutMs));
        QTRY_VERIFY_WITH_TIMEOUT(a->state() == QProcess::NotRunning ||
                                     b->state() == QProcess::NotRunning,
                                 StartTimeoutMs);
        QProcess *ended = a->state() == QProcess::NotRunning ? a.get() : b.get();
        QProcess *survivor = ended == a.get() ? b.get() : a.get();
        QVERIFY2(ended->exitStatus() == QProcess::NormalExit && ended->exitCode() == 0,
                 qPrintable(QStringLiteral("round %1").arg(round)));
        waitUntilListening(survivor);
        if (QTest::currentTestFailed())
            return;
        QTest::qWait(200);
        QVERIFY2(survivor->state() == QProcess::Running,
                 qPrintable(QStringLiteral("round %1").arg(round)));
        // Half the rounds end the survivor with a kill, leaving a stale lock
        // and socket to the next round.
        if (round % 2)
            survivor->kill();
        else
            survivor->terminate();
        QVERIFY(survivor->waitForFinished(ActionTimeoutMs));
    }
    QVERIFY(!QFile::exists(log));
}

void TestSingleInstance::listIsTheCanonicalSettingsPath_data()
{
    QTest::addColumn<QString>("secondFolder");
    QTest::addColumn<bool>("sameList");

    QTest::newRow("same folder") << "." << true;
    QTest::newRow("same folder through a link") << "link" << true;
    QTest::newRow("another folder") << "other" << false;
}

void TestSingleInstance::listIsTheCanonicalSettingsPath()
{
    QFETCH(QString, secondFolder);
    QFETCH(bool, sameList);

    writeList(0);
    QVERIFY(QDir().mkdir(sandbox->filePath(QStringLiteral("other"))));
    QVERIFY(QFile::link(sandbox->path(), sandbox->filePath(QStringLiteral("link"))));
    Child first = startHolding();
    if (QTest::currentTestFailed())
        return;

    Child second = startProgram(offscreen, sandbox->filePath(secondFolder));
    QVERIFY(second->waitForStarted(StartTimeoutMs));
    if (sameList) {
        QVERIFY(second->waitForFinished(StartTimeoutMs));
        QCOMPARE(second->exitCode(), 0);
    } else {
        // A list of its own: it runs beside the first.
        const QString otherLock =
            runtimeDir + QLatin1Char('/') +
            InstanceGuard::keyFor(sandbox->filePath(QStringLiteral("other/settings.tsdat"))) +
            QStringLiteral(".lock");
        QTRY_COMPARE_WITH_TIMEOUT(lockHolder(otherLock), second->processId(), StartTimeoutMs);
        QCOMPARE(second->state(), QProcess::Running);
    }
    QCOMPARE(first->state(), QProcess::Running);
}

void TestSingleInstance::hostilePeersAreDropped_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<bool>("staysConnected");

    const QByteArray id = "0123456789abcdef0123456789abcdef";
    QTest::newRow("silent") << QByteArray() << true;
    QTest::newRow("garbage") << QByteArray("GET / HTTP/1.0\r\n\r\n") << true;
    QTest::newRow("10 MiB") << "tessaldrin 2 " + id + " show " + QByteArray(10 << 20, 'a') << true;
    QTest::newRow("half a message, then silent") << "tessaldrin 2 " + id + " onecl" << true;
    QTest::newRow("half a message, then gone") << "tessaldrin 2 " + id + " onecl" << false;
    QTest::newRow("another version") << QByteArray("tessaldrin 1 oneclick\n") << true;
    QTest::newRow("without an id") << QByteArray("tessaldrin 2 oneclick\n") << true;
    QTest::newRow("unknown request") << "tessaldrin 2 " + id + " quit\n" << true;
    QTest::newRow("request with more after it")
        << "tessaldrin 2 " + id + " oneclick\ntessaldrin 2 " + id + " oneclick\n"
        << true;
}

void TestSingleInstance::hostilePeersAreDropped()
{
    QFETCH(QByteArray, sent);
    QFETCH(bool, staysConnected);

    writeList(0);
    Child running = startHolding();
    if (QTest::currentTestFailed())
        return;

    QLocalSocket peer;
    peer.connectToServer(socketPath());
    QVERIFY(peer.waitForConnected(ActionTimeoutMs));
    if (!sent.isEmpty()) {
        peer.write(sent);
        // The program stops reading long before 10 MiB; what it never reads
        // stays here.
        peer.waitForBytesWritten(1000);
    }
    if (!staysConnected)
        peer.abort();

    // The program keeps answering while the peer hangs on.
    handOver(running.get(), {QStringLiteral("-oneclick")}, offscreen);
    if (QTest::currentTestFailed())
        return;
    // Without pauses the items start at the same time, in any order.
    const auto sorted = [](QStringList list) {
        list.sort();
        return list;
    };
    QTRY_COMPARE_WITH_TIMEOUT(sorted(starts().texts()), sorted(manualRun), ActionTimeoutMs);

    if (staysConnected) {
        QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QLocalSocket::UnconnectedState, ActionTimeoutMs);
        QVERIFY(peer.readAll().isEmpty());
    }
    QTest::qWait(500);
    // Nothing was done for the peer: one run, the handed-over one.
    QCOMPARE(sorted(starts().texts()), sorted(manualRun));
    QCOMPARE(running->state(), QProcess::Running);
    handOver(running.get(), {}, offscreen);
}

void TestSingleInstance::otherUsersCannotConnect()
{
    if (::geteuid() != 0)
        QSKIP("Only root can start a process as another user here.");
    writeList(0);
    // Even with a umask that lets everyone in and a runtime directory that
    // others may pass, the socket admits its owner alone.
    Child running = startHolding({}, offscreen, true);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(QFile::setPermissions(runtimeDir, QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ExeGroup |
                                                  QFile::ExeOther));
    QFile::setPermissions(sandbox->path(), QFileInfo(sandbox->path()).permissions() |
                                               QFile::ExeGroup | QFile::ExeOther);

    struct stat info
    {
    };
    QCOMPARE(::stat(QFile::encodeName(socketPath()).constData(), &info), 0);
    QCOMPARE(info.st_mode & 077, 0u);

    const QString copy = home->filePath(QStringLiteral("peer"));
    QFile::remove(copy);
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                    QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
    QProcess other;
    other.setProcessChannelMode(QProcess::ForwardedChannels);
    other.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                 QStringLiteral("--clear-groups"), copy, QStringLiteral("--peer"), socketPath()});
    QVERIFY(other.waitForFinished(StartTimeoutMs));
    QCOMPARE(other.exitStatus(), QProcess::NormalExit);
    QCOMPARE(other.exitCode(), 2);

    QTest::qWait(500);
    QVERIFY(!QFile::exists(log));
    QCOMPARE(running->state(), QProcess::Running);
}

namespace {

// Runs command as nobody (setpriv); true when it ended with 0.
bool runAsNobody(const QStringList &command)
{
    QProcess other;
    other.setProcessChannelMode(QProcess::ForwardedChannels);
    other.start(QStringLiteral("setpriv"),
                QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                            QStringLiteral("--clear-groups")} +
                    command);
    return other.waitForFinished(StartTimeoutMs) && other.exitStatus() == QProcess::NormalExit &&
           other.exitCode() == 0;
}

// The program's own fallback for a session without a runtime folder of its
// own: below the cache folder, private.
QString fallbackRuntimeFolder(const QString &cache)
{
    return cache + QStringLiteral("/tessaldrin-runtime");
}

} // namespace

void TestSingleInstance::runtimeFolderOthersCanTouchIsNotUsed_data()
{
    QTest::addColumn<QString>("runtime");

    QTest::newRow("unset") << "unset";
    QTest::newRow("made first by another user") << "other user";
    QTest::newRow("open to everyone (0777)") << "0777";
    QTest::newRow("group-writable") << "0770";
}

// Without a runtime folder of the session's own, Qt falls back to
// /tmp/runtime-<user>, which another user can make first: then every start
// ran unguarded, two programs on one list. The program's own private folder
// below the cache folder takes the place of any runtime folder another user
// could write to.
void TestSingleInstance::runtimeFolderOthersCanTouchIsNotUsed()
{
    QFETCH(QString, runtime);

    writeList(0);
    QProcessEnvironment environment = offscreen;
    const QString cache = sandbox->filePath(QStringLiteral("cache"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    const QString shared = sandbox->filePath(QStringLiteral("shared/runtime"));
    QVERIFY(QDir().mkpath(QFileInfo(shared).path()));
    if (runtime == QLatin1String("unset")) {
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    } else if (runtime == QLatin1String("other user")) {
        if (::geteuid() != 0)
            QSKIP("Only root can start a process as another user here.");
        // Made by nobody, as it would be in /tmp, and closed to everyone
        // else.
        const QString spot = QFileInfo(shared).path();
        QVERIFY(QFile::setPermissions(sandbox->path(),
                                      QFileInfo(sandbox->path()).permissions() | QFile::ExeOther));
        QVERIFY(::chmod(QFile::encodeName(spot).constData(), 01777) == 0);
        QVERIFY(runAsNobody(
            {QStringLiteral("mkdir"), QStringLiteral("-m"), QStringLiteral("0700"), shared}));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), shared);
    } else {
        QVERIFY(QDir().mkdir(shared));
        QVERIFY(::chmod(QFile::encodeName(shared).constData(), runtime.toUInt(nullptr, 8)) == 0);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), shared);
    }

    Child first = start({}, environment);
    const QString folder = fallbackRuntimeFolder(cache);
    const QString lock =
        folder + QLatin1Char('/') + InstanceGuard::keyFor(configFilePath()) + ".lock";
    QTRY_COMPARE_WITH_TIMEOUT(lockHolder(lock), first->processId(), StartTimeoutMs);
    struct stat info
    {
    };
    QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    QVERIFY(S_ISDIR(info.st_mode));
    QCOMPARE(info.st_mode & 07777, 0700u);
    QCOMPARE(info.st_uid, ::geteuid());

    // Guarded there: a second start hands over and ends.
    handOver(first.get(), {}, environment);
    if (QFileInfo(shared).isDir() && runtime != QLatin1String("other user"))
        QVERIFY2(QDir(shared).isEmpty(), "the program left something in the shared folder");
}

// With no private place at all the program still runs, and says that it
// cannot notice a second start.
void TestSingleInstance::startWithoutAPrivatePlaceSaysSo()
{
    writeList(0);
    QProcessEnvironment environment = offscreen;
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    const QString cache = sandbox->filePath(QStringLiteral("cache"));
    QVERIFY(QDir().mkdir(cache));
    // Its private folder's name is taken by a file.
    QVERIFY(TestSupport::writeFile(fallbackRuntimeFolder(cache), "x"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache);

    Child alone = startProgram(environment, sandbox->path(), {}, {QProcess::SeparateChannels});
    QVERIFY(alone->waitForStarted(StartTimeoutMs));
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += alone->readAllStandardError())
                                 .contains("Another start of Tessaldrin on this list cannot be "
                                           "noticed"),
                             StartTimeoutMs);
    QVERIFY2(said.contains("tessaldrin-runtime"), said.constData());
    QCOMPARE(alone->state(), QProcess::Running);
}

void TestSingleInstance::brokenLockIsTakenOver_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("linkTo");

    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("garbage") << QByteArray("\x01\x02 not a lock") << QString();
    QTest::newRow("cut before the host") << QByteArray("12") << QString();
    QTest::newRow("link to nowhere") << QByteArray() << "nowhere";
    QTest::newRow("link to a file of the user") << QByteArray("kept\n") << "kept";
}

// A lock file that names no process, or a link where a lock file should be,
// held the list for good: every start waited and ended with "already
// running" while nothing ran.
void TestSingleInstance::brokenLockIsTakenOver()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, linkTo);

    writeList(0);
    if (linkTo.isEmpty()) {
        QVERIFY(TestSupport::writeFile(lockPath(), contents));
        // Left by a start long gone.
        const utimbuf old{::time(nullptr) - 60, ::time(nullptr) - 60};
        QCOMPARE(::utime(QFile::encodeName(lockPath()).constData(), &old), 0);
    } else {
        const QString target = sandbox->filePath(linkTo);
        if (!contents.isEmpty())
            QVERIFY(TestSupport::writeFile(target, contents));
        QVERIFY(QFile::link(target, lockPath()));
    }

    QElapsedTimer taking;
    taking.start();
    Child first = startHolding();
    if (QTest::currentTestFailed())
        return;
    qInfo("Took the list %lld ms after the start.", static_cast<long long>(taking.elapsed()));
    QVERIFY(!QFileInfo(lockPath()).isSymLink());
    if (!contents.isEmpty() && !linkTo.isEmpty())
        QCOMPARE(TestSupport::readFile(sandbox->filePath(linkTo)), contents);
    handOver(first.get(), {}, offscreen);
}

// A lock file nobody can read but a live process holds is not taken; the
// start names the process that holds it, and never advises removing a lock
// a live process holds.
void TestSingleInstance::brokenLockHeldByALiveProcessIsNamed()
{
    writeList(0);
    QVERIFY(TestSupport::writeFile(lockPath(), QByteArray()));
    const utimbuf old{::time(nullptr) - 60, ::time(nullptr) - 60};
    QCOMPARE(::utime(QFile::encodeName(lockPath()).constData(), &old), 0);
    const int held = ::open(QFile::encodeName(lockPath()).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(held >= 0);
    QCOMPARE(::flock(held, LOCK_EX), 0);

    Child refused = startProgram(offscreen, sandbox->path(), {}, {QProcess::SeparateChannels});
    waitForExit(refused.get(), 1, 30000);
    ::close(held);
    if (QTest::currentTestFailed())
        return;
    const QByteArray said = refused->readAllStandardError();
    QVERIFY2(said.contains(QFile::encodeName(lockPath())) &&
                 said.contains("kill " + QByteArray::number(::getpid())) && !said.contains("rm "),
             said.constData());
    QVERIFY(!QFile::exists(log));
}

void TestSingleInstance::simultaneousStartsOnABrokenLock_data()
{
    QTest::addColumn<int>("count");

    QTest::newRow("3 starts") << 3;
    QTest::newRow("10 starts") << 10;
}

// Starts at once against a lock that names nobody: each may take the
// broken lock over, but exactly one holds the list; every other hands over
// to it (or, on a machine too slow for the holder to answer in time, says
// so and ends), and none runs beside it.
void TestSingleInstance::simultaneousStartsOnABrokenLock()
{
    QFETCH(int, count);

    writeList(0);
    for (int round = 0; round < 3; ++round) {
        const QString where = QStringLiteral("round %1").arg(round);
        QVERIFY(writeBrokenLock(lockPath()));
        std::vector<Child> all;
        for (int i = 0; i < count; ++i)
            all.push_back(start());
        for (const Child &one : all)
            QVERIFY2(one->waitForStarted(StartTimeoutMs), qPrintable(where));
        const auto running = [&all] {
            return int(std::count_if(all.begin(), all.end(), [](const Child &one) {
                return one->state() != QProcess::NotRunning;
            }));
        };
        QTRY_VERIFY2_WITH_TIMEOUT(running() == 1, qPrintable(where), 60000);
        QProcess *holder = nullptr;
        for (const Child &one : all) {
            if (one->state() != QProcess::NotRunning) {
                holder = one.get();
                continue;
            }
            QVERIFY2(one->exitStatus() == QProcess::NormalExit &&
                         (one->exitCode() == 0 || one->exitCode() == 1),
                     qPrintable(where));
        }
        waitUntilListening(holder);
        if (QTest::currentTestFailed())
            return;
        QTest::qWait(300);
        QVERIFY2(running() == 1, qPrintable(where));
        holder->kill();
        QVERIFY(holder->waitForFinished(ActionTimeoutMs));
        QFile::remove(lockPath());
    }
    QVERIFY(!QFile::exists(log));
}

// A start taking a broken lock over compared the file it had locked with
// what it had seen at the lock's place before locking: one that got its
// lock on the old file only after another start had taken it over and made
// its own lock in its place removed that live lock, and two programs ran.
// Here the first start's flock is held back (strace) until the second has
// taken the list.
void TestSingleInstance::lateTakeOverLeavesTheNewLock()
{
    requireTools({QStringLiteral("strace")});
    if (QTest::currentTestFailed())
        return;
    writeList(0);
    QVERIFY(writeBrokenLock(lockPath()));

    // LeakSanitizer cannot work in a traced program and would fail the start
    // in a sanitizer build for that alone.
    QProcessEnvironment tracedEnvironment = offscreen;
    const QString sanitizer = tracedEnvironment.value(QStringLiteral("ASAN_OPTIONS"));
    tracedEnvironment.insert(QStringLiteral("ASAN_OPTIONS"),
                             sanitizer.isEmpty() ? QStringLiteral("detect_leaks=0")
                                                 : sanitizer + QStringLiteral(":detect_leaks=0"));
    Child slow = startProgram(tracedEnvironment, sandbox->path(),
                              {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                               QStringLiteral("/dev/null"), QStringLiteral("-e"),
                               QStringLiteral("trace=flock"), QStringLiteral("-e"),
                               QStringLiteral("inject=flock:delay_enter=5000000"), programPath()},
                              {}, QStringLiteral("strace"));
    QVERIFY(slow->waitForStarted(StartTimeoutMs));
    // Waiting in its flock: the old lock file stays open in it.
    qint64 traced = 0;
    QTRY_VERIFY_WITH_TIMEOUT(
        (traced = childOf(slow->processId())) > 0 && hasOpen(traced, lockPath()), StartTimeoutMs);
    // Killed with strace, the traced program would go on by itself; while
    // strace runs, its program is there.
    const auto endTraced = qScopeGuard([traced, &slow] {
        if (slow->state() != QProcess::NotRunning)
            ::kill(pid_t(traced), SIGKILL);
    });
    QTest::qWait(300);
    QVERIFY2(hasOpen(traced, lockPath()), "the start under strace is not held in its flock");

    Child fast = startHolding();
    if (QTest::currentTestFailed())
        return;
    // Let go, the slow start finds the list held and hands over.
    waitForExit(slow.get(), 0, 30000);
    QCOMPARE(lockHolder(lockPath()), fast->processId());
    QCOMPARE(fast->state(), QProcess::Running);
    handOver(fast.get(), {}, offscreen);
}

void TestSingleInstance::notALockWhereTheLockBelongs_data()
{
    QTest::addColumn<QString>("kind");

    QTest::newRow("named pipe") << "pipe";
    QTest::newRow("folder with a file in it") << "folder";
    QTest::newRow("socket") << "socket";
}

// A named pipe at the lock's place kept every start waiting for good; a
// folder there made every start wait ten seconds and then advise an rm that
// cannot remove a folder. The start ends at once, and the command it gives
// works.
void TestSingleInstance::notALockWhereTheLockBelongs()
{
    QFETCH(QString, kind);

    writeList(0);
    QVERIFY(makeObstacle(lockPath(), kind));
    Child refused = startProgram(offscreen, sandbox->path(), {}, {QProcess::SeparateChannels});
    waitForExit(refused.get(), 1);
    if (QTest::currentTestFailed())
        return;
    const QString said = QString::fromLocal8Bit(refused->readAllStandardError()).trimmed();
    QVERIFY2(said.contains(lockPath()), qPrintable(said));
    const QString command = said.section(QStringLiteral("again: "), -1);

    QProcess shell;
    shell.setWorkingDirectory(sandbox->path());
    shell.setProcessChannelMode(QProcess::ForwardedChannels);
    shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
    QVERIFY(shell.waitForFinished(ActionTimeoutMs));
    QVERIFY2(shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0,
             qPrintable(command));
    struct stat info
    {
    };
    QVERIFY(::lstat(QFile::encodeName(lockPath()).constData(), &info) != 0);
    if (kind == QLatin1String("folder"))
        QCOMPARE(TestSupport::readFile(lockPath() + QStringLiteral(".moved/kept")), "kept");

    Child first = startHolding();
    if (QTest::currentTestFailed())
        return;
    handOver(first.get(), {}, offscreen);
    QVERIFY(!QFile::exists(log));
}

// A named pipe where the window's place is kept kept the program from ever
// building its window; holding the list, it never answered, and every later
// start failed after ten seconds. The window is built at its usual place,
// and the pipe is left alone.
void TestSingleInstance::pipeWhereTheWindowPlaceIsKept()
{
    writeList(0);
    QProcessEnvironment environment = offscreen;
    const QString config = sandbox->filePath(QStringLiteral("config"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    QVERIFY(QDir().mkpath(config + QStringLiteral("/TESSALDRIN")));
    const QString place = config + QStringLiteral("/TESSALDRIN/window.conf");
    QCOMPARE(::mkfifo(QFile::encodeName(place).constData(), 0600), 0);

    Child first = startHolding({}, environment);
    if (QTest::currentTestFailed())
        return;
    handOver(first.get(), {}, environment);
    struct stat info
    {
    };
    QCOMPARE(::lstat(QFile::encodeName(place).constData(), &info), 0);
    QVERIFY(S_ISFIFO(info.st_mode));
}

// A process of this user that floods the socket with connections kept the
// window from answering for seconds, and a real start failed with "does not
// answer". The flood is taken in in bounded portions and what is over the
// budget dropped: real starts still get through while it goes on.
void TestSingleInstance::floodLeavesARealStartAnswered()
{
    writeList(0);
    Child running = startHolding();
    if (QTest::currentTestFailed())
        return;
    Child flood =
        startProgram(offscreen, sandbox->path(), {QStringLiteral("--flood"), socketPath()}, {},
                     QCoreApplication::applicationFilePath());
    QVERIFY(flood->waitForStarted(StartTimeoutMs));
    QTest::qWait(1000);

    for (const QStringList &arguments : {QStringList{QStringLiteral("-oneclick")}, QStringList()}) {
        QElapsedTimer took;
        took.start();
        Child later = start(arguments);
        waitForExit(later.get());
        if (QTest::currentTestFailed())
            return;
        qInfo("A start with %s handed over during the flood after %lld ms.",
              arguments.isEmpty() ? "no arguments" : "-oneclick",
              static_cast<long long>(took.elapsed()));
    }
    QCOMPARE(flood->state(), QProcess::Running);
    QCOMPARE(running->state(), QProcess::Running);
    const auto sorted = [](QStringList list) {
        list.sort();
        return list;
    };
    QTRY_COMPARE_WITH_TIMEOUT(sorted(starts().texts()), sorted(manualRun), ActionTimeoutMs);
}

void TestSingleInstance::longHomeWithASharedRuntimeFolder_data()
{
    // What is at the short folder's place before the first start.
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("guarded");

    QTest::newRow("nothing yet") << "nothing" << true;
    QTest::newRow("made before, private") << "private" << true;
    QTest::newRow("made by another user") << "other user" << false;
    QTest::newRow("open to all") << "0777" << false;
    QTest::newRow("a link to a private folder") << "link" << false;
}

// With the runtime folder shared (/tmp) and a long home folder, the socket's
// path was too long for its address: the program could not listen, every
// later start waited ten seconds and advised removing the lock, and after
// that two programs ran. The program's own folder then sits in the
// temporary folder, named by the user id, used only when it is this user's
// own, closed to everyone else and no link.
void TestSingleInstance::longHomeWithASharedRuntimeFolder()
{
    QFETCH(QString, before);
    QFETCH(bool, guarded);

    writeList(0);
    QString longHome = sandbox->filePath(QStringLiteral("home-"));
    while (longHome.size() < 75)
        longHome += QLatin1Char('h');
    QVERIFY(QDir().mkpath(longHome));
    const QString temporary = sandbox->filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkdir(temporary));
    QVERIFY(::chmod(QFile::encodeName(temporary).constData(), 01777) == 0);
    const QString folder = temporary + QStringLiteral("/tessaldrin-%1").arg(::getuid());
    QProcessEnvironment environment = offscreen;
    environment.insert(QStringLiteral("HOME"), longHome);
    environment.remove(QStringLiteral("XDG_CACHE_HOME"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("/tmp"));
    environment.insert(QStringLiteral("TMPDIR"), temporary);

    if (before == QLatin1String("private")) {
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0700) == 0);
    } else if (before == QLatin1String("0777")) {
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
    } else if (before == QLatin1String("link")) {
        const QString elsewhere = sandbox->filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkdir(elsewhere));
        QVERIFY(::chmod(QFile::encodeName(elsewhere).constData(), 0700) == 0);
        QVERIFY(QFile::link(elsewhere, folder));
    } else if (before == QLatin1String("other user")) {
        if (::geteuid() != 0)
            QSKIP("Only root can start a process as another user here.");
        QVERIFY(QFile::setPermissions(sandbox->path(),
                                      QFileInfo(sandbox->path()).permissions() | QFile::ExeOther));
        QVERIFY(runAsNobody(
            {QStringLiteral("mkdir"), QStringLiteral("-m"), QStringLiteral("0700"), folder}));
    }

    if (!guarded) {
        Child alone = startProgram(environment, sandbox->path(), {}, {QProcess::SeparateChannels});
        QVERIFY(alone->waitForStarted(StartTimeoutMs));
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += alone->readAllStandardError())
                                     .contains("Another start of Tessaldrin on this list cannot "
                                               "be noticed"),
                                 StartTimeoutMs);
        QVERIFY2(said.contains(QFile::encodeName(folder) + " is not a folder private to this user"),
                 said.constData());
        QCOMPARE(alone->state(), QProcess::Running);
        return;
    }

    Child first = start({}, environment);
    const QString lock =
        folder + QLatin1Char('/') + InstanceGuard::keyFor(configFilePath()) + ".lock";
    QTRY_COMPARE_WITH_TIMEOUT(lockHolder(lock), first->processId(), StartTimeoutMs);
    struct stat info
    {
    };
    QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    QVERIFY(S_ISDIR(info.st_mode));
    QCOMPARE(info.st_mode & 07777, 0700u);
    QCOMPARE(info.st_uid, ::geteuid());
    // Guarded there: later starts hand over and end, the front's included.
    for (int i = 0; i < 2; ++i)
        handOver(first.get(), {}, environment);
    QVERIFY(!QFile::exists(log));
}

// The list is its folder, whatever the folder is called: renamed while the
// program runs, it is still the program's list.
void TestSingleInstance::renamedFolderIsStillTheSameList()
{
    writeList(0);
    const QString before = sandbox->filePath(QStringLiteral("before"));
    const QString after = sandbox->filePath(QStringLiteral("after"));
    QVERIFY(QDir().mkdir(before));
    QVERIFY(QFile::rename(configFilePath(), before + QStringLiteral("/settings.tsdat")));

    Child first = startProgram(offscreen, before);
    const QString lock = runtimeDir + QLatin1Char('/') +
                         InstanceGuard::keyFor(before + QStringLiteral("/settings.tsdat")) +
                         QStringLiteral(".lock");
    QTRY_COMPARE_WITH_TIMEOUT(lockHolder(lock), first->processId(), StartTimeoutMs);
    QVERIFY(QDir().rename(before, after));

    Child second = startProgram(offscreen, after);
    waitForExit(second.get());
    QCOMPARE(first->state(), QProcess::Running);
}

// A list reached through a link whose target is not there yet has the key
// it will have once the target is written, and the target's key.
void TestSingleInstance::listThroughADanglingLinkHasOneKey()
{
    writeList(0);
    const QString real = sandbox->filePath(QStringLiteral("real"));
    const QString linked = sandbox->filePath(QStringLiteral("linked"));
    QVERIFY(QDir().mkdir(real));
    QVERIFY(QDir().mkdir(linked));
    QVERIFY(QFile::link(QStringLiteral("../real/settings.tsdat"),
                        linked + QStringLiteral("/settings.tsdat")));
    const QString key = InstanceGuard::keyFor(linked + QStringLiteral("/settings.tsdat"));
    QCOMPARE(InstanceGuard::keyFor(real + QStringLiteral("/settings.tsdat")), key);

    Child first = startProgram(offscreen, linked);
    const QString lock = runtimeDir + QLatin1Char('/') + key + QStringLiteral(".lock");
    QTRY_COMPARE_WITH_TIMEOUT(lockHolder(lock), first->processId(), StartTimeoutMs);
    // The same list once the target exists (the program may have written
    // it already), and from the target's folder.
    QVERIFY(TestSupport::writeFile(real + QStringLiteral("/settings.tsdat"),
                                   TestSupport::readFile(configFilePath())));
    QVERIFY(QFileInfo(real + QStringLiteral("/settings.tsdat")).isFile());
    QCOMPARE(InstanceGuard::keyFor(linked + QStringLiteral("/settings.tsdat")), key);
    Child fromLink = startProgram(offscreen, linked);
    waitForExit(fromLink.get());
    Child fromTarget = startProgram(offscreen, real);
    waitForExit(fromTarget.get());
    QCOMPARE(first->state(), QProcess::Running);
}

// A later start that meets a full backlog (the running program busy, many
// starts at once) waits for its turn with plain sockets: a Qt socket made
// before the application object warned "QSocketNotifier: Can only be used
// with threads started with QThread".
void TestSingleInstance::fullBacklogLeavesTheStartWithoutQtWarnings()
{
    writeList(0);
    Child running = startHolding();
    if (QTest::currentTestFailed())
        return;

    const pid_t stalled = pid_t(running->processId());
    ::kill(stalled, SIGSTOP);
    // Connections the stopped program cannot take in, until the kernel
    // refuses more.
    QList<int> queued;
    const QByteArray path = QFile::encodeName(socketPath());
    for (int i = 0; i < 10000; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
            ::close(fd);
            break;
        }
        queued.append(fd);
    }
    Child later = startProgram(offscreen, sandbox->path(), {QStringLiteral("-oneclick")},
                               {QProcess::SeparateChannels});
    const bool laterStarted = later->waitForStarted(StartTimeoutMs);
    QTest::qWait(1500);
    for (const int fd : std::as_const(queued))
        ::close(fd);
    ::kill(stalled, SIGCONT);
    QVERIFY(laterStarted);
    QVERIFY(!queued.isEmpty());

    waitForExit(later.get());
    const QByteArray said = later->readAllStandardError();
    QVERIFY2(!said.contains("QSocketNotifier"), said.constData());
    const auto sorted = [](QStringList list) {
        list.sort();
        return list;
    };
    QTRY_COMPARE_WITH_TIMEOUT(sorted(starts().texts()), sorted(manualRun), ActionTimeoutMs);
    QCOMPARE(running->state(), QProcess::Running);
}

// Idle connections of this user that come back as soon as they are
// dropped took every place a real start needed: it failed, or took
// seconds.
void TestSingleInstance::reconnectingIdlePeersNeverFailARealStart()
{
    writeList(0);
    Child running = startHolding();
    if (QTest::currentTestFailed())
        return;

    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < 40; ++i) {
        auto peer = std::make_unique<QLocalSocket>();
        QLocalSocket *raw = peer.get();
        connect(raw, &QLocalSocket::disconnected, raw,
                [raw, this] { raw->connectToServer(socketPath()); });
        raw->connectToServer(socketPath());
        idle.push_back(std::move(peer));
    }
    QTest::qWait(500);

    for (int round = 0; round < 5; ++round) {
        QElapsedTimer took;
        took.start();
        Child later = start();
        QVERIFY(later->waitForStarted(StartTimeoutMs));
        while (later->state() != QProcess::NotRunning && took.elapsed() < StartTimeoutMs)
            QTest::qWait(20);
        QVERIFY2(later->state() == QProcess::NotRunning && later->exitCode() == 0,
                 qPrintable(QStringLiteral("round %1").arg(round)));
        qInfo("Round %d: the start ended after %lld ms.", round,
              static_cast<long long>(took.elapsed()));
    }
    QCOMPARE(running->state(), QProcess::Running);
}

// A normal start that finds a one-click start running says once that it
// waits, then becomes the program.
void TestSingleInstance::waitingStartSaysWhatItWaitsFor()
{
    writeList(2);
    Child oneClick = startHolding({QStringLiteral("-oneclick")});
    if (QTest::currentTestFailed())
        return;
    Child waiting = startProgram(offscreen, sandbox->path(), {}, {QProcess::SeparateChannels});
    waitUntilListening(waiting.get());
    if (QTest::currentTestFailed())
        return;
    // The one-click start lets go of the list as it ends, a moment before
    // its process is gone: it ends, and well.
    waitForExit(oneClick.get());
    if (QTest::currentTestFailed())
        return;
    const QByteArray said = waiting->readAllStandardError();
    const QByteArray told = "Waiting for the one-click launch on " +
                            QFile::encodeName(QDir::toNativeSeparators(sandbox->path())) +
                            " to finish";
    QCOMPARE(said.count(told), 1);
}

void TestSingleInstance::requireNotifications()
{
    if (service) {
        QVERIFY(bus->isUp());
        QVERIFY(service->reset());
        return;
    }
    bus = std::make_unique<SessionBus>(base, home->path());
    bus->start();
    if (QTest::currentTestFailed())
        return;
    QDBusConnection connection =
        QDBusConnection::connectToBus(bus->address(), QStringLiteral("notifications"));
    QVERIFY2(connection.isConnected(), qPrintable(connection.lastError().message()));
    service = std::make_unique<FakeNotifications>();
    QVERIFY(service->serveOn(connection));
}

QProcessEnvironment TestSingleInstance::withNotifications() const
{
    QProcessEnvironment environment = offscreen;
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->address());
    return environment;
}

// The sender's answer to a ping leaves it after everything it sent before,
// and reaches this connection after all of that; what the bus handed to the
// service meanwhile waits only in this thread's event queue.
void TestSingleInstance::settleNotificationsFrom(const QString &sender)
{
    const QDBusMessage ping = QDBusMessage::createMethodCall(
        sender, QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.Peer"),
        QStringLiteral("Ping"));
    const QDBusMessage answer =
        QDBusConnection(QStringLiteral("notifications")).call(ping, QDBus::Block, ActionTimeoutMs);
    QVERIFY2(answer.type() == QDBusMessage::ReplyMessage, qPrintable(answer.errorMessage()));
    QCoreApplication::sendPostedEvents();
}

// The start is told once on the desktop, with the list's folder, while the
// one-click start still holds the list; once that has ended it becomes the
// program, and the one-click run has run once.
void TestSingleInstance::waitingStartNotifiesOnceThenTakesOver()
{
    requireNotifications();
    if (QTest::currentTestFailed())
        return;
    // Pauses long enough that the normal start, slow to load on a busy
    // machine, still finds the run going.
    writeList(4);
    // Without the bus: what the service hears comes from the waiting start.
    Child oneClick = startHolding({QStringLiteral("-oneclick")});
    if (QTest::currentTestFailed())
        return;

    Child waiting = start({}, withNotifications());
    QTRY_COMPARE_WITH_TIMEOUT(service->received.size(), 1, StartTimeoutMs);
    QCOMPARE(lockHolder(lockPath()), oneClick->processId());
    const FakeNotifications::Received told = service->received.constFirst();
    QCOMPARE(told.summary, QStringLiteral("Tessaldrin"));
    QCOMPARE(told.body, QStringLiteral("Waiting for the one-click launch on %1 to finish")
                            .arg(QDir::toNativeSeparators(sandbox->path())));
    QCOMPARE(waiting->state(), QProcess::Running);

    waitForExit(oneClick.get(), 0, 60000);
    if (QTest::currentTestFailed())
        return;
    waitUntilListening(waiting.get());
    if (QTest::currentTestFailed())
        return;
    settleNotificationsFrom(told.sender);
    QCOMPARE(service->received.size(), 1);
    QCOMPARE(starts().texts(), manualRun);
    // It is the program now: later starts hand over to it.
    handOver(waiting.get(), {}, offscreen);
}

void TestSingleInstance::waitingStartGivesUp_data()
{
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<QString>("said");

    // The list on disk, read by the waiting start, says the run is over at
    // once; the run the one-click start loaded before goes on for a minute.
    // The waiting start gives up once its margin beyond the run (30 s) is
    // over: this row takes about 35 s.
    QTest::newRow("run outlasts its list")
        << false
        << QStringLiteral("Tessaldrin on %1 is still busy with a one-click launch or with closing; "
                          "start it again once that is over.");
    // Busy first, then no answer at all: given up ten seconds later.
    QTest::newRow("one-click start stopped")
        << true
        << QStringLiteral("Tessaldrin is already running on %1 (process %3) but does not answer. "
                          "If it hangs, end it, then start Tessaldrin again: kill %3");
}

// A start waiting on a one-click start that does not end gives up with exit
// code 1, says why on standard error and on the desktop, where it said it
// waits, and never takes the list or starts anything.
void TestSingleInstance::waitingStartGivesUp()
{
    QFETCH(bool, stopped);
    QFETCH(QString, said);

    requireNotifications();
    if (QTest::currentTestFailed())
        return;
    // The run must still be under way when the waiting start has told the
    // desktop and the test stops it, however slowly a loaded machine gets
    // there (a run of 3 s pauses once ended first), and short enough to end
    // within the wait below once it goes on.
    writeList(stopped ? 8 : 20);
    Child oneClick = startHolding({QStringLiteral("-oneclick")});
    if (QTest::currentTestFailed())
        return;
    // The first item started: the run is under way with the list it loaded.
    QTRY_VERIFY_WITH_TIMEOUT(!starts().lines().isEmpty(), StartTimeoutMs);
    if (!stopped)
        writeList(0);

    QElapsedTimer waited;
    waited.start();
    Child waiting =
        startProgram(withNotifications(), sandbox->path(), {}, {QProcess::SeparateChannels});
    QTRY_COMPARE_WITH_TIMEOUT(service->received.size(), 1, StartTimeoutMs);
    const pid_t holder = pid_t(oneClick->processId());
    if (stopped)
        ::kill(holder, SIGSTOP);
    struct Continue
    {
        pid_t pid;
        ~Continue() { ::kill(pid, SIGCONT); }
    } goOn{stopped ? holder : 0};

    // Already over is over too: what it said and how it ended tell why.
    QVERIFY2(waiting->state() == QProcess::NotRunning || waiting->waitForFinished(60000),
             "the waiting start is still waiting");
    qInfo("The waiting start gave up %lld ms after it was started.",
          static_cast<long long>(waited.elapsed()));
    QCOMPARE(waiting->exitStatus(), QProcess::NormalExit);
    QCOMPARE(waiting->exitCode(), 1);
    const QString text = QString(said)
                             .replace(QLatin1String("%1"), configFilePath())
                             .replace(QLatin1String("%2"), lockPath())
                             .replace(QLatin1String("%3"), QString::number(holder));
    QCOMPARE(
        QString::fromLocal8Bit(waiting->readAllStandardError()).count(text + QLatin1Char('\n')), 1);
    QTRY_COMPARE_WITH_TIMEOUT(service->received.size(), 2, ActionTimeoutMs);
    QCOMPARE(service->received.at(1).body, text);
    QCOMPARE(lockHolder(lockPath()), oneClick->processId());
    QCOMPARE(oneClick->state(), QProcess::Running);

    if (stopped) {
        // Let go on, the one-click start ends its run as if nothing had
        // happened, and the run was started once.
        ::kill(holder, SIGCONT);
        waitForExit(oneClick.get(), 0, 60000);
        QCOMPARE(starts().texts(), manualRun);
    } else {
        QCOMPARE(starts().texts(), manualRun.mid(0, starts().texts().size()));
    }
}

// The ways a user may have no private folder for the lock and the socket:
// the session's runtime folder missing or open to others, and the
// program's own below the cache folder impossible to make private.
void TestSingleInstance::unguardedStartSaysWhy_data()
{
    QTest::addColumn<QString>("runtime");
    QTest::addColumn<QString>("cache");
    // %1: the home folder; %2: the runtime folder.
    QTest::addColumn<QString>("reason");

    QTest::newRow("cache folder of another user")
        << "unset"
        << "other user's cache"
        << "%1/.cache/tessaldrin-runtime: Permission denied";
    QTest::newRow("a file in the way")
        << "unset"
        << "file in the way"
        << "%1/.cache/tessaldrin-runtime is not a folder private to this user";
    QTest::newRow("private folder of another user")
        << "unset"
        << "other user's folder"
        << "%1/.cache/tessaldrin-runtime is not a folder private to this user";
    QTest::newRow("private folder is a link")
        << "unset"
        << "link"
        << "%1/.cache/tessaldrin-runtime is not a folder private to this user";
    QTest::newRow("runtime folder open to all, cache is a file")
        << "open to all"
        << "cache is a file"
        << "the runtime folder %2 is not private to this user; "
           "%1/.cache/tessaldrin-runtime: Not a directory";
    QTest::newRow("runtime folder of another user, file in the way")
        << "other user"
        << "file in the way"
        << "the runtime folder %2 is not private to this user; "
           "%1/.cache/tessaldrin-runtime is not a folder private to this user";
    QTest::newRow("no home") << "unset"
                             << "no home"
                             << "there is no home folder to keep a private folder in";
}

// Run as nobody with a home made for it: the program still starts, and the
// journal says at once that it cannot notice a second start, and why.
void TestSingleInstance::unguardedStartSaysWhy()
{
    QFETCH(QString, runtime);
    QFETCH(QString, cache);
    QFETCH(QString, reason);

    if (::geteuid() != 0)
        QSKIP("Only root can start a process as another user here.");
    // Nobody passes through the sandbox into folders of its own.
    QVERIFY(QFile::setPermissions(sandbox->path(),
                                  QFileInfo(sandbox->path()).permissions() | QFile::ExeOther));
    const auto ownedByNobody = [](const QString &path) {
        return ::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
    };
    const QString userHome = sandbox->filePath(QStringLiteral("nobody"));
    const QString work = userHome + QStringLiteral("/work");
    const QString cacheDir = userHome + QStringLiteral("/.cache");
    const QString own = cacheDir + QStringLiteral("/tessaldrin-runtime");
    const QString sessionRuntime = sandbox->filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkpath(work));
    QVERIFY(ownedByNobody(userHome) && ownedByNobody(work));
    // A list of its own: a first start would greet the user in a box first.
    writeList(0);
    const QString list = work + QStringLiteral("/settings.tsdat");
    QVERIFY(QFile::copy(configFilePath(), list));
    QVERIFY(ownedByNobody(list));
    if (cache == QLatin1String("cache is a file")) {
        QVERIFY(TestSupport::writeFile(cacheDir, "x"));
        QVERIFY(ownedByNobody(cacheDir));
    } else {
        QVERIFY(QDir().mkdir(cacheDir));
        // The other user's cache stays root's own, and open to look at.
        if (cache != QLatin1String("other user's cache"))
            QVERIFY(ownedByNobody(cacheDir));
    }
    if (cache == QLatin1String("file in the way")) {
        QVERIFY(TestSupport::writeFile(own, "x"));
        QVERIFY(ownedByNobody(own));
    } else if (cache == QLatin1String("other user's folder")) {
        QVERIFY(QDir().mkdir(own));
        QVERIFY(QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    } else if (cache == QLatin1String("link")) {
        const QString target = userHome + QStringLiteral("/elsewhere");
        QVERIFY(QDir().mkdir(target));
        QVERIFY(
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(ownedByNobody(target));
        QVERIFY(QFile::link(target, own));
    }

    QProcessEnvironment environment = offscreen;
    for (const char *name : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        environment.remove(QString::fromLatin1(name));
    if (cache == QLatin1String("no home"))
        environment.remove(QStringLiteral("HOME"));
    else
        environment.insert(QStringLiteral("HOME"), userHome);
    if (runtime == QLatin1String("unset")) {
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    } else {
        QVERIFY(QDir().mkdir(sessionRuntime));
        if (runtime == QLatin1String("open to all")) {
            QVERIFY(ownedByNobody(sessionRuntime));
            QCOMPARE(::chmod(QFile::encodeName(sessionRuntime).constData(), 0777), 0);
        } else {
            QVERIFY(QFile::setPermissions(sessionRuntime, QFile::ReadOwner | QFile::WriteOwner |
                                                              QFile::ExeOwner | QFile::ExeOther));
        }
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), sessionRuntime);
    }

    Child alone = startProgram(environment, work,
                               {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                QStringLiteral("--clear-groups"), programPath()},
                               {QProcess::SeparateChannels}, QStringLiteral("setpriv"));
    QVERIFY(alone->waitForStarted(StartTimeoutMs));
    const QByteArray line = "Another start of Tessaldrin on this list cannot be noticed: " +
                            QFile::encodeName(QString(reason)
                                                  .replace(QLatin1String("%1"), userHome)
                                                  .replace(QLatin1String("%2"), sessionRuntime)) +
                            '\n';
    QByteArray said;
    QTRY_VERIFY2_WITH_TIMEOUT((said += alone->readAllStandardError()).contains(line) ||
                                  alone->state() == QProcess::NotRunning,
                              said.constData(), StartTimeoutMs);
    QVERIFY2(said.contains(line), said.constData());
    QCOMPARE(said.count(line), 1);
    QCOMPARE(alone->state(), QProcess::Running);
}

// ---- On a real display --------------------------------------------------

void TestSingleInstance::laterStartLoadsNoGuiLibraries_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("show") << QStringList();
    QTest::newRow("one-click") << QStringList{QStringLiteral("-oneclick")};
}

// Most of a later start's time would go to the dynamic loader's work for
// the libraries of the full program, so the command links none of Qt: it
// hands the start over on its own and only becomes the full program, in the
// same process, when nothing takes it.
void TestSingleInstance::laterStartLoadsNoGuiLibraries()
{
    QFETCH(QStringList, arguments);
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), programPath()});
    QVERIFY(readelf.waitForFinished(StartTimeoutMs));
    const QByteArray linked = readelf.readAllStandardOutput();
    QVERIFY2(linked.contains("(NEEDED)") && linked.contains("[libc.so"), linked.constData());
    QVERIFY2(!linked.contains("[libQt"), linked.constData());

    writeList(1);
    // The dynamic loader names on stderr every library it loads.
    QProcessEnvironment traced = offscreen;
    traced.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    const auto startTraced = [&](const QStringList &startArguments) {
        return startProgram(traced, sandbox->path(), startArguments, {QProcess::SeparateChannels});
    };

    // Alone on the list, the command becomes the program that holds it.
    Child running = startTraced({});
    waitUntilListening(running.get());
    if (QTest::currentTestFailed())
        return;
    const QByteArray runningLoaded = running->readAllStandardError();
    QVERIFY(runningLoaded.contains("file=libQt6Widgets.so"));
    // Qt Network and what it pulls in would cost the full program's start
    // more than its own work: only the update check loads it, when asked.
    QVERIFY2(!runningLoaded.contains("file=libQt6Network"),
             "the full program loaded Qt Network at its start");
    // Listening is not answering yet: on a loaded machine the window may take
    // longer to build than the command waits. A line the program refuses at
    // once tells that it answers, and asks it for nothing.
    QLocalSocket probe;
    probe.connectToServer(socketPath());
    QVERIFY2(probe.waitForConnected(StartTimeoutMs), qPrintable(probe.errorString()));
    probe.write("x\n");
    QVERIFY2(probe.waitForDisconnected(StartTimeoutMs), "the program does not answer");

    Child later = startTraced(arguments);
    QVERIFY2(later->waitForFinished(StartTimeoutMs), "the later start did not end");
    QCOMPARE(later->exitStatus(), QProcess::NormalExit);
    QCOMPARE(later->exitCode(), 0);
    const QByteArray loaded = later->readAllStandardError();
    QVERIFY2(loaded.contains("file=libc.so"), loaded.constData());
    QVERIFY2(!loaded.contains("file=libQt"), "the later start loaded a Qt library");
    if (!arguments.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(starts().texts(), manualRun, 30000);
    QCOMPARE(running->state(), QProcess::Running);
}

// A command whose full program is missing says so instead of ending as if
// all were well, and leaves the list free.
void TestSingleInstance::commandWithoutTheFullProgramFails()
{
    const QString lonely = sandbox->filePath(QStringLiteral("lonely"));
    QVERIFY(QDir().mkdir(lonely));
    const QString command = lonely + QStringLiteral("/tessaldrin");
    QVERIFY(QFile::copy(programPath(), command));

    Child alone =
        startProgram(offscreen, sandbox->path(), {}, {QProcess::SeparateChannels}, command);
    waitForExit(alone.get(), 1);
    if (QTest::currentTestFailed())
        return;
    const QByteArray said = alone->readAllStandardError();
    QVERIFY2(said.contains("cannot start") && said.contains("libexec/tessaldrin/tessaldrin"),
             said.constData());
    QVERIFY(!QFile::exists(lockPath()));
    QVERIFY(!QFile::exists(configFilePath()));
}

void TestSingleInstance::requireDesktop()
{
    QVERIFY2(desktopProblem.isEmpty(),
             qPrintable(desktopProblem + QStringLiteral("The window cases need Xvfb, trayer, "
                                                        "xdotool, x11-utils and imagemagick: run "
                                                        "scripts/install-deps test")));
    QVERIFY2(display && display->isUp(), "no display");
}

Child TestSingleInstance::startShown(QString *mainId)
{
    display->movePointerAway();
    Child first = startHolding({}, desktop);
    if (!QTest::currentTestFailed())
        display->waitForMainWindow(first->processId(), mainId);
    return first;
}

int TestSingleInstance::ownTrayIcons(qint64 pid)
{
    const QStringList ours = display->programWindows(pid);
    const QStringList inTray = display->windowsInTray();
    return int(std::count_if(ours.begin(), ours.end(),
                             [&](const QString &w) { return inTray.contains(w); }));
}

void TestSingleInstance::secondStartShowsTheHiddenWindow()
{
    requireDesktop();
    if (QTest::currentTestFailed())
        return;
    writeList(0);
    QString mainId;
    Child first = startShown(&mainId);
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(ownTrayIcons(first->processId()), 1, StartTimeoutMs);
    const int inTrayBefore = int(display->windowsInTray().size());

    // Hidden into the tray with the tray menu's "Show/Hide".
    display->openTrayMenu(first->processId(), mainId);
    if (QTest::currentTestFailed())
        return;
    display->keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
    QTRY_COMPARE_WITH_TIMEOUT(display->mapState(mainId), QStringLiteral("IsUnMapped"),
                              ActionTimeoutMs);

    QProcessEnvironment withId = desktop;
    withId.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QStringLiteral("menu-42_TIME123456"));
    QElapsedTimer second;
    second.start();
    handOver(first.get(), {}, withId);
    if (QTest::currentTestFailed())
        return;
    qInfo("The second start ended %lld ms after it was started.",
          static_cast<long long>(second.elapsed()));

    QTRY_COMPARE_WITH_TIMEOUT(display->mapStateWaking(mainId), QStringLiteral("IsViewable"),
                              ActionTimeoutMs);
    // The window manager learns the time of the user's action through the
    // shown window.
    QTRY_COMPARE_WITH_TIMEOUT(
        display
            ->tool(QStringLiteral("xprop"),
                   {QStringLiteral("-id"), mainId, QStringLiteral("_NET_STARTUP_ID")})
            .trimmed(),
        QStringLiteral("_NET_STARTUP_ID(UTF8_STRING) = \"menu-42_TIME123456\""), ActionTimeoutMs);
    QCOMPARE(ownTrayIcons(first->processId()), 1);
    QCOMPARE(int(display->windowsInTray().size()), inTrayBefore);
    QCOMPARE(display
                 ->searchWindows({QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                  QStringLiteral("^Tessaldrin v")})
                 .size(),
             1);
    QCOMPARE(first->state(), QProcess::Running);
}

void TestSingleInstance::itemAddedInTheRunningProgramIsKept()
{
    requireDesktop();
    if (QTest::currentTestFailed())
        return;
    writeList(0);
    const QStringList initial = storedLocations();
    QString mainId;
    Child first = startShown(&mainId);
    if (QTest::currentTestFailed())
        return;

    const QString added = starts().writeTo(sandbox->filePath(QStringLiteral("added")));
    display->addProgram(first->processId(), mainId, added);
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(storedLocations(), QStringList{added} + initial, ActionTimeoutMs);

    // A second start neither reads nor writes the list.
    const QDateTime writtenAt = QFileInfo(configFilePath()).lastModified();
    handOver(first.get(), {}, desktop);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(QFileInfo(configFilePath()).lastModified(), writtenAt);

    display->chooseFileExit(first->processId(), mainId);
    if (QTest::currentTestFailed())
        return;
    waitForExit(first.get(), 0, ActionTimeoutMs);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(storedLocations(), QStringList{added} + initial);
}

// Closing shows a box when the list cannot be saved; a later start asking
// meanwhile was told "ok" and its request dropped with the program. Now it
// hears "busy", waits, and becomes the program once this one has ended.
void TestSingleInstance::requestDuringTheCloseTimeRescueWaits()
{
    requireDesktop();
    if (QTest::currentTestFailed())
        return;
    writeList(0);
    const QByteArray stored = TestSupport::readFile(configFilePath());
    QString mainId;
    Child first = startShown(&mainId);
    if (QTest::currentTestFailed())
        return;

    // A folder where the list was: the save on closing cannot replace it.
    QVERIFY(QFile::remove(configFilePath()));
    QVERIFY(QDir().mkdir(configFilePath()));
    display->chooseFileExit(first->processId(), mainId);
    if (QTest::currentTestFailed())
        return;
    QStringList box;
    QTRY_VERIFY_WITH_TIMEOUT(
        (box = display->searchWindows({QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                                       QStringLiteral("--pid"), QString::number(first->processId()),
                                       QStringLiteral("--name"), QStringLiteral("^Warning$")}))
                .size() == 1,
        ActionTimeoutMs);
    // The list back, for the start that comes next.
    QVERIFY(QDir().rmdir(configFilePath()));
    QVERIFY(TestSupport::writeFile(configFilePath(), stored));

    Child later = start();
    QVERIFY(later->waitForStarted(StartTimeoutMs));
    QTest::qWait(2000);
    QCOMPARE(later->state(), QProcess::Running);
    QCOMPARE(lockHolder(lockPath()), first->processId());

    // Its one button, "OK", sits in the bottom right corner.
    display->click(display->geometry(box.constFirst()).bottomRight() - QPoint(50, 22), 1);
    waitForExit(first.get(), 0, ActionTimeoutMs);
    if (QTest::currentTestFailed())
        return;
    waitUntilListening(later.get());
}

int main(int argc, char *argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "--peer") == 0)
        return runAsPeer(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--flood") == 0)
        return runFlood(argv[2]);
    QCoreApplication app(argc, argv);
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"
