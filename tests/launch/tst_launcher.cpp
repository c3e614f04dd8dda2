#include "launch/launcher.h"
#include "launch/platform.h"

#include "support/recordingplatform.h"
#include "support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

#include <limits>
#include <memory>

namespace {

using Call = RecordingPlatform::Call;

// What one run of the recording script saw.
struct Run
{
    QString name;
    QString cwd;
    QStringList args;
};

LaunchItem item(ItemType type, const QString &location, LaunchMethod method = LaunchMethod::Manual,
                const QString &args = QString())
{
    return LaunchItem(QString(), location, type, method, args, QTime());
}

QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

QString shellQuoted(const QString &text)
{
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("'\\''")) + u'\'';
}

QByteArray scriptFor(const QStringList &navigationLines)
{
    return "var navOpenInBackgroundTab = 0x1000;\n"
           "var oIE = new ActiveXObject(\"InternetExplorer.Application\");\n" +
           navigationLines.join(u'\n').toLatin1() + "\noIE.Visible = true;";
}

} // namespace

// Starting items of every kind, the one-click run, the web site routes and
// the ie.js script, with real processes where this system can run them.
class TestLauncher : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void programItem_data();
    void programItem();
    void commandItem();
    void windowsFacilityTable();
    void desktopUrls_data();
    void desktopUrls();
    void unknownTypeStartsNothing();
    void oneClickRunOrderAndPauses();
    void scheduledItemsGetNoPause();
    void zeroPauseRun();
    void failedStartsDoNotStopTheRun();
    void internetExplorerRoute_data();
    void internetExplorerRoute();
    void scriptEscaping_data();
    void scriptEscaping();
    void pauseIsBounded_data();
    void pauseIsBounded();

private:
    // A script that leaves one record file per run: its own name, its working
    // directory and each argument on a line of its own.
    QString writeRecorder(const QString &path);
    QList<Run> runs() const;
    Run runWithArgs(const QStringList &args) const;

    std::unique_ptr<ScopedWorkingDirectory> workDir;
    QString recordsDir;
};

void TestLauncher::init()
{
    workDir = std::make_unique<ScopedWorkingDirectory>();
    recordsDir = workDir->filePath(QStringLiteral("records"));
    QVERIFY(QDir().mkpath(recordsDir));
    resetConfig();
}

void TestLauncher::cleanup()
{
    overrideSystemFacilities(nullptr);
    resetConfig();
    workDir.reset();
}

QString TestLauncher::writeRecorder(const QString &path)
{
    const QString records = shellQuoted(recordsDir);
    const QString script = QStringLiteral("#!/bin/sh\n"
                                          "tmp=%1/.$$.tmp\n"
                                          "{\n"
                                          "  printf 'name=%s\\n' \"${0##*/}\"\n"
                                          "  printf 'cwd=%s\\n' \"$(pwd -P)\"\n"
                                          "  for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done\n"
                                          "} > \"$tmp\" && mv \"$tmp\" %1/$$.txt\n")
                               .arg(records);
    const QString full = QDir(workDir->path()).absoluteFilePath(path);
    QDir().mkpath(QFileInfo(full).path());
    if (!TestSupport::writeFile(full, script.toUtf8()))
        return QString();
    QFile::setPermissions(full, QFile::permissions(full) | QFileDevice::ExeOwner);
    return full;
}

QList<Run> TestLauncher::runs() const
{
    QList<Run> result;
    const QStringList files = QDir(recordsDir).entryList({QStringLiteral("*.txt")}, QDir::Files);
    for (const QString &name : files) {
        Run run;
        const QString content =
            QString::fromUtf8(TestSupport::readFile(QDir(recordsDir).filePath(name)));
        for (const QString &line : content.split(u'\n', Qt::SkipEmptyParts)) {
            if (line.startsWith(QLatin1String("name=")))
                run.name = line.mid(5);
            else if (line.startsWith(QLatin1String("cwd=")))
                run.cwd = line.mid(4);
            else if (line.startsWith(QLatin1String("arg=")))
                run.args << line.mid(4);
        }
        result << run;
    }
    return result;
}

Run TestLauncher::runWithArgs(const QStringList &args) const
{
    for (const Run &run : runs()) {
        if (run.args == args)
            return run;
    }
    return Run();
}

