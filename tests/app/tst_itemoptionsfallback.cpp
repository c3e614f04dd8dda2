// The full program's one-click start when the items' options file has gone
// wrong since it was last read: the items keep the options of its last good
// copy (an item switched off stays off), the user is told once on standard
// error, and the file is left as it is.
#include "app/config.h"
#include "launch/schedulestate.h"
#include "support/sandbox.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString OptionsName = QStringLiteral("tessaldrin-items.json");

// What the one-click start left behind.
struct Run
{
    int exitCode = -1;
    QString said; // standard error: the journal and the warnings
};

int modeOf(const QString &path)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

} // namespace

class TestItemOptionsFallback : public SandboxTestCase
{
    Q_OBJECT

private slots:
    void goneWrongFileUsesLastGoodCopy_data();
    void goneWrongFileUsesLastGoodCopy();

private:
    QString optionsPath() const { return sandbox->filePath(OptionsName); }
    QString mark(const QString &name) const
    {
        return sandbox->filePath(QStringLiteral("ran-") + name);
    }
    LaunchItem command(const QString &name) const
    {
        return LaunchItem(name, QStringLiteral("touch '%1'").arg(mark(name)), ItemType::Command,
                          LaunchMethod::Manual, QString(), QTime());
    }
    Run runOneClick();
};

Run TestItemOptionsFallback::runOneClick()
{
    const QString runtime = sandbox->filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                       QStringLiteral("qt.qpa.*=false;tessaldrin.launch=true"));
    // XDG_STATE_HOME is the sandbox's, as in this process.
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(sandbox->path());
    program.start(QStringLiteral(TESSALDRIN_GUI_PATH), {QStringLiteral("-oneclick")});
    Run run;
    if (!program.waitForFinished(30000)) {
        program.kill();
        program.waitForFinished();
        run.said = QStringLiteral("did not end: ");
    }
    run.said += QString::fromLocal8Bit(program.readAllStandardError());
    run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    return run;
}

void TestItemOptionsFallback::goneWrongFileUsesLastGoodCopy_data()
{
    QTest::addColumn<QString>("kind");    // what the file turns into
    QTest::addColumn<QString>("reason");  // part of what the user is told
    QTest::addColumn<bool>("readBefore"); // a start read the file while it was good

    QTest::newRow("wrong value in another entry") << "wrong value"
                                                  << "\"catchUp\" of the entry 'first'" << true;
    QTest::newRow("empty file") << "empty"
                                << "not valid JSON" << true;
    QTest::newRow("cut short") << "cut"
                               << "not valid JSON" << true;
    QTest::newRow("changeable by others") << "mode 0666"
                                          << "changed by other users" << true;
    QTest::newRow("another user's") << "other owner"
                                    << "belongs to another user" << true;
    QTest::newRow("FIFO in its place") << "fifo"
                                       << "not a regular file" << true;
    QTest::newRow("newer version") << "newer"
                                   << "newer version" << true;
    // The control: a list that never had readable options runs with the
    // defaults, and says so.
    QTest::newRow("never read") << "empty"
                                << "run with their defaults" << false;
}

