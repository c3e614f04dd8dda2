// Starts the built program itself with and without the one-click switch.
#include "app/config.h"
#include "e2esupport.h"
#include "support/recordingscript.h"
#include "support/testsupport.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <memory>

using namespace E2E;

class TestOneClick : public TestCase
{
    Q_OBJECT

private slots:
    void oneClickRunsAndQuits();
    void otherSpellingsStartNormally_data();
    void otherSpellingsStartNormally();
    void unattendedOneClickFinishes_data();
    void unattendedOneClickFinishes();
    void plainStartWithoutDisplayEnds();

private:
    // What the list's scripts record: when, which, and with what.
    RecordingScript starts() const;
    QString recorder(const QString &name) const;
    void startProgram(const QString &argument);
    // The program's environment with no display at all, or with platform.
    QProcessEnvironment withoutDisplay(const QString &platform = QString()) const;
};

QProcessEnvironment TestOneClick::withoutDisplay(const QString &platform) const
{
    QProcessEnvironment environment = home->environment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    if (!platform.isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    return environment;
}

RecordingScript TestOneClick::starts() const
{
    return RecordingScript(sandbox->filePath(QStringLiteral("starts.log")))
        .recording(RecordingScript::Time | RecordingScript::Name | RecordingScript::Arguments);
}

QString TestOneClick::recorder(const QString &name) const
{
    return starts().writeTo(sandbox->filePath(name));
}

void TestOneClick::startProgram(const QString &argument)
{
    QProcessEnvironment environment = home->environment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program = E2E::startProgram(environment, sandbox->path(), {argument});
}

void TestOneClick::oneClickRunsAndQuits()
{
    Configuration config;
    config.launchList = {
        LaunchItem("First", recorder("first"), ItemType::Program, LaunchMethod::Manual, "alpha",
                   QTime()),
        LaunchItem("Timed", recorder("timed"), ItemType::Program, LaunchMethod::Scheduled, "",
                   QTime(3, 33)),
        LaunchItem("Site A", "https://a.example/", ItemType::Website, LaunchMethod::Manual, "",
                   QTime()),
        LaunchItem("Second", recorder("second"), ItemType::Program, LaunchMethod::Manual, "",
                   QTime()),
        LaunchItem("Site B", "https://b.example/page?x=1", ItemType::Website, LaunchMethod::Manual,
                   "", QTime()),
    };
    config.browserType = BrowserType::Firefox;
    config.browserPath = recorder("firefox");
    config.oneClickPauseSec = 1;
    QVERIFY(saveConfig(config));
    const QByteArray stored = TestSupport::readFile(configFilePath());

    startProgram(QStringLiteral("-oneclick"));
    QVERIFY(program->waitForFinished(60000));
    const qint64 endedAt = QDateTime::currentMSecsSinceEpoch();

    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 0);
    QTRY_COMPARE(starts().lines().size(), 3);
    const QList<RecordingScript::Line> started = starts().lines();
    QCOMPARE(starts().texts(),
             QStringList({"first alpha", "second",
                          "firefox https://a.example/ https://b.example/page?x=1"}));

    // Each manual item is followed by a one-second pause, web sites included.
    const qint64 firstToSecond = started.at(1).atMs - started.at(0).atMs;
    const qint64 secondToBrowser = started.at(2).atMs - started.at(1).atMs;
    QVERIFY2(firstToSecond >= 1800, qPrintable(QString::number(firstToSecond)));
    QVERIFY2(secondToBrowser >= 1800, qPrintable(QString::number(secondToBrowser)));
    // The program stays for its quarter second after the run.
    QVERIFY2(endedAt - started.at(2).atMs >= 200,
             qPrintable(QString::number(endedAt - started.at(2).atMs)));

    QCOMPARE(TestSupport::readFile(configFilePath()), stored);
}

void TestOneClick::otherSpellingsStartNormally_data()
{
    QTest::addColumn<QString>("argument");

    QTest::newRow("capitals") << "-ONECLICK";
    QTest::newRow("double dash") << "--oneclick";
    QTest::newRow("attached value") << "-oneclick=1";
}

