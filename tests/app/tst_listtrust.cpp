// Who besides the user may change a list: ACL entries and other accounts
// that share the user's private group. Real accounts (useradd) and real
// ACLs (setfacl); the list is loaded by a child that runs as the account
// the list belongs to.
#include "stress/savedlist.h"
#include "support/sandbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs a command as root; its output goes into the failure message.
bool runCommand(const QStringList &command, QString *said = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(command.first(), command.mid(1));
    const bool ok = process.waitForFinished(30000) &&
                    process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (said)
        *said = QString::fromLocal8Bit(process.readAll()).trimmed();
    return ok;
}

// Accounts made for one test and removed when it ends, however it ends. The
// names are unique to this process and test, so a run beside another one,
// or after one that was killed, never meets them.
class ScopedAccounts
{
public:
    ScopedAccounts() = default;
    ScopedAccounts(const ScopedAccounts &) = delete;
    ScopedAccounts &operator=(const ScopedAccounts &) = delete;
    ~ScopedAccounts()
    {
        // The last made first: an account whose primary group is another's
        // private group keeps that group from being removed.
        for (auto name = names.crbegin(); name != names.crend(); ++name) {
            runCommand({QStringLiteral("userdel"), *name});
            if (getgrnam(QFile::encodeName(*name).constData()))
                runCommand({QStringLiteral("groupdel"), *name});
        }
    }

    // An account with a private group of its own, or, given primaryGroup,
    // one whose primary group is that; empty when useradd failed (then
    // *said says why).
    QString add(const QString &primaryGroup, QString *said)
    {
        static int made = 0;
        const QString name =
            QStringLiteral("tsttrust%1x%2").arg(QCoreApplication::applicationPid()).arg(++made);
        QStringList command{QStringLiteral("useradd"), QStringLiteral("--no-create-home"),
                            QStringLiteral("--shell"), QStringLiteral("/usr/sbin/nologin")};
        command += primaryGroup.isEmpty() ? QStringList{QStringLiteral("--user-group")}
                                          : QStringList{QStringLiteral("--no-user-group"),
                                                        QStringLiteral("--gid"), primaryGroup};
        if (!runCommand(command << name, said))
            return QString();
        names.append(name);
        return name;
    }

    // Removed before the test ends, to see the same files judged without it.
    bool remove(const QString &name)
    {
        if (!names.removeOne(name))
            return false;
        return runCommand({QStringLiteral("userdel"), name});
    }

private:
    QStringList names;
};

bool own(const QString &path, const QString &user, const QString &group, int mode)
{
    const passwd *pw = getpwnam(QFile::encodeName(user).constData());
    const struct group *gr = getgrnam(QFile::encodeName(group).constData());
    const QByteArray encoded = QFile::encodeName(path);
    return pw && gr && ::chown(encoded.constData(), pw->pw_uid, gr->gr_gid) == 0 &&
           ::chmod(encoded.constData(), mode_t(mode)) == 0;
}

} // namespace

class TestListTrust : public SandboxTestCase
{
    Q_OBJECT

private slots:
    void aclEntries_data();
    void aclEntries();
    void sharedPrivateGroup_data();
    void sharedPrivateGroup();

private:
    // The user's home folder, a folder in it and the list there, all the
    // user's own, with only the user able to write; the child that loads it
    // ready to run as the user. Paths below sandbox.
    bool setUpHome(const QString &user);
    // Loads the list in the child as user (HOME the home folder): the
    // state it found, e.g. "sound 1" or "refused 0", and what it said.
    QString loadAs(const QString &user, QString *said,
                   const QStringList &environment = QStringList());

    QString home() const { return sandbox->filePath(QStringLiteral("home")); }
    QString folder() const { return home() + QStringLiteral("/lists"); }
    QString list() const { return folder() + QStringLiteral("/settings.tsdat"); }
};

bool TestListTrust::setUpHome(const QString &user)
{
    const QString child = sandbox->filePath(QStringLiteral("configchild"));
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        writeConfig(stream, savedConfig(1));
    }
    return ::chmod(QFile::encodeName(sandbox->path()).constData(), 0755) == 0 &&
           QFile::copy(QStringLiteral(CONFIGCHILD_PATH), child) &&
           ::chmod(QFile::encodeName(child).constData(), 0755) == 0 && QDir().mkpath(folder()) &&
           TestSupport::writeFile(list(), bytes) && own(home(), user, user, 0755) &&
           own(folder(), user, user, 0755) && own(list(), user, user, 0600);
}

QString TestListTrust::loadAs(const QString &user, QString *said, const QStringList &environment)
{
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert(QStringLiteral("HOME"), home());
    for (const QString &assignment : environment)
        variables.insert(assignment.section(QLatin1Char('='), 0, 0),
                         assignment.section(QLatin1Char('='), 1));
    QProcess run;
    run.setProcessEnvironment(variables);
    run.setWorkingDirectory(folder());
    run.start(QStringLiteral("setpriv"),
              {QStringLiteral("--reuid=") + user, QStringLiteral("--regid=") + user,
               QStringLiteral("--clear-groups"), sandbox->filePath(QStringLiteral("configchild")),
               QStringLiteral("load")});
    if (!run.waitForFinished(30000)) {
        *said = run.errorString();
        return QString();
    }
    *said = QString::fromLocal8Bit(run.readAllStandardError()).trimmed();
    return QString::fromLocal8Bit(run.readAllStandardOutput()).trimmed();
}

