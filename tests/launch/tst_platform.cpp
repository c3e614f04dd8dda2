#include "launch/desktopplatform.h"

#include "support/sandbox.h"

#include <QDesktopServices>
#include <QDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

// Stands in for the desktop: a URL handler registered for a scheme of our
// own, so nothing is ever opened for real.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;
    QList<QThread *> threads;

public slots:
    void handle(const QUrl &url)
    {
        urls << url;
        threads << QThread::currentThread();
    }
};

// The real OS seam: URLs reach the desktop on the GUI thread whoever asks,
// and browser candidates are found under a given root.
class TestPlatform : public SandboxTestCase
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void openUrlFromAnyThread();
    void startChecks_data();
    void startChecks();
    void missingFileIsNotHandedOver();
    void findFirstExisting_data();
    void findFirstExisting();

private:
    UrlCatcher catcher;
};

void TestPlatform::init()
{
    SandboxTestCase::init();
    QDesktopServices::setUrlHandler(QStringLiteral("tessaldrin-test"), &catcher, "handle");
}

void TestPlatform::cleanup()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("tessaldrin-test"));
    catcher.urls.clear();
    catcher.threads.clear();
    SandboxTestCase::cleanup();
}

void TestPlatform::openUrlFromAnyThread()
{
    const QUrl fromGui(QStringLiteral("tessaldrin-test:gui"));
    const QUrl fromWorker(QStringLiteral("tessaldrin-test:worker"));

    QVERIFY(Platform::instance().openUrl(fromGui));
    QCOMPARE(catcher.urls, QList<QUrl>{fromGui});

    // The scheduler thread opens its web sites this way.
    std::unique_ptr<QThread> worker(
        QThread::create([&] { Platform::instance().openUrl(fromWorker); }));
    worker->start();
    QVERIFY(worker->wait(10000));

    QTRY_COMPARE_WITH_TIMEOUT(catcher.urls, (QList<QUrl>{fromGui, fromWorker}), 10000);
    QCOMPARE(catcher.threads, (QList<QThread *>{thread(), thread()}));
}

void TestPlatform::startChecks_data()
{
    QTest::addColumn<QString>("program"); // %W the working directory
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("detail");

    const int none = int(StartError::None);
    QTest::newRow("absolute program") << "/bin/true"
                                      << "%W" << none << "";
    QTest::newRow("bare name on the search path") << "true"
                                                  << "" << none << "";
    QTest::newRow("missing") << "%W/missing"
                             << "" << int(StartError::NotFound) << "%W/missing";
    QTest::newRow("bare name nowhere")
        << "tessaldrin-no-such-program"
        << "" << int(StartError::NotFound) << "tessaldrin-no-such-program";
    QTest::newRow("not executable") << "%W/plain"
                                    << "" << int(StartError::NotExecutable) << "%W/plain";
    QTest::newRow("a folder") << "%W"
                              << "" << int(StartError::NotExecutable) << "%W";
    QTest::newRow("working folder missing")
        << "/bin/true"
        << "%W/gone" << int(StartError::FolderMissing) << "%W/gone";
}

// What the real seam checks before a start, and what it says afterwards.
void TestPlatform::startChecks()
{
    QFETCH(QString, program);
    QFETCH(QString, folder);
    QFETCH(int, error);
    QFETCH(QString, detail);
    for (QString *text : {&program, &folder, &detail})
        text->replace(QStringLiteral("%W"), QDir::currentPath());
    QVERIFY(TestSupport::writeFile(QStringLiteral("plain"), "#!/bin/sh\n"));

    DesktopPlatform platform;
    QCOMPARE(platform.startDetached(program, {}, folder), error == int(StartError::None));
    QCOMPARE(int(Platform::lastStartError()), error);
    QCOMPARE(Platform::lastStartErrorDetail(), detail);
}

// A file that is not there never reaches the desktop, from any thread.
void TestPlatform::missingFileIsNotHandedOver()
{
    const QUrl gone = QUrl::fromLocalFile(QDir::current().filePath(QStringLiteral("gone.txt")));
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "handle");
    const auto restore =
        qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });

    QVERIFY(!Platform::instance().openUrl(gone));
    QCOMPARE(Platform::lastStartError(), StartError::NotFound);
    std::atomic<bool> fromWorker{true};
    std::atomic<StartError> workerError{StartError::None};
    std::unique_ptr<QThread> worker(QThread::create([&] {
        fromWorker = Platform::instance().openUrl(gone);
        workerError = Platform::lastStartError();
    }));
    worker->start();
    QVERIFY(worker->wait(10000));
    QVERIFY(!fromWorker.load());
    QCOMPARE(workerError.load(), StartError::NotFound);
    QTest::qWait(50);
    QVERIFY(catcher.urls.isEmpty());
}

void TestPlatform::findFirstExisting_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("expected");

    QTest::newRow("first candidate") << QStringList{"Program Files/Mozilla Firefox/firefox.exe"}
                                     << "Program Files/Mozilla Firefox/firefox.exe";
    QTest::newRow("second when the first is missing")
        << QStringList{"Program Files (x86)/Mozilla Firefox/firefox.exe"}
        << "Program Files (x86)/Mozilla Firefox/firefox.exe";
    QTest::newRow("first wins when both exist")
        << QStringList{"Program Files (x86)/Mozilla Firefox/firefox.exe",
                       "Program Files/Mozilla Firefox/firefox.exe"}
        << "Program Files/Mozilla Firefox/firefox.exe";
    QTest::newRow("none") << QStringList{"Program Files/Other/firefox.exe"} << "";
}

void TestPlatform::findFirstExisting()
{
    QFETCH(QStringList, present);
    QFETCH(QString, expected);

    const QString root = sandbox->path() + u'/';
    for (const QString &file : present) {
        QVERIFY(QDir(root).mkpath(QFileInfo(file).path()));
        QVERIFY(TestSupport::writeFile(root + file, "MZ"));
    }

    const QString found = ::findFirstExisting(root, windowsFacilities().firefoxCandidates);
    QCOMPARE(found, expected.isEmpty() ? QString() : root + expected);
}

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
