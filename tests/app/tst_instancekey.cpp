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

namespace {

std::string local(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

QString frontKey(const QString &path)
{
    return QString::fromStdString(InstanceKey::keyFor(local(path)));
}

// Sets (or, given no value, unsets) an environment variable for as long as
// it lives.
class ScopedVariable
{
public:
    ScopedVariable(const char *variable, const std::optional<QByteArray> &value)
        : name(variable)
        , had(qEnvironmentVariableIsSet(variable))
        , previous(qgetenv(variable))
    {
        if (value)
            qputenv(variable, *value);
        else
            qunsetenv(variable);
    }
    ~ScopedVariable()
    {
        if (had)
            qputenv(name, previous);
        else
            qunsetenv(name);
    }
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
    const char *name;
    bool had;
    QByteArray previous;
};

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
    // The list asked about, relative to the sandbox, which is the working
    // folder; "@" stands for the sandbox's absolute path.
    QTest::addColumn<QString>("path");
    // Another name of the same list: it must have the same key.
    QTest::addColumn<QString>("sameList");
    // A different list: it must have another key.
    QTest::addColumn<QString>("otherList");
    // What happens to the layout while the program runs ("from => to" renames)
    // and the name the list goes by afterwards: its key stays.
    QTest::addColumn<QStringList>("later");
    QTest::addColumn<QString>("pathLater");

    QTest::newRow("relative, file not there yet") << QStringList() << "settings.tsdat"
                                                  << "@/settings.tsdat"
                                                  << "@/other.tsdat" << QStringList() << QString();
    QTest::newRow("relative, existing file")
        << QStringList{"settings.tsdat"} << "settings.tsdat"
        << "@/./settings.tsdat"
        << "@/sub/settings.tsdat" << QStringList() << QString();
    QTest::newRow("through ..") << QStringList{"a/b/", "a/settings.tsdat"}
                                << "a/b/../settings.tsdat"
                                << "@/a/settings.tsdat"
                                << "@/a/b/settings.tsdat" << QStringList() << QString();
    QTest::newRow("through a folder link")
        << QStringList{"real/", "real/settings.tsdat", "linked -> real"} << "linked/settings.tsdat"
        << "@/real/settings.tsdat"
        << "@/linked/other.tsdat" << QStringList() << QString();
    QTest::newRow("dangling link to a file not written yet")
        << QStringList{"store/", "settings.tsdat -> store/list.tsdat"} << "settings.tsdat"
        << "@/store/list.tsdat"
        << "@/store/settings.tsdat" << QStringList{"store/list.tsdat"} << "settings.tsdat";
    QTest::newRow("link chain") << QStringList{"x/", "y/", "x/final.tsdat",
                                               "y/middle -> ../x/final.tsdat",
                                               "settings.tsdat -> y/middle"}
                                << "settings.tsdat"
                                << "@/x/final.tsdat"
                                << "@/y/middle.tsdat" << QStringList() << QString();
    QTest::newRow("renamed folder")
        << QStringList{"before/", "before/settings.tsdat"} << "before/settings.tsdat"
        << "@/before/settings.tsdat"
        << "@/after/settings.tsdat" << QStringList{"before => after"} << "after/settings.tsdat";
    QTest::newRow("non-ASCII names")
        << QStringList{QStringLiteral("Ünïcødé 日本/"),
                       QStringLiteral("Ünïcødé 日本/liste ä.tsdat"),
                       QStringLiteral("ссылка -> Ünïcødé 日本")}
        << QStringLiteral("ссылка/liste ä.tsdat") << QStringLiteral("@/Ünïcødé 日本/liste ä.tsdat")
        << QStringLiteral("@/Ünïcødé 日本/liste a.tsdat") << QStringList() << QString();
}

// Both compute one key per list, however it is named, so a later start
// through the front finds the program that the full program started.
void TestInstanceKey::frontAndProgramAgree()
{
    QFETCH(QStringList, layout);
    QFETCH(QString, path);
    QFETCH(QString, sameList);
    QFETCH(QString, otherList);
    QFETCH(QStringList, later);
    QFETCH(QString, pathLater);

    lay(layout);
    if (QTest::currentTestFailed())
        return;
    const auto named = [this](QString name) {
        return name.replace(QLatin1Char('@'), sandbox->path());
    };

    const QString key = frontKey(path);
    QVERIFY2(QRegularExpression(QStringLiteral("^tessaldrin-%1-[0-9a-f]{16}$").arg(::getuid()))
                 .match(key)
                 .hasMatch(),
             qPrintable(key));
    QCOMPARE(InstanceGuard::keyFor(path), key);
    QCOMPARE(frontKey(named(sameList)), key);
    QCOMPARE(InstanceGuard::keyFor(named(sameList)), key);
    QVERIFY(frontKey(named(otherList)) != key);

    for (const QString &change : later) {
        const qsizetype arrow = change.indexOf(QLatin1String(" => "));
        if (arrow >= 0)
            QVERIFY(QDir(sandbox->path()).rename(change.left(arrow), change.mid(arrow + 4)));
        else
            lay({change});
    }
    if (!pathLater.isEmpty()) {
        QCOMPARE(frontKey(pathLater), key);
        QCOMPARE(InstanceGuard::keyFor(pathLater), key);
    }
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

    const ScopedVariable home("HOME", QFile::encodeName(sandbox->filePath(QStringLiteral("home"))));
    const ScopedVariable cache("XDG_CACHE_HOME", std::nullopt);
    const ScopedVariable session("XDG_RUNTIME_DIR",
                                 runtime.isEmpty() ? std::optional<QByteArray>()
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

    const ScopedVariable homeVariable("HOME", QFile::encodeName(home));
    const ScopedVariable cache("XDG_CACHE_HOME", std::nullopt);
    const ScopedVariable session("XDG_RUNTIME_DIR", runtime);
    const ScopedVariable tmpdir("TMPDIR", QFile::encodeName(temporary));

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
