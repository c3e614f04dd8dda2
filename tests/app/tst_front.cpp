// The `tessaldrin` command as a process: the line it sends to a program
// running on the list, and that it becomes the full program, with the
// request's id, whenever the running program did not plainly accept. The
// running program is a small server of this test at the list's socket; the
// full program is a script that writes down how it was started, in a copy
// of the build tree's layout around a copy of the command.
#include "app/instancekey.h"
#include "frontconfig.h"
#include "support/sandbox.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QtTest>

#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int FrontEndsWithinMs = 15000;

// What the stand-in running program does with a request.
enum class Reply {
    Answer,          // writes the answer and closes
    AnswerAndLinger, // writes the answer and keeps the connection open
    Silence,         // reads the line and never answers
    NoServer,        // nothing at the socket's path
    DeadSocket,      // a socket file nobody listens on
    PlainFile,       // a regular file at the socket's path
};

// Takes each connection's line and replies as told.
class StandInProgram : public QObject
{
public:
    StandInProgram(const QString &socketPath, Reply how, const QByteArray &with,
                   QLocalServer::SocketOptions access = QLocalServer::UserAccessOption)
        : reply(how)
        , answer(with)
    {
        server.setSocketOptions(access);
        QObject::connect(&server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *peer = server.nextPendingConnection()) {
                peer->setParent(this);
                QObject::connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                    received += peer->readAll();
                    if (!received.endsWith('\n') || reply == Reply::Silence)
                        return;
                    peer->write(answer);
                    peer->flush();
                    if (reply == Reply::Answer)
                        peer->disconnectFromServer();
                });
            }
        });
        listening = server.listen(socketPath);
    }

    QLocalServer server;
    Reply reply;
    QByteArray answer;
    QByteArray received;
    bool listening = false;
};

// A socket file left behind: bound, never listened on.
int deadSocketAt(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()) + 1);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// How the full program was started, as its stand-in wrote it down.
struct Started
{
    bool happened = false;
    qint64 pid = 0;
    QString requestId;
    QStringList arguments;
};

} // namespace

Q_DECLARE_METATYPE(Reply)

class TestFront : public SandboxTestCase
{
    Q_OBJECT

private slots:
    void init();
    void sendsItsRequest_data();
    void sendsItsRequest();
    void becomesTheFullProgramUnlessAccepted_data();
    void becomesTheFullProgramUnlessAccepted();
    void prefersTheInstalledFullProgram();
    void asksNoProgramOfAnotherUser();
    void asksNothingWhereANameIsNotKept_data();
    void asksNothingWhereANameIsNotKept();

private:
    // Writes a stand-in full program at path (below the sandbox).
    void writeFullProgram(const QString &path, const QString &record);
    Started started(const QString &record) const;
    // Runs the command copy with arguments and extra environment in the
    // sandbox, the list's running program answering meanwhile.
    std::unique_ptr<QProcess> runFront(const QStringList &arguments,
                                       const QProcessEnvironment &environment);
    QString socketPath() const;

    QString front;
    QString runtime;
    QString record;
    QProcessEnvironment environment;
};

void TestFront::init()
{
    SandboxTestCase::init();
    const QString tree = sandbox->filePath(QStringLiteral("build"));
    QVERIFY(QDir().mkpath(tree));
    front = tree + QStringLiteral("/tessaldrin");
    QVERIFY(QFile::copy(QStringLiteral(TESSALDRIN_FRONT_PATH), front));
    record = sandbox->filePath(QStringLiteral("started"));
    writeFullProgram(tree + QLatin1Char('/') + QLatin1String(TESSALDRIN_GUI_FROM_BUILT_FRONT),
                     record);

    runtime = sandbox->filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkdir(runtime));
    QVERIFY(::chmod(QFile::encodeName(runtime).constData(), 0700) == 0);
    QVERIFY(QDir().mkdir(sandbox->filePath(QStringLiteral("home"))));

    environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID", "XDG_CACHE_HOME",
                             InstanceKey::RequestIdVariable})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("HOME"), sandbox->filePath(QStringLiteral("home")));
}

