/*
 * Checks when a scheduled item falls due across time zones and clock changes, what stretch of time
 * a scheduler pass covers when the clock jumps or the machine sleeps, and how the records of past
 * starts are kept on disk. The time tests are tables: rows give local times and expected results
 * as UTC text, and the helpers at the top convert both ways. The state tests work on real files
 * below the current directory, with a save or a hand-written file first, then a load or another
 * save, then a look at contents, permissions and leftovers. The last two tests follow a list's
 * files from an old key to its present one, told apart by a small card file next to the records.
 */
#include "launch/schedule.h"
#include "launch/schedulestate.h"
#include "support/sandbox.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Day masks hold one bit for a day, Monday in bit 0 up to Sunday in bit 6, so 0x7f sets seven bits
// and 0x40 is Sunday alone.
constexpr quint8 AllDays = 0x7f;
constexpr quint8 Weekdays = 0x1f; // Monday to Friday
constexpr quint8 Sundays = 0x40;

QTimeZone zone(const char *id)
{
    return QTimeZone(QByteArray(id));
}

// A local date and time in zone, "yyyy-MM-dd HH:mm[:ss]".
QDateTime local(const QString &text, const QTimeZone &in)
{
    // The longer format goes first, but order does not decide: fromString needs the whole text to
    // match, so "2027-01-07 12:00" fails the first format and parses with the second.
    for (const char *format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm"}) {
        // Just the date and the time of this value are used; they are then read again as clock
        // time in the wanted zone.
        const QDateTime naive = QDateTime::fromString(text, QLatin1String(format));
        if (naive.isValid())
            return QDateTime(naive.date(), naive.time(), in);
    }
    // A mistyped row ends the run here, rather than turning into an invalid moment that a test
    // expecting no result would accept.
    qFatal("bad time in test data: %s", qPrintable(text));
    return QDateTime();
}

