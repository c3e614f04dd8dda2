// The exchange between a later start and the running program, the name a
// list is known by, the lock, and what the main window does with a request
// handed over to it.
#include "app/instanceguard.h"
#include "app/instancekey.h"
#include "app/mainwindow.h"
#include "support/recordingplatform.h"
#include "support/testsupport.h"
#include "support/ui/windowtesting.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStyleHints>
#include <QTest>

#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace InstanceMessage;
using namespace WindowTesting;

namespace {

// Two ids of the accepted shape, 32 lowercase hex digits. They differ so that tests can tell two
// starts apart; the malformed ids further down are made from IdA by cutting, lengthening or
// capitalising it.
const QByteArray IdA = "0123456789abcdef0123456789abcdef";
const QByteArray IdB = "fedcba9876543210fedcba9876543210";

// "tessaldrin 2 <IdA> " and rest.
QByteArray lineA(const char *rest)
{
    // rest is a C string and ends at its first zero byte, so a row that needs a zero byte in the
    // line has to append it outside this call.
    return "tessaldrin 2 " + IdA + ' ' + rest;
}

} // namespace

// Lets Request be the type of a test data column, which QTest stores and fetches by its metatype.
// The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(InstanceMessage::Request)

class TestInstanceGuard : public WindowTestCase
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots as tests. A slot with the same name plus _data is not a test
    // itself: it fills the table, and the test then runs once per row.
    void requestsRoundTrip_data();
    void requestsRoundTrip();
    void foreignBytesAreRefused_data();
    void foreignBytesAreRefused();
    void unsendableTokenIsLeftOut();
    void requestCarriesTheIdItWasHanded_data();
    void requestCarriesTheIdItWasHanded();
    void requestIdsAreCarriedOutOnce_data();
    void requestIdsAreCarriedOutOnce();
    void answersAgainOnceDescriptorsAreFree();

    void listIsKnownByItsCanonicalPath();
    void heldListWithoutAnswerIsNotTaken();
    void notALockAtTheLocksPlace_data();
    void notALockAtTheLocksPlace();

    void bringToFrontShowsAndRestores_data();
    void bringToFrontShowsAndRestores();
    void handedOverOneClickRunsTheList();
    void oneClickStartRunsOnceMoreForEachHandOver();
    void oneClickDuringARunIsRefused_data();
    void oneClickDuringARunIsRefused();
    void unguardedWindowSaysWhy_data();
    void unguardedWindowSaysWhy();
};

void TestInstanceGuard::requestsRoundTrip_data()
{
    QTest::addColumn<Request>("request");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("show") << Request{Kind::Show, IdA, {}} << lineA("show\n");
    QTest::newRow("show with startup id") << Request{Kind::Show, IdA, "kwin-1234-host_TIME5678"}
                                          << lineA("show kwin-1234-host_TIME5678\n");
    QTest::newRow("show with quotes and backslashes")
        << Request{Kind::Show, IdA, "a\"b\\c"} << lineA("show a\"b\\c\n");
    QTest::newRow("one-click") << Request{Kind::OneClick, IdA, {}} << lineA("oneclick\n");
    // The token limit is inclusive: exactly MaxTokenBytes can be sent, while one byte more is
    // refused both when decoding and when encoding, as the tests below check.
    QTest::newRow("longest token") << Request{Kind::Show, IdA, QByteArray(MaxTokenBytes, 'x')}
                                   << lineA("show ") + QByteArray(MaxTokenBytes, 'x') + '\n';
}

void TestInstanceGuard::requestsRoundTrip()
{
    QFETCH(Request, request);
    QFETCH(QByteArray, line);

    QCOMPARE(encode(request), line);
    QVERIFY(line.size() <= MaxRequestBytes);
    // One Request serves the whole line and then its prefixes. The prefixes run from the empty
    // one, so nothing received yet counts as Incomplete, up to the line without its newline, so
    // the newline is what completes a request.
    Request decoded;
    QCOMPARE(decode(line, &decoded), Parse::Complete);
    QVERIFY(decoded == request);
    // Every part of the line is a request still on its way.
    for (qsizetype cut = 0; cut < line.size(); ++cut)
        QCOMPARE(decode(line.left(cut), &decoded), Parse::Incomplete);
}

