// The built program on a real Wayland compositor: weston with its headless
// backend, and Qt's own Wayland platform plugin. What the program asks of
// the compositor is read from the Wayland client's own protocol log
// (WAYLAND_DEBUG=1 on the program), what it starts from recording scripts.
// weston's headless backend has no input devices and weston 10 no
// activation protocol: a module of the test's own (westonactivation.cpp)
// adds a keyboard this test types on and the activation protocol, whose
// requests it writes down.
#include "app/config.h"
#include "e2esupport.h"
#include "support/recordingscript.h"
#include "support/testsupport.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace E2E;

namespace {

const QString SocketName = QStringLiteral("tessaldrin-test");

// Linux input key codes, as the compositor's keyboard takes them.
enum Key {
    KeyQ = 16,
    KeyEnter = 28,
    KeyLeftCtrl = 29,
    KeyLeftShift = 42,
    KeyLeftAlt = 56,
    KeyInsert = 110,
};

// The key that types character on a US keyboard, and whether Shift is held
// for it; 0 when there is none.
int keyFor(QChar character, bool *shifted)
{
    static const char *const rows[] = {"1234567890-", "qwertyuiop", "asdfghjkl", "zxcvbnm,./"};
    static const int firsts[] = {2, 16, 30, 44};
    static const char *const shiftedRows[] = {"!@#$%^&*()_", "QWERTYUIOP", "ASDFGHJKL",
                                              "ZXCVBNM<>?"};
    const char c = character.toLatin1();
    for (int row = 0; row < 4; ++row) {
        if (const char *at = c ? std::strchr(rows[row], c) : nullptr) {
            *shifted = false;
            return firsts[row] + int(at - rows[row]);
        }
        if (const char *at = c ? std::strchr(shiftedRows[row], c) : nullptr) {
            *shifted = true;
            return firsts[row] + int(at - shiftedRows[row]);
        }
    }
    return 0;
}

// A top-level window as the program's protocol log tells it.
struct Toplevel
{
    QString toplevel; // xdg_toplevel@N
    QString xdgSurface;
    QString surface; // wl_surface@N
    QString title;
    bool acked = false; // a configure taken
    bool drawn = false; // a buffer committed after that
    bool gone = false;
    int minimizeRequests = 0;
    QStringList activationTokens; // asked for with each
};

// What the program's Wayland client wrote with WAYLAND_DEBUG=1.
class ProtocolLog
{
public:
    explicit ProtocolLog(const QString &path)
    {
        // Object ids are reused once freed: each line is read in order.
        const QList<QByteArray> lines = TestSupport::readFile(path).split('\n');
        static const QRegularExpression getXdgSurface(
            QStringLiteral("-> xdg_wm_base@\\d+\\.get_xdg_surface\\(new id "
                           "(xdg_surface@\\d+), (wl_surface@\\d+)\\)"));
        static const QRegularExpression getToplevel(
            QStringLiteral("-> (xdg_surface@\\d+)\\.get_toplevel\\(new id (xdg_toplevel@\\d+)\\)"));
        static const QRegularExpression request(
            QStringLiteral("-> ((?:xdg_toplevel|xdg_surface|wl_surface)@\\d+)\\.(\\w+)\\((.*)\\)"));
        static const QRegularExpression activate(QStringLiteral(
            "-> xdg_activation_v1@\\d+\\.activate\\(\"([^\"]*)\", (wl_surface@\\d+)\\)"));
        static const QRegularExpression keyboardEnter(
            QStringLiteral("\\] wl_keyboard@\\d+\\.enter\\(\\d+, (wl_surface@\\d+),"));
        QHash<QString, QString> surfaceOf; // xdg_surface -> wl_surface
        for (const QByteArray &bytes : lines) {
            const QString line = QString::fromUtf8(bytes);
            QRegularExpressionMatch match;
            if ((match = getXdgSurface.match(line)).hasMatch()) {
                surfaceOf.insert(match.captured(1), match.captured(2));
            } else if ((match = getToplevel.match(line)).hasMatch()) {
                Toplevel created;
                created.xdgSurface = match.captured(1);
                created.surface = surfaceOf.value(created.xdgSurface);
                created.toplevel = match.captured(2);
                for (Toplevel &old : windows) {
                    if (old.toplevel == created.toplevel || old.surface == created.surface)
                        old.gone = true;
                }
                windows.append(created);
            } else if ((match = activate.match(line)).hasMatch()) {
                if (Toplevel *window = live(match.captured(2), &Toplevel::surface))
                    window->activationTokens.append(match.captured(1));
            } else if ((match = keyboardEnter.match(line)).hasMatch()) {
                focus = match.captured(1);
            } else if ((match = request.match(line)).hasMatch()) {
                const QString object = match.captured(1);
                const QString name = match.captured(2);
                if (Toplevel *window = live(object, &Toplevel::toplevel)) {
                    if (name == QLatin1String("set_title"))
                        window->title = match.captured(3).mid(1).chopped(1);
                    else if (name == QLatin1String("set_minimized"))
                        ++window->minimizeRequests;
                    else if (name == QLatin1String("destroy"))
                        window->gone = true;
                } else if (Toplevel *role = live(object, &Toplevel::xdgSurface)) {
                    if (name == QLatin1String("ack_configure"))
                        role->acked = true;
                } else if (Toplevel *drawnOn = live(object, &Toplevel::surface)) {
                    if (name == QLatin1String("attach"))
                        attached = !match.captured(3).startsWith(QLatin1String("nil"));
                    else if (name == QLatin1String("commit") && attached && drawnOn->acked)
                        drawnOn->drawn = true;
                }
            }
        }
    }

