/*
 * Checks the launcher by starting items through a platform that records what it is asked to do,
 * then comparing the recorded calls with expected ones. Before a test, init() builds a fresh
 * sandbox, configuration and records folder, so tests share no state. Where real processes matter,
 * writeRecorder() puts a script into the sandbox, the launcher runs it, and runs() parses the
 * records it leaves; as processes finish in their own time, tests poll for these. Run lengths and
 * pauses are checked with computed totals and with clocks, using loose bounds. Failure tests go
 * through the real desktop platform and also read the journal.
 */
#include "launch/desktopplatform.h"
#include "launch/launcher.h"

#include "support/journalcapture.h"
#include "support/recordingplatform.h"
#include "support/recordingscript.h"
#include "support/sandbox.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

#include <unistd.h>

#include <atomic>
#include <limits>
#include <memory>
#include <mutex>

namespace {

using Call = RecordingPlatform::Call;

// What one run of the recording script saw.
struct Run
{
    // Stays empty in a default Run, which is how a failed lookup in runWithArgs() shows up when a
    // test compares the name.
    QString name;
    QString cwd;
    // An empty argument is kept as an empty string, so a list with one empty entry differs from an
    // empty list.
    QStringList args;
};

// Leaves the title empty, so reports and journal lines name such an item by its location. Tests
// that need a title build the LaunchItem themselves or set it afterwards.
LaunchItem item(ItemType type, const QString &location, LaunchMethod method = LaunchMethod::Manual,
                const QString &args = QString())
{
    return LaunchItem(QString(), location, type, method, args, QTime());
}

// Works on its own copy, so one base item can be reused for several variants in a list. The calls
// that leave out the pause all switch the item off, so the -1 plays no part in their expected
// times.
LaunchItem withOptions(LaunchItem launchItem, bool enabled, qint32 pauseAfterSec = -1)
{
    launchItem.options.enabled = enabled;
    launchItem.options.pauseAfterSec = pauseAfterSec;
    return launchItem;
}

// Processes report their folder with symbolic links resolved, while the sandbox path may lead
// through a link, so paths are resolved before comparing. The path must exist: for a missing one
// canonicalFilePath() returns an empty string.
QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

// Wraps the text in single quotes, inside which the shell treats nothing as special. A single
// quote cannot be escaped there, so it closes the string, adds an escaped quote and opens the
// string again: it's becomes 'it'\''s'.
QString shellQuoted(const QString &text)
{
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("'\\''")) + u'\'';
}

// Puts the given lines between the fixed head and the closing statement, with no line feed at the
// end. toLatin1() cannot carry characters beyond Latin-1, so lines must come in already escaped,
// as the script itself has them.
QByteArray scriptFor(const QStringList &navigationLines)
{
    return "var navOpenInBackgroundTab = 0x1000;\n"
           "var oIE = new ActiveXObject(\"InternetExplorer.Application\");\n" +
           navigationLines.join(u'\n').toLatin1() + "\noIE.Visible = true;";
}

} // namespace

// Starting items of every kind, the one-click run, the web site routes and
// the ie.js script, with real processes where this system can run them.
class TestLauncher : public SandboxTestCase
{
    Q_OBJECT

private slots:
    // Qt Test calls this by its name before every test function, and again for every data row of
    // one.
    void init();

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
    void relativeFileItems_data();
    void relativeFileItems();
    void startFailures_data();
    void startFailures();
    void successesAreJournaled();
    void oneClickReportNamesTheFailures();
    void oneClickReportText_data();
    void oneClickReportText();
    void exitDuringPauseStartsNothingMore();
    void handedOverUrlWithoutHandlerIsTold();
    void oneClickPassesOverDisabledItems();
    void perItemPauses();
    void runLengthFollowsItemOptions_data();
    void runLengthFollowsItemOptions();
    void skipIfRunning_data();
    void skipIfRunning();

private:
    // A script that leaves one record file per run: its own name, its working
    // directory and each argument on a line of its own.
    QString writeRecorder(const QString &path);
    // Reads the folder anew on each call, which lets the QTRY macros poll it until the expected
    // number of records is there.
    QList<Run> runs() const;
    Run runWithArgs(const QStringList &args) const;

    // Set in init() and built into the scripts by writeRecorder(), so a script has to be written
    // after init() has run.
    QString recordsDir;
    // The list and settings the tests start from; new for every test.
    Configuration config;
};

// A failed QVERIFY in here returns at once, so the steps stand in the order in which they depend
// on each other.
void TestLauncher::init()
{
    // The base class has to go first, because the sandbox used below is taken from it.
    SandboxTestCase::init();
    // One test object serves the whole run, so without this reset a list or browser chosen by one
    // test would carry over into the next.
    config = Configuration();
    recordsDir = sandbox->filePath(QStringLiteral("records"));
    QVERIFY(QDir().mkpath(recordsDir));
}

// A relative path is placed below the sandbox and an absolute one is taken as it is. Callers use
// the returned path as the program to start; programItem() also checks that it is not empty.
QString TestLauncher::writeRecorder(const QString &path)
{
    return RecordingScript::filePerCall(recordsDir)
        .recording(RecordingScript::Name | RecordingScript::Folder | RecordingScript::Arguments)
        .writeTo(QDir(sandbox->path()).absoluteFilePath(path));
}