void TestLauncher::programItem_data()
{
    QTest::addColumn<QString>("args");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("bareName");

    QTest::newRow("argument text with spaces is one argument") << "two words  and\ttab"
                                                               << "my tools" << false;
    QTest::newRow("empty argument text is one empty argument") << ""
                                                               << "bin" << false;
    QTest::newRow("no directory part runs in '.'") << "x"
                                                   << "on path" << true;
}

void TestLauncher::programItem()
{
    QFETCH(QString, args);
    QFETCH(QString, folder);
    QFETCH(bool, bareName);

    const QString recorder = writeRecorder(folder + QStringLiteral("/recorder"));
    QVERIFY(!recorder.isEmpty());
    const QString folderPath = QFileInfo(recorder).path();

    // A bare program name is found on the search path; its working
    // directory is then ours, not the folder the program lives in.
    const QByteArray oldPath = qgetenv("PATH");
    const auto restorePath = qScopeGuard([&] { qputenv("PATH", oldPath); });
    if (bareName)
        qputenv("PATH", QFile::encodeName(folderPath) + ':' + oldPath);
    const QString location = bareName ? QStringLiteral("recorder") : recorder;

    RecordingPlatform platform(true);
    launchItem(item(ItemType::Program, location, LaunchMethod::Manual, args));

    const QList<Call> calls = platform.calls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].kind, Call::Start);
    QCOMPARE(calls[0].program, location);
    QCOMPARE(calls[0].arguments, QStringList{args});
    QCOMPARE(calls[0].workingDirectory, bareName ? QStringLiteral(".") : folderPath);

    QTRY_COMPARE_WITH_TIMEOUT(runs().size(), 1, 10000);
    const Run run = runs().first();
    QCOMPARE(run.args, QStringList{args});
    QCOMPARE(run.cwd, canonical(bareName ? workDir->path() : folderPath));
}

void TestLauncher::commandItem()
{
    const QString recorder = writeRecorder(QStringLiteral("recorder"));
    const QString command =
        shellQuoted(recorder) + QStringLiteral(" 'one two' three; echo done > 'command ran.txt'");

    RecordingPlatform platform(true);
    launchItem(item(ItemType::Command, command, LaunchMethod::Manual, QStringLiteral("unused")));

    const QList<Call> calls = platform.calls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].kind, Call::Start);
    QCOMPARE(calls[0].program, QStringLiteral("/bin/sh"));
    QCOMPARE(calls[0].arguments, (QStringList{QStringLiteral("-c"), command}));

    // The interpreter parses the text as a command line and really runs it.
    QTRY_COMPARE_WITH_TIMEOUT(TestSupport::readFile(QStringLiteral("command ran.txt")),
                              QByteArray("done\n"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(runs().size(), 1, 10000);
    QCOMPARE(runs().first().args,
             (QStringList{QStringLiteral("one two"), QStringLiteral("three")}));
    QCOMPARE(runs().first().cwd, canonical(workDir->path()));
}

// cmd.exe, wscript.exe and Internet Explorer cannot run here, but the
// launcher's use of the Windows table can be watched.
void TestLauncher::windowsFacilityTable()
{
    overrideSystemFacilities(&windowsFacilities());
    RecordingPlatform platform;
    AppConfig.browserType = BrowserType::InternetExplorer;
    AppConfig.browserPath = QStringLiteral("C:/Program Files/Internet Explorer/iexplore.exe");

    const QString command = QStringLiteral("copy \"C:\\a b.txt\" D:\\ & echo %PATH%");
    launchItem(item(ItemType::Command, command));
    launchItem(item(ItemType::Program, QStringLiteral("C:/Tools/tool.exe"), LaunchMethod::Manual,
                    QStringLiteral("/x \"y z\"")));
    openWebsites({QStringLiteral("https://one.example/"), QStringLiteral("www.two.example")});

    const QList<Call> calls = platform.calls();
    QCOMPARE(calls.size(), 3);
    QCOMPARE(calls[0].kind, Call::StartNative);
    QCOMPARE(calls[0].program, QStringLiteral("cmd.exe"));
    // The switch makes cmd.exe run the command; the text goes on verbatim.
    QCOMPARE(calls[0].arguments, QStringList{QStringLiteral("/c ") + command});

    QCOMPARE(calls[1].kind, Call::Start);
    QCOMPARE(calls[1].program, QStringLiteral("C:/Tools/tool.exe"));
    QCOMPARE(calls[1].arguments, QStringList{QStringLiteral("/x \"y z\"")});
    QCOMPARE(calls[1].workingDirectory, QStringLiteral("C:/Tools"));

    QCOMPARE(calls[2].kind, Call::Start);
    QCOMPARE(calls[2].program, QStringLiteral("wscript.exe"));
    QCOMPARE(calls[2].arguments, QStringList{QDir::currentPath() + QStringLiteral("/ie.js")});
    QCOMPARE(TestSupport::readFile(QStringLiteral("ie.js")),
             scriptFor({QStringLiteral("oIE.Navigate2(\"https://one.example/\");"),
                        QStringLiteral("oIE.Navigate2(\"www.two.example\", "
                                       "navOpenInBackgroundTab);")}));
}

void TestLauncher::desktopUrls_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("expected");

    const int file = int(ItemType::File);
    const int website = int(ItemType::Website);
    QTest::newRow("Windows path") << file << "C:/docs/a.txt"
                                  << "file:///C:/docs/a.txt";
    QTest::newRow("absolute Unix path has three slashes") << file << "/usr/share/doc/README"
                                                          << "file:///usr/share/doc/README";
    QTest::newRow("file name with # % ? and spaces")
        << file << "/home/u/notes #1 100% ?.txt"
        << "file:///home/u/notes%20%231%20100%25%20%3F.txt";
    QTest::newRow("non-ASCII file name")
        << file << QString::fromUtf8("/home/u/Bücher.txt") << "file:///home/u/B%C3%BCcher.txt";

    QTest::newRow("full address") << website << "https://example.org/a?b=1#c"
                                  << "https://example.org/a?b=1#c";
    QTest::newRow("address without scheme") << website << "www.example.org"
                                            << "http://www.example.org";
    QTest::newRow("host and path without scheme") << website << "example.org/path?q=1"
                                                  << "http://example.org/path?q=1";
    QTest::newRow("space in a full address") << website << "http://example.org/a b"
                                             << "http://example.org/a%20b";
    QTest::newRow("other scheme") << website << "mailto:someone@example.org"
                                  << "mailto:someone@example.org";
}

