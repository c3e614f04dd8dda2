// The exchange between a later start and the running program, the name a
// list is known by, the lock, and what the main window does with a request
// handed over to it.
#include "app/instanceguard.h"
#include "app/mainwindow.h"
#include "support/recordingplatform.h"
#include "support/testsupport.h"
#include "support/ui/windowtesting.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <unistd.h>

using namespace InstanceMessage;
using namespace WindowTesting;

Q_DECLARE_METATYPE(InstanceMessage::Request)

class TestInstanceGuard : public WindowTestCase
{
    Q_OBJECT

private slots:
    void requestsRoundTrip_data();
    void requestsRoundTrip();
    void foreignBytesAreRefused_data();
    void foreignBytesAreRefused();
    void unsendableTokenIsLeftOut();

    void listIsKnownByItsCanonicalPath();
    void heldListWithoutAnswerIsNotTaken();

    void bringToFrontShowsAndRestores_data();
    void bringToFrontShowsAndRestores();
    void handedOverOneClickRunsTheList();
    void oneClickStartRunsOnceMoreForEachHandOver();
};

void TestInstanceGuard::requestsRoundTrip_data()
{
    QTest::addColumn<Request>("request");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("show") << Request{Kind::Show, {}} << QByteArray("tessaldrin 1 show\n");
    QTest::newRow("show with startup id")
        << Request{Kind::Show, "kwin-1234-host_TIME5678"}
        << QByteArray("tessaldrin 1 show kwin-1234-host_TIME5678\n");
    QTest::newRow("show with quotes and backslashes")
        << Request{Kind::Show, "a\"b\\c"} << QByteArray("tessaldrin 1 show a\"b\\c\n");
    QTest::newRow("one-click") << Request{Kind::OneClick, {}}
                               << QByteArray("tessaldrin 1 oneclick\n");
    QTest::newRow("longest token") << Request{Kind::Show, QByteArray(MaxTokenBytes, 'x')}
                                   << "tessaldrin 1 show " + QByteArray(MaxTokenBytes, 'x') + '\n';
}

void TestInstanceGuard::requestsRoundTrip()
{
    QFETCH(Request, request);
    QFETCH(QByteArray, line);

    QCOMPARE(encode(request), line);
    QVERIFY(line.size() <= MaxRequestBytes);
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
    QTest::newRow("another version") << QByteArray("tessaldrin 2 show\n");
    QTest::newRow("another version, unfinished") << QByteArray("tessaldrin 2");
    QTest::newRow("unknown request") << QByteArray("tessaldrin 1 quit\n");
    QTest::newRow("capitals") << QByteArray("tessaldrin 1 ONECLICK\n");
    QTest::newRow("one-click with a token") << QByteArray("tessaldrin 1 oneclick x\n");
    QTest::newRow("empty token") << QByteArray("tessaldrin 1 show \n");
    QTest::newRow("two spaces") << QByteArray("tessaldrin 1 show  x\n");
    QTest::newRow("control character in token") << QByteArray("tessaldrin 1 show a\tb\n");
    QTest::newRow("carriage return") << QByteArray("tessaldrin 1 show\r\n");
    QTest::newRow("byte above ASCII") << QByteArray("tessaldrin 1 show \xc3\xa9\n");
    QTest::newRow("zero byte") << QByteArray("tessaldrin 1 show a\0b\n", 23);
    QTest::newRow("more after the line") << QByteArray("tessaldrin 1 show\nx");
    QTest::newRow("two requests") << QByteArray("tessaldrin 1 show\ntessaldrin 1 show\n");
    QTest::newRow("token too long")
        << "tessaldrin 1 show " + QByteArray(MaxTokenBytes + 1, 'x') + '\n';
    QTest::newRow("no end of line in sight")
        << "tessaldrin 1 show " + QByteArray(MaxRequestBytes, 'x');
}

void TestInstanceGuard::foreignBytesAreRefused()
{
    QFETCH(QByteArray, received);

    Request request{Kind::OneClick, "untouched"};
    QCOMPARE(decode(received, &request), Parse::Invalid);
    QVERIFY(request == (Request{Kind::OneClick, "untouched"}));
}

void TestInstanceGuard::unsendableTokenIsLeftOut()
{
    QVERIFY(encode({Kind::Show, "with space"}).isEmpty());
    QVERIFY(encode({Kind::Show, QByteArray(MaxTokenBytes + 1, 'x')}).isEmpty());
    QVERIFY(encode({Kind::Show, "caf\xc3\xa9"}).isEmpty());
}