// Builds one Run per record file. entryList() sorts by file name, which need not be the order of
// the starts, so tests with several different runs look them up with runWithArgs() instead of by
// position.
QList<Run> TestLauncher::runs() const
{
    QList<Run> result;
    const QStringList files = QDir(recordsDir).entryList({QStringLiteral("*.txt")}, QDir::Files);
    for (const QString &name : files) {
        Run run;
        const QString content =
            QString::fromUtf8(TestSupport::readFile(QDir(recordsDir).filePath(name)));
        // Skipping empty parts drops the piece after the last line feed. An empty argument is not
        // lost by this, because its line still reads "arg=".
        for (const QString &line : content.split(u'\n', Qt::SkipEmptyParts)) {
            // The numbers passed to mid() are the lengths of the prefixes: "name=" has five
            // characters, so "name=recorder" gives "recorder"; "cwd=" and "arg=" have four.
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

// Matches the whole argument list, order included, and takes the first fit. Without a fit the
// result is an empty Run, so a test comparing the name fails with a readable difference rather
// than reaching for a missing entry.
Run TestLauncher::runWithArgs(const QStringList &args) const
{
    for (const Run &run : runs()) {
        if (run.args == args)
            return run;
    }
    return Run();
}

// "folder" is where the recorder is written below the sandbox. "bareName" and "relative" select
// how the item names it; when both are unset, the item uses the full path.
void TestLauncher::programItem_data()
{
    QTest::addColumn<QString>("args");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("bareName");
    QTest::addColumn<QString>("relative"); // the location as typed, when relative

    // Two spaces in a row and a tab would not survive splitting the text into words or passing it
    // through a shell unquoted, so this row shows that neither happens.
    QTest::newRow("argument text with spaces is one argument") << "two words  and\ttab"
                                                               << "my tools" << false << "";
    QTest::newRow("empty argument text is one empty argument") << ""
                                                               << "bin" << false << "";
    QTest::newRow("no directory part runs in '.'") << "x"
                                                   << "on path" << true << "";
    // Started in "sub dir", the relative path would be looked for below it.
    QTest::newRow("relative path with a folder") << "y"
                                                 << "sub dir" << false << "sub dir/recorder";
    // The typed folder is ".", so the expected working directory is "." as well, although the
    // program itself is expected with its full path.
    QTest::newRow("relative path from here") << "z"
                                             << "." << false << "./recorder";
}

// Checks twice: first what the launcher asked the platform for, then what the started script saw
// of it. The first shows the paths as passed on, the second the folder and argument that really
// arrived.
void TestLauncher::programItem()
{
    QFETCH(QString, args);
    QFETCH(QString, folder);
    QFETCH(bool, bareName);
    QFETCH(QString, relative);

    const QString recorder = writeRecorder(folder + QStringLiteral("/recorder"));
    QVERIFY(!recorder.isEmpty());
    const QString folderPath = QFileInfo(recorder).path();

    // A bare program name is found on the search path; its working
    // directory is then ours, not the folder the program lives in.
    const QByteArray oldPath = qgetenv("PATH");
    // A failed check leaves the function early, so the old search path is put back by a guard and
    // not by a last statement that might be skipped.
    const auto restorePath = qScopeGuard([&] { qputenv("PATH", oldPath); });
    // The folder goes in front of the old search path, so this recorder wins over another program
    // of the same name further along.
    if (bareName)
        qputenv("PATH", QFile::encodeName(folderPath) + ':' + oldPath);
    const QString location =
        bareName ? QStringLiteral("recorder") : (relative.isEmpty() ? recorder : relative);

    // With true the starts are recorded and also carried out, which the check for script records
    // below depends on. Tests that construct the platform without it look at the recorded calls
    // alone.
    RecordingPlatform platform(true);
    QVERIFY(launchItem(item(ItemType::Program, location, LaunchMethod::Manual, args)).started);

    const QList<Call> calls = platform.calls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].kind, Call::Start);
    // A relative location must reach the platform as a full path, while the working directory
    // stays as typed: "sub dir/recorder" gives the program <sandbox>/sub dir/recorder with "sub
    // dir" as its folder. cleanPath() takes out the "." that the row "./recorder" brings along.
    QCOMPARE(calls[0].program, relative.isEmpty() ? location : QDir::cleanPath(recorder));
    QCOMPARE(calls[0].arguments, QStringList{args});
    QCOMPARE(calls[0].workingDirectory, bareName             ? QStringLiteral(".")
                                        : relative.isEmpty() ? folderPath
                                                             : QFileInfo(relative).path());

    // The launch returns without waiting for the script to end, so its record is polled for, for
    // at most ten seconds.
    QTRY_COMPARE_WITH_TIMEOUT(runs().size(), 1, 10000);
    const Run run = runs().first();
    QCOMPARE(run.args, QStringList{args});
    QCOMPARE(run.cwd, canonical(bareName ? sandbox->path() : folderPath));
}

// The item also carries an argument text, "unused". The exact comparison of the arguments shows
// that a command item passes on its location alone.
void TestLauncher::commandItem()
{
    const QString recorder = writeRecorder(QStringLiteral("recorder"));
    // The text needs a real shell: it has a quoted argument with a space, two commands joined by a
    // semicolon and a redirection into a file whose name has a space. The recorder's path is
    // quoted because the sandbox path is not under the test's control.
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
    // A command item names no folder of its own, so it runs in the test's working directory, which
    // is the sandbox.
    QCOMPARE(runs().first().cwd, canonical(sandbox->path()));
}

// cmd.exe, wscript.exe and Internet Explorer cannot run here, but the
// launcher's use of the Windows table can be watched.
void TestLauncher::windowsFacilityTable()
{
    // While this object lives, the launcher takes its command interpreter and script host from the
    // Windows table. It is a local, so the choice ends with the test.
    const ScopedFacilities windows(&windowsFacilities());
    // Made without true: the Windows programs are asked for and recorded, but not run.
    RecordingPlatform platform;
    config.browserType = BrowserType::InternetExplorer;
    config.browserPath = QStringLiteral("C:/Program Files/Internet Explorer/iexplore.exe");

    // Quotes, backslashes, an ampersand and a percent variable all mean something to cmd.exe, so a
    // change made to the text on its way would show in the comparison below.
    const QString command = QStringLiteral("copy \"C:\\a b.txt\" D:\\ & echo %PATH%");
    launchItem(item(ItemType::Command, command));
    launchItem(item(ItemType::Program, QStringLiteral("C:/Tools/tool.exe"), LaunchMethod::Manual,
                    QStringLiteral("/x \"y z\"")));
    openWebsites({QStringLiteral("https://one.example/"), QStringLiteral("www.two.example")},
                 config.settings());

    const QList<Call> calls = platform.calls();
    QCOMPARE(calls.size(), 3);
    // The command is expected as a native start with a single string, unlike the program below,
    // which is an ordinary start with an argument list. Quoting the text as one argument would
    // alter the quotes it already contains.
    QCOMPARE(calls[0].kind, Call::StartNative);
    QCOMPARE(calls[0].program, QStringLiteral("cmd.exe"));
    // The switch makes cmd.exe run the command; the text goes on verbatim.
    QCOMPARE(calls[0].arguments, QStringList{QStringLiteral("/c ") + command});

    QCOMPARE(calls[1].kind, Call::Start);
    QCOMPARE(calls[1].program, QStringLiteral("C:/Tools/tool.exe"));
    QCOMPARE(calls[1].arguments, QStringList{QStringLiteral("/x \"y z\"")});
    QCOMPARE(calls[1].workingDirectory, QStringLiteral("C:/Tools"));

    // Two addresses make one call, because both are written into the one script that the script
    // host then reads.
    QCOMPARE(calls[2].kind, Call::Start);
    QCOMPARE(calls[2].program, QStringLiteral("wscript.exe"));
    QCOMPARE(calls[2].arguments, QStringList{QDir::currentPath() + QStringLiteral("/ie.js")});
    QCOMPARE(TestSupport::readFile(QStringLiteral("ie.js")),
             scriptFor({QStringLiteral("oIE.Navigate2(\"https://one.example/\");"),
                        QStringLiteral("oIE.Navigate2(\"www.two.example\", "
                                       "navOpenInBackgroundTab);")}));
}

// "expected" is the fully encoded form of the URL, so the rows also fix which characters are
// percent-encoded.
void TestLauncher::desktopUrls_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("expected");

    // The type column is declared as int, so the enum values are converted here and turned back in
    // the test.
    const int file = int(ItemType::File);
    const int website = int(ItemType::Website);
    QTest::newRow("Windows path") << file << "C:/docs/a.txt"
                                  << "file:///C:/docs/a.txt";
    QTest::newRow("absolute Unix path has three slashes") << file << "/usr/share/doc/README"
                                                          << "file:///usr/share/doc/README";
    // Left as they are, # would begin a fragment and ? a query, and the handler would look for a
    // shorter file name. They become %23 and %3F, the percent sign becomes %25 and a space %20.
    QTest::newRow("file name with # % ? and spaces")
        << file << "/home/u/notes #1 100% ?.txt"
        << "file:///home/u/notes%20%231%20100%25%20%3F.txt";
    // The two UTF-8 bytes of ü, C3 and BC, are encoded one by one, giving %C3%BC.
    QTest::newRow("non-ASCII file name")
        << file << QString::fromUtf8("/home/u/Bücher.txt") << "file:///home/u/B%C3%BCcher.txt";

    // In a web address ? and # keep their meaning as separators, in contrast to the file rows
    // above.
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
    // A host with a port reads like a scheme followed by a path.
    QTest::newRow("host, port and path without scheme") << website << "www.example.org:8080/x"
                                                        << "http://www.example.org:8080/x";
    QTest::newRow("localhost and port") << website << "localhost:3000"
                                        << "http://localhost:3000";
    // The port does not influence the scheme: even 443 gets http and not https.
    QTest::newRow("host and port 443") << website << "example.org:443"
                                       << "http://example.org:443";
    QTest::newRow("host, port and query") << website << "intranet:8080?page=2"
                                          << "http://intranet:8080?page=2";
    QTest::newRow("ftp address") << website << "ftp://files.example.org/pub"
                                 << "ftp://files.example.org/pub";
    QTest::newRow("https with a port") << website << "https://example.org:8443/a"
                                       << "https://example.org:8443/a";
    QTest::newRow("any scheme with //") << website << "custom-app://open/item"
                                        << "custom-app://open/item";
    QTest::newRow("file address") << website << "file:///tmp/page.html"
                                  << "file:///tmp/page.html";
}

// Files and web sites go to the desktop's handler; a web site does so even
// when Firefox is the chosen browser (the scheduler's route).
void TestLauncher::desktopUrls()
{
    // Starts the item in the scheduled way and checks the single URL handed to the desktop. The
    // same URL must come from fileItemUrl() or websiteItemUrl(), so those helpers cannot drift
    // apart from what a launch really opens.
    QFETCH(int, type);
    QFETCH(QString, location);
    QFETCH(QString, expected);

    config.browserType = BrowserType::Firefox;
    config.browserPath = QStringLiteral("/usr/bin/firefox");
    RecordingPlatform platform;

    launchItem(item(ItemType(type), location, LaunchMethod::Scheduled));

    const QList<Call> calls = platform.calls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].kind, Call::OpenUrl);
    QVERIFY(calls[0].url.isValid());
    // The fully encoded form is needed here: the default text form of a QUrl shows some encoded
    // characters decoded, which would hide a wrong encoding.
    QCOMPARE(calls[0].url.toString(QUrl::FullyEncoded), expected);
    // Guards the table itself: a row whose expected text has no scheme would be a mistake in the
    // row, not in the launcher.
    QCOMPARE(QUrl(expected).scheme().isEmpty(), false);
    if (ItemType(type) == ItemType::File) {
        // Drive letters read back as local paths only on Windows.
        if (location.startsWith(u'/'))
            QCOMPARE(calls[0].url.toLocalFile(), location);
        QCOMPARE(fileItemUrl(location), calls[0].url);
    } else {
        QCOMPARE(websiteItemUrl(location), calls[0].url);
    }
}