void TestFront::writeFullProgram(const QString &path, const QString &recordPath)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    const QByteArray to = QFile::encodeName(recordPath);
    const QByteArray script = "#!/bin/sh\n"
                              "{ echo \"pid=$$\"; echo \"id=${TESSALDRIN_REQUEST_ID-unset}\"\n"
                              "  for a in \"$@\"; do echo \"arg=$a\"; done; } > '" +
                              to + ".part' && mv '" + to + ".part' '" + to + "'\n";
    QVERIFY(TestSupport::writeFile(path, script));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0755) == 0);
}

Started TestFront::started(const QString &recordPath) const
{
    Started result;
    QFile file(recordPath);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    result.happened = true;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line);
        if (text.startsWith(QLatin1String("pid=")))
            result.pid = text.mid(4).toLongLong();
        else if (text.startsWith(QLatin1String("id=")))
            result.requestId = text.mid(3);
        else if (text.startsWith(QLatin1String("arg=")))
            result.arguments.append(text.mid(4));
    }
    return result;
}

QString TestFront::socketPath() const
{
    const std::string key = InstanceKey::keyFor(
        QFile::encodeName(sandbox->filePath(QStringLiteral("settings.tsdat"))).toStdString());
    return runtime + QLatin1Char('/') + QString::fromStdString(key) + QStringLiteral(".socket");
}

std::unique_ptr<QProcess> TestFront::runFront(const QStringList &arguments,
                                              const QProcessEnvironment &extra)
{
    QProcessEnvironment all = environment;
    for (const QString &name : extra.keys()) {
        if (extra.value(name).isNull())
            all.remove(name);
        else
            all.insert(name, extra.value(name));
    }
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(all);
    process->setWorkingDirectory(sandbox->path());
    process->start(front, arguments);
    return process;
}

void TestFront::sendsItsRequest_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("xdgToken");   // null: unset
    QTest::addColumn<QString>("startupId");  // null: unset
    QTest::addColumn<QByteArray>("request"); // after the id

    const QString none;
    QTest::newRow("show") << QStringList() << none << none << QByteArray("show\n");
    QTest::newRow("show with the Wayland token")
        << QStringList() << "wl-token_1.2" << none << QByteArray("show wl-token_1.2\n");
    QTest::newRow("show with the X11 startup id")
        << QStringList() << none << "kwin-1234-host_TIME5678"
        << QByteArray("show kwin-1234-host_TIME5678\n");
    QTest::newRow("Wayland token before the startup id") << QStringList() << "wl"
                                                         << "x11" << QByteArray("show wl\n");
    QTest::newRow("empty Wayland token: the startup id") << QStringList() << ""
                                                         << "x11" << QByteArray("show x11\n");
    QTest::newRow("quotes and backslashes")
        << QStringList() << "a\"b\\c" << none << QByteArray("show a\"b\\c\n");
    QTest::newRow("longest token")
        << QStringList() << QString(400, u'x') << none << "show " + QByteArray(400, 'x') + '\n';
    QTest::newRow("token too long: left out")
        << QStringList() << QString(401, u'x') << none << QByteArray("show\n");
    QTest::newRow("token with a space: left out")
        << QStringList() << "a b" << none << QByteArray("show\n");
    QTest::newRow("token with a line break: left out")
        << QStringList() << "a\nshow" << none << QByteArray("show\n");
    QTest::newRow("token beyond ASCII: left out")
        << QStringList() << QStringLiteral("jeton-é") << none << QByteArray("show\n");
    QTest::newRow("unusable Wayland token, usable startup id: left out")
        << QStringList() << "a b"
        << "x11" << QByteArray("show\n");
    QTest::newRow("one-click") << QStringList{"-oneclick"} << none << none
                               << QByteArray("oneclick\n");
    QTest::newRow("one-click among other arguments, token not sent")
        << QStringList{"--verbose", "-oneclick"} << "wl" << none << QByteArray("oneclick\n");
    QTest::newRow("an argument only like -oneclick")
        << QStringList{"-oneclick=1", "--oneclick"} << none << none << QByteArray("show\n");
}

