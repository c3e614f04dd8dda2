// Several starts of the built program on one list, as real processes: later
// starts hand their request to the program already running and end; the
// lock survives kills and simultaneous starts; hostile peers of the local
// socket are dropped. Most cases run on the offscreen platform; the window
// and tray cases run on their own X display (Xvfb) beside a real tray host
// (trayer), driven with xdotool. Scheduled starts are watched under
// libfaketime.
#include "app/config.h"
#include "app/instanceguard.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <memory>

#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Generous: the suite shares two cores, and X servers start slowly there.
constexpr int StartTimeoutMs = 20000;
constexpr int ActionTimeoutMs = 10000;

const QStringList DesktopTools = {QStringLiteral("Xvfb"),    QStringLiteral("trayer"),
                                  QStringLiteral("xdotool"), QStringLiteral("xwininfo"),
                                  QStringLiteral("xprop"),   QStringLiteral("import")};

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

struct ProcessStopper
{
    void operator()(QProcess *process) const
    {
        stopProcess(process);
        delete process;
    }
};
// A child process that is stopped whenever its owner goes, failed checks
// included.
using Child = std::unique_ptr<QProcess, ProcessStopper>;

Child makeChild(const QProcessEnvironment &environment, bool openUmask = false)
{
    Child process(new QProcess);
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Should the test itself be killed (a CTest time-out), its children go
    // with it instead of lingering.
    if (openUmask) {
        process->setChildProcessModifier([] {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::umask(0);
        });
    } else {
        process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    }
    return process;
}