// The location is an ordinary program path for each code, so the type alone is the reason that
// nothing is started. The codes cover zero, a negative, a small and a large number.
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
    // Both scripts record their own file name, so the records can tell the browser's run from the
    // recorder's even though their contents are alike.
    const QString recorder = writeRecorder(QStringLiteral("recorder"));
    const QString firefox = writeRecorder(QStringLiteral("browser/firefox"));
    config.browserType = BrowserType::Firefox;
    config.browserPath = firefox;
    config.oneClickPauseSec = 1;
    const QString command = shellQuoted(recorder) + QStringLiteral(" second");
    // Five items are manual, the unknown type among them, and count one second each; the scheduled
    // one counts nothing. That gives the 5 x 1000 = 5000 ms expected below.
    config.launchList = {
        item(ItemType::Website, QStringLiteral("https://a.example/")),
        item(ItemType::Program, recorder, LaunchMethod::Manual, QStringLiteral("first")),
        item(ItemType::Program, recorder, LaunchMethod::Scheduled, QStringLiteral("scheduled")),
        item(ItemType(9), QStringLiteral("/bin/true")),
        item(ItemType::Command, command),
        item(ItemType::Website, QStringLiteral("www.b.example")),
    };

    // A start waiting for a one-click start reckons with this much; it
    // left out the pauses after the web sites and gave up on a run that
    // still went on as it should.
    QCOMPARE(oneClickRunMilliseconds(config), 5000);

    RecordingPlatform platform(true);
    // Inside the pause after the program: events are handled there, and the
    // run keeps to the list it started with.
    int callsDuringPause = -1;
    // Declared after the variables the timer's function refers to, so it is destroyed before them.
    // Should the test leave early, the pending timer goes with it and cannot touch variables that
    // no longer exist.
    QObject probeContext;
    // The program starts after about 1000 ms and the command after about 3000 ms, so 1500 ms lies
    // between the two with room on both sides.
    QTimer::singleShot(1500, &probeContext, [&] {
        callsDuringPause = int(platform.calls().size());
        config.launchList.clear();
    });

    QElapsedTimer clock;
    clock.start();
    oneClickLaunch(config.launchList, config.settings());
    const qint64 elapsed = clock.elapsed();

    const QList<Call> calls = platform.calls();
    // Six items lead to three calls: the scheduled item and the unknown type make none, and the
    // two web sites share a single browser start.
    QCOMPARE(calls.size(), 3);
    QCOMPARE(calls[0].program, recorder);
    QCOMPARE(calls[0].arguments, QStringList{QStringLiteral("first")});
    QCOMPARE(calls[1].program, QStringLiteral("/bin/sh"));
    QCOMPARE(calls[1].arguments, (QStringList{QStringLiteral("-c"), command}));
    QCOMPARE(calls[2].program, firefox);
    QCOMPARE(calls[2].arguments,
             (QStringList{QStringLiteral("https://a.example/"), QStringLiteral("www.b.example")}));
    // The counter began at -1, so this also fails if the timer did not fire during the run, which
    // would mean that events were not handled in the pauses.
    QVERIFY(callsDuringPause >= 1 && callsDuringPause < 3);

    // Loose bounds: one pause before the program (after the first web site),
    // two before the command, two before the browser.
    QVERIFY2(calls[0].atMs >= 900, qPrintable(QString::number(calls[0].atMs)));
    QVERIFY2(calls[1].atMs - calls[0].atMs >= 1800,
             qPrintable(QString::number(calls[1].atMs - calls[0].atMs)));
    QVERIFY2(calls[2].atMs - calls[1].atMs >= 1800,
             qPrintable(QString::number(calls[2].atMs - calls[1].atMs)));
    // Five pauses of one second come to 5000 ms, the last of them before the browser. The lower
    // bound leaves half a second for timer tolerance; the upper one only catches a run that hangs.
    QVERIFY2(elapsed >= 4500 && elapsed < 30000, qPrintable(QString::number(elapsed)));

    // The launch calls have been made by now, but the three processes may still be writing, so the
    // records are waited for before they are looked up by their arguments.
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
    // The four items are two scheduled ones, one with the unknown launch method 7, and one manual
    // program in third place. An unknown method counts as not manual, so that web site is neither
    // started nor given a pause.
    config.oneClickPauseSec = 2;
    config.launchList = {
        item(ItemType::Program, QStringLiteral("/bin/true"), LaunchMethod::Scheduled),
        item(ItemType::Website, QStringLiteral("https://s.example/"), LaunchMethod(7)),
        item(ItemType::Program, QStringLiteral("/bin/echo"), LaunchMethod::Manual),
        item(ItemType::Command, QStringLiteral("true"), LaunchMethod::Scheduled),
    };
    // Only the third item is the run's to start, so the length is one pause of two seconds.
    QCOMPARE(oneClickRunMilliseconds(config), 2000);
    RecordingPlatform platform;
    QElapsedTimer clock;
    clock.start();

    oneClickLaunch(config.launchList, config.settings());

    const QList<Call> calls = platform.calls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].program, QStringLiteral("/bin/echo"));
    // A pause for either item ahead of it would delay this start to 2000 ms or more, well past the
    // bound.
    QVERIFY2(calls[0].atMs < 1500, qPrintable(QString::number(calls[0].atMs)));
    // The run also waits out the pause after its last item before it returns, in line with the
    // computed 2000 ms.
    QVERIFY2(clock.elapsed() >= 1800, qPrintable(QString::number(clock.elapsed())));
}

// Without a pause the other items start in order and the web sites still
// come last; with no script host each address goes to the desktop in turn.
void TestLauncher::zeroPauseRun()
{
    // Internet Explorer is chosen, but the table of this system has no script host, so the
    // addresses take the desktop route.
    config.browserType = BrowserType::InternetExplorer;
    config.launchList = {
        item(ItemType::Website, QStringLiteral("www.one.example")),
        item(ItemType::Program, QStringLiteral("/bin/echo"), LaunchMethod::Manual,
             QStringLiteral("p")),
        item(ItemType::Website, QStringLiteral("https://sched.example/"), LaunchMethod::Scheduled),
        item(ItemType::File, QStringLiteral("/tmp/x.txt")),
        item(ItemType::Website, QStringLiteral("https://two.example/")),
    };
    RecordingPlatform platform;

    oneClickLaunch(config.launchList, config.settings());

    const QList<Call> calls = platform.calls();
    QCOMPARE(calls.size(), 4);
    QCOMPARE(calls[0].kind, Call::Start);
    QCOMPARE(calls[0].program, QStringLiteral("/bin/echo"));
    QCOMPARE(platform.urls(), (QList<QUrl>{QUrl(QStringLiteral("file:///tmp/x.txt")),
                                           QUrl(QStringLiteral("http://www.one.example")),
                                           QUrl(QStringLiteral("https://two.example/"))}));
    // Nothing here would read a script for Internet Explorer.
    QVERIFY(!QFile::exists(QStringLiteral("ie.js")));
}

void TestLauncher::failedStartsDoNotStopTheRun()
{
    // Four of the five starts fail, each for a different reason: a missing program, an empty
    // location, a missing interpreter and a missing browser. The one good program stands last in
    // the list, so it runs only if the earlier failures did not end the run.
    const QString recorder = writeRecorder(QStringLiteral("recorder"));
    // A copy of the Unix table in which just the interpreter is changed. The object below is given
    // its address, so the copy is declared first and thus outlives it.
    SystemFacilities noShell = unixFacilities();
    noShell.commandInterpreter = sandbox->filePath(QStringLiteral("missing/sh"));
    const ScopedFacilities facilities(&noShell);
    config.browserType = BrowserType::Firefox;
    config.browserPath = sandbox->filePath(QStringLiteral("missing/firefox"));
    config.launchList = {
        item(ItemType::Program, sandbox->filePath(QStringLiteral("missing/program"))),
        item(ItemType::Program, QString()),
        item(ItemType::Command, QStringLiteral("echo lost")),
        item(ItemType::Website, QStringLiteral("https://a.example/")),
        item(ItemType::Program, recorder, LaunchMethod::Manual, QStringLiteral("still runs")),
    };
    RecordingPlatform platform(true);

    oneClickLaunch(config.launchList, config.settings());

    QStringList programs;
    for (const Call &call : platform.calls())
        programs << call.program;
    // Failed attempts are recorded too, which makes the order visible: the missing program, the
    // empty name, the interpreter, the recorder, and the browser last because web sites are held
    // back.
    QCOMPARE(programs, (QStringList{config.launchList[0].location, QString(),
                                    noShell.commandInterpreter, recorder, config.browserPath}));
    QTRY_COMPARE_WITH_TIMEOUT(runs().size(), 1, 10000);
    QCOMPARE(runs().first().args, QStringList{QStringLiteral("still runs")});
}