void TestInstanceGuard::foreignBytesAreRefused_data()
{
    QTest::addColumn<QByteArray>("received");

    QTest::newRow("HTTP") << QByteArray("GET / HTTP/1.1\r\n");
    QTest::newRow("first byte wrong") << QByteArray("x");
    QTest::newRow("the first version") << QByteArray("tessaldrin 1 show\n");
    QTest::newRow("another version") << "tessaldrin 3 " + IdA + " show\n";
    // Unfinished, yet Invalid rather than Incomplete: no further bytes can turn the wrong version
    // digit into the right one, so a reader need not wait for the rest. The rows with a wrong
    // first byte and with a non-hex id digit rest on the same rule.
    QTest::newRow("another version, unfinished") << QByteArray("tessaldrin 3");
    QTest::newRow("no id") << QByteArray("tessaldrin 2 show\n");
    QTest::newRow("id too short") << "tessaldrin 2 " + IdA.left(31) + " oneclick\n";
    // IdA plus "0" makes 33 digits. The extra one is itself valid hex, so this row is refused for
    // its length and not for a bad character.
    QTest::newRow("id too long") << "tessaldrin 2 " + IdA + "0 oneclick\n";
    QTest::newRow("id in capitals") << "tessaldrin 2 " + IdA.toUpper() + " oneclick\n";
    QTest::newRow("id not hex, unfinished") << QByteArray("tessaldrin 2 0123x");
    QTest::newRow("unknown request") << lineA("quit\n");
    QTest::newRow("capitals") << lineA("ONECLICK\n");
    QTest::newRow("one-click with a token") << lineA("oneclick x\n");
    QTest::newRow("empty token") << lineA("show \n");
    QTest::newRow("two spaces") << lineA("show  x\n");
    QTest::newRow("control character in token") << lineA("show a\tb\n");
    QTest::newRow("carriage return") << lineA("show\r\n");
    QTest::newRow("byte above ASCII") << lineA("show \xc3\xa9\n");
    // The zero byte is added after lineA returns, because its C string argument would have ended
    // there and left a harmless unfinished line.
    QTest::newRow("zero byte") << lineA("show a") + '\0' + "b\n";
    QTest::newRow("more after the line") << lineA("show\nx");
    // A connection carries one request: two lines that are each valid alone make the whole input
    // Invalid, instead of the first being taken and the second dropped.
    QTest::newRow("two requests") << lineA("show\n") + lineA("show\n");
    QTest::newRow("token too long") << lineA("show ") + QByteArray(MaxTokenBytes + 1, 'x') + '\n';
    // Without a newline this would look Incomplete for ever. As the bytes already exceed
    // MaxRequestBytes, decode has to give up, which bounds how much a reader collects from a
    // sender that never ends its line.
    QTest::newRow("no end of line in sight") << lineA("show ") + QByteArray(MaxRequestBytes, 'x');
}

void TestInstanceGuard::foreignBytesAreRefused()
{
    QFETCH(QByteArray, received);

    // The output starts with values that no row contains, so any field written before the fault
    // was found would show. Several rows have a sound version and id and fail only later in the
    // line; even then the caller's request must stay as it was.
    Request request{Kind::OneClick, IdB, "untouched"};
    QCOMPARE(decode(received, &request), Parse::Invalid);
    QVERIFY(request == (Request{Kind::OneClick, IdB, "untouched"}));
}

void TestInstanceGuard::unsendableTokenIsLeftOut()
{
    // encode reports a request it cannot send by returning an empty array, so callers have to
    // check for that before writing. The first three cases fail on the token, the last two on an
    // id that is too short or absent.
    QVERIFY(encode({Kind::Show, IdA, "with space"}).isEmpty());
    QVERIFY(encode({Kind::Show, IdA, QByteArray(MaxTokenBytes + 1, 'x')}).isEmpty());
    QVERIFY(encode({Kind::Show, IdA, "caf\xc3\xa9"}).isEmpty());
    QVERIFY(encode({Kind::OneClick, IdA.left(31), {}}).isEmpty());
    QVERIFY(encode({Kind::OneClick, {}, {}}).isEmpty());
}

