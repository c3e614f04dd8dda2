#include "app/config.h"
#include "app/listtrust.h"

#include "stress/savedlist.h"
#include "support/sandbox.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QtEndian>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

Q_DECLARE_METATYPE(Configuration)
Q_DECLARE_METATYPE(LaunchItem)

namespace {

// The file's bytes are built here by hand, independently of QDataStream, so
// the tests pin the format rather than our own writer's idea of it.
QByteArray be32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray text(const QString &s)
{
    QByteArray bytes = be32(quint32(s.size()) * 2);
    for (const QChar c : s) {
        bytes.append(char(c.unicode() >> 8));
        bytes.append(char(c.unicode() & 0xff));
    }
    return bytes;
}

const QByteArray nullText = be32(0xFFFFFFFF);
const QByteArray nullTime = be32(0xFFFFFFFF);

QByteArray record(const QByteArray &title, const QByteArray &args, qint32 type, qint32 method,
                  const QByteArray &location, const QByteArray &time)
{
    return title + args + be32(quint32(type)) + be32(quint32(method)) + location + time;
}

QByteArray file(const QList<QByteArray> &records, qint32 browser, const QByteArray &path,
                qint32 pause)
{
    QByteArray bytes = be32(quint32(records.size()));
    for (const QByteArray &r : records)
        bytes += r;
    return bytes + be32(quint32(browser)) + path + be32(quint32(pause));
}

Configuration config(const QList<LaunchItem> &items, qint32 browser, const QString &path,
                     qint32 pause)
{
    Configuration c;
    c.launchList = items;
    c.browserType = BrowserType(browser);
    c.browserPath = path;
    c.oneClickPauseSec = pause;
    return c;
}

LaunchItem item(const QString &title, const QString &location, qint32 type, qint32 method,
                const QString &args, const QTime &time)
{
    return LaunchItem(title, location, ItemType(type), LaunchMethod(method), args, time);
}

// Every field of every item, so a comparison failure shows what differs
// (LaunchItem's own equality looks at title and location only).
QString describe(const Configuration &c)
{
    QStringList lines;
    for (const LaunchItem &i : c.launchList) {
        lines << QStringLiteral("item title=[%1] args=[%2] type=%3 method=%4 location=[%5] time=%6")
                     .arg(i.title, i.args)
                     .arg(qint32(i.type))
                     .arg(qint32(i.method))
                     .arg(i.location, i.startTime.isNull()
                                          ? QStringLiteral("null")
                                          : QString::number(i.startTime.msecsSinceStartOfDay()));
    }
    lines << QStringLiteral("browser=%1 path=[%2] pause=%3")
                 .arg(qint32(c.browserType))
                 .arg(c.browserPath)
                 .arg(c.oneClickPauseSec);
    return lines.join(u'\n');
}

QByteArray serialized(const Configuration &c)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    writeConfig(stream, c);
    return bytes;
}

QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                               QDir::NoDotAndDotDot);
}

const QString fileName = QStringLiteral("settings.tsdat");

// The permission bits as the system keeps them; -1 where nothing is there.
int fileMode(const QString &path)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

} // namespace

// The configuration store: the byte layout of settings.tsdat, how odd files
// are read, atomic saves and item equality.
class TestConfig : public SandboxTestCase
{
    Q_OBJECT

private slots:
    void cleanup();

    void savesExactBytes_data();
    void savesExactBytes();
    void loadsFileBytes_data();
    void loadsFileBytes();
    void missingFileIsCreatedWithDefaults();
    void truncatedAtEveryLength();
    void unusableFile_data();
    void unusableFile();
    void failedSaveKeepsOldFile_data();
    void failedSaveKeepsOldFile();
    void savesAsUnprivilegedUser_data();
    void savesAsUnprivilegedUser();
    void fullDiskKeepsOldFile_data();
    void fullDiskKeepsOldFile();
    void damagedFileIsKeptBeforeFirstSave_data();
    void damagedFileIsKeptBeforeFirstSave();
    void onlyRegularFilesAreUsed_data();
    void onlyRegularFilesAreUsed();
    void equality_data();
    void equality();
    void hugeCountEndsAsDamaged();
    void trustOfTheList_data();
    void trustOfTheList();
    void trustFollowsHome();

private:
    void addWellFormedRows();

    // What the tests load into and save from.
    Configuration current;
};

void TestConfig::cleanup()
{
    current = Configuration();
    // Give back any permission a test took away, so the directory can go.
    QFile::setPermissions(sandbox->path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    SandboxTestCase::cleanup();
}

// Files our writer produces; the same rows are read back.
void TestConfig::addWellFormedRows()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Configuration>("expected");

    QTest::newRow("defaults are 16 zero bytes") << QByteArray(16, '\0') << Configuration();

    // One item, every byte spelled out: title "Ed", args "-n x", Program,
    // Manual, location "/bin/ed", null time; Firefox at "/ff", pause 5.
    QTest::newRow("full item record")
        << QByteArray::fromHex("00000001"
                               "00000004"
                               "00450064"
                               "00000008"
                               "002d006e00200078"
                               "00000001"
                               "00000001"
                               "0000000e"
                               "002f00620069006e002f00650064"
                               "ffffffff"
                               "00000001"
                               "00000006"
                               "002f00660066"
                               "00000005")
        << config({item("Ed", "/bin/ed", 1, 1, "-n x", QTime())}, 1, "/ff", 5);

    QTest::newRow("start times with seconds and milliseconds")
        << file({record(text("a"), text(""), 3, 2, text("echo"), be32(49530250)),
                 record(text("b"), text(""), 1, 2, text("/x"), be32(86399999)),
                 record(text("c"), text(""), 1, 2, text("/y"), be32(0)),
                 record(text("d"), text(""), 1, 1, text("/z"), nullTime)},
                2, text(""), 0)
        << config({item("a", "echo", 3, 2, "", QTime(13, 45, 30, 250)),
                   item("b", "/x", 1, 2, "", QTime(23, 59, 59, 999)),
                   item("c", "/y", 1, 2, "", QTime(0, 0)), item("d", "/z", 1, 1, "", QTime())},
                  2, "", 0);

    QTest::newRow("codes outside the enumerations")
        << file({record(text("t"), text(""), 0, 0, text("l"), nullTime),
                 record(text("u"), text(""), -7, 2147483647, text("m"), nullTime)},
                -1, text(""), -3)
        << config({item("t", "l", 0, 0, "", QTime()), item("u", "m", -7, 2147483647, "", QTime())},
                  -1, "", -3);

    QTest::newRow("texts outside Latin-1 as UTF-16")
        << file({record(text(QString::fromUtf8("Übersicht 日本")), text(QString::fromUtf8("😀 x")),
                        4, 1, text("https://例え.jp/"), nullTime)},
                0, text(QString::fromUtf8("C:/Programme/Ä/firefox.exe")), 99)
        << config({item(QString::fromUtf8("Übersicht 日本"), QString::fromUtf8("https://例え.jp/"),
                        4, 1, QString::fromUtf8("😀 x"), QTime())},
                  0, QString::fromUtf8("C:/Programme/Ä/firefox.exe"), 99);

    // A null text is stored with the marker count and reads back empty.
    QTest::newRow("null texts") << file({record(nullText, nullText, 1, 1, nullText, nullTime)}, 0,
                                        nullText, 0)
                                << config({item(QString(), QString(), 1, 1, QString(), QTime())}, 0,
                                          QString(), 0);
}

