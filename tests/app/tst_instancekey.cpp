// The name a list is known by and the folder its lock and socket live in,
// as the small front computes them and as the full program does: the two
// must agree for every way of naming a list, or a later start would miss
// the running program and a second one would run on the same list.
#include "app/instanceguard.h"
#include "app/instancekey.h"
#include "support/sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

mode_t modeOf(const QString &path)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

} // namespace

class TestInstanceKey : public SandboxTestCase
{
    Q_OBJECT

private slots:
    void frontAndProgramAgree_data();
    void frontAndProgramAgree();
    void runtimeFolder_data();
    void runtimeFolder();
    void folderForLongPaths_data();
    void folderForLongPaths();

private:
    // Makes what a row lists below the sandbox: folders ("dir/"), files
    // ("file") and links ("link -> target").
    void lay(const QStringList &entries);
};

void TestInstanceKey::lay(const QStringList &entries)
{
    for (const QString &entry : entries) {
        const qsizetype arrow = entry.indexOf(QLatin1String(" -> "));
        if (arrow >= 0) {
            const QByteArray link = QFile::encodeName(sandbox->filePath(entry.left(arrow)));
            const QByteArray target = QFile::encodeName(entry.mid(arrow + 4));
            QVERIFY2(::symlink(target.constData(), link.constData()) == 0, qPrintable(entry));
        } else if (entry.endsWith(QLatin1Char('/'))) {
            QVERIFY2(QDir().mkpath(sandbox->filePath(entry)), qPrintable(entry));
        } else {
            QVERIFY2(TestSupport::writeFile(sandbox->filePath(entry), QByteArrayLiteral("list")),
                     qPrintable(entry));
        }
    }
}

void TestInstanceKey::frontAndProgramAgree_data()
{
    QTest::addColumn<QStringList>("layout");
    // The working folder a start is made in, relative to the sandbox ("."
    // the sandbox itself): both the front and the program take the list
    // settings.tsdat there, each its own way.
    QTest::addColumn<QString>("folder");
    // Another working folder whose list is the same one: same key.
    QTest::addColumn<QString>("sameList");
    // One whose list is another: another key.
    QTest::addColumn<QString>("otherList");
    // What happens to the layout while the program runs ("from => to" renames)
    // and the folder a later start is made in: the key the program took at
    // its start is the one the later start's front finds.
    QTest::addColumn<QStringList>("later");
    QTest::addColumn<QString>("folderLater");

    QTest::newRow("list not there yet") << QStringList{"list/", "other/"} << "list"
                                        << "list/../list"
                                        << "other" << QStringList() << QString();
    QTest::newRow("existing list")
        << QStringList{"list/", "list/settings.tsdat", "other/", "other/settings.tsdat"} << "list"
        << "list/."
        << "other" << QStringList() << QString();
    QTest::newRow("reached through a folder link")
        << QStringList{"real/", "real/settings.tsdat", "linked -> real"} << "linked"
        << "real"
        << "." << QStringList() << QString();
    QTest::newRow("the list a dangling link to a file not written yet")
        << QStringList{"work/", "work2/", "store/", "work/settings.tsdat -> ../store/list.tsdat",
                       "work2/settings.tsdat -> ../store/list.tsdat"}
        << "work"
        << "work2"
        << "store" << QStringList{"store/list.tsdat"} << "work";
    QTest::newRow("the list a link chain") << QStringList{"x/",
                                                          "y/",
                                                          "w/",
                                                          "v/",
                                                          "x/final.tsdat",
                                                          "y/middle -> ../x/final.tsdat",
                                                          "w/settings.tsdat -> ../y/middle",
                                                          "v/settings.tsdat -> ../x/final.tsdat"}
                                           << "w"
                                           << "v"
                                           << "x" << QStringList() << QString();
    QTest::newRow("folder renamed while the program runs")
        << QStringList{"before/", "before/settings.tsdat", "other/"} << "before"
        << "before"
        << "other" << QStringList{"before => after"} << "after";
    QTest::newRow("non-ASCII names") << QStringList{QStringLiteral("Ünïcødé 日本/"),
                                                    QStringLiteral("Ünïcødé 日本/settings.tsdat"),
                                                    QStringLiteral("ссылка -> Ünïcødé 日本")}
                                     << QStringLiteral("ссылка") << QStringLiteral("Ünïcødé 日本")
                                     << QStringLiteral(".") << QStringList() << QString();
}