void TestInstanceGuard::requestCarriesTheIdItWasHanded_data()
{
    QTest::addColumn<QByteArray>("handed");
    QTest::addColumn<bool>("kept");

    QTest::newRow("a sound id") << IdA << true;
    QTest::newRow("none") << QByteArray() << false;
    QTest::newRow("too short") << IdA.left(31) << false;
    QTest::newRow("capitals") << IdA.toUpper() << false;
    QTest::newRow("a space in it") << IdA.left(31) + ' ' << false;
}

// The front hands its id on to the full program it becomes; anything else
// in the variable is not an id, and a new one is made.
void TestInstanceGuard::requestCarriesTheIdItWasHanded()
{
    QFETCH(QByteArray, handed);
    QFETCH(bool, kept);

    // requestFor takes its arguments as main does, so the name is a writable array and the list
    // ends with a null pointer.
    char program[] = "tessaldrin";
    char *argv[] = {program, nullptr};
    // The lambda limits the variable to the two calls and hands both results out together. Calling
    // twice under the same value is what separates an id that was kept from one that was newly
    // made.
    const auto [first, second] = [&handed, &argv] {
        const ScopedEnvironmentVariable id("TESSALDRIN_REQUEST_ID", handed);
        const Request made = requestFor(1, argv);
        return std::make_pair(made, requestFor(1, argv));
    }();

    QVERIFY(InstanceKey::isRequestId(first.id.toStdString()));
    // With kept true, both requests carry the handed id. With kept false, the first must differ
    // from the handed one and also from the second, so a replacement id has to be new on each call
    // and cannot be a fixed fallback.
    QCOMPARE(first.id == handed, kept);
    QCOMPARE(first.id == second.id, kept);
    QVERIFY(!encode(first).isEmpty());
}

void TestInstanceGuard::requestIdsAreCarriedOutOnce_data()
{
    QTest::addColumn<QList<QByteArray>>("ids");
    // Per request: whether its asker is gone before the answer comes.
    QTest::addColumn<QList<bool>>("gone");
    QTest::addColumn<int>("runs");

    // Both askers get their answer, but the second id is already known, so there is one run.
    QTest::newRow("asked twice") << QList<QByteArray>{IdA, IdA} << QList<bool>{false, false} << 1;
    // The first asker leaves before its answer, so its request is not carried out and its id must
    // not count as used. The same id asked again then gives the one run; remembering it too early
    // would give none.
    QTest::newRow("asked again after the asker gave up")
        << QList<QByteArray>{IdA, IdA} << QList<bool>{true, false} << 1;
    QTest::newRow("asker gone, never asked again")
        << QList<QByteArray>{IdA} << QList<bool>{true} << 0;
    QTest::newRow("two starts") << QList<QByteArray>{IdA, IdB} << QList<bool>{false, false} << 2;
    QTest::newRow("two starts, the first asked twice")
        << QList<QByteArray>{IdA, IdB, IdA} << QList<bool>{false, false, false} << 2;
}

