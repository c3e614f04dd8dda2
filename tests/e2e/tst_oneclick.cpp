// Starts the built program itself with and without the one-click switch.
#include "app/config.h"
#include "support/testsupport.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <memory>

namespace {

// Writes an executable shell script that appends "<ms since epoch> <name>
// <arguments>" to log.
QString recordingScript(const QString &dir, const QString &name, const QString &log)
{
    const QString path = dir + QLatin1Char('/') + name;
    const QByteArray body =
        "#!/bin/sh\necho \"$(date +%s%3N) " + name.toUtf8() + " $*\" >> '" + log.toUtf8() + "'\n";
    TestSupport::writeFile(path, body);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

struct Record
{
    qint64 atMs;
    QString what; // name and arguments
};

QList<Record> records(const QString &log)
{
    QList<Record> result;
    const QList<QByteArray> lines = TestSupport::readFile(log).split('\n');
    for (const QByteArray &line : lines) {
        if (line.isEmpty())
            continue;
        const qsizetype space = line.indexOf(' ');
        result.append(
            {line.left(space).toLongLong(), QString::fromUtf8(line.mid(space + 1)).trimmed()});
    }
    return result;
}

QStringList whats(const QList<Record> &list)
{
    QStringList result;
    for (const Record &r : list)
        result.append(r.what);
    return result;
}

} // namespace

class TestOneClick : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void oneClickRunsAndQuits();
    void otherSpellingsStartNormally_data();
    void otherSpellingsStartNormally();

private:
    void startProgram(const QString &argument);

    std::unique_ptr<ScopedWorkingDirectory> workDir;
    std::unique_ptr<QProcess> program;
    QString log;
};

void TestOneClick::initTestCase()
{
    QVERIFY2(QFile::exists(QStringLiteral(TESSALDRIN_BINARY)), TESSALDRIN_BINARY);
}

void TestOneClick::init()
{
    workDir = std::make_unique<ScopedWorkingDirectory>();
    log = workDir->filePath(QStringLiteral("starts.log"));
}

void TestOneClick::cleanup()
{
    if (program && program->state() != QProcess::NotRunning) {
        program->kill();
        program->waitForFinished();
    }
    program.reset();
    resetConfig();
    workDir.reset();
}

void TestOneClick::startProgram(const QString &argument)
{
    program = std::make_unique<QProcess>();
    program->setWorkingDirectory(workDir->path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program->setProcessEnvironment(environment);
    program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program->start(QStringLiteral(TESSALDRIN_BINARY), {argument});
}

// Needs the launcher (launch/launcher.cpp).
void TestOneClick::oneClickRunsAndQuits()
{
    const QString dir = workDir->path();
    resetConfig();
    AppConfig.launchList = {
        LaunchItem("First", recordingScript(dir, "first", log), ItemType::Program,
                   LaunchMethod::Manual, "alpha", QTime()),
        LaunchItem("Timed", recordingScript(dir, "timed", log), ItemType::Program,
                   LaunchMethod::Scheduled, "", QTime(3, 33)),
        LaunchItem("Site A", "https://a.example/", ItemType::Website, LaunchMethod::Manual, "",
                   QTime()),
        LaunchItem("Second", recordingScript(dir, "second", log), ItemType::Program,
                   LaunchMethod::Manual, "", QTime()),
        LaunchItem("Site B", "https://b.example/page?x=1", ItemType::Website, LaunchMethod::Manual,
                   "", QTime()),
    };
    AppConfig.browserType = BrowserType::Firefox;
    AppConfig.browserPath = recordingScript(dir, "firefox", log);
    AppConfig.oneClickPauseSec = 1;
    QVERIFY(saveConfig());
    const QByteArray stored = TestSupport::readFile(configFilePath());

    startProgram(QStringLiteral("-oneclick"));
    QVERIFY(program->waitForFinished(60000));
    const qint64 endedAt = QDateTime::currentMSecsSinceEpoch();

    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 0);
    QTRY_COMPARE(records(log).size(), 3);
    const QList<Record> started = records(log);
    QCOMPARE(whats(started),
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

    resetConfig();
    AppConfig.launchList = {LaunchItem("First", recordingScript(workDir->path(), "first", log),
                                       ItemType::Program, LaunchMethod::Manual, "", QTime())};
    AppConfig.browserType = BrowserType::Firefox;
    AppConfig.oneClickPauseSec = 1;
    QVERIFY(saveConfig());
    const QByteArray stored = TestSupport::readFile(configFilePath());

    startProgram(argument);
    QVERIFY(program->waitForStarted());
    // Absence can only be watched over a span of time. A one-click run would
    // start the item at once and end the program a second and a quarter
    // later; a normal start does neither.
    QTest::qWait(2500);
    QCOMPARE(program->state(), QProcess::Running);
    QVERIFY(!QFile::exists(log));

    // SIGTERM ends it without a close event, so nothing is saved on the way.
    program->terminate();
    QVERIFY(program->waitForFinished(10000));
    QCOMPARE(TestSupport::readFile(configFilePath()), stored);
}

QTEST_GUILESS_MAIN(TestOneClick)
#include "tst_oneclick.moc"