// Writes moments as UTC to the minute, dropping seconds. UTC tells the two passes of a repeated
// hour apart: 02:30 in Berlin on 2027-10-31 is 00:30Z the first time and 01:30Z the second, while
// the local text would be the same.
QStringList utcTexts(const QList<QDateTime> &moments)
{
    QStringList texts;
    for (const QDateTime &moment : moments)
        texts.append(moment.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mmZ")));
    return texts;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the table for the test
// of the same name. A new table test therefore needs both slots, with matching names.
class TestSchedule : public SandboxTestCase
{
    Q_OBJECT

private slots:
    void dueMomentOn_data();
    void dueMomentOn();
    void dueMomentsInAWindow_data();
    void dueMomentsInAWindow();
    void nextAndLatest_data();
    void nextAndLatest();
    void passWindow_data();
    void passWindow();
    void stateRoundTrips();
    void unusableStateGivesNoRecords_data();
    void unusableStateGivesNoRecords();
    void stateIsSavedOnlyWhereTrusted_data();
    void stateIsSavedOnlyWhereTrusted();
    void firstVersionStateIsRead();
    void stateReplacesALinkWithoutFollowingIt();
    void stateFileIsKeyedByTheList();
    void keptFilesFollowTheListToANewKey_data();
    void keptFilesFollowTheListToANewKey();
    void newestOfSeveralKeysIsCarriedOver();
};

// An empty expected text means that no valid moment may come back. The Berlin rows for 02:00,
// 02:30 and 03:00 on the spring day share one result, 01:00Z, because 03:00 summer time (UTC+2) is
// the first minute that exists after 01:59.
void TestSchedule::dueMomentOn_data()
{
    QTest::addColumn<QByteArray>("zoneId");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("expected"); // UTC

    // Clocks go forward 02:00 -> 03:00 in Berlin on 2027-03-28 and back
    // 03:00 -> 02:00 on 2027-10-31; in New York 02:00 -> 03:00 on
    // 2027-03-14 and 02:00 -> 01:00 on 2027-11-07.
    const QDate berlinSpring(2027, 3, 28), berlinAutumn(2027, 10, 31);
    const QDate nySpring(2027, 3, 14), nyAutumn(2027, 11, 7);
    QTest::newRow("Berlin, before the gap")
        << QByteArray("Europe/Berlin") << berlinSpring << QTime(1, 59) << "2027-03-28T00:59Z";
    QTest::newRow("Berlin, in the gap: first minute after it")
        << QByteArray("Europe/Berlin") << berlinSpring << QTime(2, 30) << "2027-03-28T01:00Z";
    QTest::newRow("Berlin, gap's first minute")
        << QByteArray("Europe/Berlin") << berlinSpring << QTime(2, 0) << "2027-03-28T01:00Z";
    QTest::newRow("Berlin, after the gap")
        << QByteArray("Europe/Berlin") << berlinSpring << QTime(3, 0) << "2027-03-28T01:00Z";
    // Berlin is already on summer time at 08:15 that day, so two hours come off: 06:15Z.
    QTest::newRow("Berlin, seconds ignored")
        << QByteArray("Europe/Berlin") << berlinSpring << QTime(8, 15, 45) << "2027-03-28T06:15Z";
    // The first 02:30 is still summer time, UTC+2, which gives 00:30Z; the second pass would be
    // 01:30Z.
    QTest::newRow("Berlin, repeated hour: the first")
        << QByteArray("Europe/Berlin") << berlinAutumn << QTime(2, 30) << "2027-10-31T00:30Z";
    QTest::newRow("Berlin, after the repeat")
        << QByteArray("Europe/Berlin") << berlinAutumn << QTime(3, 0) << "2027-10-31T02:00Z";
    QTest::newRow("New York, in the gap")
        << QByteArray("America/New_York") << nySpring << QTime(2, 30) << "2027-03-14T07:00Z";
    // The first 01:30 is at UTC-4, so 05:30Z; the second pass, at UTC-5, would be 06:30Z.
    QTest::newRow("New York, repeated hour: the first")
        << QByteArray("America/New_York") << nyAutumn << QTime(1, 30) << "2027-11-07T05:30Z";
    // The clocks change later that night, so midnight still counts at UTC-4.
    QTest::newRow("New York, midnight")
        << QByteArray("America/New_York") << nyAutumn << QTime(0, 0) << "2027-11-07T04:00Z";
    // A default QTime is invalid, unlike QTime(0, 0), which is midnight and a proper due time.
    QTest::newRow("no time") << QByteArray("Europe/Berlin") << berlinSpring << QTime() << "";
}

void TestSchedule::dueMomentOn()
{
    QFETCH(QByteArray, zoneId);
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QFETCH(QString, expected);

    const QDateTime moment = Schedule::dueMomentOn(date, time, QTimeZone(zoneId));
    // Rows without a due moment stop here, since an invalid QDateTime has no UTC text worth
    // comparing.
    if (expected.isEmpty()) {
        QVERIFY(!moment.isValid());
        return;
    }
    QCOMPARE(utcTexts({moment}), QStringList{expected});
}

void TestSchedule::dueMomentsInAWindow_data()
{
    QTest::addColumn<QByteArray>("zoneId");
    QTest::addColumn<QTime>("time");
    // The mask travels as int, so rows cast it on the way in and the test casts it back to quint8.
    // QFETCH must name the type given here, or Qt Test aborts.
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("from");         // local, exclusive
    QTest::addColumn<QString>("to");           // local, inclusive
    QTest::addColumn<QStringList>("expected"); // UTC

    // In the weekday row the window opens on Thursday at noon, after that day's 08:00, and closes
    // on Tuesday at noon. That leaves Friday, Monday and Tuesday, each at 07:00Z because Berlin is
    // at UTC+1 in winter.
    const QByteArray berlin("Europe/Berlin");
    const QByteArray newYork("America/New_York");
    // 2027-01-08 is a Friday.
    QTest::newRow("weekdays over a weekend")
        << berlin << QTime(8, 0) << int(Weekdays) << "2027-01-07 12:00"
        << "2027-01-12 12:00"
        << QStringList{"2027-01-08T07:00Z", "2027-01-11T07:00Z", "2027-01-12T07:00Z"};
    QTest::newRow("no days, never") << berlin << QTime(8, 0) << 0 << "2027-01-07 12:00"
                                    << "2027-01-12 12:00" << QStringList{};
    // Both edges fall exactly on a due moment: the one at from is left out and the one at to is
    // kept. Windows laid end to end thus report a moment once, neither twice nor not at all.
    QTest::newRow("window edges: after from, up to to")
        << berlin << QTime(8, 0) << int(AllDays) << "2027-01-07 08:00"
        << "2027-01-08 08:00" << QStringList{"2027-01-08T07:00Z"};
    // The window is 15 seconds long and touches two local dates. The due moment belongs to the
    // later one, so looking at the date of from alone would miss it.
    QTest::newRow("midnight across the turn of the day")
        << berlin << QTime(0, 0) << int(AllDays) << "2027-01-07 23:59:50"
        << "2027-01-08 00:00:05" << QStringList{"2027-01-07T23:00Z"};
    // The weekday is that of the local date: Sunday 2027-01-10 at 00:00 in Berlin is 23:00Z on
    // Saturday. The window also holds Saturday's midnight, which the mask keeps out.
    QTest::newRow("midnight on Sundays only, Saturday night")
        << berlin << QTime(0, 0) << int(Sundays) << "2027-01-08 23:00"
        << "2027-01-10 01:00" << QStringList{"2027-01-09T23:00Z"};
    QTest::newRow("spring gap, night through: once at 03:00")
        << berlin << QTime(2, 30) << int(AllDays) << "2027-03-28 00:00"
        << "2027-03-28 05:00" << QStringList{"2027-03-28T01:00Z"};
    // 08:00 is 07:00Z on the 27th but 06:00Z on the 28th. Adding 24 hours to the first moment
    // would land on 09:00 local time, so days have to be counted on the calendar.
    QTest::newRow("day after the gap: 24 h of clock, 23 of time")
        << berlin << QTime(8, 0) << int(AllDays) << "2027-03-27 07:00"
        << "2027-03-29 07:00" << QStringList{"2027-03-27T07:00Z", "2027-03-28T06:00Z"};
    // Both passes of 02:30, 00:30Z and 01:30Z, lie inside this window, yet just the first is due.
    // Otherwise an item would start twice that night.
    QTest::newRow("autumn repeat, night through: once")
        << berlin << QTime(2, 30) << int(AllDays) << "2027-10-31 00:00"
        << "2027-10-31 05:00" << QStringList{"2027-10-31T00:30Z"};
    QTest::newRow("New York spring gap")
        << newYork << QTime(2, 15) << int(AllDays) << "2027-03-13 23:00"
        << "2027-03-14 06:00" << QStringList{"2027-03-14T07:00Z"};
    QTest::newRow("New York autumn repeat")
        << newYork << QTime(1, 45) << int(AllDays) << "2027-11-06 23:00"
        << "2027-11-07 06:00" << QStringList{"2027-11-07T05:45Z"};
    QTest::newRow("backwards window, nothing")
        << berlin << QTime(8, 0) << int(AllDays) << "2027-01-08 09:00"
        << "2027-01-08 07:00" << QStringList{};
}

// Runs one row: from and to are read as clock time in the row's zone, and the list must match in
// order as well as in content.
void TestSchedule::dueMomentsInAWindow()
{
    QFETCH(QByteArray, zoneId);
    QFETCH(QTime, time);
    QFETCH(int, days);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, expected);

    const QTimeZone in(zoneId);
    // An unknown zone id gives an invalid QTimeZone. Stopping here shows that the zone data is the
    // trouble and not the schedule.
    QVERIFY(in.isValid());
    const QList<QDateTime> moments =
        Schedule::dueMoments(time, quint8(days), local(from, in), local(to, in), in);
    QCOMPARE(utcTexts(moments), expected);
}

void TestSchedule::nextAndLatest_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("at"); // Berlin
    // A date whose due moment is passed over when looking ahead; a null date passes over nothing.
    QTest::addColumn<QDate>("skip");
    QTest::addColumn<QString>("next");   // UTC, "" for none
    QTest::addColumn<QString>("latest"); // within the 24 h up to at

    QTest::newRow("later today") << QTime(8, 0) << int(AllDays) << "2027-01-08 07:00" << QDate()
                                 << "2027-01-08T07:00Z"
                                 << "2027-01-07T07:00Z";
    // Skipping the 8th moves next on to the 9th. The look back takes no skip, so latest stays at
    // the morning of the 7th, as in the row above.
    QTest::newRow("started today: tomorrow") << QTime(8, 0) << int(AllDays) << "2027-01-08 07:00"
                                             << QDate(2027, 1, 8) << "2027-01-09T07:00Z"
                                             << "2027-01-07T07:00Z";
    QTest::newRow("Friday evening, weekdays: Monday")
        << QTime(8, 0) << int(Weekdays) << "2027-01-08 20:00" << QDate() << "2027-01-11T07:00Z"
        << "2027-01-08T07:00Z";
    // The look back reaches from Sunday 09:00 to Saturday 09:00, which holds no weekday morning,
    // so latest is empty while next is Monday.
    QTest::newRow("Sunday, weekdays: nothing in the last day")
        << QTime(8, 0) << int(Weekdays) << "2027-01-10 09:00" << QDate() << "2027-01-11T07:00Z"
        << "";
    // The two results use different offsets: 02:30 on the 27th is winter time, 01:30Z, and the gap
    // on the 28th moves the start to 03:00 summer time, 01:00Z.
    QTest::newRow("into the gap") << QTime(2, 30) << int(AllDays) << "2027-03-28 00:10" << QDate()
                                  << "2027-03-28T01:00Z"
                                  << "2027-03-27T01:30Z";
    // 02:45 happens twice that night, at 00:45Z and at 01:45Z. Both are later than the first 02:30
    // at 00:30Z, so the results hold for either reading: today's is done and the next one is on 1
    // November.
    QTest::newRow("in the repeat, after its first")
        << QTime(2, 30) << int(AllDays) << "2027-10-31 02:45" << QDate() << "2027-11-01T01:30Z"
        << "2027-10-31T00:30Z";
    QTest::newRow("no days") << QTime(8, 0) << 0 << "2027-01-08 07:00" << QDate() << ""
                             << "";
}