void TestOneClick::otherSpellingsStartNormally()
{
    QFETCH(QString, argument);

    Configuration config;
    config.launchList = {LaunchItem("First", recorder("first"), ItemType::Program,
                                    LaunchMethod::Manual, "", QTime())};
    config.browserType = BrowserType::Firefox;
    config.oneClickPauseSec = 1;
    QVERIFY(saveConfig(config));
    const QByteArray stored = TestSupport::readFile(configFilePath());

    startProgram(argument);
    QVERIFY(program->waitForStarted());
    // Absence can only be watched over a span of time. A one-click run would
    // start the item at once and end the program a second and a quarter
    // later; a normal start does neither.
    QTest::qWait(2500);
    QCOMPARE(program->state(), QProcess::Running);
    QVERIFY(!QFile::exists(starts().record()));

    // SIGTERM ends it without a close event, so nothing is saved on the way.
    program->terminate();
    QVERIFY(program->waitForFinished(10000));
    QCOMPARE(TestSupport::readFile(configFilePath()), stored);
}

void TestOneClick::unattendedOneClickFinishes_data()
{
    QTest::addColumn<QString>("platform"); // empty: no display at all
    QTest::addColumn<bool>("missingItem");

    QTest::newRow("no display") << QString() << false;
    QTest::newRow("no display, an item missing") << QString() << true;
    QTest::newRow("offscreen") << "offscreen" << false;
    QTest::newRow("minimal, an item missing") << "minimal" << true;
}

// Run from a timer or a login script, nobody is at the screen: a list with
// no browser chosen (as every damaged list has) still runs to its end
// without waiting for the first-run notice to be closed, the notice goes
// to standard error, and the exit code says whether everything started.
void TestOneClick::unattendedOneClickFinishes()
{
    QFETCH(QString, platform);
    QFETCH(bool, missingItem);

    Configuration config;
    const QString commandOutput = sandbox->filePath(QStringLiteral("command.out"));
    config.launchList = {
        LaunchItem("First", recorder("first"), ItemType::Program, LaunchMethod::Manual, "alpha",
                   QTime()),
        LaunchItem("Command", QStringLiteral("echo ran > '%1'").arg(commandOutput),
                   ItemType::Command, LaunchMethod::Manual, "", QTime()),
    };
    if (missingItem) {
        config.launchList.append(LaunchItem("Gone", sandbox->filePath(QStringLiteral("gone")),
                                            ItemType::Program, LaunchMethod::Manual, "", QTime()));
    }
    config.browserType = BrowserType::NoBrowser;
    config.oneClickPauseSec = 0;
    QVERIFY(saveConfig(config));

    program = E2E::startProgram(withoutDisplay(platform), sandbox->path(),
                                {QStringLiteral("-oneclick")}, {QProcess::SeparateChannels});
    E2E::waitForExit(program.get(), missingItem ? 1 : 0, 60000);
    if (QTest::currentTestFailed())
        return;

    const QString errors = QString::fromUtf8(program->readAllStandardError());
    QVERIFY2(errors.contains(QLatin1String("select your preferred internet browser")),
             qPrintable(errors));
    QCOMPARE(errors.contains(QLatin1String("could not be started")), missingItem);
    QTRY_COMPARE(starts().texts(), QStringList{"first alpha"});
    QTRY_COMPARE(TestSupport::readFile(commandOutput), QByteArray("ran\n"));
}

// Anything but a one-click start is a window: without a display it says so
// in one line and ends, rather than aborting in Qt's platform loading.
void TestOneClick::plainStartWithoutDisplayEnds()
{
    Configuration config;
    config.launchList = {LaunchItem("First", recorder("first"), ItemType::Program,
                                    LaunchMethod::Manual, "", QTime())};
    QVERIFY(saveConfig(config));

    program =
        E2E::startProgram(withoutDisplay(), sandbox->path(), {}, {QProcess::SeparateChannels});
    E2E::waitForExit(program.get(), 1, 30000);
    if (QTest::currentTestFailed())
        return;
    const QByteArray errors = program->readAllStandardError();
    QCOMPARE(errors.count('\n'), 1);
    QVERIFY2(errors.contains("needs a desktop session"), errors.constData());
    QVERIFY(!QFile::exists(starts().record()));
}

QTEST_GUILESS_MAIN(TestOneClick)
#include "tst_oneclick.moc"