// Files and web sites go to the desktop's handler; a web site does so even
// when Firefox is the chosen browser (the scheduler's route).
void TestLauncher::desktopUrls()
{
    QFETCH(int, type);
    QFETCH(QString, location);
    QFETCH(QString, expected);

    AppConfig.browserType = BrowserType::Firefox;
    AppConfig.browserPath = QStringLiteral("/usr/bin/firefox");
    RecordingPlatform platform;

    launchItem(item(ItemType(type), location, LaunchMethod::Scheduled));

    const QList<Call> calls = platform.calls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].kind, Call::OpenUrl);
    QVERIFY(calls[0].url.isValid());
    QCOMPARE(calls[0].url.toString(QUrl::FullyEncoded), expected);
    if (ItemType(type) == ItemType::File) {
        // Drive letters read back as local paths only on Windows.
        if (location.startsWith(u'/'))
            QCOMPARE(calls[0].url.toLocalFile(), location);
        QCOMPARE(fileItemUrl(location), calls[0].url);
    } else {
        QCOMPARE(websiteItemUrl(location), calls[0].url);
    }
}

void TestLauncher::unknownTypeStartsNothing()
{
    RecordingPlatform platform;
    for (const qint32 code : {0, 5, -1, 1000})
        launchItem(item(ItemType(code), QStringLiteral("/bin/true")));
    QVERIFY(platform.calls().isEmpty());
}

