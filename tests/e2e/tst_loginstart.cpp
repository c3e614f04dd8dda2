// Start at login as a desktop session does it: the built program writes its
// autostart entry from the File menu, and the session then runs the entry's
// Exec line in its Path. On an X display of the test's own (Xvfb, openbox)
// with a StatusNotifier watcher and host of the test's own on a private bus,
// the program must stay in the tray, run its one-click launch and keep
// scheduling.
#include "app/config.h"
#include "e2esupport.h"
#include "fakestatusnotifier.h"
#include "support/recordingscript.h"
#include "support/testsupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <functional>
#include <memory>

using namespace E2E;

namespace {

// Waits, this thread's events flowing, until done() holds or timeoutMs of
// real time have passed. QTRY counts its steps rather than the time, and a
// look that runs tools on the display can take long on a loaded machine.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    return QTest::qWaitFor(done, timeoutMs);
}

const QString BusName = QStringLiteral("loginwatcher");

// The Exec line as the session reads it: the string escapes first, then
// the arguments, quoted or not.
QStringList execArguments(const QString &value)
{
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value.at(i) == u'\\' && i + 1 < value.size()) {
            const QChar next = value.at(++i);
            unescaped += next == u's' ? QChar(u' ') : next;
        } else {
            unescaped += value.at(i);
        }
    }
    QStringList arguments;
    QString current;
    bool quoted = false;
    bool any = false;
    for (qsizetype i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped.at(i);
        if (quoted && c == u'\\' && i + 1 < unescaped.size()) {
            current += unescaped.at(++i);
        } else if (c == u'"') {
            quoted = !quoted;
            any = true;
        } else if (c == u' ' && !quoted) {
            if (any || !current.isEmpty())
                arguments.append(current);
            current.clear();
            any = false;
        } else {
            current += c;
        }
    }
    if (any || !current.isEmpty())
        arguments.append(current);
    return arguments.replaceInStrings(QStringLiteral("%%"), QStringLiteral("%"));
}

QString entryValue(const QByteArray &entry, const QString &key)
{
    for (const QByteArray &line : entry.split('\n')) {
        if (line.startsWith(key.toUtf8() + '='))
            return QString::fromUtf8(line.mid(key.size() + 1));
    }
    return QString();
}

} // namespace

class TestLoginStart : public TestCase
{
    Q_OBJECT

public:
    ~TestLoginStart() override;

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startedAsTheSessionStartsItStaysInTheTrayAndSchedules();

private:
    QProcessEnvironment environment() const;
    QString entryPath() const;
    void chooseFileEntry(const QString &key);

    std::unique_ptr<SessionBus> bus;
    std::unique_ptr<DisplaySession> display;
    std::unique_ptr<FakeStatusNotifierWatcher> watcher;
    QString configHome;
    QString mainId;
};

TestLoginStart::~TestLoginStart()
{
    QDBusConnection::disconnectFromBus(BusName);
}

void TestLoginStart::initTestCase()
{
    TestCase::initTestCase();
    if (QTest::currentTestFailed())
        return;
    requireTools({QStringLiteral("desktop-file-validate")});
    if (QTest::currentTestFailed())
        return;
    bus = std::make_unique<SessionBus>(home->environment(), home->path());
    bus->start();
    if (QTest::currentTestFailed())
        return;
    QDBusConnection connection = QDBusConnection::connectToBus(bus->address(), BusName);
    QVERIFY2(connection.isConnected(), qPrintable(connection.lastError().message()));
    watcher = std::make_unique<FakeStatusNotifierWatcher>();
    display = std::make_unique<DisplaySession>(home->environment(), home->path());
    display->start(DisplaySession::WindowManager);
}

void TestLoginStart::init()
{
    QVERIFY2(display && display->isUp() && bus && bus->isUp(), "no display or no bus");
    TestCase::init();
    configHome = sandbox->filePath(QStringLiteral("config"));
    watcher->withdraw();
    QVERIFY(watcher->serveOn(QDBusConnection(BusName), true));
}

void TestLoginStart::cleanup()
{
    TestCase::cleanup();
    if (watcher)
        watcher->withdraw();
}

QProcessEnvironment TestLoginStart::environment() const
{
    QProcessEnvironment env = display->environment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->address());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    return env;
}

QString TestLoginStart::entryPath() const
{
    const QStringList entries =
        QDir(configHome + QStringLiteral("/autostart"))
            .entryList({QStringLiteral("tessaldrin-*.desktop")}, QDir::Files);
    return entries.size() == 1 ? configHome + QStringLiteral("/autostart/") + entries.first()
                               : QString();
}

// Alt+F, then the entry's access key, in the main window.
void TestLoginStart::chooseFileEntry(const QString &key)
{
    display->tool(QStringLiteral("xdotool"),
                  {QStringLiteral("windowactivate"), QStringLiteral("--sync"), mainId});
    display->keys({QStringLiteral("alt+f"), key});
}