void writeScript(const QString &path, const QByteArray &body)
{
    TestSupport::writeFile(path, "#!/bin/sh\n" + body);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A script that appends "<ms since epoch> <name> <arguments>" to log.
QString recordingScript(const QString &dir, const QString &name, const QString &log)
{
    const QString path = dir + QLatin1Char('/') + name;
    writeScript(path,
                "echo \"$(date +%s%3N) " + name.toUtf8() + " $*\" >> '" + log.toUtf8() + "'\n");
    return path;
}

struct Record
{
    qint64 atMs;
    QString what; // name and arguments
};

QList<Record> records(const QString &log)
{
    QList<Record> result;
    const QList<QByteArray> lines = TestSupport::readFile(log).split('\n');
    for (const QByteArray &line : lines) {
        if (line.isEmpty())
            continue;
        const qsizetype space = line.indexOf(' ');
        result.append(
            {line.left(space).toLongLong(), QString::fromUtf8(line.mid(space + 1)).trimmed()});
    }
    return result;
}

QStringList whats(const QString &log)
{
    QStringList result;
    for (const Record &r : records(log))
        result.append(r.what);
    return result;
}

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

QString hexId(const QString &decimal)
{
    return QStringLiteral("0x") + QString::number(decimal.toULong(), 16);
}

// Whether every opaque pixel of icon matches image at (x, y).
bool iconAt(const QImage &image, const QImage &icon, int x, int y)
{
    for (int iy = 0; iy < icon.height(); ++iy) {
        for (int ix = 0; ix < icon.width(); ++ix) {
            const QRgb want = icon.pixel(ix, iy);
            if (qAlpha(want) != 255)
                continue;
            const QRgb got = image.pixel(x + ix, y + iy);
            if (qAbs(qRed(want) - qRed(got)) > 2 || qAbs(qGreen(want) - qGreen(got)) > 2 ||
                qAbs(qBlue(want) - qBlue(got)) > 2)
                return false;
        }
    }
    return true;
}

// Top left corner of the leftmost place where icon is drawn in image.
QPoint findIcon(const QImage &image, const QImage &icon)
{
    QList<QPoint> found;
    for (int y = 0; y + icon.height() <= image.height(); ++y) {
        for (int x = 0; x + icon.width() <= image.width(); ++x) {
            if (iconAt(image, icon, x, y))
                found.append(QPoint(x, y));
        }
    }
    std::sort(found.begin(), found.end(),
              [](const QPoint &a, const QPoint &b) { return a.x() < b.x(); });
    return found.value(0, QPoint(-1, -1));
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
    socket.write("tessaldrin 1 oneclick\n");
    socket.waitForBytesWritten(3000);
    if (!socket.waitForReadyRead(3000))
        return 3;
    return 0;
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void oneClickIsHandedToTheRunningProgram();
    void oneClickStartTakesFurtherOneClicks();
    void scheduledItemStartsOnceWithTwoStarts();
    void normalStartWaitsForTheOneClickStart();
    void killedProgramIsReplacedAtOnce();
    void simultaneousStartsLeaveOneProgram();
    void listIsTheCanonicalSettingsPath_data();
    void listIsTheCanonicalSettingsPath();
    void hostilePeersAreDropped_data();
    void hostilePeersAreDropped();
    void otherUsersCannotConnect();
    void laterStartLoadsNoGuiLibraries_data();
    void laterStartLoadsNoGuiLibraries();
    void commandWithoutTheFullProgramFails();

    void secondStartShowsTheHiddenWindow();
    void itemAddedInTheRunningProgramIsKept();

private:
    // Three manual items, a web site and a scheduled item half a day away.
    void writeList(int pauseSec, const QTime &scheduledAt = QTime());
    Child start(const QStringList &arguments, const QProcessEnvironment &environment,
                bool openUmask = false);
    Child start(const QStringList &arguments = {}) { return start(arguments, offscreen); }
    // Waits until program answers on the list's socket.
    void waitUntilListening(QProcess *program);
    // A start that must hand over and end with 0.
    void handOver(const QStringList &arguments, const QProcessEnvironment &environment);
    QProcessEnvironment faked(const QString &at) const;
    QString socketPath() const;
    QString lockPath() const;

    // Desktop helpers.
    void requireDesktop();
    QString tool(const QString &program, const QStringList &arguments);
    QStringList searchWindows(const QStringList &criteria);
    QString mapState(const QString &window);
    QRect geometry(const QString &window);
    void click(const QPoint &at, int button);
    void keys(const QStringList &names);
    QString mainWindow(QProcess *program);
    QStringList trayIcons();
    void openTrayMenu(QProcess *program, const QString &mainId);

    std::unique_ptr<QTemporaryDir> session;
    QProcessEnvironment base;
    QString desktopProblem;
    QProcessEnvironment desktop;
    Child xvfb;
    Child trayer;
    QString panel; // trayer's window, which takes in the tray icons

    std::unique_ptr<ScopedWorkingDirectory> workDir;
    QString runtimeDir;
    QProcessEnvironment offscreen;
    QString log;
    QStringList manualRun; // what one one-click run starts, in order
};

void TestSingleInstance::initTestCase()
{
    QVERIFY2(QFile::exists(QStringLiteral(TESSALDRIN_BINARY)), TESSALDRIN_BINARY);
    TestSupport::initResources();

    session = std::make_unique<QTemporaryDir>();
    QVERIFY(session->isValid());
    const QString root = session->path();
    // Other users must reach the copy of this executable that runs as them.
    QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                    QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup |
                                    QFile::ExeGroup);
    for (const char *dir : {"bin", "home"})
        QVERIFY(QDir(root).mkdir(QString::fromLatin1(dir)));

    // Qt opens URLs through xdg-open, with $BROWSER as a fallback; both only
    // write down what they were asked to open.
    const QString xdgOpen = root + QStringLiteral("/bin/xdg-open");
    writeScript(xdgOpen, "printf '%s\\n' \"$*\" >> '" + root.toUtf8() + "/xdg-open.record'\n");

    // Nothing from the caller's desktop session reaches the children.
    const QString home = root + QStringLiteral("/home");
    base.insert(QStringLiteral("PATH"),
                root + QStringLiteral("/bin:") +
                    qEnvironmentVariable("PATH", QStringLiteral("/usr/bin:/bin")));
    base.insert(QStringLiteral("HOME"), home);
    base.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    base.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    base.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    base.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                QStringLiteral("unix:path=") + root + QStringLiteral("/no-session-bus"));
    base.insert(QStringLiteral("BROWSER"), xdgOpen);
    base.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    base.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    base.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.qpa.*=false"));
    // A sanitizer build's program reports by the same rules as this test.
    for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
        if (qEnvironmentVariableIsSet(name))
            base.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
    }

    // The display is started once; only the two window cases need it, and
    // they report what is missing themselves.
    for (const QString &name : DesktopTools) {
        if (QStandardPaths::findExecutable(name).isEmpty())
            desktopProblem += name + QStringLiteral(" is missing. ");
    }
    if (!desktopProblem.isEmpty())
        return;
    desktop = base;
    desktop.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    xvfb = makeChild(desktop);
    xvfb->setProcessChannelMode(QProcess::SeparateChannels);
    xvfb->setStandardErrorFile(root + QStringLiteral("/xvfb.log"));
    xvfb->start(QStringLiteral("Xvfb"),
                {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                 QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                 QStringLiteral("tcp"), QStringLiteral("-noreset")});
    QVERIFY2(xvfb->waitForStarted(StartTimeoutMs), qPrintable(xvfb->errorString()));
    QTRY_VERIFY2_WITH_TIMEOUT(xvfb->canReadLine() || xvfb->state() == QProcess::NotRunning,
                              TestSupport::readFile(root + QStringLiteral("/xvfb.log")).constData(),
                              StartTimeoutMs);
    bool numbered = false;
    const int display = xvfb->readLine().trimmed().toInt(&numbered);
    QVERIFY2(numbered && xvfb->state() == QProcess::Running,
             TestSupport::readFile(root + QStringLiteral("/xvfb.log")).constData());
    desktop.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));

    trayer = makeChild(desktop);
    trayer->setProcessChannelMode(QProcess::MergedChannels);
    trayer->setStandardOutputFile(root + QStringLiteral("/trayer.log"));
    trayer->start(QStringLiteral("trayer"),
                  {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
                   QStringLiteral("right"), QStringLiteral("--widthtype"),
                   QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24")});
    QVERIFY2(trayer->waitForStarted(StartTimeoutMs), qPrintable(trayer->errorString()));
    QTRY_VERIFY2_WITH_TIMEOUT(
        !(panel =
              searchWindows({QStringLiteral("--classname"), QStringLiteral("^panel$")}).value(0))
                .isEmpty() ||
            trayer->state() == QProcess::NotRunning,
        TestSupport::readFile(root + QStringLiteral("/trayer.log")).constData(), StartTimeoutMs);
    QVERIFY2(trayer->state() == QProcess::Running,
             TestSupport::readFile(root + QStringLiteral("/trayer.log")).constData());
}

void TestSingleInstance::cleanupTestCase()
{
    trayer.reset();
    xvfb.reset();
    session.reset();
}

void TestSingleInstance::init()
{
    workDir = std::make_unique<ScopedWorkingDirectory>();
    // A runtime directory per case, so that nothing one case leaves behind
    // meets the next.
    runtimeDir = workDir->filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkdir(runtimeDir));
    QVERIFY(
        QFile::setPermissions(runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    offscreen = base;
    offscreen.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    desktop.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    log = workDir->filePath(QStringLiteral("starts.log"));
}

void TestSingleInstance::cleanup()
{
    workDir.reset();
    resetConfig();
}

void TestSingleInstance::writeList(int pauseSec, const QTime &scheduledAt)
{
    const QString dir = workDir->path();
    resetConfig();
    AppConfig.launchList = {
        LaunchItem("First", recordingScript(dir, "first", log), ItemType::Program,
                   LaunchMethod::Manual, "alpha", QTime()),
        LaunchItem("Timed", recordingScript(dir, "timed", log), ItemType::Program,
                   LaunchMethod::Scheduled, "",
                   scheduledAt.isValid()
                       ? scheduledAt
                       : QTime(QTime::currentTime().addSecs(12 * 3600).hour(), 0)),
        LaunchItem("Second", recordingScript(dir, "second", log), ItemType::Program,
                   LaunchMethod::Manual, "", QTime()),
        LaunchItem("Site", "https://a.example/", ItemType::Website, LaunchMethod::Manual, "",
                   QTime()),
    };
    AppConfig.browserType = BrowserType::Firefox;
    AppConfig.browserPath = recordingScript(dir, "firefox", log);
    AppConfig.oneClickPauseSec = pauseSec;
    QVERIFY(saveConfig());
    resetConfig();
    manualRun = QStringList{"first alpha", "second", "firefox https://a.example/"};
}

Child TestSingleInstance::start(const QStringList &arguments,
                                const QProcessEnvironment &environment, bool openUmask)
{
    Child program = makeChild(environment, openUmask);
    program->setWorkingDirectory(workDir->path());
    program->start(QStringLiteral(TESSALDRIN_BINARY), arguments);
    return program;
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

void TestSingleInstance::waitUntilListening(QProcess *program)
{
    QVERIFY2(program->waitForStarted(StartTimeoutMs), qPrintable(program->errorString()));
    QTRY_VERIFY2_WITH_TIMEOUT(lockHolder(lockPath()) == program->processId() &&
                                  QFile::exists(socketPath()),
                              "the program did not take the list", StartTimeoutMs);
    QCOMPARE(program->state(), QProcess::Running);
}

void TestSingleInstance::handOver(const QStringList &arguments,
                                  const QProcessEnvironment &environment)
{
    Child later = start(arguments, environment);
    QVERIFY2(later->waitForFinished(StartTimeoutMs), "a later start did not end");
    QCOMPARE(later->exitStatus(), QProcess::NormalExit);
    QCOMPARE(later->exitCode(), 0);
}

// The program under libfaketime, its clock starting at "at" today.
QProcessEnvironment TestSingleInstance::faked(const QString &at) const
{
    QProcessEnvironment environment = offscreen;
    environment.insert(QStringLiteral("LD_PRELOAD"), libfaketime());
    // AddressSanitizer wants to be the first library loaded; libfaketime only
    // wraps the clock and sleeping, which it does not watch.
    const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       asan + (asan.isEmpty() ? "" : ":") +
                           QStringLiteral("verify_asan_link_order=0"));
    environment.insert(QStringLiteral("FAKETIME"), QStringLiteral("@2026-06-01 ") + at);
    environment.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
    return environment;
}

void TestSingleInstance::oneClickIsHandedToTheRunningProgram()
{
    writeList(3);
    const QByteArray stored = TestSupport::readFile(configFilePath());
    Child running = start();
    waitUntilListening(running.get());
    if (QTest::currentTestFailed())
        return;

    Child later = start({QStringLiteral("-oneclick")});
    QVERIFY(later->waitForFinished(StartTimeoutMs));
    const qint64 laterEnded = QDateTime::currentMSecsSinceEpoch();
    QCOMPARE(later->exitCode(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(records(log).size(), 3, 30000);
    const QList<Record> started = records(log);
    QCOMPARE(whats(log), manualRun);
    // The later start does not wait for the run: it has ended before the
    // first three-second pause is over.
    QVERIFY2(laterEnded < started.at(1).atMs,
             qPrintable(QStringLiteral("ended %1 ms after the first start")
                            .arg(laterEnded - started.at(0).atMs)));
    QTest::qWait(1000);
    QCOMPARE(whats(log), manualRun);
    QCOMPARE(running->state(), QProcess::Running);
    QCOMPARE(TestSupport::readFile(configFilePath()), stored);
}

void TestSingleInstance::oneClickStartTakesFurtherOneClicks()
{
    writeList(2);
    Child first = start({QStringLiteral("-oneclick")});
    waitUntilListening(first.get());
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(!records(log).isEmpty(), StartTimeoutMs);

    // Arrives during the first run: the list runs once more after it.
    handOver({QStringLiteral("-oneclick")}, offscreen);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(first->state(), QProcess::Running);

    QVERIFY(first->waitForFinished(60000));
    QCOMPARE(first->exitStatus(), QProcess::NormalExit);
    QCOMPARE(first->exitCode(), 0);
    // The first run's browser and the second run's first item are started
    // in the same moment, as two processes: either may record first.
    QStringList started = whats(log);
    QCOMPARE(started.size(), 2 * manualRun.size());
    if (started.at(manualRun.size() - 1) != manualRun.last())
        started.swapItemsAt(manualRun.size() - 1, manualRun.size());
    QCOMPARE(started, manualRun + manualRun);
}

void TestSingleInstance::scheduledItemStartsOnceWithTwoStarts()
{
    if (libfaketime().isEmpty())
        QFAIL("libfaketime is missing: run scripts/install-deps test");
    // A scheduler starts an item when its minute comes while it runs. Both
    // clocks read one time line: the second start begins where the first's
    // clock has got to.
    writeList(0, QTime(10, 1));
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    const QTime firstAt(10, 0, 45);
    Child running = start({}, faked(firstAt.toString(QStringLiteral("HH:mm:ss"))));
    waitUntilListening(running.get());
    if (QTest::currentTestFailed())
        return;

    const QTime laterAt = firstAt.addMSecs(int(sinceFirst.elapsed()));
    QVERIFY2(laterAt < QTime(10, 1), "the machine is too slow for this case");
    handOver({}, faked(laterAt.toString(QStringLiteral("HH:mm:ss"))));
    if (QTest::currentTestFailed())
        return;

    QTRY_COMPARE_WITH_TIMEOUT(whats(log), QStringList{"timed"}, 30000);
    // A second scheduler would have come to the minute a moment later.
    QTest::qWait(5000);
    QCOMPARE(whats(log), QStringList{"timed"});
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
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    const QTime oneClickAt(10, 0, 45);
    Child oneClick = start({QStringLiteral("-oneclick")},
                           faked(oneClickAt.toString(QStringLiteral("HH:mm:ss"))));
    waitUntilListening(oneClick.get());
    if (QTest::currentTestFailed())
        return;

    const QTime normalAt = oneClickAt.addMSecs(int(sinceFirst.elapsed()));
    QVERIFY2(normalAt < QTime(10, 0, 59), "the machine is too slow for this case");
    Child normal = start({}, faked(normalAt.toString(QStringLiteral("HH:mm:ss"))));
    QVERIFY(normal->waitForStarted(StartTimeoutMs));

    // The list stays the one-click start's until its run is over and it is
    // on its way out: its scheduler is stopped before it lets go, even if
    // the process itself (a sanitizer's leak check, say) lingers a little.
    const qint64 normalPid = normal->processId();
    while (oneClick->state() != QProcess::NotRunning) {
        QCOMPARE(normal->state(), QProcess::Running);
        if (lockHolder(lockPath()) == normalPid) {
            QVERIFY2(whats(log).count() == manualRun.size() + 1,
                     qPrintable(whats(log).join(QLatin1Char('|'))));
            QVERIFY(oneClick->waitForFinished(StartTimeoutMs));
        }
        oneClick->waitForFinished(50);
    }
    QCOMPARE(oneClick->exitCode(), 0);
    waitUntilListening(normal.get());
    if (QTest::currentTestFailed())
        return;

    QTest::qWait(3000);
    QCOMPARE(whats(log).count(QStringLiteral("timed")), 1);
    QStringList manual = whats(log);
    manual.removeAll(QStringLiteral("timed"));
    QCOMPARE(manual, manualRun);
    // It is now the running program for further starts.
    handOver({}, offscreen);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(normal->state(), QProcess::Running);
}

void TestSingleInstance::killedProgramIsReplacedAtOnce()
{
    writeList(0);
    Child killed = start();
    waitUntilListening(killed.get());
    if (QTest::currentTestFailed())
        return;
    ::kill(pid_t(killed->processId()), SIGKILL);
    QVERIFY(killed->waitForFinished(ActionTimeoutMs));
    // What it leaves behind is what the next start must see through.
    QVERIFY(QFile::exists(lockPath()));
    QVERIFY(QFile::exists(socketPath()));

    QElapsedTimer taking;
    taking.start();
    Child next = start();
    waitUntilListening(next.get());
    if (QTest::currentTestFailed())
        return;
    qInfo("The next start took the list %lld ms after it was started.",
          static_cast<long long>(taking.elapsed()));
    handOver({}, offscreen);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(next->state(), QProcess::Running);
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
    QVERIFY(QDir().mkdir(workDir->filePath(QStringLiteral("other"))));
    QVERIFY(QFile::link(workDir->path(), workDir->filePath(QStringLiteral("link"))));
    Child first = start();
    waitUntilListening(first.get());
    if (QTest::currentTestFailed())
        return;

    Child second = makeChild(offscreen);
    second->setWorkingDirectory(workDir->filePath(secondFolder));
    second->start(QStringLiteral(TESSALDRIN_BINARY), QStringList());
    QVERIFY(second->waitForStarted(StartTimeoutMs));
    if (sameList) {
        QVERIFY(second->waitForFinished(StartTimeoutMs));
        QCOMPARE(second->exitCode(), 0);
    } else {
        // A list of its own: it runs beside the first.
        const QString otherLock =
            runtimeDir + QLatin1Char('/') +
            InstanceGuard::keyFor(workDir->filePath(QStringLiteral("other/settings.tsdat"))) +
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

    QTest::newRow("silent") << QByteArray() << true;
    QTest::newRow("garbage") << QByteArray("GET / HTTP/1.0\r\n\r\n") << true;
    QTest::newRow("10 MiB") << QByteArray("tessaldrin 1 show ") + QByteArray(10 << 20, 'a') << true;
    QTest::newRow("half a message, then silent") << QByteArray("tessaldrin 1 onecl") << true;
    QTest::newRow("half a message, then gone") << QByteArray("tessaldrin 1 onecl") << false;
    QTest::newRow("another version") << QByteArray("tessaldrin 2 oneclick\n") << true;
    QTest::newRow("unknown request") << QByteArray("tessaldrin 1 quit\n") << true;
    QTest::newRow("request with more after it")
        << QByteArray("tessaldrin 1 oneclick\ntessaldrin 1 oneclick\n") << true;
}

void TestSingleInstance::hostilePeersAreDropped()
{
    QFETCH(QByteArray, sent);
    QFETCH(bool, staysConnected);

    writeList(0);
    Child running = start();
    waitUntilListening(running.get());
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
    handOver({QStringLiteral("-oneclick")}, offscreen);
    if (QTest::currentTestFailed())
        return;
    // Without pauses the items start at the same time, in any order.
    const auto sorted = [](QStringList list) {
        list.sort();
        return list;
    };
    QTRY_COMPARE_WITH_TIMEOUT(sorted(whats(log)), sorted(manualRun), ActionTimeoutMs);

    if (staysConnected) {
        QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QLocalSocket::UnconnectedState, ActionTimeoutMs);
        QVERIFY(peer.readAll().isEmpty());
    }
    QTest::qWait(500);
    // Nothing was done for the peer: one run, the handed-over one.
    QCOMPARE(sorted(whats(log)), sorted(manualRun));
    QCOMPARE(running->state(), QProcess::Running);
    handOver({}, offscreen);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(running->state(), QProcess::Running);
}

void TestSingleInstance::otherUsersCannotConnect()
{
    if (::geteuid() != 0)
        QSKIP("Only root can start a process as another user here.");
    writeList(0);
    // Even with a umask that lets everyone in and a runtime directory that
    // others may pass, the socket admits its owner alone.
    Child running = start({}, offscreen, true);
    waitUntilListening(running.get());
    if (QTest::currentTestFailed())
        return;
    QVERIFY(QFile::setPermissions(runtimeDir, QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ExeGroup |
                                                  QFile::ExeOther));
    QFile::setPermissions(workDir->path(), QFileInfo(workDir->path()).permissions() |
                                               QFile::ExeGroup | QFile::ExeOther);

    struct stat info
    {
    };
    QCOMPARE(::stat(QFile::encodeName(socketPath()).constData(), &info), 0);
    QCOMPARE(info.st_mode & 077, 0u);

    const QString copy = session->filePath(QStringLiteral("peer"));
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

// ---- On a real display --------------------------------------------------

void TestSingleInstance::laterStartLoadsNoGuiLibraries_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("show") << QStringList();
    QTest::newRow("one-click") << QStringList{QStringLiteral("-oneclick")};
}

// Most of a later start's time would go to loading the GUI libraries, so the
// command does not link them: it hands the start over on its own and only
// becomes the full program, in the same process, when nothing takes it.
void TestSingleInstance::laterStartLoadsNoGuiLibraries()
{
    QFETCH(QStringList, arguments);
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), TESSALDRIN_BINARY});
    QVERIFY(readelf.waitForFinished(StartTimeoutMs));
    const QByteArray linked = readelf.readAllStandardOutput();
    QVERIFY2(linked.contains("[libQt6Core.so"), linked.constData());
    QVERIFY2(!linked.contains("[libQt6Gui.so") && !linked.contains("[libQt6Widgets.so"),
             linked.constData());

    writeList(1);
    // The dynamic loader names on stderr every library it loads.
    QProcessEnvironment traced = offscreen;
    traced.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    const auto startTraced = [&](const QStringList &arguments) {
        Child program = makeChild(traced);
        program->setProcessChannelMode(QProcess::SeparateChannels);
        program->setWorkingDirectory(workDir->path());
        program->start(QStringLiteral(TESSALDRIN_BINARY), arguments);
        return program;
    };

    // Alone on the list, the command becomes the program that holds it.
    Child running = startTraced({});
    waitUntilListening(running.get());
    if (QTest::currentTestFailed())
        return;
    QVERIFY(running->readAllStandardError().contains("file=libQt6Widgets.so"));

    Child later = startTraced(arguments);
    QVERIFY2(later->waitForFinished(StartTimeoutMs), "the later start did not end");
    QCOMPARE(later->exitStatus(), QProcess::NormalExit);
    QCOMPARE(later->exitCode(), 0);
    const QByteArray loaded = later->readAllStandardError();
    QVERIFY2(loaded.contains("file=libQt6Network.so"), loaded.constData());
    QVERIFY2(!loaded.contains("file=libQt6Gui.so") && !loaded.contains("file=libQt6Widgets.so"),
             "the later start loaded the GUI libraries");
    if (!arguments.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(whats(log), manualRun, 30000);
    QCOMPARE(running->state(), QProcess::Running);
}

// A command whose full program is missing says so instead of ending as if
// all were well, and leaves the list free.
void TestSingleInstance::commandWithoutTheFullProgramFails()
{
    const QString lonely = workDir->filePath(QStringLiteral("lonely"));
    QVERIFY(QDir().mkdir(lonely));
    const QString command = lonely + QStringLiteral("/tessaldrin");
    QVERIFY(QFile::copy(QStringLiteral(TESSALDRIN_BINARY), command));

    Child program = makeChild(offscreen);
    program->setProcessChannelMode(QProcess::SeparateChannels);
    program->setWorkingDirectory(workDir->path());
    program->start(command, {});
    QVERIFY2(program->waitForFinished(StartTimeoutMs), "the command did not end");
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 1);
    const QByteArray said = program->readAllStandardError();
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
    QVERIFY2(xvfb && trayer, "no display");
}

QString TestSingleInstance::tool(const QString &name, const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(desktop);
    process.start(name, arguments);
    if (!process.waitForFinished(ActionTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        qWarning() << name << arguments << "did not finish";
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

QStringList TestSingleInstance::searchWindows(const QStringList &criteria)
{
    QStringList ids;
    const QStringList lines =
        tool(QStringLiteral("xdotool"), QStringList{QStringLiteral("search")} + criteria)
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines)
        ids.append(hexId(line.trimmed()));
    return ids;
}

QString TestSingleInstance::mapState(const QString &window)
{
    static const QRegularExpression state(QStringLiteral("Map State: (\\w+)"));
    return state.match(tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}))
        .captured(1);
}

QRect TestSingleInstance::geometry(const QString &window)
{
    const QString info = tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    const auto value = [&info](const char *label) {
        const QRegularExpression pattern(QLatin1String(label) + QStringLiteral(":\\s+(-?\\d+)"));
        return pattern.match(info).captured(1).toInt();
    };
    return QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
                 value("Height"));
}

