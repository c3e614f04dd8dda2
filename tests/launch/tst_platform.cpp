#include "launch/desktopplatform.h"
#include "launch/launcher.h"

#include "support/recordingscript.h"
#include "support/sandbox.h"

#include <QDesktopServices>
#include <QDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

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
    void startedProgramsGetTheStartEnvironment();
    void missingFileIsNotHandedOver();
    void openFolderOpensOnlyFolders_data();
    void openFolderOpensOnlyFolders();
    void nothingInstalledStartsNothing_data();
    void nothingInstalledStartsNothing();
    void goneBeforeTheHandOverOpensNothing();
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
    DesktopPlatform desktop;
    const InstalledPlatform installed(desktop);

    QVERIFY(Platform::instance().openUrl(fromGui).started());
    QCOMPARE(catcher.urls, QList<QUrl>{fromGui});

    // The scheduler thread opens its web sites this way.
    std::atomic<bool> handedOver{false};
    std::unique_ptr<QThread> worker(
        QThread::create([&] { handedOver = Platform::instance().openUrl(fromWorker).started(); }));
    worker->start();
    QVERIFY(worker->wait(10000));
    QVERIFY(handedOver.load());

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
    const StartResult result = platform.startDetached(program, {}, folder);
    QCOMPARE(result.started(), error == int(StartError::None));
    QCOMPARE(int(result.error), error);
    QCOMPARE(result.detail, detail);
}

// A started program gets the environment the platform was made with,
// whatever this program's environment holds at the moment of the start,
// and never a token of this start: a program that presented it would take
// the focus the desktop granted to this one.
void TestPlatform::startedProgramsGetTheStartEnvironment()
{
    const QStringList own = {QStringLiteral("XDG_ACTIVATION_TOKEN"),
                             QStringLiteral("DESKTOP_STARTUP_ID"),
                             QStringLiteral("TESSALDRIN_REQUEST_ID")};
    const QString kept = QStringLiteral("TESSALDRIN_TEST_KEPT");
    const QString later = QStringLiteral("TESSALDRIN_TEST_LATER");
    std::vector<std::unique_ptr<ScopedEnvironmentVariable>> variables;
    for (const QString &name : own)
        variables.push_back(
            std::make_unique<ScopedEnvironmentVariable>(qPrintable(name), "at-start"));
    variables.push_back(
        std::make_unique<ScopedEnvironmentVariable>(qPrintable(kept), "kept value"));
    variables.push_back(
        std::make_unique<ScopedEnvironmentVariable>(qPrintable(later), std::nullopt));
    const QString record = QDir::current().filePath(QStringLiteral("env.record"));
    const QString tool =
        RecordingScript(QDir::current().filePath(QStringLiteral("args.record")))
            .followedBy("env > '" + QFile::encodeName(record) + ".part' && mv '" +
                        QFile::encodeName(record) + ".part' '" + QFile::encodeName(record) + "'")
            .writeTo(QDir::current().filePath(QStringLiteral("tool")));
    QVERIFY(!tool.isEmpty());

    DesktopPlatform desktop;
    // As when the window asks for the focus with a token while a program
    // is started.
    qputenv("XDG_ACTIVATION_TOKEN", "at-the-moment");
    qputenv(qPrintable(later), "set later");
    QVERIFY(desktop.startDetached(tool, {}).started());
    QTRY_VERIFY(QFile::exists(record));

    QHash<QString, QString> environment;
    for (const QString &line : QString::fromLocal8Bit(TestSupport::readFile(record)).split(u'\n')) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0)
            environment.insert(line.left(equals), line.mid(equals + 1));
    }
    for (const QString &name : own)
        QVERIFY2(!environment.contains(name), qPrintable(name + u'=' + environment.value(name)));
    QCOMPARE(environment.value(kept), QStringLiteral("kept value"));
    QCOMPARE(environment.value(QStringLiteral("PATH")), qEnvironmentVariable("PATH"));
    QCOMPARE(environment.value(QStringLiteral("HOME")), qEnvironmentVariable("HOME"));
    QVERIFY(!environment.contains(later));
}

// A file that is not there never reaches the desktop, from any thread, and
// the caller learns why on its own thread.
void TestPlatform::openFolderOpensOnlyFolders_data()
{
    QTest::addColumn<QString>("path"); // in the working folder
    QTest::addColumn<bool>("opened");

    QTest::newRow("folder") << "my folder #1 100%" << true;
    QTest::newRow("folder with a trailing slash") << "my folder #1 100%/" << true;
    QTest::newRow("program in it") << "my folder #1 100%/tool" << false;
    QTest::newRow("missing") << "gone" << false;
    QTest::newRow("nothing") << "" << false;
}