void TestSchedule::nextAndLatest()
{
    QFETCH(QTime, time);
    QFETCH(int, days);
    QFETCH(QString, at);
    QFETCH(QDate, skip);
    QFETCH(QString, next);
    QFETCH(QString, latest);

    const QTimeZone berlin = zone("Europe/Berlin");
    const QDateTime when = local(at, berlin);
    const QDateTime nextMoment = Schedule::nextDueMoment(time, quint8(days), when, berlin, skip);
    // addDays keeps the clock time, so this window runs from the same local time on the day before
    // and is 23 or 25 hours long across a clock change.
    const QDateTime latestMoment =
        Schedule::latestDueMoment(time, quint8(days), when.addDays(-1), when, berlin);
    // An invalid moment becomes the empty text that the table uses for "none".
    QCOMPARE(nextMoment.isValid() ? utcTexts({nextMoment}).first() : QString(), next);
    QCOMPARE(latestMoment.isValid() ? utcTexts({latestMoment}).first() : QString(), latest);
}

// The first three columns say how far each clock moved between two passes, in milliseconds. Wall
// time less elapsed time is how far the clock was set; elapsed time less awake time is how long
// the machine slept. For "set back 90 s" that is -80 - 10 = -90 seconds, and for "slept an hour"
// the elapsed clock is an hour ahead of the awake one.
void TestSchedule::passWindow_data()
{
    QTest::addColumn<qint64>("wallMoved");
    QTest::addColumn<qint64>("awakeMoved");
    QTest::addColumn<qint64>("elapsedMoved");
    QTest::addColumn<qint64>("from"); // relative to the previous wall reading
    // The expected flags as words, in the order in which the test collects them; an empty text
    // means an ordinary pass.
    QTest::addColumn<QString>("kind");

    const qint64 s = 1000, h = 3600 * s;
    QTest::newRow("ten seconds") << 10 * s << 10 * s << 10 * s << qint64(0) << "";
    QTest::newRow("a slow pass") << 40 * s << 40 * s << 40 * s << qint64(0) << "";
    // Here the wall clock gains 3 seconds on the elapsed one, which is too little to count as
    // having been set.
    QTest::newRow("small corrections") << 13 * s << 10 * s << 10 * s << qint64(0) << "";
    // The window start moves back along with the clock, so the window runs from -90 to -80 seconds
    // and still covers the 10 seconds that really passed.
    QTest::newRow("set back 90 s") << -80 * s << 10 * s << 10 * s << -90 * s << "back";
    // The start stays at the previous reading, so the window takes in the 150 seconds that the
    // clock jumped over and items due in them are not lost.
    QTest::newRow("set forward 150 s") << 160 * s << 10 * s << 10 * s << qint64(0) << "forward";
    QTest::newRow("set forward just under 3 h")
        << 3 * h - s << 10 * s << 10 * s << qint64(0) << "forward";
    // A jump this large is treated as a correction of a wrong clock: the window starts after the
    // jump and covers the last 10 seconds, not the four hours skipped.
    QTest::newRow("set forward 4 h")
        << 4 * h + 10 * s << 10 * s << 10 * s << 4 * h << "forward corrected";
    // The hour asleep is cut from the window, which starts an hour after the previous reading;
    // what fell due meanwhile is left to the catch-up that the flag asks for.
    QTest::newRow("slept an hour") << h + 10 * s << 10 * s << h + 10 * s << h << "slept";
}

