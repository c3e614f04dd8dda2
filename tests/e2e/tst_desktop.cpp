// Runs the built program on a real X display (Xvfb) under a real window
// manager (openbox) beside a real tray host (trayer) and works it as a user
// would, with the mouse and the keyboard through xdotool. Nothing it starts
// can reach a real browser: xdg-open and $BROWSER are a recording script, the
// session bus leads nowhere, and the configured Firefox is a script too.
#include "app/config.h"
#include "support/testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>

namespace {

// Generous: the suite shares two cores, and X servers start slowly there.
constexpr int StartTimeoutMs = 20000;
constexpr int ActionTimeoutMs = 10000;

const QStringList RequiredTools = {QStringLiteral("Xvfb"),     QStringLiteral("openbox"),
                                   QStringLiteral("trayer"),   QStringLiteral("xdotool"),
                                   QStringLiteral("xwininfo"), QStringLiteral("xprop"),
                                   QStringLiteral("import")};

// Everything the tests press, released again before each test: a key or
// button left down (by a tool that was ended while it pressed, or whose
// release went to a window that had gone) would close every menu opened
// later on this display at once.
const QStringList KeysUsed = {QStringLiteral("Up"), QStringLiteral("Down"),
                              QStringLiteral("Return")};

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

Child makeChild(const QProcessEnvironment &environment)
{
    Child process(new QProcess);
    process->setProcessEnvironment(environment);
    // Should the test itself be killed (a CTest time-out), its X server and
    // tray host go with it instead of lingering.
    process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    return process;
}

void writeScript(const QString &path, const QByteArray &body)
{
    TestSupport::writeFile(path, "#!/bin/sh\n" + body);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A script that appends its arguments, as one line, to record.
QString recordingScript(const QString &path, const QString &record)
{
    writeScript(path, "printf '%s\\n' \"$*\" >> '" + record.toUtf8() + "'\n");
    return path;
}

QString hexId(const QString &decimal)
{
    return QStringLiteral("0x") + QString::number(decimal.toULong(), 16);
}

QString describe(const LaunchItem &item)
{
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(item.title)
        .arg(qint32(item.type))
        .arg(qint32(item.method))
        .arg(item.location, item.args);
}

// The launch list as the program stored it in the working directory.
QList<LaunchItem> storedItems()
{
    QByteArray bytes = TestSupport::readFile(configFilePath());
    QDataStream stream(&bytes, QIODevice::ReadOnly);
    Configuration stored;
    readConfig(stream, stored);
    return stored.launchList;
}

QStringList storedDescriptions()
{
    QStringList result;
    for (const LaunchItem &item : storedItems())
        result.append(describe(item));
    return result;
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

// Top left corners of every place where icon is drawn in image, from left
// to right.
QList<QPoint> findIcon(const QImage &image, const QImage &icon)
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
    return found;
}

} // namespace

class TestDesktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void trayIconIsEmbeddedInTheTray();
    void trayShowHideHidesAndShowsTheWindow();
    void trayShowHideBringsBackAMinimizedWindow();
    void trayOneClickLaunchStartsTheManualItems();
    void programButtonAddsTypedItemAtTheTop();
    void fileExitSavesAndEndsWithZero();

private:
    QString tool(const QString &program, const QStringList &arguments);
    QStringList searchWindows(const QStringList &criteria);
    QStringList programWindows(bool onlyVisible);
    QString mapState(const QString &window);
    QString property(const QString &window, const QString &name);
    void releaseEverything();
    QRect geometry(const QString &window);
    void click(const QPoint &at, int button);
    void keys(const QStringList &names);
    void screenshot(const QString &window, const QString &path);

    QString mainWindow();
    QString trayIcon();
    QString popup();
    void waitForTrayIcon(QString *icon);
    void openTrayMenu();
    void chooseShowHide();

    // Whether the last tool ended with an error (a search that finds
    // nothing does too).
    bool lastToolFailed = false;
    std::unique_ptr<QTemporaryDir> session;
    QProcessEnvironment environment;
    Child xvfb;
    Child windowManager;
    Child trayer;
    QString panel; // trayer's window, which takes in the tray icons

    std::unique_ptr<ScopedWorkingDirectory> workDir;
    Child program;
    QString mainId;
    QStringList initialItems;
    QString xdgOpenRecord;
};