// A program, a web site, a scheduled program, an unknown type, a command and
// a second web site with one-second pauses: starts in list order with the
// pauses between them, the web sites last and together.
void TestLauncher::oneClickRunOrderAndPauses()
{
    const QString recorder = writeRecorder(QStringLiteral("recorder"));
    const QString firefox = writeRecorder(QStringLiteral("browser/firefox"));
    AppConfig.browserType = BrowserType::Firefox;
    AppConfig.browserPath = firefox;
    AppConfig.oneClickPauseSec = 1;
    const QString command = shellQuoted(recorder) + QStringLiteral(" second");
    AppConfig.launchList = {
        item(ItemType::Website, QStringLiteral("https://a.example/")),
        item(ItemType::Program, recorder, LaunchMethod::Manual, QStringLiteral("first")),
        item(ItemType::Program, recorder, LaunchMethod::Scheduled, QStringLiteral("scheduled")),
        item(ItemType(9), QStringLiteral("/bin/true")),
        item(ItemType::Command, command),
        item(ItemType::Website, QStringLiteral("www.b.example")),
    };

    RecordingPlatform platform(true);
    // Inside the pause after the program: events are handled there, and the
    // run keeps to the list it started with.
    int callsDuringPause = -1;
    QObject probeContext;
    QTimer::singleShot(1500, &probeContext, [&] {
        callsDuringPause = int(platform.calls().size());
        AppConfig.launchList.clear();
    });

    QElapsedTimer clock;
    clock.start();
    oneClickLaunch();
    const qint64 elapsed = clock.elapsed();

    const QList<Call> calls = platform.calls();
    QCOMPARE(calls.size(), 3);
    QCOMPARE(calls[0].program, recorder);
    QCOMPARE(calls[0].arguments, QStringList{QStringLiteral("first")});
    QCOMPARE(calls[1].program, QStringLiteral("/bin/sh"));
    QCOMPARE(calls[1].arguments, (QStringList{QStringLiteral("-c"), command}));
    QCOMPARE(calls[2].program, firefox);
    QCOMPARE(calls[2].arguments,
             (QStringList{QStringLiteral("https://a.example/"), QStringLiteral("www.b.example")}));
    QVERIFY(callsDuringPause >= 1 && callsDuringPause < 3);

    // Loose bounds: one pause before the program (after the first web site),
    // two before the command, two before the browser.
    QVERIFY2(calls[0].atMs >= 900, qPrintable(QString::number(calls[0].atMs)));
    QVERIFY2(calls[1].atMs - calls[0].atMs >= 1800,
             qPrintable(QString::number(calls[1].atMs - calls[0].atMs)));
    QVERIFY2(calls[2].atMs - calls[1].atMs >= 1800,
             qPrintable(QString::number(calls[2].atMs - calls[1].atMs)));
    QVERIFY2(elapsed >= 4500 && elapsed < 30000, qPrintable(QString::number(elapsed)));

    QTRY_COMPARE_WITH_TIMEOUT(runs().size(), 3, 10000);
    QCOMPARE(runWithArgs({QStringLiteral("first")}).name, QStringLiteral("recorder"));
    QCOMPARE(runWithArgs({QStringLiteral("second")}).name, QStringLiteral("recorder"));
    QCOMPARE(
        runWithArgs({QStringLiteral("https://a.example/"), QStringLiteral("www.b.example")}).name,
        QStringLiteral("firefox"));
}

// Scheduled items before the first manual one would push its start back by
// whole pauses if they took one, and so would a pause before the first item.
void TestLauncher::scheduledItemsGetNoPause()
{
    AppConfig.oneClickPauseSec = 2;
    AppConfig.launchList = {
        item(ItemType::Program, QStringLiteral("/bin/true"), LaunchMethod::Scheduled),
        item(ItemType::Website, QStringLiteral("https://s.example/"), LaunchMethod(7)),
        item(ItemType::Program, QStringLiteral("/bin/echo"), LaunchMethod::Manual),
        item(ItemType::Command, QStringLiteral("true"), LaunchMethod::Scheduled),
    };
    RecordingPlatform platform;
    QElapsedTimer clock;
    clock.start();

    oneClickLaunch();

    const QList<Call> calls = platform.calls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].program, QStringLiteral("/bin/echo"));
    QVERIFY2(calls[0].atMs < 1500, qPrintable(QString::number(calls[0].atMs)));
    QVERIFY2(clock.elapsed() >= 1800, qPrintable(QString::number(clock.elapsed())));
}