void TestSchedule::passWindow()
{
    QFETCH(qint64, wallMoved);
    QFETCH(qint64, awakeMoved);
    QFETCH(qint64, elapsedMoved);
    QFETCH(qint64, from);
    QFETCH(QString, kind);

    // The three clocks start from very different values, so mixing up two of them would give a
    // window far from the expected one.
    const Schedule::Readings before{1800000000000, 5000000, 7000000};
    const Schedule::Readings after{before.wallMs + wallMoved, before.awakeMs + awakeMoved,
                                   before.elapsedMs + elapsedMoved};
    const Schedule::PassWindow window = Schedule::passWindow(before, after);
    QStringList found;
    if (window.clockSetBack)
        found << "back";
    if (window.clockSetForward)
        found << "forward";
    if (window.clockCorrected)
        found << "corrected";
    if (window.slept)
        found << "slept";
    QCOMPARE(found.join(QLatin1Char(' ')), kind);
    QCOMPARE(window.toMs, after.wallMs);
    QCOMPARE(window.fromMs - before.wallMs, from);
    // In these rows catch-up is wanted exactly when at least one flag is set.
    QCOMPARE(window.wantsCatchUp(), !kind.isEmpty());
}

void TestSchedule::stateRoundTrips()
{
    // Neither folder of this path exists yet, so save has to make them itself.
    const QString path = QDir::current().filePath(QStringLiteral("state/sub/list.state"));
    ScheduleState::Records records;
    // The two numbers of a record are lastStartMs and firstSeenMs, in that order, both in
    // milliseconds since the epoch.
    records.insert(QStringLiteral("1|08:00|/usr/bin/a|"), {1800000000123, 1790000000000});
    records.insert(QStringLiteral("3|-|echo \"x\"|#1"), {0, 1790000000000});
    // What a line of its own, a space or an escape in a key would break.
    const QString awkward =
        QStringLiteral("1|09:30|/opt/my tool|--note \"a\nb\r\" 100% \u00e4\u20ac");
    // The last start is signed and -1 has to come back as -1, neither clamped to 0 nor refused.
    records.insert(awkward, {-1, 1790000000000});
    QString problem;
    QVERIFY2(ScheduleState::save(path, records, &problem), qPrintable(problem));

    const ScheduleState::Records read = ScheduleState::load(path, &problem);
    QCOMPARE(read.size(), 3);
    QCOMPARE(read.value(QStringLiteral("1|08:00|/usr/bin/a|")).lastStartMs, 1800000000123);
    QCOMPARE(read.value(QStringLiteral("3|-|echo \"x\"|#1")).firstSeenMs, 1790000000000);
    QCOMPARE(read.value(awkward).lastStartMs, -1);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // Private: the file and the folder made for it.
    struct stat file
    {
    };
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &file), 0);
    // The mask removes the file type bits that st_mode also carries, leaving the permissions.
    QCOMPARE(file.st_mode & 0777, mode_t(0600));
    struct stat folder
    {
    };
    QCOMPARE(::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &folder), 0);
    QCOMPARE(folder.st_mode & 0777, mode_t(0700));
    // Hidden files are listed too, so a temporary file left over from the save would show up here.
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"list.state"});
}

// The kind drives the test. A single word names one sort of damage; "mode", "folder" and "parent"
// are followed by an octal mode or a user and pick whose permissions are changed: the file's, its
// folder's or those of the folder above.
void TestSchedule::unusableStateGivesNoRecords_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << "missing";
    QTest::newRow("not JSON") << "garbage";
    QTest::newRow("cut short") << "cut";
    QTest::newRow("another format") << "format";
    QTest::newRow("times that are not times") << "times";
    QTest::newRow("fewer records than counted") << "count";
    QTest::newRow("a record without its key") << "nokey";
    QTest::newRow("a time that is not a number") << "number";
    // Opening a FIFO for reading normally blocks until somebody writes to it, so a load that
    // simply opened the path would hang here.
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("a link to a good file") << "link";
    // Records others could change would let them decide what is made up as
    // missed: judged as the list is.
    QTest::newRow("writable by others") << "mode 0666";
    QTest::newRow("writable by a group shared with others") << "mode 0620 nogroup";
    QTest::newRow("in a folder others can change") << "folder 0777";
    QTest::newRow("below a folder others can change") << "parent 0777";
    QTest::newRow("in a folder of another user") << "folder nobody";
}