void TestDesktop::initTestCase()
{
    QVERIFY2(QFile::exists(QStringLiteral(TESSALDRIN_BINARY)), TESSALDRIN_BINARY);
    for (const QString &name : RequiredTools) {
        QVERIFY2(!QStandardPaths::findExecutable(name).isEmpty(),
                 qPrintable(name + QStringLiteral(" is missing; the end-to-end tests need Xvfb, "
                                                  "trayer, xdotool, x11-utils and imagemagick: "
                                                  "run scripts/install-deps test")));
    }
    TestSupport::initResources();

    session = std::make_unique<QTemporaryDir>();
    QVERIFY(session->isValid());
    const QString root = session->path();
    for (const char *dir : {"bin", "home", "runtime"})
        QVERIFY(QDir(root).mkdir(QString::fromLatin1(dir)));
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Qt's xcb platform opens URLs through xdg-open, with $BROWSER as a
    // fallback; both only write down what they were asked to open.
    xdgOpenRecord = root + QStringLiteral("/xdg-open.record");
    const QString xdgOpen = recordingScript(root + QStringLiteral("/bin/xdg-open"), xdgOpenRecord);

    // Nothing from the caller's desktop session reaches the children: a
    // home of their own, no session bus (so no portal), our own display.
    const QString home = root + QStringLiteral("/home");
    environment.insert(QStringLiteral("PATH"),
                       root + QStringLiteral("/bin:") +
                           qEnvironmentVariable("PATH", QStringLiteral("/usr/bin:/bin")));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + root + QStringLiteral("/no-session-bus"));
    environment.insert(QStringLiteral("BROWSER"), xdgOpen);
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

    // -displayfd picks a free display number and writes it to stdout once
    // the server accepts clients.
    xvfb = makeChild(environment);
    xvfb->setStandardErrorFile(root + QStringLiteral("/xvfb.log"));
    xvfb->start(QStringLiteral("Xvfb"),
                {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                 QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                 QStringLiteral("tcp"), QStringLiteral("-noreset"),
                 // xdotool presses and releases every key itself; on a busy
                 // machine a release that comes late must not turn into
                 // repeated presses that move through a menu.
                 QStringLiteral("-r")});
    QVERIFY2(xvfb->waitForStarted(StartTimeoutMs), qPrintable(xvfb->errorString()));
    QTRY_VERIFY2_WITH_TIMEOUT(xvfb->canReadLine() || xvfb->state() == QProcess::NotRunning,
                              TestSupport::readFile(root + QStringLiteral("/xvfb.log")).constData(),
                              StartTimeoutMs);
    bool numbered = false;
    const int display = xvfb->readLine().trimmed().toInt(&numbered);
    QVERIFY2(numbered && xvfb->state() == QProcess::Running,
             TestSupport::readFile(root + QStringLiteral("/xvfb.log")).constData());
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));

    // A window manager of the kind users have: minimizing from the title
    // bar, withdrawing and mapping go through it as on a desktop.
    windowManager = makeChild(environment);
    windowManager->setProcessChannelMode(QProcess::MergedChannels);
    windowManager->setStandardOutputFile(root + QStringLiteral("/openbox.log"));
    windowManager->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    QVERIFY2(windowManager->waitForStarted(StartTimeoutMs),
             qPrintable(windowManager->errorString()));
    QTRY_VERIFY2_WITH_TIMEOUT(
        property(QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK"))
                .contains(QLatin1String("window id")) ||
            windowManager->state() == QProcess::NotRunning,
        TestSupport::readFile(root + QStringLiteral("/openbox.log")).constData(), StartTimeoutMs);
    QVERIFY2(windowManager->state() == QProcess::Running,
             TestSupport::readFile(root + QStringLiteral("/openbox.log")).constData());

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
    QVERIFY2(trayer->state() == QProcess::Running,
             TestSupport::readFile(root + QStringLiteral("/trayer.log")).constData());
}

void TestDesktop::cleanupTestCase()
{
    trayer.reset();
    windowManager.reset();
    xvfb.reset();
    session.reset();
}

