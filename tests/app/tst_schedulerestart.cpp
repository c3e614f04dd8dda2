// The full program, started again and again under a faked wall clock
// (libfaketime; the steady clocks left alone), with a scheduled command that
// writes a line to a file: what a restart does to scheduled starts.
#include "app/config.h"
#include "app/instancekey.h"
#include "support/sandbox.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const FakeTime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

QStringList linesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestScheduleRestart : public SandboxTestCase
{
    Q_OBJECT

private slots:
    void initTestCase();
    void restartInTheMinuteStartsNothingTwice();
    void missedStartCaughtUpOnceAcrossRestarts();
    void unsavableRecordsCatchNothingUp();
    void recordsAndLoginEntryFollowAChangedKey();

private:
    // Writes the list: a command at start that appends to the marker, and a
    // probe a minute later that appends to its own, whose start shows that
    // a run's first passes are over.
    void writeList(const QTime &start, const QTime &probe, bool catchUp);
    // Runs the program with the wall clock at fakeNow (Europe/Berlin) until
    // the probe has started once more, then ends it. Returns its journal.
    QString runUntilProbe(const QString &fakeNow);

    QString marker() const { return QDir::current().filePath(QStringLiteral("marker")); }
    QString probeMarker() const { return QDir::current().filePath(QStringLiteral("probe")); }
};

void TestScheduleRestart::initTestCase()
{
    if (!QFile::exists(QLatin1String(FakeTime)))
        QFAIL("libfaketime is needed (package faketime)");
}

void TestScheduleRestart::writeList(const QTime &start, const QTime &probe, bool catchUp)
{
    Configuration config;
    const auto command = [](const QString &title, const QString &file, const QTime &at) {
        return LaunchItem(title, QStringLiteral("echo ran >> '%1'").arg(file), ItemType::Command,
                          LaunchMethod::Scheduled, QString(), at);
    };
    config.launchList = {command(QStringLiteral("Work"), marker(), start),
                         command(QStringLiteral("Probe"), probeMarker(), probe)};
    QVERIFY(saveConfigTo(QDir::current().filePath(QStringLiteral("settings.tsdat")), config).saved);
    // The options beside the list, as the program reads them.
    QFile options(QStringLiteral("tessaldrin-items.json"));
    QVERIFY(options.open(QIODevice::WriteOnly));
    options.write(QStringLiteral(R"({"format": "tessaldrin-items", "version": 1, "items": [
        {"title": "Work", "location": "echo ran >> '%1'", "catchUp": %2}]})")
                      .arg(marker(), catchUp ? QStringLiteral("true") : QStringLiteral("false"))
                      .toUtf8());
}

QString TestScheduleRestart::runUntilProbe(const QString &fakeNow)
{
    const int probesBefore = int(linesOf(probeMarker()).size());
    QDir().mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(QStringLiteral("runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), QDir::currentPath());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QDir::current().filePath("runtime"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), QDir::current().filePath("state"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir::current().filePath("config"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                       QStringLiteral("qt.qpa.*=false;tessaldrin.launch=true"));
    environment.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
    environment.insert(QStringLiteral("LD_PRELOAD"), QLatin1String(FakeTime));
    // AddressSanitizer wants to be the first library loaded; libfaketime only
    // wraps the clock, which it does not watch.
    const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       asan + (asan.isEmpty() ? "" : ":") +
                           QStringLiteral("verify_asan_link_order=0"));
    environment.insert(QStringLiteral("FAKETIME"), QLatin1Char('@') + fakeNow);
    // Else the program's waits, on steady clocks, never end.
    environment.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + QDir::current().filePath("no-bus"));
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + QDir::current().filePath("no-bus"));

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(QDir::currentPath());
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(QStringLiteral(TESSALDRIN_GUI_PATH), {});
    if (!program.waitForStarted())
        return QStringLiteral("not started: ") + program.errorString();
    const bool probed =
        QTest::qWaitFor([&] { return linesOf(probeMarker()).size() > probesBefore; }, 30000);
    // Ended as a session ends it; every start was written down when made.
    program.terminate();
    if (!program.waitForFinished(10000)) {
        program.kill();
        program.waitForFinished();
    }
    const QString journal = QString::fromLocal8Bit(program.readAllStandardError());
    return probed ? journal : QStringLiteral("no probe started: ") + journal;
}

// Started again in the item's minute after it ran there: nothing twice.
void TestScheduleRestart::restartInTheMinuteStartsNothingTwice()
{
    writeList(QTime(9, 0), QTime(9, 0), false);
    QString journal = runUntilProbe(QStringLiteral("2027-03-28 08:59:58"));
    QTRY_COMPARE(linesOf(marker()).size(), 1);

    writeList(QTime(9, 0), QTime(9, 1), false);
    journal = runUntilProbe(QStringLiteral("2027-03-28 09:00:58"));
    QVERIFY2(linesOf(probeMarker()).size() == 2, qPrintable(journal));
    QCOMPARE(linesOf(marker()).size(), 1);
}