void TestInstanceGuard::listIsKnownByItsCanonicalPath()
{
    const QString here = sandbox->path();
    QVERIFY(QDir(here).mkdir(QStringLiteral("other")));
    QVERIFY(QFile::link(here, sandbox->filePath(QStringLiteral("link"))));
    const QString key = InstanceGuard::keyFor(here + QStringLiteral("/settings.tsdat"));

    QVERIFY(key.startsWith(QStringLiteral("tessaldrin-%1-").arg(::getuid())));
    QCOMPARE(InstanceGuard::keyFor(QStringLiteral("settings.tsdat")), key);
    QCOMPARE(InstanceGuard::keyFor(here + QStringLiteral("/other/../settings.tsdat")), key);
    QCOMPARE(InstanceGuard::keyFor(here + QStringLiteral("/link/settings.tsdat")), key);
    QVERIFY(InstanceGuard::keyFor(here + QStringLiteral("/other/settings.tsdat")) != key);

    // The same once the file exists, and when the file itself is a link.
    storeConfiguration({});
    QCOMPARE(InstanceGuard::keyFor(QStringLiteral("settings.tsdat")), key);
    QVERIFY(QFile::link(here + QStringLiteral("/settings.tsdat"),
                        here + QStringLiteral("/other/settings.tsdat")));
    QCOMPARE(InstanceGuard::keyFor(here + QStringLiteral("/other/settings.tsdat")), key);
}

void TestInstanceGuard::heldListWithoutAnswerIsNotTaken()
{
    const QString runtime = sandbox->filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkdir(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));

    {
        InstanceGuard holder(configFilePath());
        QVERIFY(holder.lockFilePath().startsWith(runtime + QLatin1Char('/')));
        QCOMPARE(holder.claim({}), InstanceGuard::Claim::Running);

        // Held by a program that does not listen (yet): the later start
        // neither takes the list nor waits for ever.
        InstanceGuard later(configFilePath());
        QElapsedTimer waited;
        waited.start();
        QCOMPARE(later.claim({}, 300), InstanceGuard::Claim::NoAnswer);
        QVERIFY(waited.elapsed() >= 300);
    }
    // Let go with the holder.
    InstanceGuard next(configFilePath());
    QCOMPARE(next.claim({}, 300), InstanceGuard::Claim::Running);

    qputenv("XDG_RUNTIME_DIR", previous);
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
    window = std::make_unique<MainWindow>(false);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    if (minimized)
        window->showMinimized();
    if (hidden)
        window->hide();

    window->bringToFront("some-id_TIME1");
    QVERIFY(window->isVisible());
    QVERIFY(!window->isMinimized());
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestInstanceGuard::handedOverOneClickRunsTheList()
{
    storeConfiguration({manual("first"), manual("second")});
    window = std::make_unique<MainWindow>(false);
    RecordingPlatform platform;
    window->handOverOneClick();
    QStringList started;
    for (const RecordingPlatform::Call &call : platform.calls())
        started.append(call.program);
    QCOMPARE(started, QStringList({"/opt/first", "/opt/second"}));
}

void TestInstanceGuard::oneClickStartRunsOnceMoreForEachHandOver()
{
    storeConfiguration({manual("first"), manual("second")}, BrowserType::Firefox, QString(), 1);
    RecordingPlatform platform;
    window = std::make_unique<MainWindow>(true);
    QCOMPARE(platform.calls().size(), 2);

    // Handed over after the start's own run, before it ends: one more run;
    // and one more handed over during that run is queued behind it.
    int handedOver = 0;
    const int exitCode = execUntilExit([&] {
        QTimer::singleShot(200, this, [&] {
            ++handedOver;
            window->handOverOneClick();
        });
        window->handOverOneClick();
    });
    QCOMPARE(exitCode, 0);
    QCOMPARE(handedOver, 1);
    QStringList started;
    for (const RecordingPlatform::Call &call : platform.calls())
        started.append(call.program);
    QCOMPARE(started, QStringList({"/opt/first", "/opt/second", "/opt/first", "/opt/second",
                                   "/opt/first", "/opt/second"}));
}

QTEST_MAIN(TestInstanceGuard)
#include "tst_instanceguard.moc"