// The line is the running program's whole request; accepted, the command
// ends there and the full program is never started.
void TestFront::sendsItsRequest()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, xdgToken);
    QFETCH(QString, startupId);
    QFETCH(QByteArray, request);

    StandInProgram running(socketPath(), Reply::Answer, InstanceKey::AcceptedAnswer);
    QVERIFY2(running.listening, qPrintable(running.server.errorString()));
    QProcessEnvironment extra;
    if (!xdgToken.isNull())
        extra.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), xdgToken);
    if (!startupId.isNull())
        extra.insert(QStringLiteral("DESKTOP_STARTUP_ID"), startupId);

    const auto process = runFront(arguments, extra);
    QTRY_VERIFY_WITH_TIMEOUT(process->state() == QProcess::NotRunning, FrontEndsWithinMs);
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(process->exitCode(), 0);
    QVERIFY2(!started(record).happened, "accepted, yet the full program was started");

    static QSet<QByteArray> idsSeen;
    const QRegularExpressionMatch line =
        QRegularExpression(QStringLiteral("^tessaldrin 2 ([0-9a-f]{32}) (.*)$"),
                           QRegularExpression::DotMatchesEverythingOption)
            .match(QString::fromLatin1(running.received));
    QVERIFY2(line.hasMatch(), running.received.constData());
    QCOMPARE(line.captured(2).toLatin1(), request);
    // Every start is a request of its own.
    const QByteArray id = line.captured(1).toLatin1();
    QVERIFY2(!idsSeen.contains(id), id.constData());
    idsSeen.insert(id);
}

void TestFront::becomesTheFullProgramUnlessAccepted_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("runtimeFolder"); // empty: the private one of init()

    QTest::newRow("busy") << Reply::Answer << QByteArray("busy\n") << QString();
    QTest::newRow("busy, connection kept open")
        << Reply::AnswerAndLinger << QByteArray("busy\n") << QString();
    QTest::newRow("no answer in time") << Reply::Silence << QByteArray() << QString();
    QTest::newRow("closed without an answer") << Reply::Answer << QByteArray() << QString();
    QTest::newRow("half an answer, then closed") << Reply::Answer << QByteArray("ok") << QString();
    QTest::newRow("half an answer, then nothing")
        << Reply::AnswerAndLinger << QByteArray("ok") << QString();
    QTest::newRow("capitals") << Reply::Answer << QByteArray("OK\n") << QString();
    QTest::newRow("carriage return") << Reply::Answer << QByteArray("ok\r\n") << QString();
    QTest::newRow("a longer word") << Reply::Answer << QByteArray("okay\n") << QString();
    QTest::newRow("garbage") << Reply::AnswerAndLinger << QByteArray(64, 'z') << QString();
    QTest::newRow("no program running") << Reply::NoServer << QByteArray() << QString();
    QTest::newRow("a killed program's socket") << Reply::DeadSocket << QByteArray() << QString();
    QTest::newRow("a file in the socket's place") << Reply::PlainFile << QByteArray() << QString();
    // No private folder at all: the session's is open to all and there is
    // no home folder for one of the program's own.
    QTest::newRow("no private runtime folder")
        << Reply::NoServer << QByteArray() << QStringLiteral("open/");
    // Longer than a socket's address can hold.
    QTest::newRow("runtime folder path too long for a socket")
        << Reply::NoServer << QByteArray() << QString(120, u'r') + QLatin1Char('/');
}