// A request is carried out once its answer has reached its asker, and a
// request asked again with an id already carried out is answered, not
// carried out again.
void TestInstanceGuard::requestIdsAreCarriedOutOnce()
{
    QFETCH(QList<QByteArray>, ids);
    QFETCH(QList<bool>, gone);
    QFETCH(int, runs);

    const QString runtime = sandbox->filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkdir(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The guard settles its folder when it is made, so the variable is needed only around the
    // constructor. The optional allows it to be put back before claim, without closing a block
    // around the guard.
    std::optional<ScopedEnvironmentVariable> session;
    session.emplace("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    InstanceGuard holder(configFilePath());
    session.reset();
    // The order matters: the list is claimed first, then the guard listens, then delivery starts.
    // The spy is attached before any asker connects, so it sees every run.
    QCOMPARE(holder.claim({}), InstanceGuard::Claim::Running);
    QVERIFY(holder.listen());
    holder.startDelivering();
    QSignalSpy carriedOut(&holder, &InstanceGuard::oneClickRequested);

    for (qsizetype i = 0; i < ids.size(); ++i) {
        // Holder and asker share this thread, so the holder handles nothing until an event loop
        // runs. The blocking waits on the asker's socket do not run one.
        QLocalSocket asker;
        asker.connectToServer(holder.serverName());
        QVERIFY(asker.waitForConnected(1000));
        asker.write(encode({Kind::OneClick, ids.at(i), {}}));
        QVERIFY(asker.waitForBytesWritten(1000));
        if (gone.at(i)) {
            // The asker closes before the holder has had a turn, so during the wait below the
            // holder finds the request and the closed connection together and has nobody left to
            // answer.
            asker.abort();
            QTest::qWait(100);
            continue;
        }
        QTRY_COMPARE(asker.bytesAvailable(), qint64(3));
        QCOMPARE(asker.readAll(), Accepted);
    }
    // A run may follow its answer with some delay, and a surplus run would too. Counting at once
    // could miss either.
    QTest::qWait(100);
    QCOMPARE(carriedOut.size(), runs);
}

// A program that has run out of file descriptors cannot take a later start's
// connection for the moment. It must keep listening, and answer that start
// once descriptors are free again, rather than stop answering for good.
void TestInstanceGuard::answersAgainOnceDescriptorsAreFree()
{
    const QString runtime = sandbox->filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkdir(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    std::optional<ScopedEnvironmentVariable> session;
    session.emplace("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    InstanceGuard holder(configFilePath());
    session.reset();
    QCOMPARE(holder.claim({}), InstanceGuard::Claim::Running);
    QVERIFY(holder.listen());
    holder.startDelivering();
    QSignalSpy carriedOut(&holder, &InstanceGuard::oneClickRequested);

    // Kept so that the scope guard can put the limit back. A failing QCOMPARE or QVERIFY returns
    // from the function at once, and without the guard the lowered limit and the filled
    // descriptors would spoil the tests that follow.
    rlimit original{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &original), 0);
    std::vector<int> fillers;
    int asker = -1;
    const auto restore = qScopeGuard([&] {
        for (const int fd : fillers)
            ::close(fd);
        fillers.clear();
        ::setrlimit(RLIMIT_NOFILE, &original);
        // Stays -1 until the socket has been made, so an early return closes nothing that was
        // never opened.
        if (asker >= 0)
            ::close(asker);
    });
    // A limit a little above the highest open descriptor, every free one
    // below it taken, and the asker's socket in the last.
    int highest = 0;
    // The names in this folder are the numbers of the open descriptors. QDir::System is needed as
    // well as Files, because sockets and pipes among them are not regular files.
    const QStringList open =
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System);
    for (const QString &name : open)
        highest = qMax(highest, name.toInt());
    rlimit lowered = original;
    // The limit is one above the highest number that may be given out: with 20 as the highest open
    // descriptor it becomes 36, and 35 is the last usable one. Only the soft limit is lowered, so
    // the process may raise it again without privileges.
    lowered.rlim_cur = rlim_t(highest) + 16;
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    for (;;) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            // EMFILE is this process's own limit. Any other error would mean that the table is not
            // full and that the test proves nothing.
            QCOMPARE(errno, EMFILE);
            break;
        }
        fillers.push_back(fd);
    }
    // One descriptor is given back for the asker's socket to take. After that none is left, so the
    // holder cannot accept the connection.
    QVERIFY(!fillers.empty());
    ::close(fillers.back());
    fillers.pop_back();
    // Plain system calls are used here because they need exactly this one descriptor.
    asker = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(asker >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(holder.serverName());
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()) + 1);
    // This succeeds although the holder cannot accept: the kernel queues the connection for the
    // listening socket, and the bytes sent next wait there with it.
    QCOMPARE(::connect(asker, reinterpret_cast<const sockaddr *>(&address), sizeof(address)), 0);
    const QByteArray line = encode({Kind::OneClick, QByteArray(32, 'e'), {}});
    QCOMPARE(::send(asker, line.constData(), size_t(line.size()), MSG_NOSIGNAL),
             ssize_t(line.size()));

    // The connection waits while the program cannot take it.
    for (int pass = 0; pass < 5; ++pass)
        QCoreApplication::processEvents();
    char answer[8];
    // -1 means that nothing has come and the connection is still open; 0 would mean that the
    // holder had closed it. MSG_DONTWAIT keeps the call from blocking the thread that the holder
    // itself needs.
    QCOMPARE(::recv(asker, answer, sizeof(answer), MSG_DONTWAIT), ssize_t(-1));
    QVERIFY(QFile::exists(holder.serverName()));

    for (const int fd : fillers)
        ::close(fd);
    fillers.clear();
    QByteArray received;
    // QTRY_COMPARE evaluates this again and again while events run, so it collects what has come
    // so far. An answer arriving in pieces adds up, and a pass that brings nothing changes
    // nothing.
    const auto receive = [&] {
        const ssize_t got = ::recv(asker, answer, sizeof(answer), MSG_DONTWAIT);
        if (got > 0)
            received.append(answer, got);
        return received;
    };
    QTRY_COMPARE(receive(), Accepted);
    QTRY_COMPARE(carriedOut.size(), 1);

    // And it still answers the next start as usual.
    QLocalSocket next;
    next.connectToServer(holder.serverName());
    QVERIFY(next.waitForConnected(1000));
    // A different id from the first asker's, which has been carried out by now. Both ids are 32
    // times one hex digit and so have the accepted shape.
    next.write(encode({Kind::OneClick, QByteArray(32, 'f'), {}}));
    QTRY_COMPARE(next.bytesAvailable(), qint64(3));
    QCOMPARE(next.readAll(), Accepted);
}

