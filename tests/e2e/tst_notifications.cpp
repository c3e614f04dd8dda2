// Runs the built program beside a notification service of the test's own
// (org.freedesktop.Notifications on a private bus) and, where a tray is
// needed, on a real X display (Xvfb) with a real tray host (trayer): failed
// starts must reach the user, also from the one-click start that quits at
// once.
#include "app/config.h"
#include "support/testsupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <csignal>
#include <sys/prctl.h>

namespace {

constexpr int StartTimeoutMs = 20000;
constexpr int ActionTimeoutMs = 10000;

const QStringList RequiredTools = {QStringLiteral("Xvfb"),    QStringLiteral("trayer"),
                                   QStringLiteral("xdotool"), QStringLiteral("xwininfo"),
                                   QStringLiteral("import"),  QStringLiteral("dbus-daemon")};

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
// A child process that is stopped whenever its owner goes.
using Child = std::unique_ptr<QProcess, ProcessStopper>;

Child makeChild(const QProcessEnvironment &environment)
{
    Child process(new QProcess);
    process->setProcessEnvironment(environment);
    // Should the test be killed, its servers go with it.
    process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    return process;
}

// An executable script that appends its arguments as one line to record.
QString recordingScript(const QString &path, const QString &record)
{
    TestSupport::writeFile(path, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + record.toUtf8() + "'\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QString hexId(const QString &decimal)
{
    return QStringLiteral("0x") + QString::number(decimal.toULong(), 16);
}

} // namespace

// Stands for the desktop's notification service and records what it is sent.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Received
    {
        QString appName;
        QString summary;
        QString body;
        QVariantMap hints;
    };
    QList<Received> received;

public slots:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon,
                const QString &summary, const QString &body, const QStringList &actions,
                const QVariantMap &hints, int expireTimeout)
    {
        Q_UNUSED(replacesId);
        Q_UNUSED(appIcon);
        Q_UNUSED(actions);
        Q_UNUSED(expireTimeout);
        received.append({appName, summary, body, hints});
        return uint(received.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion)
    {
        vendor = QStringLiteral("tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("fake");
    }
};

class TestNotifications : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void oneClickSwitchNotifiesThroughTheService();
    void oneClickSwitchWithoutFailuresNotifiesNothing();
    void oneClickSwitchWithoutServiceOrTrayWritesToStandardError();
    void trayRunNotifiesThroughTheService();
    void trayRunWithoutServiceShowsTheTrayBalloon();

private:
    void storeList(bool withFailure, qint32 pauseSec = 0);
    void startProgram(const QStringList &arguments, bool withService,
                      const QString &platform = QStringLiteral("xcb"));
    void waitForExit();

    QString tool(const QString &program, const QStringList &arguments);
    QStringList searchWindows(const QStringList &criteria);
    QStringList programWindows(bool onlyVisible);
    QString mapState(const QString &window);
    QRect geometry(const QString &window);
    QString trayIcon();
    QStringList otherShownWindows();
    void openTrayMenuAndRunOneClick();

    std::unique_ptr<QTemporaryDir> session;
    QProcessEnvironment environment;
    QString busAddress;
    Child xvfb;
    Child trayer;
    Child bus;
    QString panel;
    std::unique_ptr<FakeNotifications> service;

    std::unique_ptr<ScopedWorkingDirectory> workDir;
    Child program;
    QString mainId;
    QString record;
    QString missing;
};

void TestNotifications::initTestCase()
{
    QVERIFY2(QFile::exists(QStringLiteral(TESSALDRIN_BINARY)), TESSALDRIN_BINARY);
    for (const QString &name : RequiredTools) {
        QVERIFY2(!QStandardPaths::findExecutable(name).isEmpty(),
                 qPrintable(name + QStringLiteral(" is missing: run scripts/install-deps test")));
    }
    session = std::make_unique<QTemporaryDir>();
    QVERIFY(session->isValid());
    const QString root = session->path();
    for (const char *dir : {"bin", "home", "runtime", "bus"})
        QVERIFY(QDir(root).mkdir(QString::fromLatin1(dir)));
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Nothing reaches a real browser or the caller's desktop session.
    const QString xdgOpen = recordingScript(root + QStringLiteral("/bin/xdg-open"),
                                            root + QStringLiteral("/xdg-open.record"));
    const QString home = root + QStringLiteral("/home");
    environment.insert(QStringLiteral("PATH"),
                       root + QStringLiteral("/bin:") +
                           qEnvironmentVariable("PATH", QStringLiteral("/usr/bin:/bin")));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("BROWSER"), xdgOpen);
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + root + QStringLiteral("/no-session-bus"));

    // A session bus of our own. Its configuration names no service folders,
    // so nothing installed on this machine can be activated on it.
    const QString config = root + QStringLiteral("/bus.conf");
    QVERIFY(TestSupport::writeFile(
        config, "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig><type>session</type><listen>unix:dir=" +
                    root.toUtf8() +
                    "/bus</listen><auth>EXTERNAL</auth>"
                    "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                    "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n"));
    bus = makeChild(environment);
    bus->setStandardErrorFile(root + QStringLiteral("/bus.log"));
    bus->start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    QVERIFY2(bus->waitForStarted(StartTimeoutMs), qPrintable(bus->errorString()));
    QTRY_VERIFY2_WITH_TIMEOUT(bus->canReadLine() || bus->state() == QProcess::NotRunning,
                              TestSupport::readFile(root + QStringLiteral("/bus.log")).constData(),
                              StartTimeoutMs);
    busAddress = QString::fromUtf8(bus->readLine().trimmed());
    QVERIFY2(busAddress.startsWith(QLatin1String("unix:")), qPrintable(busAddress));

    service = std::make_unique<FakeNotifications>();
    QDBusConnection connection =
        QDBusConnection::connectToBus(busAddress, QStringLiteral("notifications"));
    QVERIFY2(connection.isConnected(), qPrintable(connection.lastError().message()));
    QVERIFY(connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                      service.get(), QDBusConnection::ExportAllSlots));
    QVERIFY(connection.registerService(QStringLiteral("org.freedesktop.Notifications")));

    xvfb = makeChild(environment);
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
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));

    trayer = makeChild(environment);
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
    QVERIFY(trayer->state() == QProcess::Running);
}

