#include "savedlist.h"
#include "support/sandbox.h"

#include <QBuffer>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <csignal>

// Kills a process that keeps rewriting settings.tsdat at random moments and
// checks after every kill that the file is one complete list, never a torn
// or mixed one.
class TestCrashSafety : public SandboxTestCase
{
    Q_OBJECT

private slots:
    void killedMidSaveLeavesCompleteFile();

private:
    static QByteArray encoded(int count)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QDataStream stream(&buffer);
        writeConfig(stream, savedConfig(count));
        return bytes;
    }
};

void TestCrashSafety::killedMidSaveLeavesCompleteFile()
{
    const QString file = sandbox->filePath(QStringLiteral("settings.tsdat"));
    auto *random = QRandomGenerator::global();

    QElapsedTimer budget;
    budget.start();
    int kills = 0;
    int highest = 0;
    while (kills < 60 && budget.elapsed() < 90000) {
        QProcess saver;
        saver.setWorkingDirectory(sandbox->path());
        saver.start(QStringLiteral(CRASHSAVER_PATH), {});
        QVERIFY2(saver.waitForStarted(), qPrintable(saver.errorString()));
        // Let it save at least once before the first kill, then kill it
        // anywhere within the next stretch of saves.
        QVERIFY(saver.waitForReadyRead(10000));
        QTest::qWait(random->bounded(1, 60));
        ::kill(static_cast<pid_t>(saver.processId()), SIGKILL);
        QVERIFY(saver.waitForFinished(10000));
        QCOMPARE(saver.exitStatus(), QProcess::CrashExit);
        ++kills;

        const QByteArray bytes = TestSupport::readFile(file);
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QDataStream stream(&buffer);
        Configuration stored;
        readConfig(stream, stored);
        const int count = stored.launchList.size();
        QVERIFY2(count >= 1, "the file lost its list");
        QVERIFY2(bytes == encoded(count),
                 qPrintable(QStringLiteral("kill %1: file of %2 bytes is not list %3 complete")
                                .arg(kills)
                                .arg(bytes.size())
                                .arg(count)));
        highest = qMax(highest, count);

        // No temporary file is left to be mistaken for the list.
        const QStringList left = QDir(sandbox->path()).entryList(QDir::Files);
        for (const QString &name : left)
            QVERIFY2(name == QLatin1String("settings.tsdat") || name.startsWith("settings.tsdat."),
                     qPrintable(name));
    }
    qInfo("%d kills, longest list seen %d items", kills, highest);
    QVERIFY(kills >= 10);
}

QTEST_GUILESS_MAIN(TestCrashSafety)
#include "tst_crashsafety.moc"