void TestInstanceGuard::listIsKnownByItsCanonicalPath()
{
    const QString here = sandbox->path();
    QVERIFY(QDir(here).mkdir(QStringLiteral("other")));
    QVERIFY(QFile::link(here, sandbox->filePath(QStringLiteral("link"))));
    // No list file exists yet, so the key cannot come from resolving the file itself; its folder
    // has to be resolved and the name added.
    const QString key = InstanceGuard::keyFor(here + QStringLiteral("/settings.tsdat"));

    // The user id is part of the key, so two users never share a key, even for the same path.
    QVERIFY(key.startsWith(QStringLiteral("tessaldrin-%1-").arg(::getuid())));
    QCOMPARE(InstanceGuard::keyFor(QStringLiteral("settings.tsdat")), key);
    QCOMPARE(InstanceGuard::keyFor(here + QStringLiteral("/other/../settings.tsdat")), key);
    QCOMPARE(InstanceGuard::keyFor(here + QStringLiteral("/link/settings.tsdat")), key);
    QVERIFY(InstanceGuard::keyFor(here + QStringLiteral("/other/settings.tsdat")) != key);

    // The same once the file exists, and when the file itself is a link.
    storeConfiguration({});
    QCOMPARE(InstanceGuard::keyFor(QStringLiteral("settings.tsdat")), key);
    // This path had a key of its own a few lines above. Now that it is a link to the first list,
    // it has to give the first list's key, or two programs could work on one file.
    QVERIFY(QFile::link(here + QStringLiteral("/settings.tsdat"),
                        here + QStringLiteral("/other/settings.tsdat")));
    QCOMPARE(InstanceGuard::keyFor(here + QStringLiteral("/other/settings.tsdat")), key);
}