void TestDesktop::init()
{
    QVERIFY2(xvfb && trayer, "no display");
    workDir = std::make_unique<ScopedWorkingDirectory>();
    const QString dir = workDir->path();
    QFile::remove(xdgOpenRecord);

    resetConfig();
    AppConfig.launchList = {
        LaunchItem(
            QStringLiteral("Alpha"),
            recordingScript(dir + QStringLiteral("/alpha"), dir + QStringLiteral("/alpha.record")),
            ItemType::Program, LaunchMethod::Manual, QStringLiteral("one two"), QTime()),
        LaunchItem(QStringLiteral("Start page"),
                   QStringLiteral("https://www.example.org/start?x=1"), ItemType::Website,
                   LaunchMethod::Manual, QString(), QTime()),
        // Half a day away, so the scheduler leaves it alone meanwhile.
        LaunchItem(QStringLiteral("Nightly"),
                   recordingScript(dir + QStringLiteral("/nightly"),
                                   dir + QStringLiteral("/nightly.record")),
                   ItemType::Program, LaunchMethod::Scheduled, QString(),
                   QTime(QTime::currentTime().addSecs(12 * 3600).hour(), 0)),
        LaunchItem(
            QStringLiteral("Beta"),
            recordingScript(dir + QStringLiteral("/beta"), dir + QStringLiteral("/beta.record")),
            ItemType::Program, LaunchMethod::Manual, QString(), QTime()),
    };
    AppConfig.browserType = BrowserType::Firefox;
    AppConfig.browserPath =
        recordingScript(dir + QStringLiteral("/firefox"), dir + QStringLiteral("/firefox.record"));
    AppConfig.oneClickPauseSec = 0;
    QVERIFY(saveConfig());
    resetConfig();
    initialItems = storedDescriptions();

    releaseEverything();
    // The pointer rests outside the window, so no hover or tool tip changes
    // what the window looks like.
    click(QPoint(1200, 100), 0);

    program = makeChild(environment);
    program->setWorkingDirectory(dir);
    program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program->start(QStringLiteral(TESSALDRIN_BINARY), QStringList());
    QVERIFY2(program->waitForStarted(StartTimeoutMs), qPrintable(program->errorString()));
    QTRY_VERIFY2_WITH_TIMEOUT(!(mainId = mainWindow()).isEmpty() &&
                                  mapState(mainId) == QLatin1String("IsViewable"),
                              "the main window did not show", StartTimeoutMs);
}

void TestDesktop::cleanup()
{
    program.reset();
    mainId.clear();
    workDir.reset();
    resetConfig();
}

QString TestDesktop::tool(const QString &name, const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(name, arguments);
    if (!process.waitForFinished(ActionTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        qWarning() << name << arguments << "did not finish";
        return QString();
    }
    lastToolFailed = process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0;
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Window ids as xwininfo writes them.
QStringList TestDesktop::searchWindows(const QStringList &criteria)
{
    QStringList ids;
    const QStringList lines =
        tool(QStringLiteral("xdotool"), QStringList{QStringLiteral("search")} + criteria)
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines)
        ids.append(hexId(line.trimmed()));
    return ids;
}

QStringList TestDesktop::programWindows(bool onlyVisible)
{
    QStringList criteria{QStringLiteral("--all")};
    if (onlyVisible)
        criteria.append(QStringLiteral("--onlyvisible"));
    criteria << QStringLiteral("--pid") << QString::number(program->processId());
    return searchWindows(criteria);
}

QString TestDesktop::mapState(const QString &window)
{
    static const QRegularExpression state(QStringLiteral("Map State: (\\w+)"));
    return state.match(tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}))
        .captured(1);
}

// The value of a property as xprop writes it, after the name; empty when
// the window does not have it. "-root" stands for the root window.
QString TestDesktop::property(const QString &window, const QString &name)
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
    const qsizetype start = line.indexOf(QLatin1Char(')'));
    return start < 0 ? line : line.mid(start + 1).trimmed();
}

void TestDesktop::releaseEverything()
{
    QStringList arguments{QStringLiteral("keyup")};
    arguments += KeysUsed;
    for (const char *button : {"1", "2", "3"})
        arguments << QStringLiteral("mouseup") << QString::fromLatin1(button);
    tool(QStringLiteral("xdotool"), arguments);
}