// Without a pause the other items start in order and the web sites still
// come last; with no script host each address goes to the desktop in turn.
void TestLauncher::zeroPauseRun()
{
    AppConfig.browserType = BrowserType::InternetExplorer;
    AppConfig.launchList = {
        item(ItemType::Website, QStringLiteral("www.one.example")),
        item(ItemType::Program, QStringLiteral("/bin/echo"), LaunchMethod::Manual,
             QStringLiteral("p")),
        item(ItemType::Website, QStringLiteral("https://sched.example/"), LaunchMethod::Scheduled),
        item(ItemType::File, QStringLiteral("/tmp/x.txt")),
        item(ItemType::Website, QStringLiteral("https://two.example/")),
    };
    RecordingPlatform platform;

    oneClickLaunch();

    const QList<Call> calls = platform.calls();
    QCOMPARE(calls.size(), 4);
    QCOMPARE(calls[0].kind, Call::Start);
    QCOMPARE(calls[0].program, QStringLiteral("/bin/echo"));
    QCOMPARE(platform.urls(), (QList<QUrl>{QUrl(QStringLiteral("file:///tmp/x.txt")),
                                           QUrl(QStringLiteral("http://www.one.example")),
                                           QUrl(QStringLiteral("https://two.example/"))}));
    QCOMPARE(TestSupport::readFile(QStringLiteral("ie.js")),
             scriptFor({QStringLiteral("oIE.Navigate2(\"www.one.example\");"),
                        QStringLiteral("oIE.Navigate2(\"https://two.example/\", "
                                       "navOpenInBackgroundTab);")}));
}

void TestLauncher::failedStartsDoNotStopTheRun()
{
    const QString recorder = writeRecorder(QStringLiteral("recorder"));
    SystemFacilities noShell = unixFacilities();
    noShell.commandInterpreter = workDir->filePath(QStringLiteral("missing/sh"));
    overrideSystemFacilities(&noShell);
    AppConfig.browserType = BrowserType::Firefox;
    AppConfig.browserPath = workDir->filePath(QStringLiteral("missing/firefox"));
    AppConfig.launchList = {
        item(ItemType::Program, workDir->filePath(QStringLiteral("missing/program"))),
        item(ItemType::Program, QString()),
        item(ItemType::Command, QStringLiteral("echo lost")),
        item(ItemType::Website, QStringLiteral("https://a.example/")),
        item(ItemType::Program, recorder, LaunchMethod::Manual, QStringLiteral("still runs")),
    };
    RecordingPlatform platform(true);

    oneClickLaunch();

    QStringList programs;
    for (const Call &call : platform.calls())
        programs << call.program;
    QCOMPARE(programs, (QStringList{AppConfig.launchList[0].location, QString(),
                                    noShell.commandInterpreter, recorder, AppConfig.browserPath}));
    QTRY_COMPARE_WITH_TIMEOUT(runs().size(), 1, 10000);
    QCOMPARE(runs().first().args, QStringList{QStringLiteral("still runs")});
}

void TestLauncher::internetExplorerRoute_data()
{
    QTest::addColumn<qint32>("browser");
    QTest::addColumn<bool>("windows");
    for (const bool windows : {false, true}) {
        const char *system = windows ? "Windows" : "here";
        QTest::addRow("Internet Explorer, %s", system) << qint32(2) << windows;
        QTest::addRow("no browser chosen, %s", system) << qint32(0) << windows;
        QTest::addRow("unknown browser code, %s", system) << qint32(57) << windows;
    }
}

// Every browser code but Firefox's writes ie.js; Windows runs it with the
// script host, elsewhere the desktop opens the addresses in the same order.
void TestLauncher::internetExplorerRoute()
{
    QFETCH(qint32, browser);
    QFETCH(bool, windows);

    if (windows)
        overrideSystemFacilities(&windowsFacilities());
    AppConfig.browserType = BrowserType(browser);
    AppConfig.browserPath = QStringLiteral("/usr/bin/firefox");
    // A longer script from an earlier run must not leave a tail behind.
    QVERIFY(TestSupport::writeFile(QStringLiteral("ie.js"), QByteArray(4096, 'x')));
    RecordingPlatform platform;

    openWebsites({QStringLiteral("https://one.example/"),
                  QStringLiteral("http://two.example/path?a=1&b=2"),
                  QStringLiteral("www.three.example")});

    QCOMPARE(TestSupport::readFile(QStringLiteral("ie.js")),
             QByteArray("var navOpenInBackgroundTab = 0x1000;\n"
                        "var oIE = new ActiveXObject(\"InternetExplorer.Application\");\n"
                        "oIE.Navigate2(\"https://one.example/\");\n"
                        "oIE.Navigate2(\"http://two.example/path?a=1&b=2\", "
                        "navOpenInBackgroundTab);\n"
                        "oIE.Navigate2(\"www.three.example\", navOpenInBackgroundTab);\n"
                        "oIE.Visible = true;"));

    const QList<Call> calls = platform.calls();
    if (windows) {
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].kind, Call::Start);
        QCOMPARE(calls[0].program, QStringLiteral("wscript.exe"));
        QCOMPARE(calls[0].arguments, QStringList{QDir::currentPath() + QStringLiteral("/ie.js")});
    } else {
        QCOMPARE(calls.size(), 3);
        QCOMPARE(platform.urls(),
                 (QList<QUrl>{QUrl(QStringLiteral("https://one.example/")),
                              QUrl(QStringLiteral("http://two.example/path?a=1&b=2")),
                              QUrl(QStringLiteral("http://www.three.example"))}));
    }
}