// A damaged or strange state file is no record at all: catch-up then waits
// for a start it has seen. Never a crash, never a hang.
void TestSchedule::unusableStateGivesNoRecords()
{
    QFETCH(QString, kind);
    if (kind.endsWith(QLatin1String("nobody")) || kind.endsWith(QLatin1String("nogroup"))) {
        if (::geteuid() != 0)
            QSKIP("only root can give a file to another user");
    }
    const QString folder = QDir::current().filePath(QStringLiteral("records"));
    const QString path = folder + QStringLiteral("/list.state");
    const QString good = QDir::current().filePath(QStringLiteral("good.state"));
    QVERIFY(ScheduleState::save(good, {{QStringLiteral("k"), {1800000000000, 1}}}));
    QVERIFY(QDir().mkdir(folder));
    // Set outright, so the result does not hang on the umask: the folder itself must give no
    // ground for refusal in rows that are about something else.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    QFile goodFile(good);
    QVERIFY(goodFile.open(QIODevice::ReadOnly));
    // The good text is a header with the format name, version and number of records, then one line
    // with the last start, the first seen time and the key. Changing " 1\n" to " 2\n" touches the
    // header alone, as the record line ends in its key, so two records are announced and one
    // follows.
    const QByteArray goodBytes = goodFile.readAll();
    // QVERIFY returns from the function it stands in, here the lambda. A failure is recorded, but
    // the test itself carries on.
    const auto write = [&](const QByteArray &bytes) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    if (kind == "garbage")
        write("\x00\xff not json");
    else if (kind == "cut")
        write(goodBytes.left(goodBytes.size() / 2));
    else if (kind == "format")
        write(QByteArray(goodBytes).replace("tessaldrin-schedule-state", "something-else"));
    else if (kind == "times")
        write(
            R"({"format":"tessaldrin-schedule-state","version":1,"items":{"k":{"lastStart":5,"firstSeen":"never"}}})");
    else if (kind == "count")
        write(QByteArray(goodBytes).replace(" 1\n", " 2\n"));
    else if (kind == "nokey")
        write("tessaldrin-schedule-state 2 1\n1800000000000 1\n");
    else if (kind == "number")
        write("tessaldrin-schedule-state 2 1\n18000000000x0 1 k\n");
    else if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == "folder")
        QVERIFY(QDir().mkdir(path));
    else if (kind == "link")
        QVERIFY(QFile::link(good, path));
    // These rows use a file whose contents load well, so owner or permissions are the one reason
    // left to refuse it.
    if (kind.startsWith("mode ") || kind.startsWith("folder ") || kind.startsWith("parent ")) {
        // A good file, there to be refused.
        QVERIFY(QFile::copy(good, path));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0600), 0);
        // The second word of the kind, for example "0620" from "mode 0620 nogroup", read as octal
        // further down.
        const QString setting = kind.section(QLatin1Char(' '), 1, 1);
        const QString target = kind.startsWith("mode ")     ? path
                               : kind.startsWith("folder ") ? folder
                                                            : QDir::currentPath();
        const QByteArray native = QFile::encodeName(target);
        if (setting == QLatin1String("nobody")) {
            const passwd *nobody = ::getpwnam("nobody");
            QVERIFY(nobody);
            // The folder keeps mode 0700 and root can still read in it, so the refusal has to come
            // from checking the owner and not from a failed open.
            QCOMPARE(::chown(native.constData(), nobody->pw_uid, nobody->pw_gid), 0);
        } else {
            QCOMPARE(::chmod(native.constData(), mode_t(setting.toUInt(nullptr, 8))), 0);
        }
        if (kind.endsWith(QLatin1String("nogroup"))) {
            const group *nogroup = ::getgrnam("nogroup");
            QVERIFY(nogroup);
            // Group write does harm when others are in the group, so the file goes to a foreign
            // group while its owner stays the same.
            QCOMPARE(::chown(native.constData(), ::getuid(), nogroup->gr_gid), 0);
        }
    }

    QString problem;
    const ScheduleState::Records read = ScheduleState::load(path, &problem);
    // Put back first, so the sandbox can be removed whatever the outcome.
    if (kind.startsWith("parent "))
        QCOMPARE(::chmod(QFile::encodeName(QDir::currentPath()).constData(), 0700), 0);
    QVERIFY(read.isEmpty());
    // Entries it cannot read are passed over; a file it cannot read is named.
    if (kind == "missing" || kind == "times")
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    else
        QVERIFY(!problem.isEmpty());
}

// The mode is set on "state", one level above the folder that holds the file. In a sticky folder
// other users cannot rename or remove what they do not own, which is why 01777 is accepted and
// 0777 is not.
void TestSchedule::stateIsSavedOnlyWhereTrusted_data()
{
    QTest::addColumn<int>("parentMode"); // of the folder holding the state folder
    QTest::addColumn<bool>("saved");
    QTest::newRow("below a folder others can change") << 0777 << false;
    QTest::newRow("below a sticky folder, as in /tmp") << 01777 << true;
    QTest::newRow("below a folder of the user's") << 0755 << true;
}