void TestNotifications::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(QStringLiteral("notifications"));
    service.reset();
    trayer.reset();
    xvfb.reset();
    bus.reset();
    session.reset();
}

void TestNotifications::init()
{
    QVERIFY2(xvfb && trayer && bus, "no display or no bus");
    workDir = std::make_unique<ScopedWorkingDirectory>();
    record = workDir->filePath(QStringLiteral("starts.record"));
    missing = workDir->filePath(QStringLiteral("gone/run"));
    service->received.clear();
}

void TestNotifications::cleanup()
{
    program.reset();
    mainId.clear();
    workDir.reset();
    resetConfig();
}

void TestNotifications::storeList(bool withFailure, qint32 pauseSec)
{
    resetConfig();
    AppConfig.launchList = {LaunchItem(
        QStringLiteral("Works"), recordingScript(workDir->filePath(QStringLiteral("tool")), record),
        ItemType::Program, LaunchMethod::Manual, QStringLiteral("ran"), QTime())};
    if (withFailure) {
        AppConfig.launchList.prepend(LaunchItem(QStringLiteral("Broken"), missing,
                                                ItemType::Program, LaunchMethod::Manual, QString(),
                                                QTime()));
    }
    AppConfig.browserType = BrowserType::Firefox;
    AppConfig.oneClickPauseSec = pauseSec;
    QVERIFY(saveConfig());
    resetConfig();
}