// Where the window is on the screen.
QRect TestDesktop::geometry(const QString &window)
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
void TestDesktop::click(const QPoint &at, int button)
{
    QStringList arguments{QStringLiteral("mousemove"), QString::number(at.x()),
                          QString::number(at.y())};
    if (button)
        arguments << QStringLiteral("click") << QString::number(button);
    tool(QStringLiteral("xdotool"), arguments);
    // A press without its release would disturb every later test.
    if (lastToolFailed)
        releaseEverything();
    QVERIFY2(!lastToolFailed, "xdotool could not move or click");
}

void TestDesktop::keys(const QStringList &names)
{
    tool(QStringLiteral("xdotool"),
         QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50")} +
             names);
    if (lastToolFailed)
        releaseEverything();
    QVERIFY2(!lastToolFailed, "xdotool could not type the keys");
}

void TestDesktop::screenshot(const QString &window, const QString &path)
{
    QFile::remove(path);
    tool(QStringLiteral("import"),
         {QStringLiteral("-silent"), QStringLiteral("-window"), window, path});
}

QString TestDesktop::mainWindow()
{
    return searchWindows({QStringLiteral("--all"), QStringLiteral("--pid"),
                          QString::number(program->processId()), QStringLiteral("--name"),
                          QStringLiteral("^Tessaldrin v")})
        .value(0);
}

// The program's window that sits inside trayer's window, if there is one.
QString TestDesktop::trayIcon()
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

// The program's open menu: a shown window that passes the window manager by
// (override-redirect), belongs to the main window (transient for it) and is
// not a tool tip. Qt marks its menus as normal windows, so their type alone
// does not tell; the tray icon's tool tip, shown whenever the pointer rests
// on the icon, and the embedded icon itself are not taken for one.
QString TestDesktop::popup()
{
    static const QRegularExpression overrideRedirect(
        QStringLiteral("Override Redirect State: yes"));
    for (const QString &window : programWindows(true)) {
        if (window == mainId)
            continue;
        const QString type = property(window, QStringLiteral("_NET_WM_WINDOW_TYPE"));
        if (type.contains(QLatin1String("TOOLTIP")) ||
            type.contains(QLatin1String("_KDE_NET_WM_WINDOW_TYPE_OVERRIDE")))
            continue;
        static const QRegularExpression id(QStringLiteral("0x[0-9a-f]+"));
        if (id.match(property(window, QStringLiteral("WM_TRANSIENT_FOR"))).captured() != mainId)
            continue;
        if (overrideRedirect
                .match(tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}))
                .hasMatch())
            return window;
    }
    return QString();
}