// Records saved where others could replace them are records they decide;
// the next start would refuse them. Refused, the old file stays as it was.
void TestSchedule::stateIsSavedOnlyWhereTrusted()
{
    QFETCH(int, parentMode);
    QFETCH(bool, saved);
    const QString parent = QDir::current().filePath(QStringLiteral("state"));
    const QString path = parent + QStringLiteral("/tessaldrin/list.state");
    // This first save makes both folders and the old record, before the parent's mode is changed.
    QVERIFY(ScheduleState::save(path, {{QStringLiteral("k"), {1800000000000, 1}}}));
    QCOMPARE(::chmod(QFile::encodeName(parent).constData(), mode_t(parentMode)), 0);

    QString problem;
    const bool written =
        ScheduleState::save(path, {{QStringLiteral("k"), {1900000000000, 1}}}, &problem);
    // Put back before the load below: load also refuses a file beneath a folder others can change,
    // and that would hide whether the old record survived.
    QCOMPARE(::chmod(QFile::encodeName(parent).constData(), 0755), 0);
    QVERIFY2(written == saved, qPrintable(problem));
    // The two saves differ in their last start, so the value read tells which of them is on disk.
    QCOMPARE(ScheduleState::load(path).value(QStringLiteral("k")).lastStartMs,
             saved ? 1900000000000 : 1800000000000);
    if (!saved)
        QVERIFY2(problem.contains(QLatin1String("can be changed by other users")),
                 qPrintable(problem));
    // Nothing left behind by the refused save.
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"list.state"});
}