// A start's front finds the list from the working folder its own way (the
// C library's getcwd, no Qt), the program from Qt's idea of it
// (configFilePath()); the key of each must be the same for every way a
// folder is reached, or a later start would miss the running program and a
// second one would run on the same list.
void TestInstanceKey::frontAndProgramAgree()
{
    QFETCH(QStringList, layout);
    QFETCH(QString, folder);
    QFETCH(QString, sameList);
    QFETCH(QString, otherList);
    QFETCH(QStringList, later);
    QFETCH(QString, folderLater);

    lay(layout);
    if (QTest::currentTestFailed())
        return;
    const QString sandboxPath = sandbox->path();
    // What the front and the program each make of a start in folder.
    const auto keysIn = [&sandboxPath](const QString &where) {
        const QString before = QDir::currentPath();
        std::pair<QString, QString> keys;
        if (QDir::setCurrent(sandboxPath + QLatin1Char('/') + where)) {
            keys.first = QString::fromStdString(
                InstanceKey::keyFor(InstanceKey::absolutePath("settings.tsdat")));
            keys.second = InstanceGuard::keyFor(configFilePath());
        }
        QDir::setCurrent(before);
        return keys;
    };

    const auto [front, program] = keysIn(folder);
    QVERIFY2(QRegularExpression(QStringLiteral("^tessaldrin-%1-[0-9a-f]{16}$").arg(::getuid()))
                 .match(front)
                 .hasMatch(),
             qPrintable(front));
    QCOMPARE(program, front);
    QCOMPARE(keysIn(sameList), std::make_pair(front, front));
    const auto other = keysIn(otherList);
    QCOMPARE(other.second, other.first);
    QVERIFY(other.first != front);

    for (const QString &change : later) {
        const qsizetype arrow = change.indexOf(QLatin1String(" => "));
        if (arrow >= 0)
            QVERIFY(QDir(sandbox->path()).rename(change.left(arrow), change.mid(arrow + 4)));
        else
            lay({change});
    }
    if (!folderLater.isEmpty())
        QCOMPARE(keysIn(folderLater).first, program);
}

void TestInstanceKey::runtimeFolder_data()
{
    QTest::addColumn<QString>("runtime"); // XDG_RUNTIME_DIR; empty: unset
    QTest::addColumn<int>("runtimeMode");
    QTest::addColumn<QStringList>("layout"); // made below the sandbox first
    QTest::addColumn<QString>("expected");   // empty: none to be had
    QTest::addColumn<QString>("problemNames");

    // HOME is the sandbox's "home" folder, XDG_CACHE_HOME unset.
    const QString fallback = QStringLiteral("home/.cache/tessaldrin-runtime");
    QTest::newRow("session's private folder")
        << "run" << 0700 << QStringList() << "run" << QString();
    QTest::newRow("session's folder readable by others, not writable")
        << "run" << 0755 << QStringList() << "run" << QString();
    QTest::newRow("no session folder: a private one in the cache folder")
        << QString() << 0 << QStringList() << fallback << QString();
    QTest::newRow("session folder writable by all: the cache folder instead")
        << "run" << 0777 << QStringList() << fallback << QString();
    QTest::newRow("session folder writable by the group: the cache folder instead")
        << "run" << 0770 << QStringList() << fallback << QString();
    QTest::newRow("fallback made before, private")
        << QString() << 0 << QStringList{fallback + "/", "chmod 0700 " + fallback} << fallback
        << QString();
    QTest::newRow("fallback made before as a link")
        << QString() << 0
        << QStringList{"elsewhere/", "home/.cache/", fallback + " -> ../../elsewhere"} << QString()
        << fallback;
    QTest::newRow("fallback made before open to all")
        << QString() << 0 << QStringList{fallback + "/", "chmod 0777 " + fallback} << QString()
        << fallback;
    QTest::newRow("fallback made before, a file")
        << QString() << 0 << QStringList{"home/.cache/", "home/.cache/tessaldrin-runtime"}
        << QString() << fallback;
}