void TestLauncher::internetExplorerRoute_data()
{
    // The browser is given as a bare number so that a code without an enum value, 57, can be a row
    // as well.
    QTest::addColumn<qint32>("browser");
    QTest::addColumn<bool>("windows");
    for (const bool windows : {false, true}) {
        // Goes into the row name through the %s, so the same browser code gets a different name
        // for each of the two systems.
        const char *system = windows ? "Windows" : "here";
        QTest::addRow("Internet Explorer, %s", system) << qint32(2) << windows;
        QTest::addRow("no browser chosen, %s", system) << qint32(0) << windows;
        QTest::addRow("unknown browser code, %s", system) << qint32(57) << windows;
    }
}

// On Windows every browser code but Firefox's writes ie.js and runs it with
// the script host; elsewhere the desktop's default browser opens the
// addresses in the same order, and no script is written.
void TestLauncher::internetExplorerRoute()
{
    QFETCH(qint32, browser);
    QFETCH(bool, windows);

    // The null pointer belongs to the rows named "here", which expect the behaviour of the system
    // the test runs on.
    const ScopedFacilities facilities(windows ? &windowsFacilities() : nullptr);
    config.browserType = BrowserType(browser);
    // The path points to Firefox on purpose: the browser code alone must decide the route, so this
    // path must not show up in the calls.
    config.browserPath = QStringLiteral("/usr/bin/firefox");
    // A longer script from an earlier run must not leave a tail behind.
    QVERIFY(TestSupport::writeFile(QStringLiteral("ie.js"), QByteArray(4096, 'x')));
    RecordingPlatform platform;

    openWebsites({QStringLiteral("https://one.example/"),
                  QStringLiteral("http://two.example/path?a=1&b=2"),
                  QStringLiteral("www.three.example")},
                 config.settings());

    // In the rows without Windows the 4096 filler bytes must still be there, which shows that the
    // file was not touched. The script text is spelled out here without scriptFor(), so a mistake
    // in that helper would not pass unnoticed in the tests that share it.
    QCOMPARE(TestSupport::readFile(QStringLiteral("ie.js")),
             windows ? QByteArray("var navOpenInBackgroundTab = 0x1000;\n"
                                  "var oIE = new ActiveXObject(\"InternetExplorer.Application\");\n"
                                  "oIE.Navigate2(\"https://one.example/\");\n"
                                  "oIE.Navigate2(\"http://two.example/path?a=1&b=2\", "
                                  "navOpenInBackgroundTab);\n"
                                  "oIE.Navigate2(\"www.three.example\", navOpenInBackgroundTab);\n"
                                  "oIE.Visible = true;")
                     : QByteArray(4096, 'x'));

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

// "inScript" is what must stand between the double quotes in the script. The rows are C++ literals
// themselves, so a backslash in the script appears doubled here: \\\" in the source is \" in the
// script.
void TestLauncher::scriptEscaping_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("inScript");

    QTest::newRow("double quotes") << "http://x.example/?q=\"a b\""
                                   << "http://x.example/?q=\\\"a b\\\"";
    QTest::newRow("backslashes") << "C:\\pages\\index.html"
                                 << "C:\\\\pages\\\\index.html";
    // Both characters have to be escaped. The backslash becomes two and the quote gets one of its
    // own, so x\" turns into x\\\" and the string goes on. Escaping the quote alone would give
    // x\\", where the two backslashes form a pair and the quote ends the string.
    QTest::newRow("attempt to end the string") << "x\\\"); WScript.Echo(\"y"
                                               << "x\\\\\\\"); WScript.Echo(\\\"y";
    QTest::newRow("line breaks and tab") << "a\nb\r\nc\td"
                                         << "a\\u000Ab\\u000D\\u000Ac\\u0009d";
    // Older versions of the script language count these two separators as line ends, so inside a
    // string they would break the script just like a line feed.
    QTest::newRow("U+2028 and U+2029")
        << QString::fromUtf8("a\u2028b\u2029c") << "a\\u2028b\\u2029c";
    // Put together from single characters because a plain C string would end at the NUL and the
    // rest of the row would be lost.
    const QString controls =
        QStringLiteral("a") + QChar(0x7f) + u'b' + QChar(0) + u'c' + QChar(0x85);
    QTest::newRow("DEL, NUL and C1 control") << controls << "a\\u007Fb\\u0000c\\u0085";
    // With such letters escaped, the file holds plain ASCII and reads the same whichever encoding
    // the script host assumes.
    QTest::newRow("Latin-1 letters")
        << QString::fromUtf8("http://bücher.example/é") << "http://b\\u00FCcher.example/\\u00E9";
    QTest::newRow("beyond Latin-1")
        << QString::fromUtf8("https://例え.jp/Ω") << "https://\\u4F8B\\u3048.jp/\\u03A9";
    // This character takes two UTF-16 units, D83D and DE00, and each unit becomes an escape of its
    // own, as the four-digit form cannot hold a larger code.
    QTest::newRow("outside the BMP") << QString::fromUtf8("😀") << "\\uD83D\\uDE00";
    // Single quotes and backticks need no escape, because the strings in the script are enclosed
    // in double quotes.
    QTest::newRow("printable ASCII unchanged") << "http://a.example/~x?y=1&z=[2]{3}|'4'`5`%20#f"
                                               << "http://a.example/~x?y=1&z=[2]{3}|'4'`5`%20#f";
}

// The address under test is used first and last, with a plain one between, so the escaping is
// checked both for the call without the tab flag and for the one with it.
void TestLauncher::scriptEscaping()
{
    QFETCH(QString, url);
    QFETCH(QString, inScript);

    const QString plain = QStringLiteral("https://plain.example/");
    // Each template has one arg() call of its own, so a percent sign with digits in the inserted
    // text, such as %20, is not taken for another place marker.
    const QByteArray expected =
        scriptFor({QStringLiteral("oIE.Navigate2(\"%1\");").arg(inScript),
                   QStringLiteral("oIE.Navigate2(\"%1\", navOpenInBackgroundTab);").arg(plain),
                   QStringLiteral("oIE.Navigate2(\"%1\", navOpenInBackgroundTab);").arg(inScript)});

    const QByteArray script = internetExplorerScript({url, plain, url});
    QCOMPARE(script, expected);
    // Holds for the whole script, not just the addresses. Where char is signed, a byte above 0x7f
    // is negative and fails the lower bound; where it is unsigned, it fails the upper one.
    for (const char c : script)
        QVERIFY2(c == '\n' || (c >= 0x20 && c < 0x7f), "only printable ASCII and line feeds");
}

void TestLauncher::pauseIsBounded_data()
{
    QTest::addColumn<qint32>("seconds");
    QTest::addColumn<int>("milliseconds");

    // The most whole seconds that fit into an int of milliseconds: the limit is 2147483647, so
    // 2147483 s give 2147483000 ms, while 2147484 s would already pass it. Larger values are cut
    // to this one instead of overflowing, and negative ones become 0.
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

// The two place markers are filled in by the test, because the working directory differs from run
// to run. The files are not created: the recording platform, made without true, just notes the
// URL.
void TestLauncher::relativeFileItems_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("path"); // %W the working directory, %H the home folder

    QTest::newRow("relative name") << "rel file.txt"
                                   << "%W/rel file.txt";
    // The path is cleaned as text: "docs/.." cancels out although there is no folder named docs.
    QTest::newRow("relative with folders") << "docs/../notes/a.txt"
                                           << "%W/notes/a.txt";
    QTest::newRow("home folder") << "~/doc.txt"
                                 << "%H/doc.txt";
    QTest::newRow("home folder alone") << "~"
                                       << "%H";
    // The tilde stands for the home folder only when it is alone or followed by a slash; here it
    // is an ordinary first letter.
    QTest::newRow("tilde inside a name stays") << "~notes.txt"
                                               << "%W/~notes.txt";
    QTest::newRow("absolute stays") << "/srv/a b.txt"
                                    << "/srv/a b.txt";
}