    // The last window with a title that starts so, that is still there.
    Toplevel window(const QString &titleStart) const
    {
        for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
            if (!it->gone && it->title.startsWith(titleStart))
                return *it;
        }
        return Toplevel();
    }
    QList<Toplevel> allWindows() const { return windows; }
    // The surface that has the keyboard.
    QString keyboardFocus() const { return focus; }

private:
    Toplevel *live(const QString &id, QString Toplevel::*field)
    {
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            if (!it->gone && (*it).*field == id)
                return &*it;
        }
        return nullptr;
    }

    QList<Toplevel> windows;
    QString focus;
    bool attached = false;
};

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

// Whether a client can connect to the Unix socket at path: the socket file
// is made before the server listens on it.
bool accepts(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    if (std::size_t(name.size()) >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

} // namespace

class TestWayland : public TestCase
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowMapsWithoutWarnings_data();
    void windowMapsWithoutWarnings();
    void addedItemRunsWithOneClick();
    void laterStartActivatesWithItsToken_data();
    void laterStartActivatesWithItsToken();
    void firstStartUsesItsOwnToken_data();
    void firstStartUsesItsOwnToken();

private:
    void startCompositor();
    // Starts the program on the compositor, with the activation token the
    // desktop gave this start if any, and waits until its main window is
    // drawn and has the keyboard.
    void startProgram(const QString &token = QString());
    ProtocolLog protocol() const { return ProtocolLog(programLog); }
    QString journal() const { return QString::fromUtf8(TestSupport::readFile(programLog)); }
    void waitForFocus(const QString &title);
    void keys(const QList<int> &held, int key);
    void type(const QString &text);
    void writeList();
    QStringList activations() const;
    QStringList starts() const { return RecordingScript(startRecord).texts(); }

    QString runtimeDir;
    QString keysFifo;
    QString programLog;
    QString startRecord;
    QProcessEnvironment environment;
    Child compositor;
};

void TestWayland::initTestCase()
{
    TestCase::initTestCase();
    if (QTest::currentTestFailed())
        return;
    requireTools({QStringLiteral("weston")});
#ifndef TESSALDRIN_WESTON_ACTIVATION
    QFAIL("the compositor module was not built: libweston-10-dev and libwayland-dev are "
          "missing; run scripts/install-deps test and configure again");
#endif
}