// The lock and the socket go where no other user can put theirs first: the
// session's folder when it is private, else a private folder of the
// program's own in the cache folder; never a folder someone else could have
// made or opened.
void TestInstanceKey::runtimeFolder()
{
    QFETCH(QString, runtime);
    QFETCH(int, runtimeMode);
    QFETCH(QStringList, layout);
    QFETCH(QString, expected);
    QFETCH(QString, problemNames);

    QVERIFY(QDir().mkdir(sandbox->filePath(QStringLiteral("home"))));
    for (const QString &entry : layout) {
        if (entry.startsWith(QLatin1String("chmod "))) {
            const QStringList words = entry.split(QLatin1Char(' '));
            const QString target = sandbox->filePath(words.at(2));
            QVERIFY(::chmod(QFile::encodeName(target).constData(),
                            mode_t(words.at(1).toUInt(nullptr, 8))) == 0);
        } else {
            lay({entry});
        }
    }
    if (!runtime.isEmpty()) {
        QVERIFY(QDir().mkdir(sandbox->filePath(runtime)));
        QVERIFY(::chmod(QFile::encodeName(sandbox->filePath(runtime)).constData(),
                        mode_t(runtimeMode)) == 0);
    }
    if (QTest::currentTestFailed())
        return;

    const ScopedEnvironmentVariable home(
        "HOME", QFile::encodeName(sandbox->filePath(QStringLiteral("home"))));
    const ScopedEnvironmentVariable cache("XDG_CACHE_HOME", std::nullopt);
    const ScopedEnvironmentVariable session(
        "XDG_RUNTIME_DIR", runtime.isEmpty() ? std::optional<QByteArray>()
                                             : QFile::encodeName(sandbox->filePath(runtime)));

    std::string frontProblem;
    const QString front =
        QString::fromStdString(InstanceKey::privateRuntimeDirectory(&frontProblem));
    QString programProblem;
    const QString program = InstanceGuard::privateRuntimeDirectory(&programProblem);

    if (expected.isEmpty()) {
        QVERIFY2(front.isEmpty(), qPrintable(front));
        QVERIFY2(QString::fromStdString(frontProblem).contains(sandbox->filePath(problemNames)),
                 frontProblem.c_str());
        QVERIFY2(program.isEmpty(), qPrintable(program));
        QVERIFY2(programProblem.contains(sandbox->filePath(problemNames)),
                 qPrintable(programProblem));
        return;
    }
    QCOMPARE(front, sandbox->filePath(expected));
    QCOMPARE(program, front);
    QVERIFY(QFileInfo(front).isDir() && !QFileInfo(front).isSymLink());
    // Made private; a session folder is taken as it is.
    if (expected != runtime)
        QCOMPARE(modeOf(front), mode_t(0700));
}

void TestInstanceKey::folderForLongPaths_data()
{
    // Lengths are made up to with the letter x.
    QTest::addColumn<int>("homeLength");
    QTest::addColumn<int>("runtimeLength");  // a private runtime folder; 0: none
    QTest::addColumn<QStringList>("layout"); // below the sandbox, "@" the short folder
    QTest::addColumn<QString>("expected");   // "@": the short folder; empty: none
    QTest::addColumn<QString>("problemNames");

    const QString cache = QStringLiteral("h/.cache/tessaldrin-runtime");
    QTest::newRow("long home: the short folder, made private")
        << 75 << 0 << QStringList() << "@" << QString();
    QTest::newRow("long home, short folder made before")
        << 75 << 0 << QStringList{"@/", "chmod 0700 @"} << "@" << QString();
    QTest::newRow("long home, short folder open to all")
        << 75 << 0 << QStringList{"@/", "chmod 0777 @"} << QString() << "@";
    QTest::newRow("long home, short folder readable by the group")
        << 75 << 0 << QStringList{"@/", "chmod 0750 @"} << QString() << "@";
    QTest::newRow("long home, short folder a link")
        << 75 << 0 << QStringList{"elsewhere/", "chmod 0700 elsewhere", "@ -> elsewhere"}
        << QString() << "@";
    QTest::newRow("long home, short folder a file")
        << 75 << 0 << QStringList{"@"} << QString() << "@";
    QTest::newRow("runtime folder too long: the cache folder")
        << 0 << 90 << QStringList() << cache << QString();
    QTest::newRow("runtime folder and home too long: the short folder")
        << 90 << 90 << QStringList() << "@" << QString();
}