// Waits until the icon sits in the tray where it stays. trayer, asked to be
// as wide as its icons and aligned right, grows and moves its window after
// taking an icon in; a click aimed where the icon was a moment before lands
// beside it.
void TestDesktop::waitForTrayIcon(QString *icon)
{
    QRect lastIcon;
    QRect lastPanel;
    const auto settled = [&] {
        *icon = trayIcon();
        if (icon->isEmpty() || mapState(*icon) != QLatin1String("IsViewable"))
            return false;
        const QRect inTray = geometry(*icon);
        const QRect tray = geometry(panel);
        const bool still = inTray == lastIcon && tray == lastPanel;
        lastIcon = inTray;
        lastPanel = tray;
        return still && tray.contains(inTray) && inTray.width() > 1 && inTray.height() > 1;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(settled(), "the tray icon was not embedded into trayer's window",
                              StartTimeoutMs);
}

void TestDesktop::openTrayMenu()
{
    QString icon;
    waitForTrayIcon(&icon);
    if (QTest::currentTestFailed())
        return;
    click(geometry(icon).center(), 3);
    QTRY_VERIFY2_WITH_TIMEOUT(!popup().isEmpty(), "the tray menu did not open", ActionTimeoutMs);
}

// The menu reads "One-click launch", a separator, "Show/Hide".
void TestDesktop::chooseShowHide()
{
    openTrayMenu();
    if (QTest::currentTestFailed())
        return;
    keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
    // Off the icon, so that its tool tip does not show meanwhile.
    click(QPoint(1200, 100), 0);
    QTRY_VERIFY2_WITH_TIMEOUT(popup().isEmpty(), "the tray menu stayed open", ActionTimeoutMs);
}

void TestDesktop::trayIconIsEmbeddedInTheTray()
{
    QString icon;
    waitForTrayIcon(&icon);
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(
        tool(QStringLiteral("xprop"), {QStringLiteral("-id"), icon, QStringLiteral("WM_CLASS")})
            .trimmed(),
        QStringLiteral("WM_CLASS(STRING) = \"tessaldrin\", \"TESSALDRIN\""));
    const QRect inTray = geometry(icon);
    const QRect tray = geometry(panel);
    QVERIFY2(tray.contains(inTray) && inTray.width() > 1 && inTray.height() > 1,
             qPrintable(QStringLiteral("icon at %1,%2 %3x%4, tray at %5,%6 %7x%8")
                            .arg(inTray.x())
                            .arg(inTray.y())
                            .arg(inTray.width())
                            .arg(inTray.height())
                            .arg(tray.x())
                            .arg(tray.y())
                            .arg(tray.width())
                            .arg(tray.height())));
}

void TestDesktop::trayShowHideHidesAndShowsTheWindow()
{
    chooseShowHide();
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(mapState(mainId), QStringLiteral("IsUnMapped"), ActionTimeoutMs);
    // Hidden is not closed: the program goes on in the tray.
    QCOMPARE(program->state(), QProcess::Running);

    chooseShowHide();
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(mapState(mainId), QStringLiteral("IsViewable"), ActionTimeoutMs);
    QCOMPARE(program->state(), QProcess::Running);
    QCOMPARE(storedDescriptions(), initialItems);
}

void TestDesktop::trayShowHideBringsBackAMinimizedWindow()
{
    // Minimized as by the title bar's button: the window manager is asked
    // to iconify the window, and unmaps it.
    tool(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), mainId});
    QTRY_VERIFY2_WITH_TIMEOUT(
        property(mainId, QStringLiteral("WM_STATE")).contains(QLatin1String("Iconic")),
        "the window manager did not minimize the window", ActionTimeoutMs);
    QCOMPARE(mapState(mainId), QStringLiteral("IsUnMapped"));

    // The first Show/Hide puts the minimized window into the tray...
    chooseShowHide();
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY2_WITH_TIMEOUT(
        !property(mainId, QStringLiteral("WM_STATE")).contains(QLatin1String("Iconic")),
        "the window stayed minimized instead of going into the tray", ActionTimeoutMs);
    QCOMPARE(mapState(mainId), QStringLiteral("IsUnMapped"));

    // ...and the second brings it back on the screen, not minimized.
    chooseShowHide();
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(mapState(mainId), QStringLiteral("IsViewable"), ActionTimeoutMs);
    QVERIFY(property(mainId, QStringLiteral("WM_STATE")).contains(QLatin1String("Normal")));
    QVERIFY(!property(mainId, QStringLiteral("_NET_WM_STATE"))
                 .contains(QLatin1String("_NET_WM_STATE_HIDDEN")));
    // Once more, to see that it stays a plain toggle from here on.
    chooseShowHide();
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(mapState(mainId), QStringLiteral("IsUnMapped"), ActionTimeoutMs);
    chooseShowHide();
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(mapState(mainId), QStringLiteral("IsViewable"), ActionTimeoutMs);
    QCOMPARE(program->state(), QProcess::Running);
}