// Not running at 09:00: the next start catches up once, the one after it
// not again. Across the night the clocks went forward.
void TestScheduleRestart::missedStartCaughtUpOnceAcrossRestarts()
{
    writeList(QTime(9, 0), QTime(8, 1), true);
    QString journal = runUntilProbe(QStringLiteral("2027-03-28 08:00:58"));
    QVERIFY2(linesOf(marker()).isEmpty(), qPrintable(journal));

    // Not running at 09:00; started again at 10:30 with a probe at 10:31.
    writeList(QTime(9, 0), QTime(10, 31), true);
    journal = runUntilProbe(QStringLiteral("2027-03-28 10:30:58"));
    QVERIFY2(journal.contains(QLatin1String("caught up (missed at 09:00)")), qPrintable(journal));
    QCOMPARE(linesOf(marker()).size(), 1);

    writeList(QTime(9, 0), QTime(10, 41), true);
    journal = runUntilProbe(QStringLiteral("2027-03-28 10:40:58"));
    QVERIFY2(!journal.contains(QLatin1String("caught up")), qPrintable(journal));
    QCOMPARE(linesOf(marker()).size(), 1);
}

// The records' folder opened to the group after a first run: they can be read
// but not saved, so a start made up would be made up again at every start.
// None is made up, and each start says why once; set right, the missed start
// is made up once.
void TestScheduleRestart::unsavableRecordsCatchNothingUp()
{
    writeList(QTime(9, 0), QTime(8, 1), true);
    QString journal = runUntilProbe(QStringLiteral("2027-03-28 08:00:58"));
    QVERIFY2(linesOf(marker()).isEmpty(), qPrintable(journal));
    const QByteArray folder = QFile::encodeName(QDir::current().filePath("state/tessaldrin"));
    QCOMPARE(::chmod(folder.constData(), 0775), 0);

    for (const int minute : {30, 40, 50}) {
        writeList(QTime(9, 0), QTime(10, minute + 1), true);
        journal = runUntilProbe(QStringLiteral("2027-03-28 10:%1:58").arg(minute));
        QVERIFY2(!journal.contains(QLatin1String("caught up (missed")), qPrintable(journal));
        QVERIFY2(journal.count(QLatin1String("schedule state not saved")) == 1,
                 qPrintable(journal));
    }
    QCOMPARE(linesOf(marker()).size(), 0);

    QCOMPARE(::chmod(folder.constData(), 0700), 0);
    writeList(QTime(9, 0), QTime(11, 1), true);
    journal = runUntilProbe(QStringLiteral("2027-03-28 11:00:58"));
    QVERIFY2(journal.contains(QLatin1String("caught up (missed at 09:00)")), qPrintable(journal));
    QVERIFY2(!journal.contains(QLatin1String("not saved")), qPrintable(journal));
    QCOMPARE(linesOf(marker()).size(), 1);
}

// The list's key names its folder by device and inode; a btrfs subvolume or
// a removable disk can come back with another device number after a reboot.
// Here what the first run kept, and a login entry, are moved to the name
// another device number would have given: the next run finds both again,
// so the item it started at 09:00 is not started again in that minute, and
// the session would start the list once, with Start at Login shown checked.
void TestScheduleRestart::recordsAndLoginEntryFollowAChangedKey()
{
    writeList(QTime(9, 0), QTime(9, 0), false);
    QString journal = runUntilProbe(QStringLiteral("2027-03-28 08:59:58"));
    QTRY_COMPARE(linesOf(marker()).size(), 1);

    const QString key = QString::fromStdString(InstanceKey::keyFor(
        QFile::encodeName(QDir::current().filePath(QStringLiteral("settings.tsdat")))
            .toStdString()));
    const QString otherKey = QStringLiteral("tessaldrin-%1-00000000000000ff").arg(::getuid());
    QDir state(QDir::current().filePath(QStringLiteral("state/tessaldrin")));
    const QStringList kept = state.entryList({key + QStringLiteral(".*")}, QDir::Files);
    QVERIFY2(kept.contains(key + QStringLiteral(".state")), qPrintable(kept.join(u' ')));
    QVERIFY2(kept.contains(key + QStringLiteral(".list")), qPrintable(kept.join(u' ')));
    for (const QString &name : kept)
        QVERIFY(state.rename(name, otherKey + name.mid(key.size())));
    const QByteArray records = TestSupport::readFile(state.filePath(otherKey + ".state"));
    QDir().mkpath(QStringLiteral("config/autostart"));
    const QString entry = QStringLiteral("config/autostart/%1.desktop");
    QVERIFY(TestSupport::writeFile(entry.arg(otherKey),
                                   "[Desktop Entry]\nType=Application\nName=Tessaldrin\n"
                                   "Exec=tessaldrin --hidden\nPath=" +
                                       QFile::encodeName(QDir::currentPath()) + "\n"));

    writeList(QTime(9, 0), QTime(9, 1), false);
    journal = runUntilProbe(QStringLiteral("2027-03-28 09:00:58"));
    QVERIFY2(linesOf(probeMarker()).size() == 2, qPrintable(journal));
    QCOMPARE(linesOf(marker()).size(), 1);
    QVERIFY(state.entryList({otherKey + QStringLiteral(".*")}, QDir::Files).isEmpty());
    QVERIFY(TestSupport::readFile(state.filePath(key + ".state")).startsWith(records.left(24)));
    QVERIFY(!QFile::exists(entry.arg(otherKey)));
    // The name the window's check box reads.
    QVERIFY(QFile::exists(entry.arg(key)));
}

QTEST_GUILESS_MAIN(TestScheduleRestart)
#include "tst_schedulerestart.moc"