// A socket's address holds 107 bytes: a folder whose socket path would be
// longer is passed over for one that fits, the same for the front and the
// program; the short one in the temporary folder is used only when it is
// private to the user.
void TestInstanceKey::folderForLongPaths()
{
    QFETCH(int, homeLength);
    QFETCH(int, runtimeLength);
    QFETCH(QStringList, layout);
    QFETCH(QString, expected);
    QFETCH(QString, problemNames);

    const auto padded = [this](const QString &name, int length) {
        QString path = sandbox->filePath(name);
        while (path.size() < length)
            path += QLatin1Char('x');
        return path;
    };
    const QString home = homeLength ? padded(QStringLiteral("h"), homeLength)
                                    : sandbox->filePath(QStringLiteral("h"));
    QVERIFY(QDir().mkpath(home));
    const QString temporary = sandbox->filePath(QStringLiteral("t"));
    QVERIFY(QDir().mkdir(temporary));
    const QString shortFolder = QStringLiteral("t/tessaldrin-%1").arg(::getuid());
    for (QString entry : layout) {
        entry.replace(QLatin1Char('@'), shortFolder);
        if (entry.startsWith(QLatin1String("chmod "))) {
            const QStringList words = entry.split(QLatin1Char(' '));
            QVERIFY(::chmod(QFile::encodeName(sandbox->filePath(words.at(2))).constData(),
                            mode_t(words.at(1).toUInt(nullptr, 8))) == 0);
        } else if (entry.contains(QLatin1String(" -> "))) {
            const QStringList parts = entry.split(QStringLiteral(" -> "));
            QVERIFY(QFile::link(sandbox->filePath(parts.at(1)), sandbox->filePath(parts.at(0))));
        } else {
            lay({entry});
        }
    }
    std::optional<QByteArray> runtime;
    if (runtimeLength) {
        const QString folder = padded(QStringLiteral("r"), runtimeLength);
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0700) == 0);
        runtime = QFile::encodeName(folder);
    }
    if (QTest::currentTestFailed())
        return;

    const ScopedEnvironmentVariable homeVariable("HOME", QFile::encodeName(home));
    const ScopedEnvironmentVariable cache("XDG_CACHE_HOME", std::nullopt);
    const ScopedEnvironmentVariable session("XDG_RUNTIME_DIR", runtime);
    const ScopedEnvironmentVariable tmpdir("TMPDIR", QFile::encodeName(temporary));

    std::string frontProblem;
    const QString front =
        QString::fromStdString(InstanceKey::privateRuntimeDirectory(&frontProblem));
    QString programProblem;
    const QString program = InstanceGuard::privateRuntimeDirectory(&programProblem);
    if (expected.isEmpty()) {
        const QString named =
            sandbox->filePath(QString(problemNames).replace(QLatin1Char('@'), shortFolder));
        QVERIFY2(front.isEmpty(), qPrintable(front));
        QVERIFY2(program.isEmpty(), qPrintable(program));
        QCOMPARE(programProblem, named + QStringLiteral(" is not a folder private to this user"));
        QCOMPARE(QString::fromStdString(frontProblem), programProblem);
        return;
    }
    QCOMPARE(front, sandbox->filePath(QString(expected).replace(QLatin1Char('@'), shortFolder)));
    QCOMPARE(program, front);
    QCOMPARE(modeOf(front), mode_t(0700));
    const QString socket = front + QLatin1Char('/') +
                           InstanceGuard::keyFor(QStringLiteral("settings.tsdat")) +
                           QStringLiteral(".socket");
    QVERIFY2(QFile::encodeName(socket).size() < 108, qPrintable(socket));
}

QTEST_GUILESS_MAIN(TestInstanceKey)
#include "tst_instancekey.moc"