// Handlers cannot open "file:rel%20file.txt" or "file:~/doc.txt".
void TestLauncher::relativeFileItems()
{
    // QFETCH makes local variables, so the markers can be replaced in place without changing the
    // table row.
    QFETCH(QString, location);
    QFETCH(QString, path);
    path.replace(QStringLiteral("%W"), QDir::currentPath());
    path.replace(QStringLiteral("%H"), QDir::homePath());

    RecordingPlatform platform;
    launchItem(item(ItemType::File, location));

    // Checked before the first entry is taken, since first() must not be called on an empty list.
    QCOMPARE(platform.urls().size(), 1);
    const QUrl url = platform.urls().first();
    QVERIFY(url.isLocalFile());
    QVERIFY2(url.toString().startsWith(QLatin1String("file:///")), qPrintable(url.toString()));
    QCOMPARE(url.toLocalFile(), path);
}

// The reason may contain %W too, so that full paths in messages can be written down before the
// working directory is known.
void TestLauncher::startFailures_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("location"); // %W the working directory
    QTest::addColumn<QString>("reason");

    const int program = int(ItemType::Program);
    const int file = int(ItemType::File);
    QTest::newRow("program missing") << program << "%W/missing/run"
                                     << "program not found: %W/missing/run";
    // The test creates this file without execute permission, so it exists but cannot be run, which
    // must be told apart from a missing program.
    QTest::newRow("program not executable") << program << "%W/plain.txt"
                                            << "not executable: %W/plain.txt";
    // Folders normally carry the execute permission as well, so a check of that permission alone
    // would let this one through.
    QTest::newRow("program is a folder") << program << "%W/folder"
                                         << "not executable: %W/folder";
    QTest::newRow("bare program name not on the search path")
        << program << "tessaldrin-no-such-program"
        << "program not found: tessaldrin-no-such-program";
    // A location with a folder part is reported with its full path, showing where it was looked
    // for. The bare name in the row above is reported as typed, because no single folder was
    // meant.
    QTest::newRow("relative program missing") << program << "sub/run.sh"
                                              << "program not found: %W/sub/run.sh";
    QTest::newRow("no program") << program << ""
                                << "no program given";
    QTest::newRow("file missing") << file << "%W/gone.txt"
                                  << "file not found: %W/gone.txt";
    QTest::newRow("relative file missing") << file << "gone.txt"
                                           << "file not found: %W/gone.txt";
    // This test is no GUI application: the desktop has no handler for it.
    QTest::newRow("file without a handler") << file << "%W/plain.txt"
                                            << "no application to open this file";
    QTest::newRow("web site without a handler") << int(ItemType::Website) << "www.example.org"
                                                << "no application to open this address";
    QTest::newRow("command interpreter missing") << int(ItemType::Command) << "echo x"
                                                 << "command interpreter not found: %W/no/sh";
    // The location is a usual program path, so the reason has to come from the type alone, with
    // its number in the text.
    QTest::newRow("unknown type") << 9 << "/bin/true"
                                  << "unknown item type 9";
}