// Whatever keeps the running program from plainly accepting, the command
// becomes the full program in the same process, with the same arguments
// and the id of the request it sent, so that the full program's own request
// is the same one and is never carried out twice.
void TestFront::becomesTheFullProgramUnlessAccepted()
{
    QFETCH(Reply, reply);
    QFETCH(QByteArray, answer);
    QFETCH(QString, runtimeFolder);

    if (!runtimeFolder.isEmpty()) {
        runtime = sandbox->filePath(runtimeFolder.chopped(1));
        QVERIFY(QDir().mkpath(runtime));
        if (runtimeFolder == QLatin1String("open/")) {
            QVERIFY(::chmod(QFile::encodeName(runtime).constData(), 0777) == 0);
            environment.remove(QStringLiteral("HOME"));
        } else {
            QVERIFY(::chmod(QFile::encodeName(runtime).constData(), 0700) == 0);
        }
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    }
    std::unique_ptr<StandInProgram> running;
    int deadSocket = -1;
    switch (reply) {
    case Reply::Answer:
    case Reply::AnswerAndLinger:
    case Reply::Silence:
        running = std::make_unique<StandInProgram>(socketPath(), reply, answer);
        QVERIFY2(running->listening, qPrintable(running->server.errorString()));
        break;
    case Reply::DeadSocket:
        deadSocket = deadSocketAt(socketPath());
        QVERIFY(deadSocket >= 0);
        break;
    case Reply::PlainFile:
        QVERIFY(TestSupport::writeFile(socketPath(), "tessaldrin 2 \n"));
        break;
    case Reply::NoServer:
        break;
    }

    const QStringList arguments{QStringLiteral("-oneclick"), QStringLiteral("two words"),
                                QStringLiteral("")};
    const auto process = runFront(arguments, {});
    QVERIFY(process->waitForStarted());
    const qint64 pid = process->processId();
    QTRY_VERIFY_WITH_TIMEOUT(process->state() == QProcess::NotRunning, FrontEndsWithinMs);
    if (deadSocket >= 0)
        ::close(deadSocket);
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(process->exitCode(), 0);
    QTRY_VERIFY(started(record).happened);
    const Started full = started(record);
    QCOMPARE(full.pid, pid);
    QCOMPARE(full.arguments, arguments);
    QVERIFY2(InstanceKey::isRequestId(full.requestId.toStdString()), qPrintable(full.requestId));
    if (running) {
        QCOMPARE(running->received, "tessaldrin 2 " + full.requestId.toLatin1() + " oneclick\n");
    }
}

// Installed, the full program sits elsewhere relative to the command than
// in the build tree; the installed place is taken first.
void TestFront::prefersTheInstalledFullProgram()
{
    const QString installedRecord = sandbox->filePath(QStringLiteral("installed-started"));
    writeFullProgram(QFileInfo(front).path() + QLatin1Char('/') +
                         QLatin1String(TESSALDRIN_GUI_FROM_FRONT),
                     installedRecord);
    const auto process = runFront({}, {});
    QTRY_VERIFY_WITH_TIMEOUT(process->state() == QProcess::NotRunning, FrontEndsWithinMs);
    QCOMPARE(process->exitCode(), 0);
    QTRY_VERIFY(started(installedRecord).happened);
    QVERIFY(!started(record).happened);
}

// A socket in the runtime folder that another user's program listens on
// (the folder was opened, or made by someone else) is not this user's
// program: the command tells it nothing and starts the full program, which
// judges the folder itself. The command runs as nobody; the test's server
// is root's.
void TestFront::asksNoProgramOfAnotherUser()
{
    if (::geteuid() != 0)
        QSKIP("only root can listen as another user than the command's");
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QFAIL("setpriv (util-linux) is needed to run the command as nobody");
    const uid_t nobody = 65534;
    // Everything nobody needs to reach: the sandbox, its runtime folder and
    // a folder for the record.
    QVERIFY(::chmod(QFile::encodeName(sandbox->path()).constData(), 0711) == 0);
    QVERIFY(::chown(QFile::encodeName(runtime).constData(), nobody, nobody) == 0);
    const QString records = sandbox->filePath(QStringLiteral("records"));
    QVERIFY(QDir().mkdir(records));
    QVERIFY(::chown(QFile::encodeName(records).constData(), nobody, nobody) == 0);
    const QString nobodysRecord = records + QStringLiteral("/started");
    writeFullProgram(QFileInfo(front).path() + QLatin1Char('/') +
                         QLatin1String(TESSALDRIN_GUI_FROM_BUILT_FRONT),
                     nobodysRecord);

    // Open to all, so that only the check of the peer keeps nobody out.
    // Where the command run by nobody looks: the key names the user.
    QString nobodysSocket = socketPath();
    nobodysSocket.replace(QStringLiteral("/tessaldrin-%1-").arg(::getuid()),
                          QStringLiteral("/tessaldrin-%1-").arg(nobody));
    StandInProgram running(nobodysSocket, Reply::Answer, InstanceKey::AcceptedAnswer,
                           QLocalServer::WorldAccessOption);
    QVERIFY2(running.listening, qPrintable(running.server.errorString()));

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(sandbox->path());
    process.start(QStringLiteral("setpriv"),
                  {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                   QStringLiteral("--clear-groups"), front});
    QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, FrontEndsWithinMs);
    QCOMPARE(process.exitCode(), 0);
    QTRY_VERIFY(started(nobodysRecord).happened);
    QVERIFY(InstanceKey::isRequestId(started(nobodysRecord).requestId.toStdString()));
    QVERIFY2(running.received.isEmpty(), running.received.constData());
    ::chmod(QFile::encodeName(sandbox->path()).constData(), 0700);
}