void TestInstanceGuard::heldListWithoutAnswerIsNotTaken()
{
    const QString runtime = sandbox->filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkdir(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Stays set for the whole test, since three guards are made in it and all have to find the
    // same folder.
    const ScopedEnvironmentVariable session("XDG_RUNTIME_DIR", QFile::encodeName(runtime));

    {
        InstanceGuard holder(configFilePath());
        QVERIFY(holder.lockFilePath().startsWith(runtime + QLatin1Char('/')));
        // listen is deliberately not called, so the lock is held but nobody answers. Both guards
        // live in this one process, so the lock has to keep them apart even there, and the process
        // id in the advice is the test's own.
        QCOMPARE(holder.claim({}), InstanceGuard::Claim::Running);

        // Held by a program that does not listen (yet): the later start
        // neither takes the list nor waits for ever.
        InstanceGuard later(configFilePath());
        QElapsedTimer waited;
        waited.start();
        QCOMPARE(later.claim({}, 300), InstanceGuard::Claim::NoAnswer);
        QVERIFY(waited.elapsed() >= 300);
        // Its holder is alive: it is named, and its lock is never said to
        // be removable.
        QVERIFY2(later.advice().contains(QStringLiteral("kill %1").arg(::getpid())) &&
                     later.advice().contains(configFilePath()) &&
                     !later.advice().contains(QLatin1String("rm ")),
                 qPrintable(later.advice()));
    }
    // Let go with the holder.
    InstanceGuard next(configFilePath());
    QCOMPARE(next.claim({}, 300), InstanceGuard::Claim::Running);
}

void TestInstanceGuard::notALockAtTheLocksPlace_data()
{
    QTest::addColumn<QString>("kind");
    // %2 is the path with its quotes escaped but without quotes around it, for commands that add a
    // suffix inside their own pair.
    QTest::addColumn<QString>("command"); // %1: the lock's path, quoted

    QTest::newRow("folder") << "folder"
                            << "mv %1 '%2.moved'";
    QTest::newRow("socket") << "socket"
                            << "rm %1";
    QTest::newRow("folder with a quote in its name") << "quoted folder"
                                                     << "mv %1 '%2.moved'";
}

// What sits at the lock's place without being a lock file ends the start
// at once, with the command that takes it away, quoted for a shell whatever
// the path holds. (Named pipes, which kept the start waiting for good, are
// covered by real starts in the end-to-end cases.)
void TestInstanceGuard::notALockAtTheLocksPlace()
{
    QFETCH(QString, kind);
    QFETCH(QString, command);

    QString runtime = sandbox->filePath(QStringLiteral("runtime"));
    if (kind == QLatin1String("quoted folder"))
        runtime += QStringLiteral("'s");
    QVERIFY(QDir().mkdir(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    std::optional<ScopedEnvironmentVariable> session;
    session.emplace("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    InstanceGuard guard(configFilePath());
    session.reset();
    const QString lock = guard.lockFilePath();
    // Binding creates the socket file at the lock's path, and closing the descriptor leaves the
    // file there, so the guard meets a socket with no owner.
    if (kind == QLatin1String("socket")) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(lock);
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()) + 1);
        QCOMPARE(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)), 0);
        ::close(fd);
    } else {
        QVERIFY(QDir().mkdir(lock));
    }

    QCOMPARE(guard.claim({}, 300), InstanceGuard::Claim::Obstructed);
    // A single quote cannot be escaped inside single quotes, so each one becomes '\'': close, an
    // escaped quote, open again. For /a/runtime's/lock the folder command becomes mv
    // '/a/runtime'\''s/lock' '/a/runtime'\''s/lock.moved'. The two-argument form of arg fills both
    // places in one pass, so a percent sign in the path is not taken for a marker.
    QString quoted = lock;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    const QString expected = command.arg(QLatin1Char('\'') + quoted + QLatin1Char('\''), quoted);
    QVERIFY2(guard.advice().endsWith(expected) && guard.advice().contains(configFilePath()),
             qPrintable(guard.advice() + QStringLiteral(" / ") + expected));
}

void TestInstanceGuard::bringToFrontShowsAndRestores_data()
{
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<bool>("minimized");

    QTest::newRow("hidden") << true << false;
    QTest::newRow("minimized") << false << true;
    QTest::newRow("minimized, then hidden") << true << true;
    QTest::newRow("already in front") << false << false;
}