// Through the real platform: real checks, real failed starts, and no real
// URL opened (there is no GUI application to open one).
void TestLauncher::startFailures()
{
    QFETCH(int, type);
    QFETCH(QString, location);
    QFETCH(QString, reason);
    location.replace(QStringLiteral("%W"), QDir::currentPath());
    reason.replace(QStringLiteral("%W"), QDir::currentPath());

    // The file and the folder are made for all rows, though only a few refer to them.
    QVERIFY(TestSupport::writeFile(QStringLiteral("plain.txt"), "not a program\n"));
    QVERIFY(QDir().mkpath(QStringLiteral("folder")));
    // The missing interpreter applies to all rows but matters to the command row alone, as the
    // other types do not use it.
    SystemFacilities noShell = unixFacilities();
    noShell.commandInterpreter = QDir::current().filePath(QStringLiteral("no/sh"));
    const ScopedFacilities facilities(&noShell);
    LaunchItem failing = item(ItemType(type), location);
    failing.title = QStringLiteral("Failing");

    // Declared before the object that installs it, so the platform still exists while it is in use
    // and is destroyed after it has been taken out.
    DesktopPlatform desktop;
    const InstalledPlatform installed(desktop);
    // Started just before the launch, so the count of one below covers the launch's own lines and
    // shows that a failure is told once.
    JournalCapture journal;
    const LaunchOutcome outcome = launchItem(failing, LaunchContext::Scheduled);

    QVERIFY(!outcome.started);
    QCOMPARE(outcome.reason, reason);
    QCOMPARE(journal.lines().size(), 1);
    QCOMPARE(journal.lines().first().type, QtWarningMsg);
    const QString line = journal.lines().first().text;
    QVERIFY2(line.contains(QLatin1String(" scheduled ")), qPrintable(line));
    // The end of the line must be the very text of outcome.reason, so the journal and the caller
    // are told the same thing.
    QVERIFY2(line.endsWith(QStringLiteral("not started: ") + reason), qPrintable(line));
    // Local time first, to the second.
    static const QRegularExpression stamp(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d "));
    QVERIFY2(stamp.match(line).hasMatch(), qPrintable(line));
    QVERIFY(!QFile::exists(QStringLiteral("ie.js")));
}

// Real processes that start: no failure, one info line each.
void TestLauncher::successesAreJournaled()
{
    const QString recorder = writeRecorder(QStringLiteral("tools/recorder"));
    DesktopPlatform desktop;
    const InstalledPlatform installed(desktop);
    JournalCapture journal;

    // No context is given here, and the line checked below reads "manual", so that is what a
    // launch without a context is journaled as.
    QVERIFY(launchItem(item(ItemType::Program, recorder, LaunchMethod::Manual, QStringLiteral("p")))
                .started);
    QVERIFY(launchItem(item(ItemType::Command, shellQuoted(recorder) + QStringLiteral(" c")),
                       LaunchContext::OneClick)
                .started);
    config.browserType = BrowserType::Firefox;
    config.browserPath = recorder;
    const QList<LaunchOutcome> sites =
        openWebsites({QStringLiteral("https://a.example/"), QStringLiteral("https://b.example/")},
                     config.settings());
    // The browser is started once with both addresses, yet the result holds one outcome per
    // address.
    QCOMPARE(sites.size(), 2);
    QVERIFY(sites[0].started && sites[1].started);

    // One line for the program, one for the command and one for each of the two web sites. That
    // makes four lines, while just three processes run, as the sites share a browser start.
    QCOMPARE(journal.lines().size(), 4);
    const QList<JournalCapture::Line> lines = journal.lines();
    for (const JournalCapture::Line &line : lines) {
        QCOMPARE(line.type, QtInfoMsg);
        QVERIFY2(line.text.endsWith(QLatin1String(": started")), qPrintable(line.text));
    }
    // The item has no title, so the line shows its location followed by its argument text.
    QVERIFY(journal.lines()[0].text.contains(QStringLiteral(" manual program ") + recorder +
                                             QStringLiteral(" p")));
    QVERIFY(journal.lines()[1].text.contains(QLatin1String(" one-click command ")));
    QVERIFY(journal.lines()[3].text.contains(QLatin1String("https://b.example/")));
    QTRY_COMPARE_WITH_TIMEOUT(runs().size(), 3, 10000);
}

// Five manual items, two of which cannot start, through real processes: the
// run goes on, and its report names both.
void TestLauncher::oneClickReportNamesTheFailures()
{
    // The list mixes a failing program with a title and a failing file without one, so both ways
    // of naming an item in the report are covered.
    const QString recorder = writeRecorder(QStringLiteral("recorder"));
    const QString firefox = writeRecorder(QStringLiteral("browser/firefox"));
    config.browserType = BrowserType::Firefox;
    config.browserPath = firefox;
    const QString missingFile = QDir::current().filePath(QStringLiteral("deleted.txt"));
    config.launchList = {
        item(ItemType::Program, recorder, LaunchMethod::Manual, QStringLiteral("first")),
        LaunchItem(QStringLiteral("Broken tool"), QStringLiteral("/opt/tessaldrin-missing/run"),
                   ItemType::Program, LaunchMethod::Manual, QString(), QTime()),
        item(ItemType::Program, recorder, LaunchMethod::Scheduled, QStringLiteral("not now")),
        item(ItemType::File, missingFile),
        item(ItemType::Command, shellQuoted(recorder) + QStringLiteral(" command")),
        item(ItemType::Website, QStringLiteral("https://a.example/")),
    };

    RecordingPlatform platform(true);
    const OneClickReport report = oneClickLaunch(config.launchList, config.settings());

    // Counts the items the run tried, failed ones included. The scheduled item is not the run's
    // and is left out, which leaves five of six.
    QCOMPARE(report.attempted, 5);
    QVERIFY(!report.stoppedByExit);
    QCOMPARE(report.failures.size(), 2);
    QCOMPARE(report.failures[0].name, QStringLiteral("Broken tool"));
    QCOMPARE(report.failures[0].reason,
             QStringLiteral("program not found: /opt/tessaldrin-missing/run"));
    QCOMPARE(report.failures[1].name, missingFile); // no title: its location
    QCOMPARE(report.failures[1].reason, QStringLiteral("file not found: ") + missingFile);
    QCOMPARE(oneClickStatusText(report),
             QStringLiteral("One-click launch: 2 of 5 items could not be started"));
    QCOMPARE(oneClickFailureText(report),
             QStringLiteral("2 of 5 items could not be started:\n"
                            "Broken tool: program not found: /opt/tessaldrin-missing/run\n") +
                 missingFile + QStringLiteral(": file not found: ") + missingFile);
    // The first program, the command and the browser. This is settled before the second run below,
    // which adds records of its own.
    QTRY_COMPARE_WITH_TIMEOUT(runs().size(), 3, 10000);

    // Every item starting leaves nothing to tell.
    config.launchList.remove(1);
    // Taking out the broken tool moved the missing file from index 3 to index 2, so this removes
    // the file and not the command after it.
    config.launchList.remove(2);
    const OneClickReport clean = oneClickLaunch(config.launchList, config.settings());
    QCOMPARE(clean.attempted, 3);
    QVERIFY(clean.failures.isEmpty());
    QCOMPARE(oneClickStatusText(clean), QStringLiteral("One-click launch activated!"));
    QCOMPARE(oneClickFailureText(clean), QString());
}

// The report is filled by hand with nine attempted items, so the texts can be checked without
// starting anything.
void TestLauncher::oneClickReportText_data()
{
    QTest::addColumn<int>("failed");
    QTest::addColumn<QString>("text");

    QTest::newRow("one") << 1 << "1 of 9 items could not be started:\nitem 1: why 1";
    // Exactly three failures are still named in full, with no closing line about more.
    QTest::newRow("three named") << 3
                                 << "3 of 9 items could not be started:\nitem 1: why 1\n"
                                    "item 2: why 2\nitem 3: why 3";
    // Three names are shown and the rest is counted: 7 - 3 = 4. This keeps the message short
    // however many items fail.
    QTest::newRow("the first few named")
        << 7
        << "7 of 9 items could not be started:\nitem 1: why 1\nitem 2: why 2\n"
           "item 3: why 3\nand 4 more";
}

void TestLauncher::oneClickReportText()
{
    QFETCH(int, failed);
    QFETCH(QString, text);

    OneClickReport report;
    report.attempted = 9;
    for (int i = 1; i <= failed; ++i)
        report.failures.append({QStringLiteral("item %1").arg(i), QStringLiteral("why %1").arg(i)});
    QCOMPARE(oneClickFailureText(report), text);
    // The status line gives the full number of failures and is not affected by the limit on names.
    QCOMPARE(oneClickStatusText(report),
             QStringLiteral("One-click launch: %1 of 9 items could not be started").arg(failed));
}

// Closing the window ends the event loops, the pause's among them; the run
// must not then start everything that is left at once. Real processes, run
// inside the application's own loop as the program runs it.
void TestLauncher::exitDuringPauseStartsNothingMore()
{
    const QString recorder = writeRecorder(QStringLiteral("recorder"));
    const QString firefox = writeRecorder(QStringLiteral("browser/firefox"));
    config.browserType = BrowserType::Firefox;
    config.browserPath = firefox;
    // Long enough that the exit after one second falls well inside the first pause, and that a run
    // which waited the pause out would miss the time limit below.
    config.oneClickPauseSec = 5;
    for (const char *name : {"1", "2", "3", "4", "5"})
        config.launchList.append(
            item(ItemType::Program, recorder, LaunchMethod::Manual, QString::fromLatin1(name)));
    config.launchList.append(item(ItemType::Website, QStringLiteral("https://a.example/")));

    RecordingPlatform platform(true);
    OneClickReport report;
    bool returned = false;
    // A timer of zero length runs its function once the event loop has begun, so the launch's own
    // waiting loop is nested in the application's loop when the exit comes.
    QTimer::singleShot(0, QCoreApplication::instance(), [&] {
        report = oneClickLaunch(config.launchList, config.settings());
        returned = true;
    });
    // The first item is started before the first pause; the exit comes in
    // that pause, as the window's close does.
    QTimer::singleShot(1000, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(QCoreApplication::exec(), 0);
    // The launch runs inside exec(), so exec() can return only after the launch has. The flag
    // confirms that it ran to its end, so the report below is the run's own and not the empty one.
    QVERIFY(returned);
    // Well before the first pause would have ended.
    QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));

    QVERIFY(report.stoppedByExit);
    // Five programs and a web site were listed, but just the first program was started before the
    // exit.
    QCOMPARE(platform.calls().size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(runs().size(), 1, 10000);
    QCOMPARE(runs().first().args, QStringList{QStringLiteral("1")});
    // Nothing follows later either: the run has ended, not paused.
    QTest::qWait(3500);
    QCOMPARE(platform.calls().size(), 1);
    QCOMPARE(runs().size(), 1);
}

// A scheduled web site is handed to the GUI thread and the scheduler goes
// on; when the desktop then has no handler (this test is no GUI application,
// so none), the platform it was handed to tells, on the GUI thread, with the
// reason as a value. Nothing is opened for real.
void TestLauncher::handedOverUrlWithoutHandlerIsTold()
{
    DesktopPlatform desktop;
    const InstalledPlatform installed(desktop);
    QList<QUrl> told;
    QList<StartResult> results;
    QList<QThread *> threads;
    connect(&desktop, &Platform::urlHandOverFailed, this,
            [&](const QUrl &url, const StartResult &result) {
                told.append(url);
                results.append(result);
                threads.append(QThread::currentThread());
            });
    JournalCapture journal;

    // Written in the other thread and read in this one, hence atomic.
    std::atomic<bool> handedOver{false};
    std::unique_ptr<QThread> scheduler(QThread::create([&] {
        handedOver = launchItem(item(ItemType::Website, QStringLiteral("www.example.org/news")),
                                LaunchContext::Scheduled)
                         .started;
    }));
    scheduler->start();
    // This thread handles no events while it waits here. A launch that waited for an answer from
    // the GUI thread would therefore block until the ten seconds are over and fail this check.
    QVERIFY(scheduler->wait(10000));
    // Handing the address over counts as started for the scheduler, since the lack of a handler
    // comes to light only later, on the other thread.
    QVERIFY(handedOver.load());

    // The polling runs the event loop, and it is there that the handed-over address is dealt with
    // and the failure reported.
    QTRY_COMPARE_WITH_TIMEOUT(told, QList<QUrl>{QUrl("http://www.example.org/news")}, 10000);
    QCOMPARE(threads, QList<QThread *>{QThread::currentThread()});
    QCOMPARE(results.first().error, StartError::NoHandler);
    QCOMPARE(results.first().detail, QStringLiteral("http://www.example.org/news"));
    // One line comes from the launch in the scheduler's thread and the second, a warning, from the
    // failure found afterwards.
    QCOMPARE(journal.lines().size(), 2);
    QCOMPARE(journal.lines()[1].type, QtWarningMsg);
}

// A switched-off item is not the run's to start, web sites included, and is
// not counted among what it meant to start; starting it by hand still works.
void TestLauncher::oneClickPassesOverDisabledItems()
{
    // The list alternates disabled and enabled items, with a web site on either side, so a
    // disabled one must be left out both among the ordinary starts and among the addresses given
    // to the browser.
    const QString firefox = writeRecorder(QStringLiteral("browser/firefox"));
    config.browserType = BrowserType::Firefox;
    config.browserPath = firefox;
    config.oneClickPauseSec = 0;
    const LaunchItem off = withOptions(
        item(ItemType::Program, QStringLiteral("/bin/echo"), LaunchMethod::Manual, "off"), false);
    config.launchList = {
        off,
        item(ItemType::Program, QStringLiteral("/bin/echo"), LaunchMethod::Manual, "on"),
        withOptions(item(ItemType::Website, QStringLiteral("https://off.example/")), false),
        item(ItemType::Website, QStringLiteral("https://on.example/")),
        withOptions(item(ItemType::File, QStringLiteral("/tmp/off.txt")), false),
    };
    RecordingPlatform platform;
    // Passed to the run, which announces through it what is about to start. The values are
    // collected in a list so that their order can be checked as well.
    OneClickControl control;
    QList<QList<QVariant>> starting;
    connect(&control, &OneClickControl::starting, this,
            [&](int first, int last, int total, const QStringList &names) {
                starting.append({first, last, total, names});
            });
    JournalCapture journal;

    const OneClickReport report = oneClickLaunch(config.launchList, config.settings(), &control);

    // Three of the five items are disabled, so the run counts two from the outset rather than five
    // with three skipped.
    QCOMPARE(report.total, 2);
    QCOMPARE(report.attempted, 2);
    QVERIFY(report.failures.isEmpty());
    const QList<Call> calls = platform.calls();
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls[0].arguments, QStringList{QStringLiteral("on")});
    QCOMPARE(calls[1].program, firefox);
    QCOMPARE(calls[1].arguments, QStringList{QStringLiteral("https://on.example/")});
    QCOMPARE(starting.size(), 2);
    // The numbers are the first and last position and the total, counted from 1 among the enabled
    // items. First and last are equal because each step here covers one item; the name is the
    // location, as there is no title.
    QCOMPARE(starting[0], (QList<QVariant>{1, 1, 2, QStringList{QStringLiteral("/bin/echo")}}));
    QCOMPARE(starting[1],
             (QList<QVariant>{2, 2, 2, QStringList{QStringLiteral("https://on.example/")}}));
    QCOMPARE(oneClickStatusText(report), QStringLiteral("One-click launch activated!"));
    // The messages are counted by their text because the journal also holds the lines of the two
    // items that did start.
    int passedOver = 0;
    for (const JournalCapture::Line &line : journal.lines())
        passedOver += line.text.contains(QLatin1String("passed over, disabled")) ? 1 : 0;
    QCOMPARE(passedOver, 3);

    // A list of nothing but disabled items says there is nothing to start.
    config.launchList = {off};
    // Forgets the calls of the first run, so the check below sees those of the second run alone.
    platform.clear();
    QCOMPARE(oneClickLaunch(config.launchList, config.settings()).total, 0);
    QVERIFY(platform.calls().isEmpty());

    // The same item that the run passed over starts when the context is manual, so the switch
    // governs the run and not the item as such.
    QVERIFY(launchItem(off, LaunchContext::Manual).started);
    QCOMPARE(platform.calls().size(), 1);
    QCOMPARE(platform.calls()[0].arguments, QStringList{QStringLiteral("off")});
}