void TestItemOptionsFallback::goneWrongFileUsesLastGoodCopy()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QFETCH(bool, readBefore);

    const LaunchItem off = command(QStringLiteral("off"));
    const LaunchItem first = command(QStringLiteral("first"));
    TestSupport::storeConfiguration({off, first});
    const QString good = QStringLiteral(R"({"format": "tessaldrin-items", "version": 1, "items": [
        {"title": "off", "location": "%1", "enabled": false},
        {"title": "first", "location": "%2", "catchUp": false}]})")
                             .arg(off.location, first.location);
    QVERIFY(TestSupport::writeFile(optionsPath(), good.toUtf8()));
    // Where the manual says: beside the list's schedule state, under its name
    // with another ending.
    QString copy = ScheduleState::fileFor(QFileInfo(configFilePath()).absoluteFilePath());
    copy.replace(QRegularExpression(QStringLiteral("\\.state$")), QStringLiteral(".items"));

    if (readBefore) {
        const Run run = runOneClick();
        QVERIFY2(run.exitCode == 0, qPrintable(run.said));
        QVERIFY2(run.said.contains(QStringLiteral("%1: passed over, disabled").arg(off.location)),
                 qPrintable(run.said));
        QTRY_VERIFY(QFileInfo::exists(mark(first.title)));
        QVERIFY(QFile::remove(mark(first.title)));
        // Kept private, in a folder of the user's alone.
        QCOMPARE(TestSupport::readFile(copy), good.toUtf8());
        QCOMPARE(modeOf(copy), 0600);
        QCOMPARE(modeOf(QFileInfo(copy).absolutePath()), 0700);
    }

    const QByteArray native = QFile::encodeName(optionsPath());
    if (kind == QLatin1String("wrong value")) {
        QString changed = good;
        changed.replace(QStringLiteral("\"catchUp\": false"), QStringLiteral("\"catchUp\": 1"));
        QVERIFY(TestSupport::writeFile(optionsPath(), changed.toUtf8()));
    } else if (kind == QLatin1String("empty")) {
        QVERIFY(TestSupport::writeFile(optionsPath(), QByteArray()));
    } else if (kind == QLatin1String("cut")) {
        QVERIFY(TestSupport::writeFile(optionsPath(), good.toUtf8().left(40)));
    } else if (kind == QLatin1String("mode 0666")) {
        QCOMPARE(::chmod(native.constData(), 0666), 0);
    } else if (kind == QLatin1String("other owner")) {
        // Only root gives a file away; CI runs as root.
        if (::geteuid() != 0)
            QSKIP("giving the file to another user needs root");
        const passwd *nobody = ::getpwnam("nobody");
        QVERIFY(nobody);
        QCOMPARE(::chown(native.constData(), nobody->pw_uid, nobody->pw_gid), 0);
    } else if (kind == QLatin1String("fifo")) {
        QVERIFY(QFile::remove(optionsPath()));
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    } else if (kind == QLatin1String("newer")) {
        QString newer = good;
        newer.replace(QStringLiteral("\"version\": 1"), QStringLiteral("\"version\": 2"));
        QVERIFY(TestSupport::writeFile(optionsPath(), newer.toUtf8()));
    }
    const QFileInfo before(optionsPath());
    const QByteArray bytesBefore = before.isFile() ? TestSupport::readFile(optionsPath()) : "";

    const Run run = runOneClick();
    QVERIFY2(run.exitCode == 0, qPrintable(run.said));
    QTRY_VERIFY2(QFileInfo::exists(mark(first.title)), qPrintable(run.said));
    const QString started = QStringLiteral("%1: started").arg(off.location);
    const QString passedOver = QStringLiteral("%1: passed over, disabled").arg(off.location);
    QVERIFY2(run.said.contains(readBefore ? passedOver : started), qPrintable(run.said));
    QVERIFY2(!run.said.contains(readBefore ? started : passedOver), qPrintable(run.said));
    if (readBefore)
        QVERIFY(!QFileInfo::exists(mark(off.title)));

    // Told once, naming the file and why, and what the items go by.
    const QStringList told = run.said.split(QLatin1Char('\n')).filter(OptionsName);
    QVERIFY2(told.size() == 1, qPrintable(run.said));
    QVERIFY2(told.first().contains(optionsPath()) && told.first().contains(reason),
             qPrintable(told.first()));
    if (readBefore)
        QVERIFY2(told.first().contains(copy), qPrintable(told.first()));

    // Nothing written over, and the copy is still the last good one.
    const QFileInfo after(optionsPath());
    QCOMPARE(after.isFile(), before.isFile());
    QCOMPARE(after.lastModified(), before.lastModified());
    if (after.isFile())
        QCOMPARE(TestSupport::readFile(optionsPath()), bytesBefore);
    if (readBefore)
        QCOMPARE(TestSupport::readFile(copy), good.toUtf8());
    else
        QVERIFY(!QFileInfo::exists(copy));
}

QTEST_GUILESS_MAIN(TestItemOptionsFallback)
#include "tst_itemoptionsfallback.moc"