// Button 0 only moves the pointer.
void TestSingleInstance::click(const QPoint &at, int button)
{
    QStringList arguments{QStringLiteral("mousemove"), QString::number(at.x()),
                          QString::number(at.y())};
    if (button)
        arguments << QStringLiteral("click") << QString::number(button);
    tool(QStringLiteral("xdotool"), arguments);
}

void TestSingleInstance::keys(const QStringList &names)
{
    tool(QStringLiteral("xdotool"),
         QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50")} +
             names);
}

QString TestSingleInstance::mainWindow(QProcess *program)
{
    return searchWindows({QStringLiteral("--all"), QStringLiteral("--pid"),
                          QString::number(program->processId()), QStringLiteral("--name"),
                          QStringLiteral("^Tessaldrin v")})
        .value(0);
}

// Every window inside trayer's window: the tray icons of all programs and
// what trayer wraps them in.
QStringList TestSingleInstance::trayIcons()
{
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

void TestSingleInstance::openTrayMenu(QProcess *program, const QString &mainId)
{
    const QStringList ours = searchWindows(
        {QStringLiteral("--all"), QStringLiteral("--pid"), QString::number(program->processId())});
    QString icon;
    for (const QString &window : trayIcons()) {
        if (ours.contains(window))
            icon = window;
    }
    QVERIFY2(!icon.isEmpty(), "no tray icon of the program");
    click(geometry(icon).center(), 3);
    const auto popup = [&] {
        QStringList shown =
            searchWindows({QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                           QStringLiteral("--pid"), QString::number(program->processId())});
        shown.removeAll(mainId);
        shown.removeAll(icon);
        return shown.size() == 1;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(popup(), "the tray menu did not open", ActionTimeoutMs);
}

void TestSingleInstance::secondStartShowsTheHiddenWindow()
{
    requireDesktop();
    writeList(0);
    click(QPoint(1200, 100), 0);
    Child first = start({}, desktop);
    waitUntilListening(first.get());
    if (QTest::currentTestFailed())
        return;
    QString mainId;
    QTRY_VERIFY2_WITH_TIMEOUT(!(mainId = mainWindow(first.get())).isEmpty() &&
                                  mapState(mainId) == QLatin1String("IsViewable"),
                              "the main window did not show", StartTimeoutMs);
    const auto ownIcons = [&] {
        const QStringList ours = searchWindows({QStringLiteral("--all"), QStringLiteral("--pid"),
                                                QString::number(first->processId())});
        const QStringList inTray = trayIcons();
        return int(std::count_if(ours.begin(), ours.end(),
                                 [&](const QString &w) { return inTray.contains(w); }));
    };
    QTRY_COMPARE_WITH_TIMEOUT(ownIcons(), 1, StartTimeoutMs);
    const int inTrayBefore = int(trayIcons().size());

    // Hidden into the tray with the tray menu's "Show/Hide".
    openTrayMenu(first.get(), mainId);
    if (QTest::currentTestFailed())
        return;
    keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
    QTRY_COMPARE_WITH_TIMEOUT(mapState(mainId), QStringLiteral("IsUnMapped"), ActionTimeoutMs);

    QProcessEnvironment withId = desktop;
    withId.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QStringLiteral("menu-42_TIME123456"));
    QElapsedTimer second;
    second.start();
    handOver({}, withId);
    if (QTest::currentTestFailed())
        return;
    qInfo("The second start ended %lld ms after it was started.",
          static_cast<long long>(second.elapsed()));

    QTRY_COMPARE_WITH_TIMEOUT(mapState(mainId), QStringLiteral("IsViewable"), ActionTimeoutMs);
    // The window manager learns the time of the user's action through the
    // shown window.
    QTRY_COMPARE_WITH_TIMEOUT(
        tool(QStringLiteral("xprop"),
             {QStringLiteral("-id"), mainId, QStringLiteral("_NET_STARTUP_ID")})
            .trimmed(),
        QStringLiteral("_NET_STARTUP_ID(UTF8_STRING) = \"menu-42_TIME123456\""), ActionTimeoutMs);
    QCOMPARE(ownIcons(), 1);
    QCOMPARE(int(trayIcons().size()), inTrayBefore);
    QCOMPARE(searchWindows({QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                            QStringLiteral("^Tessaldrin v")})
                 .size(),
             1);
    QCOMPARE(first->state(), QProcess::Running);
}

void TestSingleInstance::itemAddedInTheRunningProgramIsKept()
{
    requireDesktop();
    writeList(0);
    const QStringList initial = storedLocations();
    click(QPoint(1200, 100), 0);
    Child first = start({}, desktop);
    waitUntilListening(first.get());
    if (QTest::currentTestFailed())
        return;
    QString mainId;
    QTRY_VERIFY2_WITH_TIMEOUT(!(mainId = mainWindow(first.get())).isEmpty() &&
                                  mapState(mainId) == QLatin1String("IsViewable"),
                              "the main window did not show", StartTimeoutMs);
    QTest::qWait(300);

    // "Program" is the leftmost of the four buttons with the add icon.
    const QString shot = workDir->filePath(QStringLiteral("window.png"));
    tool(QStringLiteral("import"),
         {QStringLiteral("-silent"), QStringLiteral("-window"), mainId, shot});
    const QImage add =
        QImage(QStringLiteral(":/files/files/Add.png")).convertToFormat(QImage::Format_ARGB32);
    const QPoint program = findIcon(QImage(shot).convertToFormat(QImage::Format_RGB32), add);
    QVERIFY2(program.x() >= 0, "no add button found");
    click(geometry(mainId).topLeft() + program + QPoint(add.width() / 2, add.height() / 2), 1);
    const QStringList addDialog{QStringLiteral("--all"),  QStringLiteral("--onlyvisible"),
                                QStringLiteral("--pid"),  QString::number(first->processId()),
                                QStringLiteral("--name"), QStringLiteral("^Add item\\.\\.\\.$")};
    QString dialog;
    QTRY_VERIFY2_WITH_TIMEOUT(!(dialog = searchWindows(addDialog).value(0)).isEmpty(),
                              "\"Add item...\" did not open", ActionTimeoutMs);
    const QString added = recordingScript(workDir->path(), QStringLiteral("added"), log);
    tool(QStringLiteral("xdotool"),
         {QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog});
    tool(QStringLiteral("xdotool"),
         {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), added});
    keys({QStringLiteral("Return")});
    QTRY_COMPARE_WITH_TIMEOUT(storedLocations(), QStringList{added} + initial, ActionTimeoutMs);

    // A second start neither reads nor writes the list.
    const QDateTime writtenAt = QFileInfo(configFilePath()).lastModified();
    handOver({}, desktop);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(QFileInfo(configFilePath()).lastModified(), writtenAt);

    // "File" is the menu bar's first entry and "Exit" its last.
    click(geometry(mainId).topLeft() + QPoint(15, 9), 1);
    QTest::qWait(500);
    keys({QStringLiteral("Up"), QStringLiteral("Return")});
    QVERIFY(first->waitForFinished(ActionTimeoutMs));
    QCOMPARE(first->exitCode(), 0);
    QCOMPARE(storedLocations(), QStringList{added} + initial);
}

int main(int argc, char *argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "--peer") == 0)
        return runAsPeer(argc, argv);
    QCoreApplication app(argc, argv);
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"