void TestLoginStart::startedAsTheSessionStartsItStaysInTheTrayAndSchedules()
{
    // A manual item for the one-click launch, a scheduled one a few seconds
    // after the start on the faked clock.
    const QString ran = sandbox->filePath(QStringLiteral("manual.record"));
    const QString scheduled = sandbox->filePath(QStringLiteral("scheduled.record"));
    const QDateTime clockStart(QDate(2026, 3, 2), QTime(11, 59, 56));
    Configuration config;
    config.launchList = {
        LaunchItem(QStringLiteral("Manual"),
                   RecordingScript(ran).writeTo(sandbox->filePath(QStringLiteral("manual"))),
                   ItemType::Program, LaunchMethod::Manual, QStringLiteral("ran"), QTime()),
        LaunchItem(QStringLiteral("Noon"),
                   RecordingScript(scheduled).writeTo(sandbox->filePath(QStringLiteral("noon"))),
                   ItemType::Program, LaunchMethod::Scheduled, QStringLiteral("noon"),
                   QTime(12, 0))};
    config.browserType = BrowserType::Firefox;
    QVERIFY(saveConfig(config));
    // Another program's entry, which nothing here may touch.
    QVERIFY(QDir().mkpath(configHome + QStringLiteral("/autostart")));
    const QString neighbour = configHome + QStringLiteral("/autostart/other.desktop");
    const QByteArray neighbourText = "[Desktop Entry]\nType=Application\nName=O\nExec=o\n";
    QVERIFY(TestSupport::writeFile(neighbour, neighbourText));

    // Turned on from the File menu of a program started by hand.
    program = startProgram(environment(), sandbox->path());
    display->waitForMainWindow(program->processId(), &mainId);
    if (QTest::currentTestFailed())
        return;
    chooseFileEntry(QStringLiteral("l"));
    QTRY_VERIFY_WITH_TIMEOUT(!entryPath().isEmpty(), ActionTimeoutMs);
    chooseFileEntry(QStringLiteral("r"));
    QTRY_VERIFY_WITH_TIMEOUT(TestSupport::readFile(entryPath()).contains(" -oneclick\n"),
                             ActionTimeoutMs);
    const QString entry = entryPath();
    const QByteArray text = TestSupport::readFile(entry);
    const QString folder = QDir(sandbox->path()).absolutePath();
    QCOMPARE(text, "[Desktop Entry]\n"
                   "Type=Application\n"
                   "Name=Tessaldrin\n"
                   "Comment=Starts Tessaldrin in the tray with the list in " +
                       folder.toUtf8() +
                       "\n"
                       "Icon=tessaldrin\n"
                       "Exec=" +
                       QFileInfo(programPath()).absoluteFilePath().toUtf8() +
                       " --hidden -oneclick\n"
                       "Path=" +
                       folder.toUtf8() +
                       "\n"
                       "Terminal=false\n"
                       "X-GNOME-Autostart-Delay=5\n"
                       "X-KDE-autostart-after=panel\n"
                       "X-LXQt-Need-Tray=true\n");
    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"), {entry});
    QVERIFY(validate.waitForFinished(30000));
    QVERIFY2(validate.exitCode() == 0, validate.readAll().constData());
    chooseFileEntry(QStringLiteral("x"));
    waitForExit(program.get());
    program.reset();
    QVERIFY(!QFile::exists(ran));

    // The session's start: Exec run in Path, on the faked clock.
    const QStringList exec = execArguments(entryValue(text, QStringLiteral("Exec")));
    QVERIFY(exec.size() >= 2);
    watcher->items.clear();
    program = startProgram(withFakedClock(environment(), clockStart),
                           entryValue(text, QStringLiteral("Path")), exec.mid(1),
                           {QProcess::SeparateChannels}, exec.first());
    QVERIFY2(program->waitForStarted(StartTimeoutMs), qPrintable(program->errorString()));
    bool everShown = false;
    const auto windowShown = [&] {
        const QString window = display->mainWindow(program->processId());
        everShown = everShown ||
                    (!window.isEmpty() && display->mapState(window) == QLatin1String("IsViewable"));
        return everShown;
    };
    QVERIFY2(waitFor([&] { return !watcher->items.isEmpty() || windowShown(); }, StartTimeoutMs),
             "no icon registered");
    QVERIFY2(waitFor([&] { return TestSupport::readFile(ran) == "ran\n" || windowShown(); },
                     StartTimeoutMs),
             "the one-click launch did not run");
    // Noon comes within a pass of the scheduler after the clock reaches it.
    QVERIFY2(waitFor([&] { return TestSupport::readFile(scheduled) == "noon\n" || windowShown(); },
                     StartTimeoutMs + 15000),
             "the scheduled item did not start");
    QVERIFY2(!everShown, "the window showed though a tray was there");
    QVERIFY(!watcher->items.isEmpty());
    QCOMPARE(TestSupport::readFile(ran), QByteArray("ran\n"));
    QCOMPARE(program->state(), QProcess::Running);

    // Turned off again from the window, brought out of the tray.
    const FakeStatusNotifierWatcher::Item item = watcher->items.last();
    QDBusMessage activate = QDBusMessage::createMethodCall(
        item.service, item.path, QStringLiteral("org.kde.StatusNotifierItem"),
        QStringLiteral("Activate"));
    activate.setArguments({0, 0});
    QDBusConnection(BusName).asyncCall(activate);
    display->waitForMainWindow(program->processId(), &mainId);
    if (QTest::currentTestFailed())
        return;
    chooseFileEntry(QStringLiteral("l"));
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(entry), ActionTimeoutMs);
    QCOMPARE(TestSupport::readFile(neighbour), neighbourText);
}

QTEST_GUILESS_MAIN(TestLoginStart)
#include "tst_loginstart.moc"