void TestWayland::init()
{
    TestCase::init();
    // A runtime folder of this case's own holds the compositor's socket and
    // the program's lock and socket.
    runtimeDir = sandbox->filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkdir(runtimeDir));
    QVERIFY(
        QFile::setPermissions(runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    keysFifo = runtimeDir + QStringLiteral("/keys");
    QCOMPARE(::mkfifo(QFile::encodeName(keysFifo).constData(), 0600), 0);
    programLog = sandbox->filePath(QStringLiteral("program.log"));
    startRecord = sandbox->filePath(QStringLiteral("starts.log"));

    environment = home->environment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), SocketName);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    // Qt's Wayland plugin leaves allocations of libwayland-client and
    // libxkbcommon behind when the program ends, some made from the plugin
    // after it was unloaded, which no suppression can name. Leaks of the
    // program's own are looked for in the tests on the other platforms.
    if (environment.contains(QStringLiteral("ASAN_OPTIONS"))) {
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS")) +
                               QStringLiteral(":detect_leaks=0"));
    }
    // Qt's own warnings stay on: the Wayland plugin's are what this test
    // looks for.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QString());
    environment.remove(QStringLiteral("DISPLAY"));
    // Each case starts with no remembered window place.
    QDir(home->filePath(QStringLiteral("home/.config/TESSALDRIN"))).removeRecursively();
    startCompositor();
}

void TestWayland::cleanup()
{
    TestCase::cleanup();
    compositor.reset();
}

void TestWayland::startCompositor()
{
    QProcessEnvironment serverEnvironment = environment;
    // Cases that ask for weston as it is go without the activation
    // protocol.
    if (!QByteArray(QTest::currentDataTag()).endsWith("without activation")) {
        serverEnvironment.insert(QStringLiteral("TESSALDRIN_ACTIVATION_RECORD"),
                                 sandbox->filePath(QStringLiteral("activations")));
    }
    serverEnvironment.insert(QStringLiteral("TESSALDRIN_KEYS_FIFO"), keysFifo);
    compositor = makeChild(serverEnvironment, {QProcess::MergedChannels});
    const QString log = sandbox->filePath(QStringLiteral("weston.log"));
    compositor->setStandardOutputFile(log);
#ifdef TESSALDRIN_WESTON_ACTIVATION
    compositor->start(
        QStringLiteral("weston"),
        {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=") + SocketName,
         QStringLiteral("--idle-time=0"),
         QStringLiteral("--modules=") + QStringLiteral(TESSALDRIN_WESTON_ACTIVATION)});
#endif
    QVERIFY2(compositor->waitForStarted(StartTimeoutMs), qPrintable(compositor->errorString()));
    const QString socket = runtimeDir + QLatin1Char('/') + SocketName;
    QTRY_VERIFY2_WITH_TIMEOUT(accepts(socket) || compositor->state() == QProcess::NotRunning,
                              TestSupport::readFile(log).constData(), StartTimeoutMs);
    QVERIFY2(compositor->state() == QProcess::Running, TestSupport::readFile(log).constData());
}

void TestWayland::startProgram(const QString &token)
{
    QProcessEnvironment programEnvironment = environment;
    if (!token.isEmpty())
        programEnvironment.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), token);
    programEnvironment.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("1"));
    program = makeChild(programEnvironment, {QProcess::SeparateChannels});
    // To a file: the protocol log is long, and a pipe nobody empties while
    // the test waits elsewhere would stop the program.
    program->setStandardErrorFile(programLog);
    program->setWorkingDirectory(sandbox->path());
    program->start(programPath(), {});
    QVERIFY2(program->waitForStarted(StartTimeoutMs), qPrintable(program->errorString()));
    QTRY_VERIFY2_WITH_TIMEOUT(protocol().window(QStringLiteral("Tessaldrin v")).drawn ||
                                  program->state() == QProcess::NotRunning,
                              "the main window was not drawn", StartTimeoutMs);
    QVERIFY2(program->state() == QProcess::Running, qPrintable(journal().right(3000)));
    waitForFocus(QStringLiteral("Tessaldrin v"));
}

