/*
 * Checks that a hook which one test leaves set is reported by name and is gone again before the
 * next test. initTestCase() runs the probe program once, as a separate process, and keeps its
 * standard output in report. The test functions only search that text, so they need that run but
 * not each other. Each data row pairs a row tag of the probe with the message expected on that
 * row's FAIL line.
 */
#include "support/sandbox.h"

#include <QProcess>
#include <QTest>

// Runs sandboxprobe, whose test functions each leave one hook set, and reads
// what QtTest reported of each.
class TestSandbox : public SandboxTestCase
{
    Q_OBJECT

private slots:
    void initTestCase();
    void leftHookFailsTheTestByName_data();
    void leftHookFailsTheTestByName();
    void nextTestStartsClean();

private:
    QString report;
};

void TestSandbox::initTestCase()
{
    const ScopedWorkingDirectory here;
    QProcess probe;
    probe.setWorkingDirectory(here.path());
    probe.start(QStringLiteral(SANDBOXPROBE_PATH), {});
    // Also false when the probe could not be started, so a wrong SANDBOXPROBE_PATH fails here and
    // not later on an empty report.
    QVERIFY(probe.waitForFinished(60000));
    // Warnings on standard error would break into the report's lines.
    report = QString::fromUtf8(probe.readAllStandardOutput());
    // Seven rows fail, by design.
    QCOMPARE(probe.exitCode(), 7);
}

void TestSandbox::leftHookFailsTheTestByName_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("message");

    QTest::newRow("platform") << "platform"
                              << "the test left a platform installed with Platform::install() set";
    QTest::newRow("facilities") << "facilities"
                                << "the test left overrideSystemFacilities() set";
    QTest::newRow("server") << "server"
                            << "the test left QuellmarkUpdater::setServerUrl() set";
    QTest::newRow("list limits") << "list limits"
                                 << "the test left QuellmarkUpdater::setListLimits() set";
    QTest::newRow("stall interval") << "stall interval"
                                    << "the test left QuellmarkUpdater::setStallInterval() set";
    QTest::newRow("search root") << "search root"
                                 << "the test left SettingsDialog::setSearchRoot() set";
    QTest::newRow("working directory")
        << "working directory"
        << "the test left the working directory at / instead of the sandbox";
}

void TestSandbox::leftHookFailsTheTestByName()
{
    QFETCH(QString, row);
    QFETCH(QString, message);

    // For the row "server" this looks for "FAIL!  : SandboxProbe::leaves(server) "; with the
    // closing parenthesis, a longer tag that begins the same cannot match.
    const QString failure = QStringLiteral("FAIL!  : SandboxProbe::leaves(%1) ").arg(row);
    const qsizetype at = report.indexOf(failure);
    QVERIFY2(at >= 0, qPrintable(report));
    const QString line = report.mid(at, report.indexOf(QLatin1Char('\n'), at) - at);
    QVERIFY2(line.contains(message), qPrintable(line));
    // One hook left set, one named.
    QVERIFY2(!line.contains(QLatin1String(";")), qPrintable(line));
}

void TestSandbox::nextTestStartsClean()
{
    QVERIFY2(report.contains(QLatin1String("PASS   : SandboxProbe::leaves(nothing)")),
             qPrintable(report));
    QVERIFY2(report.contains(QLatin1String("PASS   : SandboxProbe::startsClean()")),
             qPrintable(report));
    QVERIFY2(!report.contains(QLatin1String("still set")), qPrintable(report));
    // The two passes checked above plus initTestCase() and cleanupTestCase(), which QtTest counts
    // as well, make four.
    QVERIFY2(report.contains(QLatin1String("Totals: 4 passed, 7 failed")), qPrintable(report));
}

// No window is opened here, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestSandbox)
#include "tst_sandbox.moc"