// The first version wrote JSON under another name; its records still count
// until the next save writes them in the plain form and removes it.
void TestSchedule::firstVersionStateIsRead()
{
    // The load is asked for list.state, which does not exist, and has to find list.json beside it.
    const QString path = QDir::current().filePath(QStringLiteral("list.state"));
    QFile older(QDir::current().filePath(QStringLiteral("list.json")));
    QVERIFY(older.open(QIODevice::WriteOnly));
    older.write(R"({"format":"tessaldrin-schedule-state","version":1,"items":{)"
                R"("1|08:00|/usr/bin/a|":{"lastStart":"2027-01-15T08:00:00.123Z",)"
                R"("firstSeen":"2027-01-01T00:00:00.000Z"},"4|-|https://x|":{}}})");
    older.close();

    QString problem;
    ScheduleState::Records read = ScheduleState::load(path, &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // The file names two items, but the second has no times and so yields no record, without being
    // reported as a problem.
    QCOMPARE(read.size(), 1);
    const ScheduleState::Record record = read.value(QStringLiteral("1|08:00|/usr/bin/a|"));
    QCOMPARE(record.lastStartMs,
             QDateTime(QDate(2027, 1, 15), QTime(8, 0, 0, 123), Qt::UTC).toMSecsSinceEpoch());
    QCOMPARE(record.firstSeenMs,
             QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch());

    QVERIFY(ScheduleState::save(path, read));
    // Were the JSON file to stay, the same starts would be on disk in two forms after the save.
    QVERIFY(!older.exists());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().startsWith("tessaldrin-schedule-state 2 1\n"));
    file.close();
    QCOMPARE(ScheduleState::load(path).value(QStringLiteral("1|08:00|/usr/bin/a|")).lastStartMs,
             record.lastStartMs);
}

void TestSchedule::stateReplacesALinkWithoutFollowingIt()
{
    const QString path = QDir::current().filePath(QStringLiteral("state/list.state"));
    const QString other = QDir::current().filePath(QStringLiteral("someone-elses"));
    QFile target(other);
    QVERIFY(target.open(QIODevice::WriteOnly));
    target.write("theirs");
    target.close();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    // The folder is made private by hand because it exists before the save, which would refuse to
    // write into one that others can change.
    QVERIFY(QFile::setPermissions(QFileInfo(path).absolutePath(), QFileDevice::ReadOwner |
                                                                      QFileDevice::WriteOwner |
                                                                      QFileDevice::ExeOwner));
    QVERIFY(QFile::link(other, path));

    // The link itself has to give way to a new file. Opening the path for writing would follow the
    // link and overwrite the other file, whose contents are read again below.
    QVERIFY(ScheduleState::save(path, {{QStringLiteral("k"), {1800000000000, 1}}}));
    QVERIFY(!QFileInfo(path).isSymLink());
    QVERIFY(target.open(QIODevice::ReadOnly));
    QCOMPARE(target.readAll(), QByteArray("theirs"));
    QCOMPARE(ScheduleState::load(path).value(QStringLiteral("k")).lastStartMs, 1800000000000);
}

// One file per list: the same list reached by another path shares it, and
// the folder it goes in follows XDG_STATE_HOME.
void TestSchedule::stateFileIsKeyedByTheList()
{
    QVERIFY(QDir().mkpath(QStringLiteral("one")));
    QVERIFY(QDir().mkpath(QStringLiteral("two")));
    QVERIFY(QFile::link(QDir::current().filePath(QStringLiteral("one")), QStringLiteral("via")));
    // None of these list files is made, so the key has to be found from the folder and the name
    // alone. "via" is a link to "one", so equal results show that links are resolved first.
    const QString one = QDir::current().filePath(QStringLiteral("one/settings.tsdat"));
    const QString two = QDir::current().filePath(QStringLiteral("two/settings.tsdat"));
    const QString via = QDir::current().filePath(QStringLiteral("via/settings.tsdat"));

    QCOMPARE(ScheduleState::fileFor(via), ScheduleState::fileFor(one));
    QVERIFY(ScheduleState::fileFor(two) != ScheduleState::fileFor(one));
    QCOMPARE(QFileInfo(ScheduleState::fileFor(one)).absolutePath(),
             QFile::decodeName(qgetenv("XDG_STATE_HOME")) + QStringLiteral("/tessaldrin"));
}

// The follows column says whether the files under the old key should move to the list's present
// key. It can still be changed while the test runs, for a file system without an id.
void TestSchedule::keptFilesFollowTheListToANewKey_data()
{
    QTest::addColumn<QString>("cardOf"); // whose card stands under the old key
    QTest::addColumn<bool>("newerUnderTheKey");
    QTest::addColumn<bool>("follows");

    QTest::newRow("the list's") << QStringLiteral("list") << false << true;
    QTest::newRow("the list's, with newer records under its key already")
        << QStringLiteral("list") << true << true;
    QTest::newRow("another list's") << QStringLiteral("other") << false << false;
    // The folder was removed and made again: another list at the same path.
    QTest::newRow("the list's path, another folder")
        << QStringLiteral("replaced") << false << false;
    // Two disks whose folders have the same inode, mounted at one place in
    // turn: the file system's own id tells them apart.
    QTest::newRow("the list's path and inode, another disk")
        << QStringLiteral("other disk") << false << false;
}

// What a list keeps under its key (records, their first version, the options'
// copy) stands under an old key, as after a reboot that gave the list's disk
// another device number. Only files whose card names this very list (its
// path and its folder) follow it; newer ones under the list's key win.
void TestSchedule::keptFilesFollowTheListToANewKey()
{
    QFETCH(QString, cardOf);
    QFETCH(bool, newerUnderTheKey);
    QFETCH(bool, follows);

    const ScopedEnvironmentVariable stateHome(
        "XDG_STATE_HOME", QFile::encodeName(QDir::current().filePath(QStringLiteral("state"))));
    QVERIFY(QDir().mkpath(QStringLiteral("list")));
    QVERIFY(QDir().mkpath(QStringLiteral("other")));
    const QString list = QDir::current().filePath(QStringLiteral("list/settings.tsdat"));
    const QString cardList = cardOf == QLatin1String("other")
                                 ? QDir::current().filePath(QStringLiteral("other/settings.tsdat"))
                                 : list;
    // The card as a start on that list writes it.
    ScheduleState::followList(cardList);
    // fileFor ends in ".state", six characters, so chopping them leaves the base that the card
    // (.list), the first version (.json) and the options' copy (.items) share.
    const QString cardBase = ScheduleState::fileFor(cardList).chopped(6);
    const QString oldBase = QFileInfo(cardBase).path() +
                            QStringLiteral("/tessaldrin-%1-00000000000000ff").arg(::getuid());
    // Renaming the card has the effect of a changed key: the card still describes its list but
    // stands under digits that the list no longer maps to.
    QVERIFY(QFile::rename(cardBase + QStringLiteral(".list"), oldBase + QStringLiteral(".list")));
    if (cardOf == QLatin1String("other disk")) {
        QByteArray card = TestSupport::readFile(oldBase + QStringLiteral(".list"));
        // "\nfilesystem " is 12 characters long, so at is where the value starts. If the line is
        // missing, indexOf gives -1 and at becomes 11, which the check below catches.
        const qsizetype at = card.indexOf("\nfilesystem ") + 12;
        const qsizetype end = card.indexOf('\n', at);
        QVERIFY(at > 12 && end > at);
        // A file system with no id of its own: path and inode decide.
        if (card.mid(at, end - at) == "-")
            follows = true;
        QVERIFY(TestSupport::writeFile(oldBase + QStringLiteral(".list"),
                                       card.replace(at, end - at, "5eed0f0d15c")));
    }
    if (cardOf == QLatin1String("replaced")) {
        // The new folder is made while the old one still exists, so the two cannot share an inode
        // number. Removing first could let the file system hand out the same number again.
        QVERIFY(QDir().mkdir(QStringLiteral("new")));
        QVERIFY(QDir().rmdir(QStringLiteral("list")));
        QVERIFY(QDir().rename(QStringLiteral("new"), QStringLiteral("list")));
    }
    // Asked for after the folder may have been replaced, so that it is the key the list has now.
    const QString stateFile = ScheduleState::fileFor(list);
    const QString base = stateFile.chopped(6);
    const QByteArray records = "tessaldrin-schedule-state 2 1\n1800000000000 1 k\n";
    QVERIFY(TestSupport::writeFile(oldBase + QStringLiteral(".state"), records));
    QVERIFY(TestSupport::writeFile(oldBase + QStringLiteral(".json"), "{}"));
    QVERIFY(TestSupport::writeFile(oldBase + QStringLiteral(".items"), "[]"));
    const QByteArray newer = "tessaldrin-schedule-state 2 1\n1900000000000 1 k\n";
    if (newerUnderTheKey)
        QVERIFY(TestSupport::writeFile(stateFile, newer));

    QString problem;
    ScheduleState::followList(list, &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    // The pattern picks out whatever still stands under the old key, whose digits end in 00ff.
    const QStringList left =
        QDir(QFileInfo(base).path())
            .entryList({QStringLiteral("*00ff.*")}, QDir::Files | QDir::Hidden);
    if (follows) {
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
        // Newer records already under the list's key are kept and the old ones dropped; the
        // options' copy has no rival there, so it moves in both cases.
        QCOMPARE(TestSupport::readFile(stateFile), newerUnderTheKey ? newer : records);
        QCOMPARE(TestSupport::readFile(base + QStringLiteral(".items")), QByteArray("[]"));
        QCOMPARE(ScheduleState::load(stateFile).value(QStringLiteral("k")).lastStartMs,
                 newerUnderTheKey ? 1900000000000 : 1800000000000);
    } else {
        // The card, the records, their first version and the options' copy all stay where they
        // were.
        QCOMPARE(left.size(), 4);
        QVERIFY(!QFile::exists(stateFile));
    }
    // The list's own card, so that the next change of key finds it too.
    QVERIFY(QFile::exists(base + QStringLiteral(".list")));
}

// Several old keys name the list (one reboot after another): the newest
// one's files are carried over and the older ones go. A key whose files
// cannot all be carried over keeps its card, so a later start tries again.
void TestSchedule::newestOfSeveralKeysIsCarriedOver()
{
    const ScopedEnvironmentVariable stateHome(
        "XDG_STATE_HOME", QFile::encodeName(QDir::current().filePath(QStringLiteral("state"))));
    QVERIFY(QDir().mkpath(QStringLiteral("list")));
    const QString list = QDir::current().filePath(QStringLiteral("list/settings.tsdat"));
    ScheduleState::followList(list);
    const QString base = ScheduleState::fileFor(list).chopped(6);
    const QString folder = QFileInfo(base).path();
    // The genuine card is kept in memory and its file removed, so the three old keys made below
    // can each carry it while the present key has none.
    const QByteArray card = TestSupport::readFile(base + QStringLiteral(".list"));
    QVERIFY(QFile::remove(base + QStringLiteral(".list")));
    const auto keyed = [&folder](const char *digits) {
        return folder +
               QStringLiteral("/tessaldrin-%1-%2").arg(::getuid()).arg(QLatin1String(digits));
    };
    // Named so that the oldest comes first by name.
    const QString oldest = keyed("0000000000000001");
    const QString newest = keyed("0000000000000002");
    const QString stuck = keyed("0000000000000003");
    const QDateTime now = QDateTime::currentDateTime();
    const auto keep = [&card](const QString &key, const QByteArray &records, const QDateTime &at) {
        for (const QString &suffix : {QStringLiteral(".list"), QStringLiteral(".state")}) {
            QFile file(key + suffix);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(suffix == QLatin1String(".list") ? card : records) > 0);
            // Written out before the time is set; data still in the buffer would reach the file
            // afterwards and make it look new again.
            QVERIFY(file.flush());
            QVERIFY(file.setFileTime(at, QFileDevice::FileModificationTime));
        }
    };
    // By time the order is stuck (60 days), oldest (30 days), newest (1 day), while by name the
    // newest is in the middle. Taking the first or the last name would therefore pick the wrong
    // key.
    keep(oldest, "tessaldrin-schedule-state 2 1\n1700000000000 1 k\n", now.addDays(-30));
    keep(newest, "tessaldrin-schedule-state 2 1\n1800000000000 1 k\n", now.addDays(-1));
    QVERIFY(TestSupport::writeFile(newest + QStringLiteral(".items"), "[]"));
    keep(stuck, "tessaldrin-schedule-state 2 1\n1600000000000 1 k\n", now.addDays(-60));
    // Its options' copy is a folder with something in it, which cannot be
    // removed once the newest key's copy has moved in.
    QVERIFY(QDir().mkpath(stuck + QStringLiteral(".items/inside")));
    // Making the inner folder has just given .items a fresh time, so it is set back after that;
    // otherwise this copy would look newer than the one that should win.
    const timeval longAgo[2] = {{now.addDays(-60).toSecsSinceEpoch(), 0},
                                {now.addDays(-60).toSecsSinceEpoch(), 0}};
    QCOMPARE(::utimes(QFile::encodeName(stuck + QStringLiteral(".items")).constData(), longAgo), 0);

    QString problem;
    ScheduleState::followList(list, &problem);

    // Of the three last starts, the one from a day ago must win, although two other cards name the
    // same list.
    QCOMPARE(
        ScheduleState::load(base + QStringLiteral(".state")).value(QStringLiteral("k")).lastStartMs,
        1800000000000);
    QCOMPARE(TestSupport::readFile(base + QStringLiteral(".items")), QByteArray("[]"));
    for (const QString &gone : {oldest + QStringLiteral(".state"), oldest + QStringLiteral(".list"),
                                newest + QStringLiteral(".list"), stuck + QStringLiteral(".state")})
        QVERIFY2(!QFileInfo::exists(gone), qPrintable(gone));
    // The leftover is reported by its path, while the files that could be removed are gone and the
    // newest records are in place: one failure does not stop the rest.
    QVERIFY2(problem.contains(stuck + QStringLiteral(".items")), qPrintable(problem));
    QVERIFY(QFileInfo::exists(stuck + QStringLiteral(".list")));
    // The list's own card is held back while a key is unfinished and appears after the second run
    // below.
    QVERIFY(!QFileInfo::exists(base + QStringLiteral(".list")));

    // Once it can be removed, the next start finishes the work.
    QVERIFY(QDir(stuck + QStringLiteral(".items")).removeRecursively());
    // Emptied so that text left from the first run cannot be mistaken for a problem of the second.
    problem.clear();
    ScheduleState::followList(list, &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(!QFileInfo::exists(stuck + QStringLiteral(".list")));
    // The card comes out byte for byte as at the start, since neither the list's path nor its
    // folder has changed.
    QCOMPARE(TestSupport::readFile(base + QStringLiteral(".list")), card);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestSchedule)

#include "tst_schedule.moc"