void TestConfig::savesExactBytes_data()
{
    addWellFormedRows();
}

void TestConfig::savesExactBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Configuration, expected);

    current = expected;
    QVERIFY(saveConfig(current));
    QCOMPARE(TestSupport::readFile(fileName).toHex(), bytes.toHex());
    QCOMPARE(entries(sandbox->path()), QStringList{fileName});

    // The encoding is the program's, not whatever the caller's stream says.
    QByteArray streamed;
    QDataStream stream(&streamed, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_1_0);
    writeConfig(stream, current);
    QCOMPARE(streamed.toHex(), bytes.toHex());
}

void TestConfig::loadsFileBytes_data()
{
    addWellFormedRows();

    QTest::newRow("empty file") << QByteArray() << Configuration();

    // The item during which the data runs out stays; no third item is made.
    const QByteArray itemA = record(text("A"), text("1"), 1, 1, text("/a"), nullTime);
    const QByteArray itemB = record(text("B"), text(""), 3, 2, text("ls"), be32(60000));
    const QList<LaunchItem> twoItems = {item("A", "/a", 1, 1, "1", QTime()),
                                        item("B", "ls", 3, 2, "", QTime(0, 1))};
    QTest::newRow("count 3, two records and nothing else")
        << be32(3) + itemA + itemB << config(twoItems, 0, "", 0);

    // Compared unsigned, a negative count reads until the data runs out.
    QTest::newRow("count with the top bit set")
        << be32(0x80000000) + itemA + itemB << config(twoItems, 0, "", 0);
    QTest::newRow("count -1") << be32(0xFFFFFFFF) + itemA + itemB << config(twoItems, 0, "", 0);

    QTest::newRow("data ends inside an item")
        << be32(2) + itemA + text("half") + text("args")
        << config({twoItems.first(), item("half", "", 0, 0, "args", QTime(0, 0))}, 0, "", 0);

    QTest::newRow("data ends inside a text")
        << be32(1) + record(text("A"), text(""), 1, 1, text("/a"), nullTime).left(5)
        << config({item("", "", 0, 0, "", QTime(0, 0))}, 0, "", 0);

    QTest::newRow("text count far beyond the data")
        << be32(1) + be32(0x7FFFFFF0) + QByteArray(64, 'x')
        << config({item("", "", 0, 0, "", QTime(0, 0))}, 0, "", 0);

    QTest::newRow("odd text length") << be32(1) + be32(3) + QByteArray("abc") + itemA.mid(4 + 2 + 4)
                                     << config({item("", "", 0, 0, "", QTime(0, 0))}, 0, "", 0);

    QTest::newRow("bytes after the last field")
        << file({itemA}, 1, text("/ff"), 2) + QByteArray("more")
        << config({twoItems.first()}, 1, "/ff", 2);

    QTest::newRow("trailing fields cut short")
        << be32(1) + itemA + be32(1) + text("/usr/bin/firefox").left(9)
        << config({twoItems.first()}, 1, "", 0);
}

void TestConfig::loadsFileBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Configuration, expected);

    QVERIFY(TestSupport::writeFile(fileName, bytes));
    // Loading replaces whatever was there before.
    current = config({item("old", "old", 1, 1, "", QTime())}, 2, "old", 7);

    loadConfig(current);

    QCOMPARE(describe(current), describe(expected));
    // Loading an existing file, whatever it holds, writes nothing.
    QCOMPARE(TestSupport::readFile(fileName).toHex(), bytes.toHex());
    QCOMPARE(entries(sandbox->path()), QStringList{fileName});
}

void TestConfig::missingFileIsCreatedWithDefaults()
{
    current = config({item("old", "old", 1, 1, "", QTime())}, 2, "old", 7);

    loadConfig(current);

    QCOMPARE(describe(current), describe(Configuration()));
    QCOMPARE(TestSupport::readFile(fileName), QByteArray(16, '\0'));
    QCOMPARE(entries(sandbox->path()), QStringList{fileName});
}