void TestInstanceGuard::bringToFrontShowsAndRestores()
{
    QFETCH(bool, hidden);
    QFETCH(bool, minimized);

    storeConfiguration({manual("first")});
    openPlain(false);
    window->show();
    // The window has to be on screen before it is minimized or hidden, so that each row starts
    // from a window that was really shown.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    if (minimized)
        window->showMinimized();
    if (hidden)
        window->hide();

    // No launcher issued this token. The window has to come up regardless of whether the desktop
    // recognises it.
    window->bringToFront("some-id_TIME1");
    QVERIFY(window->isVisible());
    QVERIFY(!window->isMinimized());
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestInstanceGuard::handedOverOneClickRunsTheList()
{
    storeConfiguration({manual("first"), manual("second")});
    openPlain(false);
    RecordingPlatform platform;
    // The calls are read straight afterwards with no wait, so in an idle window this has to return
    // only after the whole list has run.
    window->handOverOneClick();
    QStringList started;
    for (const RecordingPlatform::Call &call : platform.calls())
        started.append(call.program);
    QCOMPARE(started, QStringList({"/opt/first", "/opt/second"}));
}

void TestInstanceGuard::oneClickStartRunsOnceMoreForEachHandOver()
{
    storeConfiguration({manual("first"), manual("second")}, BrowserType::Firefox, QString(), 1);
    // Made before the window, because a one-click start runs the list while it opens and those
    // calls have to be recorded too.
    RecordingPlatform platform;
    openPlain(true);
    QCOMPARE(platform.calls().size(), 2);

    // Handed over after the start's own run, before it ends: one more run;
    // and one more handed over during that run is queued behind it.
    int handedOver = 0;
    // The timer is set before the hand-over, which may pause in local event loops before
    // returning; the second hand-over then falls into the run of the first. The start's own run
    // and these two give three runs of two items, six calls, and the exact order shows that no run
    // began inside another.
    const int exitCode = execUntilExit([&] {
        QTimer::singleShot(200, this, [&] {
            ++handedOver;
            window->handOverOneClick();
        });
        window->handOverOneClick();
    });
    QCOMPARE(exitCode, 0);
    // Shows that the timer fired before the program ended; otherwise the second hand-over would
    // never have been tested.
    QCOMPARE(handedOver, 1);
    QStringList started;
    for (const RecordingPlatform::Call &call : platform.calls())
        started.append(call.program);
    QCOMPARE(started, QStringList({"/opt/first", "/opt/second", "/opt/first", "/opt/second",
                                   "/opt/first", "/opt/second"}));
}

void TestInstanceGuard::oneClickDuringARunIsRefused_data()
{
    QTest::addColumn<QString>("secondBy");

    QTest::newRow("button") << "button";
    QTest::newRow("tray entry") << "tray";
    QTest::newRow("later start") << "later start";
}

// A run pauses in local event loops; a second one asked for meanwhile ran
// inside it and started every item twice. The button and the tray entry stop
// a run in progress instead.
void TestInstanceGuard::oneClickDuringARunIsRefused()
{
    QFETCH(QString, secondBy);

    storeConfiguration({manual("first"), manual("second")}, BrowserType::Firefox, QString(), 1);
    openPlain(false);
    RecordingPlatform platform;
    auto *button = window->findChild<QPushButton *>(QStringLiteral("btnOneClickLaunch"));
    auto *tray = window->findChild<QMenu *>(QStringLiteral("trayMenu"));
    QVERIFY(button && tray);
    QStringList messages;
    connect(window->statusBar(), &QStatusBar::messageChanged, this,
            [&](const QString &message) { messages.append(message); });

    // In the pause after the first item, and later than the second click of
    // a double click, which stops nothing.
    const int secondAfterMs = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100;
    // The second request has to fall within the one-second pause after the first item. A
    // double-click interval of 400 ms gives 500 ms, which fits; a desktop with an interval of 900
    // ms or more would make the test meaningless, so it fails here instead.
    QVERIFY(secondAfterMs < 1000);
    // Set before the click, because click returns only when the run has ended or been stopped. The
    // timer fires in the run's local event loop. The tray case relies on the one-click entry being
    // the first in the menu.
    QTimer::singleShot(secondAfterMs, this, [&] {
        if (secondBy == QLatin1String("button"))
            button->click();
        else if (secondBy == QLatin1String("tray"))
            tray->actions().constFirst()->trigger();
        else
            window->handOverOneClick();
    });
    button->click();

    QStringList started;
    for (const RecordingPlatform::Call &call : platform.calls())
        started.append(call.program);
    if (secondBy == QLatin1String("later start")) {
        // The later start neither stops the run nor adds to it: both items start once, the refusal
        // appears in between, and the run's own closing message still comes last.
        QCOMPARE(started, QStringList({"/opt/first", "/opt/second"}));
        QVERIFY2(messages.contains(QStringLiteral("One-click launch is already running")),
                 qPrintable(messages.join(QLatin1Char('|'))));
        QCOMPARE(messages.constLast(), QStringLiteral("One-click launch activated!"));
    } else {
        // While a run is in progress, the button and the tray entry stop it.
        QCOMPARE(started, QStringList({"/opt/first"}));
        QCOMPARE(messages.constLast(),
                 QStringLiteral("One-click launch stopped after 1 of 2 items"));
    }

    // Once the run is over, the next one runs.
    platform.clear();
    // Two calls show that nothing is left over from a stopped or refused run that would stop the
    // next one early.
    button->click();
    QCOMPARE(platform.calls().size(), 2);
}

void TestInstanceGuard::unguardedWindowSaysWhy_data()
{
    QTest::addColumn<QString>("runtime");
    QTest::addColumn<QString>("cache");
    // %1: the sandbox.
    QTest::addColumn<QString>("reason");

    QTest::newRow("no home") << "unset"
                             << "unset"
                             << "there is no home folder to keep a private folder in";
    QTest::newRow("a file in the way")
        << "unset"
        << "file in the way"
        << "%1/cache/tessaldrin-runtime is not a folder private to this user";
    QTest::newRow("private folder is a link")
        << "unset"
        << "link"
        << "%1/cache/tessaldrin-runtime is not a folder private to this user";
    // Both places are tried, the runtime folder first, and the text gives both reasons in that
    // order, joined by a semicolon.
    QTest::newRow("runtime folder open to all, cache is a file")
        << "open to all"
        << "cache is a file"
        << "the runtime folder %1/run is not private to this user; "
           "%1/cache/tessaldrin-runtime: Not a directory";
}

// The window of a start without a private folder says why in its status
// bar, once it is shown, and the journal says the same. The other user's
// folders are covered, as that user, by the end-to-end cases.
void TestInstanceGuard::unguardedWindowSaysWhy()
{
    QFETCH(QString, runtime);
    QFETCH(QString, cache);
    QFETCH(QString, reason);

    const QString here = sandbox->path();
    const QString cacheDir = here + QStringLiteral("/cache");
    const QString own = cacheDir + QStringLiteral("/tessaldrin-runtime");
    const QString runtimeDir = here + QStringLiteral("/run");
    if (cache == QLatin1String("cache is a file")) {
        QVERIFY(TestSupport::writeFile(cacheDir, "x"));
    } else if (cache != QLatin1String("unset")) {
        QVERIFY(QDir().mkdir(cacheDir));
        if (cache == QLatin1String("file in the way")) {
            QVERIFY(TestSupport::writeFile(own, "x"));
        } else {
            // The link's target is itself private to this user, so the link is the only possible
            // ground for refusal.
            QVERIFY(QDir().mkdir(here + QStringLiteral("/elsewhere")));
            QVERIFY(QFile::setPermissions(here + QStringLiteral("/elsewhere"),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            QVERIFY(QFile::link(here + QStringLiteral("/elsewhere"), own));
        }
    }
    if (runtime == QLatin1String("open to all")) {
        QVERIFY(QDir().mkdir(runtimeDir));
        // The mode is set explicitly, since the one a new folder gets depends on the umask of
        // whoever runs the test.
        QCOMPARE(::chmod(QFile::encodeName(runtimeDir).constData(), 0777), 0);
    }

    std::unique_ptr<InstanceGuard> guard;
    {
        // Only for the guard's making: the window's own start-up reads the
        // home folder too.
        const ScopedEnvironmentVariable session(
            "XDG_RUNTIME_DIR", runtime == QLatin1String("unset")
                                   ? std::nullopt
                                   : std::optional<QByteArray>(QFile::encodeName(runtimeDir)));
        const ScopedEnvironmentVariable cacheHome(
            "XDG_CACHE_HOME", cache == QLatin1String("unset")
                                  ? std::nullopt
                                  : std::optional<QByteArray>(QFile::encodeName(cacheDir)));
        // Without this, an unset XDG_CACHE_HOME would fall back to the cache folder in the real
        // home, and the guard could find a private folder there.
        const ScopedEnvironmentVariable home("HOME", std::nullopt);
        guard = std::make_unique<InstanceGuard>(configFilePath());
    }
    QCOMPARE(guard->claim({}), InstanceGuard::Claim::Unguarded);
    const QString text =
        QStringLiteral("Another start of Tessaldrin on this list cannot be noticed: ") +
        QString(reason).replace(QLatin1String("%1"), here);
    QCOMPARE(QStringLiteral("Another start of Tessaldrin on this list cannot be noticed: ") +
                 guard->problem(),
             text);

    storeConfiguration({manual("first")});
    TestWindow *shown = open();
    // Has to come before the call that logs. It also makes the journal part of the test: an
    // announced message that never arrives fails it.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(text));
    shown->tellUnguarded(guard->problem());
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    QCOMPARE(shown->statusBar()->currentMessage(), text);
}

// Provides a main with a QApplication, which the windows need. The moc output is included after it
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestInstanceGuard)
#include "tst_instanceguard.moc"