void TestFront::asksNothingWhereANameIsNotKept_data()
{
    QTest::addColumn<QByteArray>("folder");   // the working folder, in the sandbox
    QTest::addColumn<QByteArray>("linkedTo"); // empty: the list is no link
    QTest::addColumn<QByteArray>("stateHome");

    QTest::newRow("working folder not UTF-8")
        << QByteArray("list\xff") << QByteArray() << QByteArray();
    QTest::newRow("an overlong slash in the folder's name")
        << QByteArray("list\xc0\xaf") << QByteArray() << QByteArray();
    QTest::newRow("the list a link to a name not UTF-8")
        << QByteArray("plain") << QByteArray("elsewhere\xfe/settings.tsdat") << QByteArray();
    QTest::newRow("state folder not UTF-8")
        << QByteArray("plain") << QByteArray() << QByteArray("state\xed\xa0\x80");
}

// The full program refuses a start where a name would reach it as another
// (U+FFFD in place of the bytes): so the command must not hand such a start
// to a program running on the list its bytes name either. Here that one
// would accept at once; the command still becomes the full program.
void TestFront::asksNothingWhereANameIsNotKept()
{
    QFETCH(QByteArray, folder);
    QFETCH(QByteArray, linkedTo);
    QFETCH(QByteArray, stateHome);

    const QByteArray sandboxBytes = QFile::encodeName(sandbox->path());
    const QByteArray working = sandboxBytes + '/' + folder;
    QCOMPARE(::mkdir(working.constData(), 0700), 0);
    if (!linkedTo.isEmpty()) {
        const QByteArray target = sandboxBytes + '/' + linkedTo;
        QCOMPARE(::mkdir(InstanceKey::folderOf(target.toStdString()).c_str(), 0700), 0);
        QCOMPARE(::symlink(target.constData(), (working + "/settings.tsdat").constData()), 0);
    }
    const std::string key = InstanceKey::keyFor(working.toStdString() + "/settings.tsdat");
    StandInProgram running(runtime + QLatin1Char('/') + QString::fromStdString(key) +
                               QStringLiteral(".socket"),
                           Reply::Answer, InstanceKey::AcceptedAnswer);
    QVERIFY2(running.listening, qPrintable(running.server.errorString()));

    // Names that are not UTF-8 cannot be passed as QStrings: the shell
    // makes them from octal escapes.
    const auto octal = [](const QByteArray &bytes) {
        QByteArray escaped;
        for (const char c : bytes)
            escaped += '\\' + QByteArray::number(uint(uchar(c)), 8).rightJustified(3, '0');
        return QString::fromLatin1(escaped);
    };
    QProcessEnvironment all = environment;
    all.insert(QStringLiteral("STATE_BYTES"), octal(stateHome));
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(all);
    process->setWorkingDirectory(sandbox->path());
    process->start(QStringLiteral("sh"),
                   {QStringLiteral("-c"),
                    QStringLiteral("cd \"$(printf \"$1\")\" || exit 99\n"
                                   "if [ -n \"$STATE_BYTES\" ]; then\n"
                                   "  XDG_STATE_HOME=\"$PWD/$(printf \"$STATE_BYTES\")\"\n"
                                   "  export XDG_STATE_HOME\n"
                                   "fi\n"
                                   "unset STATE_BYTES\n"
                                   "exec \"$2\" -oneclick\n"),
                    QStringLiteral("sh"), octal(folder), front});
    QVERIFY(process->waitForStarted());
    const qint64 pid = process->processId();
    QTRY_VERIFY_WITH_TIMEOUT(process->state() == QProcess::NotRunning, FrontEndsWithinMs);
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(process->exitCode(), 0);
    QTRY_VERIFY(started(record).happened);
    QCOMPARE(started(record).pid, pid);
    QVERIFY2(running.received.isEmpty(), running.received.constData());
}

QTEST_GUILESS_MAIN(TestFront)
#include "tst_front.moc"