// Each item's own pause takes the place of the global one after it; a
// disabled item takes none. The web sites open one pause (their last one's)
// after the last item.
void TestLauncher::perItemPauses()
{
    // Larger than the pauses of the enabled items on purpose: if it were used after one of them,
    // the time bounds below would be exceeded.
    config.oneClickPauseSec = 3;
    config.launchList = {
        withOptions(item(ItemType::Program, QStringLiteral("/bin/echo"), LaunchMethod::Manual, "a"),
                    true, 0),
        withOptions(item(ItemType::Program, QStringLiteral("/bin/echo"), LaunchMethod::Manual, "x"),
                    false, 30),
        withOptions(item(ItemType::Program, QStringLiteral("/bin/echo"), LaunchMethod::Manual, "b"),
                    true, 1),
        withOptions(item(ItemType::Program, QStringLiteral("/bin/echo"), LaunchMethod::Manual, "c"),
                    true, 0),
    };
    // Item "a" adds 0, the disabled "x" nothing in spite of its 30 seconds, "b" one second and "c"
    // 0, which makes 1000 ms.
    QCOMPARE(oneClickRunMilliseconds(config), 1000);
    RecordingPlatform platform;
    QElapsedTimer clock;
    clock.start();

    oneClickLaunch(config.launchList, config.settings());

    const QList<Call> calls = platform.calls();
    QCOMPARE(calls.size(), 3);
    QCOMPARE(calls[0].arguments, QStringList{QStringLiteral("a")});
    QCOMPARE(calls[1].arguments, QStringList{QStringLiteral("b")});
    QCOMPARE(calls[2].arguments, QStringList{QStringLiteral("c")});
    // Neither the global pause after "a" nor the disabled item's own.
    QVERIFY2(calls[1].atMs - calls[0].atMs < 2500,
             qPrintable(QString::number(calls[1].atMs - calls[0].atMs)));
    QVERIFY2(calls[2].atMs - calls[1].atMs >= 900,
             qPrintable(QString::number(calls[2].atMs - calls[1].atMs)));
    // A global pause after "c" would add three seconds to the one second after "b", so this also
    // covers the end of the run.
    QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
}

// What a start waiting for a one-click run reckons with follows the items'
// own pauses and leaves out disabled items.
void TestLauncher::runLengthFollowsItemOptions_data()
{
    QTest::addColumn<qint32>("globalPause");
    QTest::addColumn<QList<LaunchItem>>("items");
    QTest::addColumn<int>("milliseconds");

    const LaunchItem program = item(ItemType::Program, QStringLiteral("/bin/echo"));
    const LaunchItem site = item(ItemType::Website, QStringLiteral("https://a.example/"));
    const LaunchItem scheduled =
        item(ItemType::Program, QStringLiteral("/bin/echo"), LaunchMethod::Scheduled);
    // Two items without a pause of their own, 2 s each: 4000 ms. The web site counts like the
    // program.
    QTest::newRow("global pauses") << 2 << QList<LaunchItem>{program, site} << 4000;
    // 5 s and 0 s from the items themselves, then 2 s from the global setting for the last one:
    // 7000 ms. An own pause of 0 is thus a real value and not a sign to use the global one.
    QTest::newRow("own pauses") << 2
                                << QList<LaunchItem>{withOptions(program, true, 5),
                                                     withOptions(site, true, 0), program}
                                << 7000;
    // Only the last program counts, with the global 2 s. The 9 s that the disabled web site
    // carries are left out with it.
    QTest::newRow("disabled left out")
        << 2 << QList<LaunchItem>{withOptions(program, false), withOptions(site, false, 9), program}
        << 2000;
    QTest::newRow("own pause without a global one")
        << 0 << QList<LaunchItem>{withOptions(program, true, 3), program} << 3000;
    // An own pause does not bring a scheduled item into the run: 50 s are set and 0 ms are
    // expected.
    QTest::newRow("scheduled own pause")
        << 1 << QList<LaunchItem>{withOptions(scheduled, true, 50)} << 0;
    // Expected to count 34 s: the wait of up to 30 s for the network and then the pause of 4 s.
    LaunchItem network = withOptions(program, true, 4);
    network.options.waitFor = ItemOptions::WaitFor::Network;
    network.options.waitLimitSec = 30;
    // Expected to count 30 s, the limit of the wait, with the pause of 4 s not added on top.
    LaunchItem window = withOptions(program, true, 4);
    window.options.waitFor = ItemOptions::WaitFor::Window;
    window.options.waitLimitSec = 30;
    // Here the limit of 1 s is shorter than the pause, and the 4 s of the pause are expected, so
    // the longer of the two counts.
    LaunchItem shortWindow = window;
    shortWindow.options.waitLimitSec = 1;
    // Also expected to count 4 s, which is just its pause: the wait for a window is disregarded
    // for a web site.
    LaunchItem siteWindow = withOptions(site, true, 4);
    siteWindow.options.waitFor = ItemOptions::WaitFor::Window;
    // A wait for the network comes on top of the pause; one for a window
    // takes the pause's place, and a web site has no window of its own.
    QTest::newRow("waits") << 2
                           << QList<LaunchItem>{network, window, shortWindow, siteWindow,
                                                withOptions(network, false)}
                           << 34000 + 30000 + 4000 + 4000;
    // The first item alone is far beyond a day, and adding up such values in milliseconds would
    // overflow an int. The total is cut to 24 hours, 86400000 ms, which still fits.
    QTest::newRow("bounded to a day")
        << 0
        << QList<LaunchItem>{withOptions(program, true, std::numeric_limits<qint32>::max()),
                             withOptions(program, true, 86000), withOptions(program, true, 1)}
        << 24 * 3600000;
}