// Whatever a file is cut down to, it loads, and the next save writes a
// complete file that reads back as what was loaded.
void TestConfig::truncatedAtEveryLength()
{
    const QByteArray first =
        record(text("First"), text("a b"), 1, 1, text("/bin/true"), be32(3723004));
    const QByteArray whole =
        file({first, record(text("Second"), nullText, 4, 2, text("https://x.example/"), nullTime)},
             1, text("/opt/firefox/firefox"), 2);
    const int firstEnds = 4 + first.size();

    for (int length = 0; length <= whole.size(); ++length) {
        const QByteArray prefix = whole.left(length);
        QVERIFY(TestSupport::writeFile(fileName, prefix));
        loadConfig(current);
        const Configuration loaded = current;

        QVERIFY2(loaded.launchList.size() <= 2, qPrintable(QString::number(length)));
        if (length >= firstEnds) {
            QCOMPARE(describe(config({loaded.launchList.first()}, 0, "", 0)),
                     describe(config({item("First", "/bin/true", 1, 1, "a b", QTime(1, 2, 3, 4))},
                                     0, "", 0)));
        }
        QCOMPARE(TestSupport::readFile(fileName), prefix);

        QVERIFY(saveConfig(current));
        QCOMPARE(TestSupport::readFile(fileName).toHex(), serialized(loaded).toHex());
        loadConfig(current);
        QCOMPARE(describe(current), describe(loaded));
    }
}

void TestConfig::unusableFile_data()
{
    QTest::addColumn<bool>("directory");
    QTest::newRow("a directory in the file's place") << true;
    QTest::newRow("a file without read permission") << false;
}