// A file handed to the desktop would be opened, or run; only folders go.
void TestPlatform::openFolderOpensOnlyFolders()
{
    QFETCH(QString, path);
    QFETCH(bool, opened);

    const QString folder = QDir::current().filePath(QStringLiteral("my folder #1 100%"));
    QVERIFY(QDir().mkpath(folder));
    const QString tool = RecordingScript(QDir::current().filePath(QStringLiteral("ran")))
                             .writeTo(folder + QStringLiteral("/tool"));
    QVERIFY(!tool.isEmpty());
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "handle");
    const auto restore =
        qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });
    DesktopPlatform desktop;
    const InstalledPlatform installed(desktop);
    const QString full = path.isEmpty() ? QString() : QDir::current().filePath(path);

    const StartResult result = Platform::instance().openFolder(full);

    QCOMPARE(result.started(), opened);
    if (!opened) {
        QCOMPARE(result.error, StartError::NotFound);
        QVERIFY(catcher.urls.isEmpty());
        return;
    }
    QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(folder)});
    QVERIFY(!QFile::exists(QDir::current().filePath(QStringLiteral("ran"))));
}

void TestPlatform::missingFileIsNotHandedOver()
{
    const QUrl gone = QUrl::fromLocalFile(QDir::current().filePath(QStringLiteral("gone.txt")));
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "handle");
    const auto restore =
        qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });
    DesktopPlatform desktop;
    const InstalledPlatform installed(desktop);

    const StartResult fromGui = Platform::instance().openUrl(gone);
    QCOMPARE(fromGui.error, StartError::NotFound);
    QCOMPARE(fromGui.detail, gone.toLocalFile());
    // A joined standard thread hands its result over in an order that
    // ThreadSanitizer sees; QThread::wait() waits inside an uninstrumented
    // QtCore.
    StartResult fromWorker;
    std::thread worker([&] { fromWorker = Platform::instance().openUrl(gone); });
    worker.join();
    QCOMPARE(fromWorker.error, StartError::NotFound);
    QCOMPARE(fromWorker.detail, gone.toLocalFile());
    QTest::qWait(50);
    QVERIFY(catcher.urls.isEmpty());
}

void TestPlatform::nothingInstalledStartsNothing_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("location"); // %W the working directory
    QTest::addColumn<bool>("fromWorker");
    QTest::addColumn<QString>("what");

    const int program = int(ItemType::Program);
    const int command = int(ItemType::Command);
    const int file = int(ItemType::File);
    const int website = int(ItemType::Website);
    QTest::newRow("program") << program << "%W/tool" << false << "%W/tool";
    QTest::newRow("command") << command << "'%W/tool' x" << false << "/bin/sh";
    QTest::newRow("file") << file << "%W/present.txt" << false << "file://%W/present.txt";
    QTest::newRow("file from another thread")
        << file << "%W/present.txt" << true << "file://%W/present.txt";
    QTest::newRow("web site") << website << "tessaldrin-test:site" << false
                              << "tessaldrin-test:site";
    QTest::newRow("web site from another thread")
        << website << "tessaldrin-test:site" << true << "tessaldrin-test:site";
}

// A program, a test or a tool that chose no platform starts nothing at all,
// never the real desktop, and is told so in plain words.
void TestPlatform::nothingInstalledStartsNothing()
{
    QFETCH(int, type);
    QFETCH(QString, location);
    QFETCH(bool, fromWorker);
    QFETCH(QString, what);
    for (QString *text : {&location, &what})
        text->replace(QStringLiteral("%W"), QDir::currentPath());
    const QString record = QDir::current().filePath(QStringLiteral("tool.record"));
    QVERIFY(!RecordingScript(record).writeTo(QDir::current().filePath("tool")).isEmpty());
    QVERIFY(TestSupport::writeFile(QStringLiteral("present.txt"), "here\n"));
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "handle");
    const auto restore =
        qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });
    const LaunchItem item(QString(), location, ItemType(type), LaunchMethod::Scheduled, QString(),
                          QTime());

    LaunchOutcome outcome;
    if (fromWorker) {
        std::thread worker([&] { outcome = launchItem(item, LaunchContext::Scheduled); });
        worker.join();
    } else {
        outcome = launchItem(item, LaunchContext::Scheduled);
    }

    QVERIFY(!outcome.started);
    QCOMPARE(
        outcome.reason,
        QStringLiteral("could not be started: %1 (no platform installed to start it)").arg(what));
    QTest::qWait(100);
    QVERIFY(catcher.urls.isEmpty());
    QVERIFY(!QFile::exists(record));
}

// A URL handed over by the scheduler thread belongs to the platform it was
// handed to: a test's double that is gone before the GUI thread gets to it
// takes the URL with it, rather than let it through to whatever platform is
// installed next.
void TestPlatform::goneBeforeTheHandOverOpensNothing()
{
    const QUrl url(QStringLiteral("tessaldrin-test:late"));
    auto first = std::make_unique<DesktopPlatform>();
    std::thread([&] { first->openUrl(url); }).join();
    first.reset();
    DesktopPlatform next;
    const InstalledPlatform installed(next);

    QTest::qWait(100);
    QVERIFY(catcher.urls.isEmpty());
    // The same hand-over to a platform that stays is opened.
    std::thread([&] { next.openUrl(url); }).join();
    QTRY_COMPARE_WITH_TIMEOUT(catcher.urls, QList<QUrl>{url}, 10000);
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