void TestLauncher::runLengthFollowsItemOptions()
{
    QFETCH(qint32, globalPause);
    QFETCH(QList<LaunchItem>, items);
    QFETCH(int, milliseconds);
    config.oneClickPauseSec = globalPause;
    config.launchList = items;
    QCOMPARE(oneClickRunMilliseconds(config), milliseconds);
}

// A program that already runs for this user is left alone by the one-click
// run and the scheduler, however its item names it; a start by hand, another
// program, another user's copy or an item that does not ask for it are
// started as ever.
void TestLauncher::skipIfRunning_data()
{
    QTest::addColumn<QString>("location"); // under the sandbox's bin/, or a bare name
    QTest::addColumn<ItemType>("type");
    QTest::addColumn<bool>("skipIfRunning");
    QTest::addColumn<LaunchContext>("context");
    QTest::addColumn<bool>("otherUser");      // the running copy is nobody's
    QTest::addColumn<bool>("replacedOnDisk"); // and its file was replaced since
    QTest::addColumn<bool>("leftAlone");
    QTest::addColumn<QString>("runs"); // the running copy's file under bin/

    const auto oneClick = LaunchContext::OneClick;
    const auto program = ItemType::Program;
    QTest::newRow("same program") << "bin/sleeper" << program << true << oneClick << false << false
                                  << true << "sleeper";
    // The link has another name but leads to the same file, so the comparison must be made on the
    // resolved path.
    QTest::newRow("through a link") << "bin/link-to-sleeper" << program << true << oneClick << false
                                    << false << true << "sleeper";
    QTest::newRow("bare name on the search path")
        << "sleeper" << program << true << oneClick << false << false << true << "sleeper";
    // Linux marks the path of a running program whose file was removed with " (deleted)", so a
    // plain comparison of paths would miss this copy.
    QTest::newRow("replaced on disk while it runs")
        << "bin/sleeper" << program << true << oneClick << false << true << true << "sleeper";
    QTest::newRow("scheduled") << "bin/sleeper" << program << true << LaunchContext::Scheduled
                               << false << false << true << "sleeper";
    QTest::newRow("by hand") << "bin/sleeper" << program << true << LaunchContext::Manual << false
                             << false << false << "sleeper";
    QTest::newRow("option off") << "bin/sleeper" << program << false << oneClick << false << false
                                << false << "sleeper";
    // The file has the same contents as the running one but is a different file, so it counts as
    // another program.
    QTest::newRow("another program")
        << "bin/other" << program << true << oneClick << false << false << false << "sleeper";
    QTest::newRow("another user's copy")
        << "bin/sleeper" << program << true << oneClick << true << false << false << "sleeper";
    // Only the file counts: a name can be anything.
    QTest::newRow("another program named like a replaced one")
        << "bin/sleeper" << program << true << oneClick << false << false << false
        << "sleeper (deleted)";
    // The location of a command item is text for the shell and not a program path, so the option
    // has no effect on it.
    QTest::newRow("command item") << "bin/sleeper" << ItemType::Command << true << oneClick << false
                                  << false << false << "sleeper";
}

// Starts a real process first and then launches an item that may or may not refer to the same
// file. The recording platform does not carry out the launch, so the one process running is the
// copy made here.
void TestLauncher::skipIfRunning()
{
    QFETCH(QString, location);
    QFETCH(ItemType, type);
    QFETCH(bool, skipIfRunning);
    QFETCH(LaunchContext, context);
    QFETCH(bool, otherUser);
    QFETCH(bool, replacedOnDisk);
    QFETCH(bool, leftAlone);
    // This local variable hides the member function runs() within the test.
    QFETCH(QString, runs);
    if (otherUser && geteuid() != 0)
        QSKIP("only root can start a process as another user");

    // Reachable for nobody too: our own temporary directory is private.
    const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                      QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                      QFileDevice::ExeOther;
    QVERIFY(QFile::setPermissions(sandbox->path(), open));
    const QString bin = sandbox->filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    QVERIFY(QFile::setPermissions(bin, open));
    const QString sleeper = bin + QStringLiteral("/sleeper");
    // A private copy of sleep has a path of its own, so another sleep that happens to run on the
    // machine is not mistaken for it. QFile::copy() takes the execute permission along.
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), sleeper));
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), bin + QStringLiteral("/other")));
    QVERIFY(QFile::link(sleeper, bin + QStringLiteral("/link-to-sleeper")));
    const QString runningFile = bin + QLatin1Char('/') + runs;
    if (runningFile != sleeper)
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), runningFile));
    const QByteArray oldPath = qgetenv("PATH");
    const auto restorePath = qScopeGuard([&] { qputenv("PATH", oldPath); });
    // Needed for the row with the bare name; the sandbox's folder comes first, so "sleeper"
    // resolves to the copy made above.
    qputenv("PATH", QFile::encodeName(bin) + ':' + oldPath);

    QProcess running;
    // Sixty seconds outlast the steps of the test; the guard below ends the process long before.
    QStringList command{runningFile, QStringLiteral("60")};
    // setpriv changes the user and then replaces itself with the given command, so the process
    // keeps its number and can be watched under the one that QProcess knows.
    if (otherUser)
        command = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"),
                              QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups")} +
                  command;
    running.start(command.first(), command.mid(1));
    QVERIFY(running.waitForStarted(10000));
    // Declared after the process object, so it runs before that object is destroyed. Waiting after
    // the kill makes sure the process is gone before the next row begins.
    const auto stop = qScopeGuard([&] {
        running.kill();
        running.waitForFinished(10000);
    });
    // setpriv becomes the sleeper only once it has executed it.
    const QString exe = QStringLiteral("/proc/%1/exe").arg(running.processId());
    // Has to be settled before the file is replaced below, because from then on the link would no
    // longer read as the plain path.
    QTRY_COMPARE_WITH_TIMEOUT(QFile::symLinkTarget(exe), canonical(runningFile), 10000);
    if (replacedOnDisk) {
        // Removing and copying creates a new file under the old name, while the process goes on
        // with the old one. Writing into the existing file would not give this situation.
        QVERIFY(QFile::remove(sleeper));
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), sleeper));
    }

    LaunchItem launched(QStringLiteral("Sleeper"), location, type, LaunchMethod::Manual,
                        QStringLiteral("0"), QTime());
    launched.options.skipIfRunning = skipIfRunning;
    RecordingPlatform platform;
    JournalCapture journal;
    // The one-click context is tested through a whole run, whose report and status text also
    // mention items left alone; the other contexts go through a single launch.
    if (context == LaunchContext::OneClick) {
        config.oneClickPauseSec = 0;
        config.launchList = {launched};
        const OneClickReport report = oneClickLaunch(config.launchList, config.settings());
        // An item left alone still counts as attempted. It is named in alreadyRunning and not
        // among the failures, so the failure text stays empty.
        QCOMPARE(report.attempted, 1);
        QVERIFY(report.failures.isEmpty());
        QCOMPARE(report.alreadyRunning,
                 leftAlone ? QStringList{QStringLiteral("Sleeper")} : QStringList());
        QCOMPARE(oneClickStatusText(report), leftAlone
                                                 ? QStringLiteral("One-click launch activated; "
                                                                  "1 already running")
                                                 : QStringLiteral("One-click launch activated!"));
        QVERIFY(oneClickFailureText(report).isEmpty());
    } else {
        const LaunchOutcome outcome = launchItem(launched, context);
        // No failure to warn of either way.
        QVERIFY(outcome.started);
        QCOMPARE(outcome.alreadyRunning, leftAlone);
    }
    // The decisive check: an item left alone must not reach the platform at all, although its
    // outcome says started.
    QCOMPARE(platform.calls().size(), leftAlone ? 0 : 1);
    const QList<JournalCapture::Line> lines = journal.lines();
    // One info line is written either way, and its ending tells whether the item was started or
    // found running.
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0].type, QtInfoMsg);
    QCOMPARE(lines[0].text.endsWith(QLatin1String(": already running")), leftAlone);
}

// Creates a QCoreApplication and no GUI application. The tests need its event loop for timers and
// pauses, and those expecting that no application can open an address rely on the missing GUI
// part.
QTEST_GUILESS_MAIN(TestLauncher)
#include "tst_launcher.moc"