void TestNotifications::startProgram(const QStringList &arguments, bool withService,
                                     const QString &platform)
{
    QProcessEnvironment env = environment;
    if (withService)
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    program = makeChild(env);
    program->setWorkingDirectory(workDir->path());
    program->start(QStringLiteral(TESSALDRIN_BINARY), arguments);
    QVERIFY2(program->waitForStarted(StartTimeoutMs), qPrintable(program->errorString()));
}

// Keeps this thread's events flowing meanwhile: the fake service answers
// from here, and the program waits for its answer.
void TestNotifications::waitForExit()
{
    QTRY_VERIFY_WITH_TIMEOUT(program->state() == QProcess::NotRunning, StartTimeoutMs);
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 0);
}

QString TestNotifications::tool(const QString &name, const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(name, arguments);
    if (!process.waitForFinished(ActionTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

QStringList TestNotifications::searchWindows(const QStringList &criteria)
{
    QStringList ids;
    const QStringList lines =
        tool(QStringLiteral("xdotool"), QStringList{QStringLiteral("search")} + criteria)
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines)
        ids.append(hexId(line.trimmed()));
    return ids;
}

QStringList TestNotifications::programWindows(bool onlyVisible)
{
    QStringList criteria{QStringLiteral("--all")};
    if (onlyVisible)
        criteria.append(QStringLiteral("--onlyvisible"));
    criteria << QStringLiteral("--pid") << QString::number(program->processId());
    return searchWindows(criteria);
}

QString TestNotifications::mapState(const QString &window)
{
    static const QRegularExpression state(QStringLiteral("Map State: (\\w+)"));
    return state.match(tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}))
        .captured(1);
}

QRect TestNotifications::geometry(const QString &window)
{
    const QString info = tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    const auto value = [&info](const char *label) {
        const QRegularExpression pattern(QLatin1String(label) + QStringLiteral(":\\s+(-?\\d+)"));
        return pattern.match(info).captured(1).toInt();
    };
    return QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
                 value("Height"));
}

// The program's window that sits inside trayer's window.
QString TestNotifications::trayIcon()
{
    static const QRegularExpression id(QStringLiteral("^\\s*(0x[0-9a-f]+)"),
                                       QRegularExpression::MultilineOption);
    QStringList inTray;
    auto matches = id.globalMatch(
        tool(QStringLiteral("xwininfo"), {QStringLiteral("-tree"), QStringLiteral("-id"), panel}));
    while (matches.hasNext())
        inTray.append(matches.next().captured(1));
    inTray.removeAll(panel);
    for (const QString &window : programWindows(false)) {
        if (inTray.contains(window))
            return window;
    }
    return QString();
}

// The program's shown windows besides the main window and the tray icon.
QStringList TestNotifications::otherShownWindows()
{
    QStringList shown = programWindows(true);
    shown.removeAll(mainId);
    shown.removeAll(trayIcon());
    return shown;
}

void TestNotifications::openTrayMenuAndRunOneClick()
{
    QTRY_VERIFY2_WITH_TIMEOUT(
        !(mainId = searchWindows({QStringLiteral("--all"), QStringLiteral("--pid"),
                                  QString::number(program->processId()), QStringLiteral("--name"),
                                  QStringLiteral("^Tessaldrin v")})
                       .value(0))
                .isEmpty() &&
            mapState(mainId) == QLatin1String("IsViewable"),
        "the main window did not show", StartTimeoutMs);
    QString icon;
    QTRY_VERIFY2_WITH_TIMEOUT(!(icon = trayIcon()).isEmpty() &&
                                  mapState(icon) == QLatin1String("IsViewable"),
                              "the tray icon was not embedded", StartTimeoutMs);
    const QPoint at = geometry(icon).center();
    tool(QStringLiteral("xdotool"),
         {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
          QStringLiteral("click"), QStringLiteral("3")});
    QTRY_VERIFY2_WITH_TIMEOUT(otherShownWindows().size() == 1, "the tray menu did not open",
                              ActionTimeoutMs);
    // The menu's first entry is "One-click launch".
    tool(QStringLiteral("xdotool"),
         {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50"),
          QStringLiteral("Down"), QStringLiteral("Return")});
}