void TestListTrust::aclEntries_data()
{
    // What gets the ACL: "list", its folder "lists", or "home", the user's
    // home folder above it. In the texts %1 stands for that path and %u for
    // the user, whose list it is; daemon and nobody stand for other people.
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("group");  // owning group of the target; empty: the user's own
    QTest::addColumn<int>("mode");       // of the target before the ACL is set
    QTest::addColumn<QString>("acl");    // as setfacl -m takes it
    QTest::addColumn<QString>("reason"); // empty: the list is used
    QTest::addColumn<QString>("fix");    // the command offered, run to see it work

    // The mode shows the ACL's mask as the group's bits, here rw- with the
    // user's private group: what the mode alone told let these in.
    QTest::newRow("list, another user may write")
        << "list"
        << "" << 0600 << "u:daemon:rw"
        << "it can be changed by other users (ACL entry user:daemon:rw-)"
        << "setfacl -x user:daemon %1";
    QTest::newRow("list, another group may write")
        << "list"
        << "" << 0600 << "g:daemon:rw"
        << "it can be changed by other users (ACL entry group:daemon:rw-)"
        << "setfacl -x group:daemon %1";
    QTest::newRow("list, several may write, one may only read")
        << "list"
        << "" << 0600 << "u:daemon:rw,u:nobody:r,g:daemon:rwx"
        << "it can be changed by other users (ACL entries user:daemon:rw-, group:daemon:rwx)"
        << "setfacl -x user:daemon,group:daemon %1";
    QTest::newRow("its folder, another user may write")
        << "lists"
        << "" << 0755 << "u:daemon:rwx"
        << "its folder %1 can be changed by other users (ACL entry user:daemon:rwx)"
        << "setfacl -x user:daemon %1";
    QTest::newRow("the home folder above it, another group may write")
        << "home"
        << "" << 0755 << "g:daemon:rwx"
        << "its folder %1 can be changed by other users (ACL entry group:daemon:rwx)"
        << "setfacl -x group:daemon %1";
    // The owning group's own entry decides, not the mask shown as its bits.
    QTest::newRow("list, owning group may write by its entry")
        << "list"
        << "daemon" << 0660 << "u:%u:rw"
        << "it can be changed by other users (mode 0660)"
        << "chmod go-w %1";

    // Used.
    QTest::newRow("list, the user's own entry") << "list"
                                                << "" << 0600 << "u:%u:rw"
                                                << ""
                                                << "";
    QTest::newRow("list, root's entry") << "list"
                                        << "" << 0600 << "u:root:rw"
                                        << ""
                                        << "";
    QTest::newRow("list, the user's private group named") << "list"
                                                          << "" << 0600 << "g:%u:rw"
                                                          << ""
                                                          << "";
    QTest::newRow("list, others may only read") << "list"
                                                << "" << 0600 << "u:daemon:r,g:daemon:r"
                                                << ""
                                                << "";
    QTest::newRow("list, the mask takes write away") << "list"
                                                     << "" << 0600 << "u:daemon:rw,m::r"
                                                     << ""
                                                     << "";
    QTest::newRow("list, owning group may only read, the mask is wider")
        << "list"
        << "daemon" << 0640 << "u:%u:rw"
        << ""
        << "";
    QTest::newRow("folder, a default ACL alone") << "lists"
                                                 << "" << 0755 << "d:u:daemon:rwx"
                                                 << ""
                                                 << "";
    // Others may add files to a sticky folder, never replace the user's.
    QTest::newRow("sticky folder, another user may write") << "lists"
                                                           << "" << 01755 << "u:daemon:rwx"
                                                           << ""
                                                           << "";
}