void TestWayland::waitForFocus(const QString &title)
{
    const auto focused = [&] {
        const ProtocolLog log = protocol();
        const Toplevel window = log.window(title);
        return window.drawn && log.keyboardFocus() == window.surface;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(focused(), qPrintable(title + QStringLiteral(" has no keyboard")),
                              ActionTimeoutMs);
}

// Presses key with held held down, and lets go of all of them.
void TestWayland::keys(const QList<int> &held, int key)
{
    QByteArray lines;
    for (int down : held)
        lines += QByteArray::number(down) + " 1\n";
    lines += QByteArray::number(key) + " 1\n" + QByteArray::number(key) + " 0\n";
    for (auto it = held.crbegin(); it != held.crend(); ++it)
        lines += QByteArray::number(*it) + " 0\n";
    QFile fifo(keysFifo);
    QVERIFY(fifo.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    QCOMPARE(fifo.write(lines), lines.size());
}

void TestWayland::type(const QString &text)
{
    for (const QChar character : text) {
        bool shifted = false;
        const int key = keyFor(character, &shifted);
        QVERIFY2(key, qPrintable(QStringLiteral("no key types ") + character));
        keys(shifted ? QList<int>{KeyLeftShift} : QList<int>{}, key);
    }
}

// A list with one manual program, so that the first start's notice about
// the browser stays away.
void TestWayland::writeList()
{
    Configuration config;
    // Writes down, too, any activation token it inherits.
    const QString first =
        RecordingScript(startRecord)
            .recording(RecordingScript::Name | RecordingScript::Arguments)
            .followedBy("{ printenv XDG_ACTIVATION_TOKEN; echo end; } >>'" +
                        QFile::encodeName(sandbox->filePath(QStringLiteral("inherited"))) + "'")
            .writeTo(sandbox->filePath(QStringLiteral("first")));
    QVERIFY(!first.isEmpty());
    config.launchList = {
        LaunchItem("First", first, ItemType::Program, LaunchMethod::Manual, "alpha", QTime())};
    config.browserType = BrowserType::Firefox;
    config.browserPath = first;
    config.oneClickPauseSec = 0;
    QVERIFY(saveConfig(config));
}

QStringList TestWayland::activations() const
{
    return QString::fromUtf8(
               TestSupport::readFile(sandbox->filePath(QStringLiteral("activations"))))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The window maps and is drawn, with no warning box and no warning of Qt's
// Wayland plugin. A window place remembered from another session cannot be
// obeyed on Wayland: its size is, its position is left to the compositor,
// and the journal says so once.
void TestWayland::windowMapsWithoutWarnings_data()
{
    QTest::addColumn<bool>("placeRemembered");
    QTest::newRow("first start") << false;
    QTest::newRow("place remembered") << true;
}

void TestWayland::windowMapsWithoutWarnings()
{
    QFETCH(bool, placeRemembered);
    writeList();
    if (placeRemembered) {
        QSettings place(home->filePath(QStringLiteral("home/.config/TESSALDRIN/window.conf")),
                        QSettings::IniFormat);
        place.setValue(QStringLiteral("window/geometry"), QRect(300, 200, 700, 420));
        place.setValue(QStringLiteral("window/frame"), QVariantList{1, 24, 1, 1});
        place.sync();
        QCOMPARE(place.status(), QSettings::NoError);
    }
    startProgram();
    if (QTest::currentTestFailed())
        return;

    const ProtocolLog log = protocol();
    QStringList titles;
    for (const Toplevel &window : log.allWindows())
        titles.append(window.title);
    QCOMPARE(titles, QStringList{log.window(QStringLiteral("Tessaldrin v")).title});
    const QString said = journal();
    QVERIFY2(!said.contains(QLatin1String("qt.qpa")), qPrintable(said.right(3000)));
    // One line of the window's journal, and nothing else of it.
    static const QRegularExpression windowLine(QStringLiteral("^tessaldrin\\.window: .*$"),
                                               QRegularExpression::MultilineOption);
    QStringList windowLines;
    for (auto lines = windowLine.globalMatch(said); lines.hasNext();)
        windowLines.append(lines.next().captured());
    QVERIFY2(windowLines.size() == (placeRemembered ? 1 : 0), qPrintable(windowLines.join('\n')));
    if (!placeRemembered)
        return;
    QVERIFY2(windowLines.first().contains(QLatin1String("position")),
             qPrintable(windowLines.first()));

    // Ctrl+Q ends the program, which remembers the window's place; the
    // position it cannot know here stays the one remembered before.
    keys({KeyLeftCtrl}, KeyQ);
    waitForExit(program.get());
    QSettings place(home->filePath(QStringLiteral("home/.config/TESSALDRIN/window.conf")),
                    QSettings::IniFormat);
    QCOMPARE(place.value(QStringLiteral("window/geometry")).toRect().topLeft(), QPoint(300, 200));
    QCOMPARE(place.value(QStringLiteral("window/frame")).toList().size(), 4);
    QCOMPARE(place.value(QStringLiteral("window/frame")).toList().value(1).toInt(), 24);
}

// An item added from the keyboard through the add dialog lands in the list
// file, and one-click launch, from the window and from a later start, runs
// it.
void TestWayland::addedItemRunsWithOneClick()
{
    writeList();
    startProgram();
    if (QTest::currentTestFailed())
        return;
    const QString added = RecordingScript(startRecord)
                              .recording(RecordingScript::Name | RecordingScript::Arguments)
                              .writeTo(sandbox->filePath(QStringLiteral("added")));
    QVERIFY(!added.isEmpty());

    keys({}, KeyInsert);
    waitForFocus(QStringLiteral("Add item..."));
    // The location field has the focus when the dialog opens; Return
    // accepts.
    type(added);
    keys({}, KeyEnter);
    const auto sorted = [](QStringList list) {
        list.sort();
        return list;
    };
    const QString first = sandbox->filePath(QStringLiteral("first"));
    QTRY_COMPARE_WITH_TIMEOUT(sorted(storedLocations()), sorted({first, added}), ActionTimeoutMs);
    waitForFocus(QStringLiteral("Tessaldrin v"));

    // Alt+O: the window's "One-Click Launch", in the order of the list.
    keys({KeyLeftAlt}, 24);
    const QStringList oneRun =
        storedLocations().first() == first
            ? QStringList{QStringLiteral("first alpha"), QStringLiteral("added")}
            : QStringList{QStringLiteral("added"), QStringLiteral("first alpha")};
    QTRY_COMPARE_WITH_TIMEOUT(starts(), oneRun, ActionTimeoutMs);

    Child later = E2E::startProgram(environment, sandbox->path(), {QStringLiteral("-oneclick")});
    waitForExit(later.get());
    QTRY_COMPARE_WITH_TIMEOUT(starts(), oneRun + oneRun, ActionTimeoutMs);
    QCOMPARE(program->state(), QProcess::Running);
    QVERIFY2(!journal().contains(QLatin1String("qt.qpa")), qPrintable(journal().right(3000)));
}

// A later start hands over to the running program, which asks the
// compositor to activate its window with the token the desktop gave that
// start, whether the window is up or was hidden: without a tray, Hide
// minimizes. A compositor without the activation protocol leaves the
// window as it is; the hand-over works all the same, and the token is
// never passed on to what the program starts.
void TestWayland::laterStartActivatesWithItsToken_data()
{
    QTest::addColumn<bool>("hideFirst");
    QTest::addColumn<bool>("activationOffered");
    QTest::addColumn<QString>("token");
    QTest::newRow("shown") << false << true << QStringLiteral("shown-1234_TIME99");
    QTest::newRow("hidden") << true << true << QStringLiteral("hidden-5678");
    QTest::newRow("hidden, without activation")
        << true << false << QStringLiteral("never-asked-with");
}

void TestWayland::laterStartActivatesWithItsToken()
{
    QFETCH(bool, hideFirst);
    QFETCH(bool, activationOffered);
    QFETCH(QString, token);
    writeList();
    startProgram();
    if (QTest::currentTestFailed())
        return;
    const Toplevel mainWindow = protocol().window(QStringLiteral("Tessaldrin v"));
    if (hideFirst) {
        // Alt+T: "Hide Tessaldrin".
        keys({KeyLeftAlt}, 20);
        QTRY_COMPARE_WITH_TIMEOUT(
            protocol().window(QStringLiteral("Tessaldrin v")).minimizeRequests, 1, ActionTimeoutMs);
    }

    QProcessEnvironment later = environment;
    later.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), token);
    Child second = E2E::startProgram(later, sandbox->path());
    waitForExit(second.get());
    if (activationOffered) {
        QTRY_VERIFY_WITH_TIMEOUT(activations().contains(QStringLiteral("activate ") + token),
                                 ActionTimeoutMs);
    }
    // The one-click run below goes through the program's socket after the
    // show request: once it has run, the show request has been carried out.
    Child oneClick = E2E::startProgram(environment, sandbox->path(), {QStringLiteral("-oneclick")});
    waitForExit(oneClick.get());
    QTRY_COMPARE_WITH_TIMEOUT(TestSupport::readFile(sandbox->filePath(QStringLiteral("inherited"))),
                              QByteArray("end\n"), ActionTimeoutMs);
    QCOMPARE(starts(), QStringList{QStringLiteral("first alpha")});

    const ProtocolLog log = protocol();
    const Toplevel window = log.window(QStringLiteral("Tessaldrin v"));
    // The same window, never withdrawn, no other one (no warning box), asked
    // once with that token.
    QCOMPARE(window.toplevel, mainWindow.toplevel);
    QCOMPARE(log.allWindows().size(), 1);
    QCOMPARE(window.activationTokens.count(token), activationOffered ? 1 : 0);
    QCOMPARE(window.minimizeRequests, hideFirst ? 1 : 0);
    QCOMPARE(program->state(), QProcess::Running);
    // Spent or not, the token was not left for the programs this one
    // starts (the record above is empty but for its end).
    const QString said = journal();
    if (activationOffered)
        QVERIFY2(!said.contains(QLatin1String("qt.qpa")), qPrintable(said.right(3000)));
}

// The token the desktop gave the start that becomes the program activates
// its window, and no program it starts later inherits it, whether the
// compositor took it or not.
void TestWayland::firstStartUsesItsOwnToken_data()
{
    QTest::addColumn<bool>("activationOffered");
    QTest::newRow("with activation") << true;
    QTest::newRow("without activation") << false;
}

void TestWayland::firstStartUsesItsOwnToken()
{
    QFETCH(bool, activationOffered);
    writeList();
    const QString token = QStringLiteral("own-start-42");
    startProgram(token);
    if (QTest::currentTestFailed())
        return;
    if (activationOffered) {
        QTRY_VERIFY_WITH_TIMEOUT(activations().contains(QStringLiteral("activate ") + token),
                                 ActionTimeoutMs);
    }

    // Alt+O: the window's "One-Click Launch".
    keys({KeyLeftAlt}, 24);
    QTRY_COMPARE_WITH_TIMEOUT(TestSupport::readFile(sandbox->filePath(QStringLiteral("inherited"))),
                              QByteArray("end\n"), ActionTimeoutMs);
    QCOMPARE(starts(), QStringList{QStringLiteral("first alpha")});
    // Once with this token; the window may ask with tokens of the
    // compositor's own besides, when it activates itself.
    const QStringList asked = protocol().window(QStringLiteral("Tessaldrin v")).activationTokens;
    QVERIFY2(asked.count(token) == (activationOffered ? 1 : 0), qPrintable(asked.join(' ')));
}

QTEST_GUILESS_MAIN(TestWayland)
#include "tst_wayland.moc"