void TestNotifications::oneClickSwitchNotifiesThroughTheService()
{
    storeList(true);
    startProgram({QStringLiteral("-oneclick")}, true);
    waitForExit();

    QCOMPARE(TestSupport::readFile(record), QByteArray("ran\n"));
    // Sent before the program went: the call waits for the service.
    QCOMPARE(service->received.size(), 1);
    const FakeNotifications::Received &got = service->received.first();
    QCOMPARE(got.appName, QStringLiteral("Tessaldrin"));
    QCOMPARE(got.summary, QStringLiteral("Tessaldrin"));
    QCOMPARE(got.body, QStringLiteral("1 of 2 items could not be started:\n"
                                      "Broken: program not found: ") +
                           missing);
}

void TestNotifications::oneClickSwitchWithoutFailuresNotifiesNothing()
{
    storeList(false);
    startProgram({QStringLiteral("-oneclick")}, true);
    waitForExit();

    QCOMPARE(TestSupport::readFile(record), QByteArray("ran\n"));
    QTest::qWait(300);
    QVERIFY(service->received.isEmpty());
}

// Neither a tray (offscreen) nor a service: the text goes to standard error.
void TestNotifications::oneClickSwitchWithoutServiceOrTrayWritesToStandardError()
{
    storeList(true);
    startProgram({QStringLiteral("-oneclick")}, false, QStringLiteral("offscreen"));
    waitForExit();

    const QString errors = QString::fromUtf8(program->readAllStandardError());
    QVERIFY2(errors.contains(QStringLiteral("Tessaldrin: 1 of 2 items could not be started:\n"
                                            "Broken: program not found: ") +
                             missing),
             qPrintable(errors));
    // The journal's warning for the failed start, and its line for the other.
    QVERIFY2(errors.contains(QStringLiteral(" one-click program ") + missing +
                             QStringLiteral(": not started: program not found: ") + missing),
             qPrintable(errors));
    QVERIFY(service->received.isEmpty());
}

void TestNotifications::trayRunNotifiesThroughTheService()
{
    storeList(true);
    startProgram({}, true);
    openTrayMenuAndRunOneClick();
    if (QTest::currentTestFailed())
        return;

    QTRY_COMPARE_WITH_TIMEOUT(service->received.size(), 1, ActionTimeoutMs);
    QCOMPARE(service->received.first().body,
             QStringLiteral("1 of 2 items could not be started:\nBroken: program not found: ") +
                 missing);
    QTRY_COMPARE_WITH_TIMEOUT(TestSupport::readFile(record), QByteArray("ran\n"), ActionTimeoutMs);
}

// Qt draws the tray's own balloon where the desktop has no service.
void TestNotifications::trayRunWithoutServiceShowsTheTrayBalloon()
{
    storeList(true);
    startProgram({}, false);
    openTrayMenuAndRunOneClick();
    if (QTest::currentTestFailed())
        return;

    // The menu closes, the balloon opens.
    QString balloon;
    QTRY_VERIFY2_WITH_TIMEOUT(!(balloon = otherShownWindows().value(0)).isEmpty() &&
                                  otherShownWindows().size() == 1 &&
                                  geometry(balloon).height() > 40,
                              "no balloon appeared", ActionTimeoutMs);
    const QString shot = QStringLiteral(TESSALDRIN_E2E_OUTPUT_DIR "/notification-balloon.png");
    QFile::remove(shot);
    tool(QStringLiteral("import"),
         {QStringLiteral("-silent"), QStringLiteral("-window"), QStringLiteral("root"), shot});
    QVERIFY(QFile::exists(shot));
    QVERIFY(service->received.isEmpty());
}

QTEST_GUILESS_MAIN(TestNotifications)
#include "tst_notifications.moc"