void TestDesktop::trayOneClickLaunchStartsTheManualItems()
{
    openTrayMenu();
    if (QTest::currentTestFailed())
        return;
    keys({QStringLiteral("Down"), QStringLiteral("Return")});

    const QString dir = workDir->path();
    QTRY_COMPARE_WITH_TIMEOUT(TestSupport::readFile(dir + QStringLiteral("/alpha.record")),
                              QByteArray("one two\n"), ActionTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(TestSupport::readFile(dir + QStringLiteral("/beta.record")),
                              QByteArray("\n"), ActionTimeoutMs);
    // The configured Firefox gets the site, the desktop's handler nothing.
    QTRY_COMPARE_WITH_TIMEOUT(TestSupport::readFile(dir + QStringLiteral("/firefox.record")),
                              QByteArray("https://www.example.org/start?x=1\n"), ActionTimeoutMs);
    QVERIFY(!QFile::exists(dir + QStringLiteral("/nightly.record")));
    QVERIFY(!QFile::exists(xdgOpenRecord));
    QCOMPARE(mapState(mainId), QStringLiteral("IsViewable"));
}

void TestDesktop::programButtonAddsTypedItemAtTheTop()
{
    const QString shot = workDir->filePath(QStringLiteral("before.png"));
    screenshot(mainId, shot);
    const QImage window(shot);
    QVERIFY2(!window.isNull(), "no screenshot of the main window");

    // The four add buttons carry the same icon; "Program" is the first of
    // them from the left.
    const QImage add =
        QImage(QStringLiteral(":/files/files/Add.png")).convertToFormat(QImage::Format_ARGB32);
    const QList<QPoint> addButtons = findIcon(window.convertToFormat(QImage::Format_RGB32), add);
    QCOMPARE(addButtons.size(), 4);
    const QRect frame = geometry(mainId);
    click(frame.topLeft() + addButtons.first() + QPoint(add.width() / 2, add.height() / 2), 1);

    const QStringList addDialog{QStringLiteral("--all"),  QStringLiteral("--onlyvisible"),
                                QStringLiteral("--pid"),  QString::number(program->processId()),
                                QStringLiteral("--name"), QStringLiteral("^Add item\\.\\.\\.$")};
    QString dialog;
    QTRY_VERIFY2_WITH_TIMEOUT(!(dialog = searchWindows(addDialog).value(0)).isEmpty(),
                              "\"Add item...\" did not open", ActionTimeoutMs);
    click(QPoint(1200, 100), 0);

    // The location field has the focus when the dialog opens; Return
    // accepts.
    const QString location = workDir->filePath(QStringLiteral("gamma"));
    recordingScript(location, workDir->filePath(QStringLiteral("gamma.record")));
    tool(QStringLiteral("xdotool"),
         {QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog});
    tool(QStringLiteral("xdotool"),
         {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), location});
    keys({QStringLiteral("Return")});
    QTRY_VERIFY2_WITH_TIMEOUT(searchWindows(addDialog).isEmpty(), "\"Add item...\" stayed open",
                              ActionTimeoutMs);

    QTRY_COMPARE_WITH_TIMEOUT(storedDescriptions().size(), initialItems.size() + 1,
                              ActionTimeoutMs);
    const QStringList stored = storedDescriptions();
    QCOMPARE(stored.first(), describe(LaunchItem(QString(), location, ItemType::Program,
                                                 LaunchMethod::Manual, QString(), QTime())));
    QCOMPARE(stored.mid(1), initialItems);
    QCOMPARE(program->state(), QProcess::Running);

    // The file is written in the same turn of the event loop as the row is
    // inserted, but the repaint that follows sends X nothing to wait for.
    QTest::qWait(300);
    const QString after = workDir->filePath(QStringLiteral("after.png"));
    screenshot(mainId, after);
    QVERIFY2(!QImage(after).isNull(), "no screenshot of the main window");
    // Put in place whole, for whoever looks at it meanwhile.
    const QString keep = QStringLiteral(TESSALDRIN_E2E_OUTPUT_DIR "/mainwindow.png");
    QFile::remove(keep + QStringLiteral(".part"));
    QVERIFY(QFile::copy(after, keep + QStringLiteral(".part")));
    QCOMPARE(std::rename(QFile::encodeName(keep + QStringLiteral(".part")).constData(),
                         QFile::encodeName(keep).constData()),
             0);
    qInfo("Screenshot of the main window: %s", qPrintable(keep));
}

void TestDesktop::fileExitSavesAndEndsWithZero()
{
    // Back-dated, so that the save on the way out shows even though the
    // contents do not change.
    const QDateTime longAgo = QDateTime::currentDateTime().addSecs(-3600);
    {
        QFile file(configFilePath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
    }

    // "File" is the menu bar's first entry, in the window's top left corner,
    // and "Exit" its last entry.
    click(geometry(mainId).topLeft() + QPoint(15, 9), 1);
    QTRY_VERIFY2_WITH_TIMEOUT(!popup().isEmpty(), "the File menu did not open", ActionTimeoutMs);
    keys({QStringLiteral("Up"), QStringLiteral("Return")});

    QTRY_COMPARE_WITH_TIMEOUT(program->state(), QProcess::NotRunning, ActionTimeoutMs);
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 0);
    QVERIFY(QFileInfo(configFilePath()).lastModified() > longAgo.addSecs(60));
    QCOMPARE(storedDescriptions(), initialItems);
}

QTEST_GUILESS_MAIN(TestDesktop)
#include "tst_desktop.moc"