void TestLauncher::scriptEscaping_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("inScript");

    QTest::newRow("double quotes") << "http://x.example/?q=\"a b\""
                                   << "http://x.example/?q=\\\"a b\\\"";
    QTest::newRow("backslashes") << "C:\\pages\\index.html"
                                 << "C:\\\\pages\\\\index.html";
    QTest::newRow("attempt to end the string") << "x\\\"); WScript.Echo(\"y"
                                               << "x\\\\\\\"); WScript.Echo(\\\"y";
    QTest::newRow("line breaks and tab") << "a\nb\r\nc\td"
                                         << "a\\u000Ab\\u000D\\u000Ac\\u0009d";
    QTest::newRow("U+2028 and U+2029")
        << QString::fromUtf8("a\u2028b\u2029c") << "a\\u2028b\\u2029c";
    const QString controls =
        QStringLiteral("a") + QChar(0x7f) + u'b' + QChar(0) + u'c' + QChar(0x85);
    QTest::newRow("DEL, NUL and C1 control") << controls << "a\\u007Fb\\u0000c\\u0085";
    QTest::newRow("Latin-1 letters")
        << QString::fromUtf8("http://bücher.example/é") << "http://b\\u00FCcher.example/\\u00E9";
    QTest::newRow("beyond Latin-1")
        << QString::fromUtf8("https://例え.jp/Ω") << "https://\\u4F8B\\u3048.jp/\\u03A9";
    QTest::newRow("outside the BMP") << QString::fromUtf8("😀") << "\\uD83D\\uDE00";
    QTest::newRow("printable ASCII unchanged") << "http://a.example/~x?y=1&z=[2]{3}|'4'`5`%20#f"
                                               << "http://a.example/~x?y=1&z=[2]{3}|'4'`5`%20#f";
}

void TestLauncher::scriptEscaping()
{
    QFETCH(QString, url);
    QFETCH(QString, inScript);

    const QString plain = QStringLiteral("https://plain.example/");
    const QByteArray expected =
        scriptFor({QStringLiteral("oIE.Navigate2(\"%1\");").arg(inScript),
                   QStringLiteral("oIE.Navigate2(\"%1\", navOpenInBackgroundTab);").arg(plain),
                   QStringLiteral("oIE.Navigate2(\"%1\", navOpenInBackgroundTab);").arg(inScript)});

    const QByteArray script = internetExplorerScript({url, plain, url});
    QCOMPARE(script, expected);
    for (const char c : script)
        QVERIFY2(c == '\n' || (c >= 0x20 && c < 0x7f), "only printable ASCII and line feeds");
}

void TestLauncher::pauseIsBounded_data()
{
    QTest::addColumn<qint32>("seconds");
    QTest::addColumn<int>("milliseconds");

    const int largest = 2147483000;
    QTest::newRow("none") << 0 << 0;
    QTest::newRow("negative") << -5 << 0;
    QTest::newRow("most negative") << std::numeric_limits<qint32>::min() << 0;
    QTest::newRow("one second") << 1 << 1000;
    QTest::newRow("largest in the dialog") << 99 << 99000;
    QTest::newRow("largest that fits") << 2147483 << largest;
    QTest::newRow("one beyond") << 2147484 << largest;
    QTest::newRow("largest code") << std::numeric_limits<qint32>::max() << largest;
}

void TestLauncher::pauseIsBounded()
{
    QFETCH(qint32, seconds);
    QFETCH(int, milliseconds);
    QCOMPARE(pauseMilliseconds(seconds), milliseconds);
}

QTEST_GUILESS_MAIN(TestLauncher)
#include "tst_launcher.moc"