// An ACL entry that lets someone else write makes the list as unsafe as a
// mode that does: refused, naming the entry, with a command that removes
// it; the list is used once that command has run.
void TestListTrust::aclEntries()
{
    QFETCH(QString, target);
    QFETCH(QString, group);
    QFETCH(int, mode);
    QFETCH(QString, acl);
    QFETCH(QString, reason);
    QFETCH(QString, fix);

    if (geteuid() != 0)
        QSKIP("only root can make the accounts and files of other users this test needs");
    for (const char *tool : {"setpriv", "setfacl", "useradd"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool),
                                           {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                                            QStringLiteral("/sbin"), QStringLiteral("/bin")})
                .isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 is needed for this test").arg(tool)));
    }

    ScopedAccounts accounts;
    QString said;
    const QString user = accounts.add(QString(), &said);
    QVERIFY2(!user.isEmpty(), qPrintable(said));
    QVERIFY(setUpHome(user));

    const QString path = target == QLatin1String("list")    ? list()
                         : target == QLatin1String("lists") ? folder()
                                                            : home();
    QVERIFY(own(path, user, group.isEmpty() ? user : group, mode));
    if (!runCommand({QStringLiteral("setfacl"), QStringLiteral("-m"),
                     QString(acl).replace(QStringLiteral("%u"), user), path},
                    &said)) {
        if (said.contains(QLatin1String("not supported")))
            QSKIP(qPrintable(QStringLiteral("the file system of %1 has no ACLs: %2")
                                 .arg(sandbox->path(), said)));
        QFAIL(qPrintable(said));
    }

    const QString state = loadAs(user, &said);
    if (reason.isEmpty()) {
        QVERIFY2(state == QLatin1String("sound 1"), qPrintable(state + QLatin1Char(' ') + said));
        return;
    }
    QVERIFY2(state == QLatin1String("refused 0"), qPrintable(state + QLatin1Char(' ') + said));
    const QString command = QString(fix).replace(QStringLiteral("%1"), path);
    const QString message =
        QStringLiteral("Tessaldrin will not use %1: %2. If you trust it, run: %3")
            .arg(list(), QString(reason).replace(QStringLiteral("%1"), path), command);
    QVERIFY2(said.contains(message), qPrintable(said));

    QVERIFY2(runCommand({QStringLiteral("sh"), QStringLiteral("-c"), command}, &said),
             qPrintable(said));
    const QString fixed = loadAs(user, &said);
    QVERIFY2(fixed == QLatin1String("sound 1"), qPrintable(fixed + QLatin1Char(' ') + said));
}

void TestListTrust::sharedPrivateGroup_data()
{
    QTest::addColumn<QString>("target"); // "list" or "home"
    QTest::addColumn<bool>("sharer");    // another account has the user's group as primary group
    QTest::addColumn<bool>("unlisted");  // the user database cannot be listed
    QTest::addColumn<QString>("reason"); // %1 the target, %2 its group, %3 the other account

    QTest::newRow("list, another account's primary group")
        << "list" << true << false
        << "it can be changed by other users (mode 0660; its group %2 is also the primary group "
           "of %3)";
    QTest::newRow("home folder, another account's primary group")
        << "home" << true << false
        << "its folder %1 can be changed by other users (mode 0775; its group %2 is also the "
           "primary group of %3)";
    QTest::newRow("list, accounts cannot be listed")
        << "list" << false << true
        << "it can be changed by other users (mode 0660) unless its group %2 is yours alone, "
           "which cannot be told: the user database cannot be listed";
    QTest::newRow("list, the group the user's alone") << "list" << false << false << "";
}

// useradd -g puts an account into the user's private group without a word
// in the group's member list; group write is the user's alone only where
// no account has that group as its primary group, and where that cannot be
// known it is refused.
void TestListTrust::sharedPrivateGroup()
{
    QFETCH(QString, target);
    QFETCH(bool, sharer);
    QFETCH(bool, unlisted);
    QFETCH(QString, reason);

    if (geteuid() != 0)
        QSKIP("only root can make the accounts this test needs");
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QFAIL("setpriv (util-linux) is needed to load as another user");

    ScopedAccounts accounts;
    QString said;
    const QString user = accounts.add(QString(), &said);
    QVERIFY2(!user.isEmpty(), qPrintable(said));
    const QString other = sharer ? accounts.add(user, &said) : QString();
    QVERIFY2(!sharer || !other.isEmpty(), qPrintable(said));
    QVERIFY(setUpHome(user));
    // As umask 002 leaves them.
    const bool onList = target == QLatin1String("list");
    const QString path = onList ? list() : home();
    QVERIFY(own(path, user, user, onList ? 0660 : 0775));

    // A directory service that does not list its accounts, or fails to,
    // cannot be had here: the child gets a user database whose listing
    // fails.
    QStringList environment;
    if (unlisted) {
        environment << QStringLiteral("LD_PRELOAD=") + QStringLiteral(UNLISTEDUSERS_PATH)
                    << QStringLiteral("ASAN_OPTIONS=") + qEnvironmentVariable("ASAN_OPTIONS") +
                           QStringLiteral(":verify_asan_link_order=0");
    }
    const QString state = loadAs(user, &said, environment);
    if (reason.isEmpty()) {
        QVERIFY2(state == QLatin1String("sound 1"), qPrintable(state + QLatin1Char(' ') + said));
        return;
    }
    QVERIFY2(state == QLatin1String("refused 0"), qPrintable(state + QLatin1Char(' ') + said));
    const QString message = QStringLiteral("Tessaldrin will not use %1: %2. If you trust it, run: "
                                           "chmod go-w %3")
                                .arg(list(),
                                     QString(reason)
                                         .replace(QStringLiteral("%1"), path)
                                         .replace(QStringLiteral("%2"), user)
                                         .replace(QStringLiteral("%3"), other),
                                     path);
    QVERIFY2(said.contains(message), qPrintable(said));

    // Without the account that shares it, the group is the user's again.
    if (sharer) {
        QVERIFY(accounts.remove(other));
        const QString alone = loadAs(user, &said);
        QVERIFY2(alone == QLatin1String("sound 1"), qPrintable(alone + QLatin1Char(' ') + said));
    }
}

QTEST_GUILESS_MAIN(TestListTrust)
#include "tst_listtrust.moc"