// A file that cannot be read loads as the defaults and is left as it is.
void TestConfig::unusableFile()
{
    QFETCH(bool, directory);

    const QByteArray bytes =
        file({record(text("A"), text(""), 1, 1, text("/a"), nullTime)}, 1, text("/ff"), 3);
    if (directory) {
        QVERIFY(QDir().mkdir(fileName));
    } else {
        if (geteuid() == 0)
            QSKIP("root reads files whatever their permissions");
        QVERIFY(TestSupport::writeFile(fileName, bytes));
        QVERIFY(QFile::setPermissions(fileName, QFileDevice::WriteOwner));
    }
    current = config({item("old", "old", 1, 1, "", QTime())}, 2, "old", 7);

    loadConfig(current);

    QCOMPARE(describe(current), describe(Configuration()));
    QCOMPARE(entries(sandbox->path()), QStringList{fileName});
    if (directory) {
        QVERIFY(QFileInfo(fileName).isDir());
        QVERIFY(entries(fileName).isEmpty());
        // Nothing can replace a directory; the attempt leaves no debris.
        QVERIFY(!saveConfig(current));
        QVERIFY(QFileInfo(fileName).isDir());
        QCOMPARE(entries(sandbox->path()), QStringList{fileName});
    } else {
        QVERIFY(QFile::setPermissions(fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(TestSupport::readFile(fileName), bytes);
    }
}

void TestConfig::failedSaveKeepsOldFile_data()
{
    QTest::addColumn<int>("items");
    QTest::newRow("file size limit hit mid-write") << 500;
    // Small enough to sit in the write buffer: the only write that fails is
    // the final flush.
    QTest::newRow("file size limit hit at the final flush") << 2;
}

// The file on disk is the old complete one or the new one, never a part.
// Even root is held to RLIMIT_FSIZE: writes past it fail with EFBIG.
void TestConfig::failedSaveKeepsOldFile()
{
    QFETCH(int, items);

    const QByteArray old =
        file({record(text("kept"), text(""), 1, 1, text("/k"), nullTime)}, 1, text("/ff"), 3);
    QVERIFY(TestSupport::writeFile(fileName, old));

    for (int i = 0; i < items; ++i)
        current.launchList.append(
            item(QStringLiteral("item %1 ").arg(i).repeated(20), "/bin/true", 1, 1, "", QTime()));

    rlimit previous{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    limited.rlim_cur = 64;
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const SaveOutcome outcome = saveConfigTo(configFilePath(), current);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(!outcome.saved);
    QVERIFY2(!outcome.error.isEmpty(), "a failed save must say why");
    QCOMPARE(TestSupport::readFile(fileName).toHex(), old.toHex());
    QCOMPARE(entries(sandbox->path()), QStringList{fileName});
}

void TestConfig::savesAsUnprivilegedUser_data()
{
    QTest::addColumn<bool>("folderWritable");
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<bool>("fileWritable");
    QTest::addColumn<bool>("saved");
    // A file size limit in bytes for the saving child; 0: none.
    QTest::addColumn<int>("sizeLimit");

    // No temporary file can go beside it, but the file itself takes the
    // new list in place.
    QTest::newRow("read-only folder, writable file") << false << true << true << true << 0;
    QTest::newRow("read-only folder, read-only file") << false << true << false << false << 0;
    QTest::newRow("read-only folder, no file") << false << false << false << false << 0;
    QTest::newRow("writable folder, read-only file") << true << true << false << false << 0;
    QTest::newRow("writable folder, writable file") << true << true << true << true << 0;
    // Written in place, the new list stops at the limit after 64 bytes: the
    // old bytes go back, so the old list is whole.
    QTest::newRow("read-only folder, writable file, a write fails")
        << false << true << true << false << 64;
}

// Permissions as a user sees them: root ignores them, so as root the saving
// child runs as nobody.
void TestConfig::savesAsUnprivilegedUser()
{
    QFETCH(bool, folderWritable);
    QFETCH(bool, fileExists);
    QFETCH(bool, fileWritable);
    QFETCH(bool, saved);
    QFETCH(int, sizeLimit);

    const bool root = geteuid() == 0;
    if (root && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QFAIL("setpriv (util-linux) is needed to save as an unprivileged user");

    // The child and the folder must be reachable for nobody: our own
    // temporary directory is private.
    const QString dir = sandbox->filePath(QStringLiteral("list"));
    const QString child = sandbox->filePath(QStringLiteral("configchild"));
    QVERIFY(QDir().mkdir(dir));
    QVERIFY(QFile::copy(QStringLiteral(CONFIGCHILD_PATH), child));
    const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                      QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                      QFileDevice::ExeOther;
    QVERIFY(QFile::setPermissions(sandbox->path(), open));
    QVERIFY(QFile::setPermissions(child, open));

    const QString path = dir + QStringLiteral("/settings.tsdat");
    const QByteArray old =
        file({record(text("kept"), text(""), 1, 1, text("/k"), nullTime)}, 1, text("/ff"), 3);
    if (fileExists)
        QVERIFY(TestSupport::writeFile(path, old));

    // Writable means owned by the child's user (as root) or carrying the
    // owner's write bit (otherwise).
    auto grant = [root](const QString &target, bool writable, QFileDevice::Permissions base) {
        if (root) {
            if (writable && ::chown(QFile::encodeName(target).constData(), 65534, 65534) != 0)
                return false;
            return QFile::setPermissions(target, base | QFileDevice::WriteOwner);
        }
        return QFile::setPermissions(target, writable ? base | QFileDevice::WriteOwner : base);
    };
    const auto readable = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (fileExists)
        QVERIFY(grant(path, fileWritable, readable));
    QVERIFY(grant(dir, folderWritable, open & ~QFileDevice::WriteOwner));

    QStringList command{child, QStringLiteral("3")};
    if (sizeLimit > 0)
        command =
            QStringList{QStringLiteral("prlimit"), QStringLiteral("--fsize=%1").arg(sizeLimit)} +
            command;
    if (root) {
        command = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"),
                              QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups")} +
                  command;
    }
    QProcess saver;
    saver.setWorkingDirectory(dir);
    saver.start(command.first(), command.mid(1));
    QVERIFY2(saver.waitForFinished(30000), qPrintable(saver.errorString()));
    const QByteArray said = saver.readAllStandardError();
    QCOMPARE(saver.exitStatus(), QProcess::NormalExit);
    QVERIFY2(saver.exitCode() == (saved ? 0 : 1), said.constData());
    if (!saved)
        QVERIFY2(!said.trimmed().isEmpty(), "a failed save must say why");
    if (sizeLimit > 0)
        QVERIFY2(said.contains(std::strerror(EFBIG)), said.constData());

    QFile::setPermissions(dir, open | QFileDevice::WriteOwner);
    if (saved) {
        QCOMPARE(TestSupport::readFile(path).toHex(), serialized(savedConfig(3)).toHex());
    } else if (fileExists) {
        QCOMPARE(TestSupport::readFile(path).toHex(), old.toHex());
    }
    QCOMPARE(entries(dir), fileExists ? QStringList{fileName} : QStringList());
}

void TestConfig::fullDiskKeepsOldFile_data()
{
    QTest::addColumn<bool>("inPlace");
    // 40 items and one more fit the write buffer: only the final flush
    // fails.
    QTest::newRow("writable folder: replaced by a new file") << false;
    // The user may not add a file to the folder, so the list is rewritten in
    // place; the longer list needs a page more than the disk has left.
    QTest::newRow("read-only folder: rewritten in place") << true;
}

// A real full file system: a small tmpfs in a mount namespace of the child's
// own, holding a list, filled to the last byte; then a list one item longer
// is saved.
void TestConfig::fullDiskKeepsOldFile()
{
    QFETCH(bool, inPlace);
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        QSKIP("unshare (util-linux) is missing: no full file system to test with");
    if (inPlace && geteuid() != 0)
        QSKIP("only root can mount a tmpfs for another user to fill");

    // The first list that no longer fits one page of the file system.
    int count = 40;
    if (inPlace) {
        count = 1;
        while (serialized(savedConfig(count + 1)).size() <= 4096)
            ++count;
    }

    const QString mount = sandbox->filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkdir(mount));
    const QString child = sandbox->filePath(QStringLiteral("configchild"));
    QVERIFY(QFile::copy(QStringLiteral(CONFIGCHILD_PATH), child));
    QCOMPARE(::chmod(QFile::encodeName(child).constData(), 0755), 0);
    QCOMPARE(::chmod(QFile::encodeName(sandbox->path()).constData(), 0755), 0);
    // As nobody the folder (the tmpfs's root, root's own) is read-only, the
    // list writable.
    const QString asUser =
        inPlace ? QStringLiteral("chown nobody:nogroup settings.tsdat\n") : QString();
    const QString runAs =
        inPlace ? QStringLiteral("setpriv --reuid=nobody --regid=nogroup --clear-groups ")
                : QString();
    const QString script =
        QStringLiteral("mount -t tmpfs -o size=64k,mode=0755 tmpfs \"$1\" || exit 77\n"
                       "cd \"$1\" && \"$2\" %1 || exit 10\n")
            .arg(count) +
        asUser +
        QStringLiteral("cp settings.tsdat \"$3/before.tsdat\"\n"
                       "dd if=/dev/zero of=fill bs=1024 2>/dev/null\n"
                       "dd if=/dev/zero of=fill2 bs=1 2>/dev/null\n"
                       "%1\"$2\" %2 2> \"$3/said\"; echo $? > \"$3/second.rc\"\n"
                       "cp settings.tsdat \"$3/after.tsdat\"\n"
                       "ls -A > \"$3/entries\"\n")
            .arg(runAs)
            .arg(count + 1);
    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.start(QStringLiteral("unshare"),
              {QStringLiteral("--mount"), QStringLiteral("sh"), QStringLiteral("-c"), script,
               QStringLiteral("sh"), mount, child, sandbox->path()});
    QVERIFY2(run.waitForFinished(60000), qPrintable(run.errorString()));
    if (run.exitCode() != 0 && !QFile::exists(sandbox->filePath(QStringLiteral("before.tsdat"))))
        QSKIP("this machine lets no test mount a tmpfs (unshare --mount failed); "
              "the full-disk case is covered by the RLIMIT_FSIZE rows only");
    QCOMPARE(run.exitCode(), 0);

    const QByteArray before = serialized(savedConfig(count));
    if (!inPlace)
        QVERIFY2(serialized(savedConfig(count + 1)).size() < 16384,
                 "the list must fit the write buffer");
    QCOMPARE(TestSupport::readFile(sandbox->filePath(QStringLiteral("before.tsdat"))).size(),
             before.size());
    const QByteArray said = TestSupport::readFile(sandbox->filePath(QStringLiteral("said")));
    QCOMPARE(TestSupport::readFile(sandbox->filePath(QStringLiteral("second.rc"))).trimmed(),
             QByteArray("1"));
    QCOMPARE(TestSupport::readFile(sandbox->filePath(QStringLiteral("after.tsdat"))).toHex(),
             before.toHex());
    QCOMPARE(TestSupport::readFile(sandbox->filePath(QStringLiteral("entries"))),
             QByteArray("fill\nfill2\nsettings.tsdat\n"));
    // The reason is the system's, not "Unknown error".
    QVERIFY2(said.contains(std::strerror(ENOSPC)), said.constData());
}

void TestConfig::damagedFileIsKeptBeforeFirstSave_data()
{
    loadsFileBytes_data();
}

// A file that a save would not give back byte for byte is moved, as it was,
// to settings.tsdat.bak by the first save (replacing an older one); later
// saves leave it alone, and a clean file never makes one.
void TestConfig::damagedFileIsKeptBeforeFirstSave()
{
    QFETCH(QByteArray, bytes);
    const QString backup = configFilePath() + QStringLiteral(".bak");

    QVERIFY(TestSupport::writeFile(fileName, bytes));
    // A list the user alone may read: the kept original stays so.
    QVERIFY(QFile::setPermissions(fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QVERIFY(TestSupport::writeFile(backup, "an older copy"));
    ListFile list = loadConfig(current);
    QCOMPARE(TestSupport::readFile(backup), QByteArray("an older copy"));
    const QByteArray resaved = serialized(current);
    // Damaged: saving what was read would not give the file's bytes back.
    const bool damaged = !bytes.isEmpty() && resaved != bytes;
    QCOMPARE(list.state, damaged ? ListFile::State::Damaged : ListFile::State::Sound);

    const SaveOutcome first = saveConfigTo(list, current);
    QVERIFY2(first.saved, qPrintable(first.error));
    QCOMPARE(first.backupPath, damaged ? backup : QString());
    QCOMPARE(TestSupport::readFile(backup).toHex(),
             damaged ? bytes.toHex() : QByteArray("an older copy").toHex());
    QCOMPARE(TestSupport::readFile(fileName).toHex(), resaved.toHex());
    if (damaged)
        QCOMPARE(fileMode(backup), 0600);

    current.oneClickPauseSec = 1234;
    const SaveOutcome second = saveConfigTo(list, current);
    QVERIFY(second.saved);
    QVERIFY(second.backupPath.isEmpty());
    QCOMPARE(TestSupport::readFile(backup).toHex(),
             damaged ? bytes.toHex() : QByteArray("an older copy").toHex());
}

void TestConfig::onlyRegularFilesAreUsed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("usable");
    QTest::newRow("FIFO") << "fifo" << false;
    QTest::newRow("symbolic link to a FIFO") << "link to fifo" << false;
    QTest::newRow("symbolic link to a device") << "link to device" << false;
    QTest::newRow("folder") << "folder" << false;
    QTest::newRow("symbolic link to a regular file") << "link to file" << true;
    // "sub/../x" through a linked folder is x beside the folder the link
    // leads to, as the kernel resolves it, not x beside the list.
    QTest::newRow("symbolic link through a linked folder and ..") << "link through .." << true;
}

// Opening a FIFO would wait for a writer for ever and a device would take
// the list nowhere: anything but a regular file reads as the defaults, at
// once, and is never written to.
void TestConfig::onlyRegularFilesAreUsed()
{
    QFETCH(QString, kind);
    QFETCH(bool, usable);

    const QByteArray stored =
        file({record(text("A"), text(""), 1, 1, text("/a"), nullTime)}, 1, text("/ff"), 3);
    const bool throughDots = kind == QLatin1String("link through ..");
    const QString target = sandbox->filePath(throughDots ? QStringLiteral("elsewhere/target")
                                                         : QStringLiteral("target"));
    const QString decoy = sandbox->filePath(QStringLiteral("target"));
    if (throughDots) {
        QVERIFY(QDir().mkpath(sandbox->filePath(QStringLiteral("elsewhere/dir"))));
        QVERIFY(QFile::link(sandbox->filePath(QStringLiteral("elsewhere/dir")),
                            sandbox->filePath(QStringLiteral("sub"))));
        QVERIFY(TestSupport::writeFile(decoy, "not the list"));
    }
    if (kind.endsWith(QLatin1String("fifo")))
        QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
    else if (kind == QLatin1String("link to file") || throughDots)
        QVERIFY(TestSupport::writeFile(target, stored));
    if (kind == QLatin1String("fifo"))
        QVERIFY(QFile::rename(target, fileName));
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(fileName));
    else if (kind == QLatin1String("link to device")) {
        // A node of our own: should a save ever replace what the link points
        // to, it must not be the machine's /dev/null.
        if (geteuid() != 0)
            QSKIP("only root can make a device node");
        QCOMPARE(::mknod(QFile::encodeName(target).constData(), S_IFCHR | 0666, makedev(1, 3)), 0);
        QVERIFY(QFile::link(target, fileName));
    } else if (throughDots) {
        QCOMPARE(::symlink("sub/../target", QFile::encodeName(fileName).constData()), 0);
    } else {
        QVERIFY(QFile::link(target, fileName));
    }

    current = config({item("old", "old", 1, 1, "", QTime())}, 2, "old", 7);
    ListFile list = loadConfig(current);

    if (usable) {
        QCOMPARE(list.state, ListFile::State::Sound);
        QCOMPARE(current.launchList.size(), 1);
        current.oneClickPauseSec = 9;
        const SaveOutcome outcome = saveConfigTo(list, current);
        QVERIFY2(outcome.saved, qPrintable(outcome.error));
        // The link stays a link; its file takes the list.
        QVERIFY(QFileInfo(fileName).isSymLink());
        QCOMPARE(TestSupport::readFile(target).toHex(), serialized(current).toHex());
        if (throughDots)
            QCOMPARE(TestSupport::readFile(decoy), QByteArray("not the list"));
        return;
    }
    QCOMPARE(describe(current), describe(Configuration()));
    QCOMPARE(list.state, ListFile::State::Refused);
    current.oneClickPauseSec = 9;
    QVERIFY(!saveConfigTo(list, current).saved);
    const SaveOutcome outcome = saveConfigTo(configFilePath(), current);
    QVERIFY(!outcome.saved);
    QVERIFY2(!outcome.error.isEmpty(), "a failed save must say why");
    QCOMPARE(QFileInfo(fileName).isFile(), false);
    if (kind == QLatin1String("fifo"))
        QCOMPARE(QFileInfo(fileName).isSymLink(), false);
}

void TestConfig::equality_data()
{
    QTest::addColumn<LaunchItem>("a");
    QTest::addColumn<LaunchItem>("b");
    QTest::addColumn<bool>("equal");

    const LaunchItem base = item("Mail", "/usr/bin/mail", 1, 1, "-f box", QTime(8, 0));
    QTest::newRow("identical") << base << base << true;
    QTest::newRow("type, method, args and time differ")
        << base << item("Mail", "/usr/bin/mail", 3, 2, "other", QTime()) << true;
    QTest::newRow("codes outside the enumerations")
        << base << item("Mail", "/usr/bin/mail", 42, -1, "-f box", QTime(8, 0)) << true;
    QTest::newRow("null and empty title")
        << item(QString(), "/x", 1, 1, "", QTime()) << item("", "/x", 1, 1, "", QTime()) << true;
    QTest::newRow("same location, other title")
        << base << item("Post", "/usr/bin/mail", 1, 1, "-f box", QTime(8, 0)) << false;
    QTest::newRow("same title, other location")
        << base << item("Mail", "/usr/bin/mutt", 1, 1, "-f box", QTime(8, 0)) << false;
    QTest::newRow("title differs in case")
        << base << item("mail", "/usr/bin/mail", 1, 1, "-f box", QTime(8, 0)) << false;
    QTest::newRow("location differs in case")
        << base << item("Mail", "/usr/bin/Mail", 1, 1, "-f box", QTime(8, 0)) << false;
}

void TestConfig::equality()
{
    QFETCH(LaunchItem, a);
    QFETCH(LaunchItem, b);
    QFETCH(bool, equal);

    QCOMPARE(a == b, equal);
    QCOMPARE(b == a, equal);
    QCOMPARE(a != b, !equal);
}

// A count of 2^31-1 before 2 GiB of zeros (a sparse file): zeros read as
// empty items, 24 bytes each, and reading them all would take gigabytes.
// The count cannot be true, so the list is damaged and reading stops early.
// The child runs with its address space bounded, where the sanitizers'
// shadow memory allows that.
void TestConfig::hugeCountEndsAsDamaged()
{
    const QString child = sandbox->filePath(QStringLiteral("configchild"));
    QVERIFY(QFile::copy(QStringLiteral(CONFIGCHILD_PATH), child));
    {
        QFile list(fileName);
        QVERIFY(list.open(QIODevice::WriteOnly));
        QCOMPARE(list.write(be32(0x7FFFFFFF)), qint64(4));
        QVERIFY(list.resize(qint64(2) << 30));
    }

    QStringList command{child, QStringLiteral("load")};
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    if (!QStandardPaths::findExecutable(QStringLiteral("prlimit")).isEmpty())
        command =
            QStringList{QStringLiteral("prlimit"), QStringLiteral("--as=1073741824")} + command;
#endif
    QProcess run;
    run.start(command.first(), command.mid(1));
    QVERIFY2(run.waitForFinished(60000), qPrintable(run.errorString()));
    const QByteArray err = run.readAllStandardError();
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QVERIFY2(run.exitCode() == 0, err.constData());
    const QList<QByteArray> out = run.readAllStandardOutput().trimmed().split(' ');
    QCOMPARE(out.size(), 2);
    QCOMPARE(out.first(), QByteArray("damaged"));
    QVERIFY2(out.last().toLongLong() <= 100000, out.last().constData());
    QCOMPARE(QFileInfo(fileName).size(), qint64(2) << 30);
}

void TestConfig::trustOfTheList_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("user");    // who runs the program
    QTest::addColumn<QString>("listDir"); // the working folder, below the sandbox
    QTest::addColumn<QString>("state");   // what loading found, and how many items
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("said"); // part of what the child says; %1 is the sandbox
    QTest::addColumn<QString>("kept"); // a file whose bytes must not change
    QTest::addColumn<int>("mode");     // of the list afterwards; -1: not looked at

    // Refused: neither read nor written.
    QTest::newRow("file of another user")
        << "other owner"
        << "nobody"
        << "home"
        << "refused 0" << false << "it belongs to another user (daemon)"
        << "home/settings.tsdat" << -1;
    QTest::newRow("group-writable file, group shared with others")
        << "mode 0664"
        << "nobody"
        << "home"
        << "refused 0" << false << "it can be changed by other users (mode 0664)"
        << "home/settings.tsdat" << -1;
    QTest::newRow("world-writable file")
        << "mode 0666"
        << "nobody"
        << "home"
        << "refused 0" << false
        << "Tessaldrin will not use %1/home/settings.tsdat: it can be changed by other users "
           "(mode 0666). If you trust it, run: chmod go-w %1/home/settings.tsdat"
        << "home/settings.tsdat" << -1;
    QTest::newRow("world-writable folder without sticky bit")
        << "shared folder"
        << "nobody"
        << "shared"
        << "refused 0" << false << "its folder %1/shared can be changed by other users (mode 0777)"
        << "shared/settings.tsdat" << -1;
    QTest::newRow("world-writable parent")
        << "open parent"
        << "nobody"
        << "open/list"
        << "refused 0" << false << "its folder %1/open can be changed by other users (mode 0777)"
        << "open/list/settings.tsdat" << -1;
    QTest::newRow("link to a file of another user")
        << "link to other"
        << "nobody"
        << "home"
        << "refused 0" << false << "it belongs to another user (daemon)"
        << "other/settings.tsdat" << -1;
    QTest::newRow("link made by another user in a sticky folder")
        << "foreign link"
        << "nobody"
        << "sticky"
        << "refused 0" << false << "it is a link made by another user (daemon)"
        << "home/mine.tsdat" << -1;

    // Damaged: the first save moves the original aside, never through a link.
    QTest::newRow("damaged list linking outside its folder") << "damaged link"
                                                             << "nobody"
                                                             << "home"
                                                             << "damaged 2" << true << ""
                                                             << "elsewhere/secret" << 0600;
    QTest::newRow(".bak planted as a link to a file of the user") << "bak link"
                                                                  << "nobody"
                                                                  << "home"
                                                                  << "damaged 2" << true << ""
                                                                  << "home/bashrc" << 0600;

    // Accepted.
    QTest::newRow("home-folder list, umask 022") << "mode 0644"
                                                 << "nobody"
                                                 << "home"
                                                 << "sound 1" << true << ""
                                                 << "" << 0644;
    QTest::newRow("umask 002 with the user's private group") << "private group"
                                                             << "daemon"
                                                             << "dhome"
                                                             << "sound 1" << true << ""
                                                             << "" << 0664;
    QTest::newRow("sticky folder, the user's own file") << "sticky"
                                                        << "nobody"
                                                        << "sticky"
                                                        << "sound 1" << true << ""
                                                        << "" << 0644;
    QTest::newRow("root-owned read-only list") << "root list"
                                               << "nobody"
                                               << "etc"
                                               << "sound 1" << false << ""
                                               << "etc/settings.tsdat" << 0644;
    QTest::newRow("no list yet: made for the user alone") << "none"
                                                          << "nobody"
                                                          << "home"
                                                          << "sound 0" << true << ""
                                                          << "" << 0600;

    // There but not readable: never replaced.
    QTest::newRow("list without read permission") << "unreadable"
                                                  << "nobody"
                                                  << "home"
                                                  << "unreadable 0" << false << "Permission denied"
                                                  << "home/settings.tsdat" << 0200;
}

// A list decides what runs as its user, so one that other users can change is
// refused, as sshd and cron refuse such files. Run as unprivileged users (the
// test runs as root to set owners up).
void TestConfig::trustOfTheList()
{
    QFETCH(QString, kind);
    QFETCH(QString, user);
    QFETCH(QString, listDir);
    QFETCH(QString, state);
    QFETCH(bool, saved);
    QFETCH(QString, said);
    QFETCH(QString, kept);
    QFETCH(int, mode);

    if (geteuid() != 0)
        QSKIP("only root can make the files of other users this test needs");
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QFAIL("setpriv (util-linux) is needed to load as an unprivileged user");

    const QString base = sandbox->path();
    QCOMPARE(::chmod(QFile::encodeName(base).constData(), 0755), 0);
    const QString child = sandbox->filePath(QStringLiteral("configchild"));
    QVERIFY(QFile::copy(QStringLiteral(CONFIGCHILD_PATH), child));
    QCOMPARE(::chmod(QFile::encodeName(child).constData(), 0755), 0);

    // Every path below is relative to the sandbox; owners by name.
    auto at = [&](const QString &relative) {
        return base + QLatin1Char('/') + relative;
    };
    auto own = [&](const QString &relative, const char *owner, const char *group, int bits) {
        const passwd *pw = getpwnam(owner);
        const struct group *gr = getgrnam(group);
        const QByteArray path = QFile::encodeName(at(relative));
        return pw && gr && ::lchown(path.constData(), pw->pw_uid, gr->gr_gid) == 0 &&
               (bits < 0 || ::chmod(path.constData(), mode_t(bits)) == 0);
    };
    auto folder = [&](const QString &relative, const char *owner, const char *group, int bits) {
        return QDir().mkpath(at(relative)) && own(relative, owner, group, bits);
    };
    auto put = [&](const QString &relative, const QByteArray &bytes, const char *owner,
                   const char *group, int bits) {
        return TestSupport::writeFile(at(relative), bytes) && own(relative, owner, group, bits);
    };
    auto link = [&](const QString &relative, const QString &target, const char *owner) {
        const char *group = qstrcmp(owner, "nobody") == 0 ? "nogroup" : owner;
        return QFile::link(at(target), at(relative)) && own(relative, owner, group, -1);
    };

    const QByteArray sound =
        file({record(text("kept"), text(""), 1, 1, text("/k"), nullTime)}, 1, text("/ff"), 3);
    // Its count claims more items than follow.
    const QByteArray damaged = be32(2) + sound.mid(4);
    QVERIFY(folder("home", "nobody", "nogroup", 0755));
    QVERIFY(folder("dhome", "daemon", "daemon", 0775));
    const QString list = listDir + QStringLiteral("/settings.tsdat");

    if (kind == QLatin1String("other owner")) {
        QVERIFY(put(list, sound, "daemon", "daemon", 0644));
    } else if (kind.startsWith(QLatin1String("mode "))) {
        QVERIFY(put(list, sound, "nobody", "nogroup", kind.mid(5).toInt(nullptr, 8)));
    } else if (kind == QLatin1String("shared folder")) {
        QVERIFY(folder(listDir, "root", "root", 0777));
        QVERIFY(put(list, sound, "nobody", "nogroup", 0644));
    } else if (kind == QLatin1String("open parent")) {
        QVERIFY(folder(QStringLiteral("open"), "root", "root", 0777));
        QVERIFY(folder(listDir, "nobody", "nogroup", 0755));
        QVERIFY(put(list, sound, "nobody", "nogroup", 0644));
    } else if (kind == QLatin1String("link to other")) {
        QVERIFY(folder(QStringLiteral("other"), "daemon", "daemon", 0755));
        QVERIFY(put(QStringLiteral("other/settings.tsdat"), sound, "daemon", "daemon", 0644));
        QVERIFY(link(list, QStringLiteral("other/settings.tsdat"), "nobody"));
    } else if (kind == QLatin1String("foreign link")) {
        QVERIFY(folder(listDir, "root", "root", 01777));
        QVERIFY(put(QStringLiteral("home/mine.tsdat"), sound, "nobody", "nogroup", 0644));
        QVERIFY(link(list, QStringLiteral("home/mine.tsdat"), "daemon"));
    } else if (kind == QLatin1String("damaged link")) {
        // Stands for a file of the user's that is no list, such as a key.
        QVERIFY(folder(QStringLiteral("elsewhere"), "nobody", "nogroup", 0700));
        QVERIFY(put(QStringLiteral("elsewhere/secret"), damaged, "nobody", "nogroup", 0600));
        QVERIFY(link(list, QStringLiteral("elsewhere/secret"), "nobody"));
    } else if (kind == QLatin1String("bak link")) {
        QVERIFY(put(list, damaged, "nobody", "nogroup", 0600));
        QVERIFY(put(QStringLiteral("home/bashrc"), "export PATH=/usr/bin\n", "nobody", "nogroup",
                    0644));
        QVERIFY(link(list + QStringLiteral(".bak"), QStringLiteral("home/bashrc"), "nobody"));
    } else if (kind == QLatin1String("private group")) {
        QVERIFY(put(list, sound, "daemon", "daemon", 0664));
    } else if (kind == QLatin1String("sticky")) {
        QVERIFY(folder(listDir, "root", "root", 01777));
        QVERIFY(put(list, sound, "nobody", "nogroup", 0644));
    } else if (kind == QLatin1String("root list")) {
        QVERIFY(folder(listDir, "root", "root", 0755));
        QVERIFY(put(list, sound, "root", "root", 0644));
    } else if (kind == QLatin1String("unreadable")) {
        QVERIFY(put(list, sound, "nobody", "nogroup", 0200));
    }
    const QByteArray keptBytes = kept.isEmpty() ? QByteArray() : TestSupport::readFile(at(kept));

    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(
        QStringLiteral("HOME"),
        at(user == QLatin1String("daemon") ? QStringLiteral("dhome") : QStringLiteral("home")));
    run.setProcessEnvironment(environment);
    run.setWorkingDirectory(at(listDir));
    const QString group = user == QLatin1String("daemon") ? user : QStringLiteral("nogroup");
    run.start(QStringLiteral("setpriv"),
              {QStringLiteral("--reuid=") + user, QStringLiteral("--regid=") + group,
               QStringLiteral("--clear-groups"), child, QStringLiteral("open"),
               QStringLiteral("3")});
    QVERIFY2(run.waitForFinished(30000), qPrintable(run.errorString()));
    const QString out = QString::fromLocal8Bit(run.readAllStandardOutput()).trimmed();
    const QString err = QString::fromLocal8Bit(run.readAllStandardError());
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(out, state);
    QVERIFY2(run.exitCode() == (saved ? 0 : 1), qPrintable(err));
    if (!said.isEmpty())
        QVERIFY2(err.contains(said.arg(base)), qPrintable(err));
    if (!kept.isEmpty())
        QCOMPARE(TestSupport::readFile(at(kept)).toHex(), keptBytes.toHex());
    if (saved) {
        QCOMPARE(TestSupport::readFile(at(list)).toHex(), serialized(savedConfig(3)).toHex());
        QVERIFY(!QFileInfo(at(list)).isSymLink());
    }
    if (mode >= 0)
        QCOMPARE(QString::number(fileMode(at(list)), 8), QString::number(mode, 8));
    if (state.startsWith(QLatin1String("damaged"))) {
        // The original, moved as it was: a link stays a link to the same file.
        const QString backup = at(list + QStringLiteral(".bak"));
        if (kind == QLatin1String("damaged link")) {
            QCOMPARE(QFileInfo(backup).symLinkTarget(), at(QStringLiteral("elsewhere/secret")));
        } else {
            QVERIFY(!QFileInfo(backup).isSymLink());
            QCOMPARE(TestSupport::readFile(backup).toHex(), damaged.toHex());
            QCOMPARE(QString::number(fileMode(backup), 8), QStringLiteral("600"));
        }
    }
}

// The folders above the list are checked up to the home folder: the check
// follows HOME, and where it leads, as they are at each check, not as they
// were at the first, in a program that runs for days.
void TestConfig::trustFollowsHome()
{
    const QString base = sandbox->path();
    // Others may change what the open folder holds: only a home folder
    // inside it keeps the list trusted.
    const QString open = base + QStringLiteral("/open");
    const QString home = open + QStringLiteral("/home");
    QVERIFY(QDir().mkpath(home));
    QCOMPARE(::chmod(QFile::encodeName(base).constData(), 0755), 0);
    QCOMPARE(::chmod(QFile::encodeName(open).constData(), 0777), 0);
    QCOMPARE(::chmod(QFile::encodeName(home).constData(), 0755), 0);
    const QString list = home + QStringLiteral("/settings.tsdat");
    QVERIFY(TestSupport::writeFile(list, serialized(savedConfig(1))));
    QCOMPARE(::chmod(QFile::encodeName(list).constData(), 0644), 0);
    const QString homeLink = base + QStringLiteral("/home-link");
    QVERIFY(QFile::link(home, homeLink));

    const QByteArray previousHome = qgetenv("HOME");
    const auto restoreHome = qScopeGuard([&] { qputenv("HOME", previousHome); });
    const QString refusedFor =
        QStringLiteral("its folder %1 can be changed by other users (mode 0777)").arg(open);

    qputenv("HOME", QFile::encodeName(home));
    QVERIFY(checkTrust(list).trusted);
    qputenv("HOME", QFile::encodeName(base));
    TrustVerdict verdict = checkTrust(list);
    QVERIFY(!verdict.trusted);
    QVERIFY2(verdict.message().contains(refusedFor), qPrintable(verdict.message()));
    // The same HOME, leading elsewhere since the last check.
    qputenv("HOME", QFile::encodeName(homeLink));
    QVERIFY(checkTrust(list).trusted);
    QVERIFY(QFile::remove(homeLink));
    QVERIFY(QFile::link(base, homeLink));
    verdict = checkTrust(list);
    QVERIFY(!verdict.trusted);
    QVERIFY2(verdict.message().contains(refusedFor), qPrintable(verdict.message()));
}

QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
