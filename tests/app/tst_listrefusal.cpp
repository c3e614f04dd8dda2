// The full program on a list that other users can change: it says why and
// how to fix it, and ends without starting anything or touching the list.
#include "support/sandbox.h"
#include "support/testsupport.h"

#include "app/instancekey.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Runs the built GUI program as a child process on lists it has to refuse, and checks its standard
// error, its exit code and that the sandbox stays as it was. One test covers lists that other
// users can write, through mode bits or an ACL; the other covers folder, link and state names that
// would be read as different names, and a working folder that is gone. The lists hold a single
// manual command that creates a mark file, so a start that went ahead would show. In both tests
// the sandbox is recorded after the last step of the setup and before the program starts; anything
// added in between would count as a change.
class TestListRefusal : public SandboxTestCase
{
    Q_OBJECT

private slots:
    void refusedListStartsNothing_data();
    void refusedListStartsNothing();
    void unkeptNamesActOnNothing_data();
    void unkeptNamesActOnNothing();
};

void TestListRefusal::refusedListStartsNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("acl"); // as setfacl -m takes it; empty: none
    // Each %1 stands for the path of the list, which is known only once the test has its sandbox
    // and is filled in there.
    QTest::addColumn<QString>("reason");
    QTest::newRow("one-click start, world-writable list")
        << QStringList{QStringLiteral("-oneclick")} << 0666 << QString()
        << QStringLiteral("it can be changed by other users (mode 0666). If you trust it, run: "
                          "chmod go-w %1");
    // In 0646 the group may only read; the write bit for others is enough by itself for the
    // refusal.
    QTest::newRow("plain start, list others may write")
        << QStringList() << 0646 << QString()
        << QStringLiteral("it can be changed by other users (mode 0646). If you trust it, run: "
                          "chmod go-w %1");
    // The mode shows the mask as the group's bits, with the user's own group.
    QTest::newRow("one-click start, another user may write through an ACL")
        << QStringList{QStringLiteral("-oneclick")} << 0600 << QStringLiteral("u:daemon:rw")
        << QStringLiteral("it can be changed by other users (ACL entry user:daemon:rw-). If you "
                          "trust it, run: setfacl -x user:daemon %1");
}

// Without a display the reason goes to standard error; one manual command
// would leave a mark, were anything started.
void TestListRefusal::refusedListStartsNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, mode);
    QFETCH(QString, acl);
    QFETCH(QString, reason);

    const QString list = configFilePath();
    const QString mark = sandbox->filePath(QStringLiteral("started"));
    TestSupport::storeConfiguration(
        {LaunchItem(QStringLiteral("mark"), QStringLiteral("touch ") + mark, ItemType::Command,
                    LaunchMethod::Manual, QString(), QTime())});
    // Set after storing, since storing writes the file. chmod() is not subject to the umask, so
    // the mode is exactly the row's.
    QCOMPARE(::chmod(QFile::encodeName(list).constData(), mode_t(mode)), 0);
    // The entry has to come after chmod(): on a file with an ACL the group bits of chmod() set the
    // mask, and 0600 would then take the write permission from daemon again. In this order setfacl
    // widens the mask to rw-, and the mode reads 0660.
    if (!acl.isEmpty()) {
        QProcess setfacl;
        setfacl.setProcessChannelMode(QProcess::MergedChannels);
        setfacl.start(QStringLiteral("setfacl"), {QStringLiteral("-m"), acl, list});
        QVERIFY2(setfacl.waitForFinished(30000), qPrintable(setfacl.errorString()));
        const QString setfaclSaid = QString::fromLocal8Bit(setfacl.readAll()).trimmed();
        // Only a file system without ACLs skips the row. The channels are merged so that this
        // complaint, written to standard error, can be read here; a setfacl that is not installed
        // has already failed the wait above.
        if (setfacl.exitStatus() != QProcess::NormalExit || setfacl.exitCode() != 0) {
            if (setfaclSaid.contains(QLatin1String("not supported")))
                QSKIP(qPrintable(QStringLiteral("no ACLs here: ") + setfaclSaid));
            QFAIL(qPrintable(setfaclSaid));
        }
    }
    const QByteArray stored = TestSupport::readFile(list);
    const QString runtime = sandbox->filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkdir(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner));
    // The runtime folder is made before this, so it belongs to the expected state. The listing
    // holds the names at the top of the sandbox and does not go into folders.
    const QStringList before =
        QDir(sandbox->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes as well: a platform such as offscreen would let Qt start its GUI
    // without any display, and the reason might then not be written to standard error.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(sandbox->path());
    program.start(QStringLiteral(TESSALDRIN_GUI_PATH), arguments);
    // A program that accepted the list, or waited in a dialog, would not end by itself and fails
    // here after 30 seconds.
    QVERIFY2(program.waitForFinished(30000), qPrintable(program.errorString()));
    const QString said = QString::fromLocal8Bit(program.readAllStandardError());

    // Checked before the exit code, which means something only if the process was not ended by a
    // crash.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() != 0, qPrintable(said));
    QVERIFY2(
        said.contains(QStringLiteral("Tessaldrin will not use %1: ").arg(list) + reason.arg(list)),
        qPrintable(said));
    // Compared as hex so that a difference in the binary list can be read in the test's output.
    QCOMPARE(TestSupport::readFile(list).toHex(), stored.toHex());
    QVERIFY(!QFile::exists(mark));
    QCOMPARE(
        QDir(sandbox->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        before);
}

namespace {

// Every entry below folder, with its size: what a start wrote shows.
QStringList everythingBelow(const QString &folder)
{
    QStringList found;
    // System brings in sockets, FIFOs and broken links too. Links to folders are listed but not
    // entered, as FollowSymlinks is not set.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        found << it.filePath() + QLatin1Char(' ') + QString::number(it.fileInfo().size());
    }
    // A directory is read in no promised order, so two listings can be compared only once sorted.
    found.sort();
    return found;
}

} // namespace

void TestListRefusal::unkeptNamesActOnNothing_data()
{
    // Names are bytes below the sandbox; "@" in a link's target stands for
    // the sandbox.
    QTest::addColumn<QByteArray>("folder");       // the working folder
    QTest::addColumn<QList<QByteArray>>("lists"); // each holding the marking list
    QTest::addColumn<QList<QByteArray>>("links"); // "link -> target"
    QTest::addColumn<QByteArray>("stateHome");    // empty: none set
    QTest::addColumn<bool>("folderGone");         // started in a folder removed meanwhile
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("said");

    const QStringList oneClick{QStringLiteral("-oneclick")};
    // Each list beside the name Qt would read it as: U+FFFD in place of
    // what is not UTF-8, a byte order mark at the start dropped.
    const QList<QByteArray> inFolderNotUtf8{"list\xff/settings.tsdat",
                                            "list\xef\xbf\xbd/settings.tsdat"};
    // The doubled backslash is meant: the message spells the byte out as the four characters \xff,
    // since it cannot be shown as text.
    const QString folderSaid = QStringLiteral(
        "Tessaldrin cannot use the folder %1/list\\xff: its name is not valid UTF-8, so the "
        "program would read and write a folder of another name.");
    // The byte 0xff occurs nowhere in valid UTF-8. Decoding turns it into U+FFFD, which is the
    // name of the second folder in the lists.
    QTest::newRow("one-click start in a folder not UTF-8")
        << QByteArray("list\xff") << inFolderNotUtf8 << QList<QByteArray>() << QByteArray() << false
        << oneClick << folderSaid;
    QTest::newRow("plain start in a folder not UTF-8")
        << QByteArray("list\xff") << inFolderNotUtf8 << QList<QByteArray>() << QByteArray() << false
        << QStringList() << folderSaid;
    // Here the working folder has a plain name, and so has the link; the bad byte stands only in
    // the link's target, so the program has to look at where the link leads.
    QTest::newRow("the list a link to a name not UTF-8")
        << QByteArray("plain")
        << QList<QByteArray>{"elsewhere\xfe/settings.tsdat", "elsewhere\xef\xbf\xbd/settings.tsdat"}
        << QList<QByteArray>{"plain/settings.tsdat -> @/elsewhere\xfe/settings.tsdat"}
        << QByteArray() << false << oneClick
        << QStringLiteral("Tessaldrin cannot use the list %1/plain/settings.tsdat: it is a link to "
                          "%1/elsewhere\\xfe/settings.tsdat, whose name is not valid UTF-8");
    // The target is relative, and the message shows it below the link's own folder, with the mark
    // kept as the character U+FEFF. In the literals the n of new ends the escape \xbf; a name
    // going on with a digit or a letter from a to f would be swallowed by it.
    QTest::newRow("the list a link to a name that begins with a byte order mark")
        << QByteArray("plain")
        << QList<QByteArray>{"plain/\xef\xbb\xbfnew.tsdat", "plain/new.tsdat"}
        << QList<QByteArray>{"plain/settings.tsdat -> \xef\xbb\xbfnew.tsdat"} << QByteArray()
        << false << oneClick
        << QStringLiteral("Tessaldrin cannot use the list %1/plain/settings.tsdat: it is a link to "
                          "%1/plain/") +
               QChar(0xfeff) + QStringLiteral("new.tsdat, whose name is not valid UTF-8");
    // Two links deep: settings.tsdat leads to folder/list, which looks harmless, and folder in
    // turn leads to d\xff. The bad name appears only when the folders on the way are resolved as
    // well, and the message gives the final path.
    QTest::newRow("the list reached through a folder link to a name not UTF-8")
        << QByteArray("plain") << QList<QByteArray>{"d\xff/list", "d\xef\xbf\xbd/list"}
        << QList<QByteArray>{"plain/folder -> @/d\xff", "plain/settings.tsdat -> folder/list"}
        << QByteArray() << false << oneClick
        << QStringLiteral("Tessaldrin cannot use the list %1/plain/settings.tsdat: it is a link to "
                          "%1/d\\xff/list, whose name is not valid UTF-8");
    // Folder and list are both usable in this row, so the refusal can come only from
    // XDG_STATE_HOME.
    QTest::newRow("state folder not UTF-8")
        << QByteArray("plain") << QList<QByteArray>{"plain/settings.tsdat"} << QList<QByteArray>()
        << QByteArray("state\xff") << false << oneClick
        << QStringLiteral("Tessaldrin cannot use XDG_STATE_HOME=%1/state\\xff: the name is not "
                          "valid UTF-8");
    // Qt would take the list to be /settings.tsdat.
    QTest::newRow("a working folder that is gone")
        << QByteArray("plain") << QList<QByteArray>{"plain/settings.tsdat"} << QList<QByteArray>()
        << QByteArray() << true << oneClick
        << QStringLiteral("Tessaldrin cannot tell which folder it was started in (%1)")
               .arg(QString::fromLocal8Bit(std::strerror(ENOENT)));
}

// Qt would read each of these names as another one. Beside each stands that
// other one, holding a list whose one item leaves a mark: acting on it would
// be acting on a list the user never named. The start says why and ends, and
// nothing in the sandbox changes.
void TestListRefusal::unkeptNamesActOnNothing()
{
    QFETCH(QByteArray, folder);
    QFETCH(QList<QByteArray>, lists);
    QFETCH(QList<QByteArray>, links);
    QFETCH(QByteArray, stateHome);
    QFETCH(bool, folderGone);
    QFETCH(QStringList, arguments);
    QFETCH(QString, said);

    const QString mark = sandbox->filePath(QStringLiteral("started"));
    TestSupport::storeConfiguration(
        {LaunchItem(QStringLiteral("mark"), QStringLiteral("touch ") + mark, ItemType::Command,
                    LaunchMethod::Manual, QString(), QTime())});
    // The list is stored the usual way just to get its bytes; the original is then removed, and
    // the copies below are the only lists in the sandbox.
    const QByteArray list = TestSupport::readFile(configFilePath());
    QVERIFY(QFile::remove(configFilePath()));
    // From here on paths are bytes handed to POSIX calls, because a QString cannot carry a name
    // that is not UTF-8.
    const QByteArray sandboxBytes = QFile::encodeName(sandbox->path());
    const QByteArray working = sandboxBytes + '/' + folder;
    QCOMPARE(::mkdir(working.constData(), 0700), 0);
    // The result of mkdir() is not checked, as the folder may be there already, for instance the
    // working folder. If it is really missing, open() fails on the next step.
    for (const QByteArray &name : lists) {
        const QByteArray path = sandboxBytes + '/' + name;
        ::mkdir(InstanceKey::folderOf(path.toStdString()).c_str(), 0700);
        // O_EXCL makes the row fail if two of its names end up as one file, for then there would
        // be no wrong list to be taken by mistake. Mode 0600 keeps the refusal for lists others
        // can write out of this test.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY2(fd >= 0, name.constData());
        QCOMPARE(::write(fd, list.constData(), size_t(list.size())), ssize_t(list.size()));
        ::close(fd);
    }
    for (const QByteArray &link : links) {
        // The 4 below is the length of " -> ". The entry "plain/folder -> @/d\xff" becomes a link
        // plain/folder in the sandbox that leads to d\xff in the sandbox.
        const qsizetype arrow = link.indexOf(" -> ");
        const QByteArray target = link.mid(arrow + 4).replace('@', sandboxBytes);
        QCOMPARE(::symlink(target.constData(), (sandboxBytes + '/' + link.left(arrow)).constData()),
                 0);
    }
    if (!stateHome.isEmpty()) {
        // Both folders are made, the one named by the bytes and the one Qt would read them as. A
        // start that used the wrong name would find a folder ready to write to, and the listing
        // would show what it wrote.
        QCOMPARE(::mkdir((sandboxBytes + '/' + stateHome).constData(), 0700), 0);
        QVERIFY(QDir().mkdir(QFile::decodeName(sandboxBytes + '/' + stateHome)));
    }
    const QString runtime = sandbox->filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkdir(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner));
    const QStringList before = everythingBelow(sandbox->path());
    // This path lies outside the sandbox and may exist on the machine, so it is compared with its
    // earlier state and not expected to be absent.
    const bool rootListBefore = QFileInfo::exists(QStringLiteral("/settings.tsdat"));

    // Turns each byte into a backslash and three octal digits, plain ASCII that passes through a
    // QString unharmed: "t\xff" becomes \164\377. The cast to uchar matters where char is signed,
    // since 0xff would otherwise be widened to a huge number.
    const auto octal = [](const QByteArray &bytes) {
        QByteArray escaped;
        for (const char c : bytes)
            escaped += '\\' + QByteArray::number(uint(uchar(c)), 8).rightJustified(3, '0');
        return QString::fromLatin1(escaped);
    };
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // XDG_STATE_HOME is removed too, so that a value from the user's session cannot reach the
    // program; the shell sets it for the row that needs it.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_STATE_HOME"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("FOLDER_BYTES"), octal(working));
    environment.insert(QStringLiteral("STATE_BYTES"),
                       stateHome.isEmpty() ? QString() : octal(sandboxBytes + '/' + stateHome));
    environment.insert(QStringLiteral("FOLDER_GONE"), folderGone ? QStringLiteral("1") : QString());
    // The shell enters the folder, sets the state folder if there is one and, for the row with the
    // missing folder, makes a folder, enters it and removes it from under itself, which leaves the
    // sandbox as listed. Its exec then replaces the shell, so exit code and standard error are
    // those of the program, whose path is $0 and whose arguments are $@.
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(sandbox->path());
    // Names that are not UTF-8 cannot be passed as QStrings: the shell makes
    // them from octal escapes.
    program.start(QStringLiteral("sh"),
                  QStringList{QStringLiteral("-c"),
                              QStringLiteral("cd \"$(printf \"$FOLDER_BYTES\")\" || exit 99\n"
                                             "if [ -n \"$STATE_BYTES\" ]; then\n"
                                             "  XDG_STATE_HOME=\"$(printf \"$STATE_BYTES\")\"\n"
                                             "  export XDG_STATE_HOME\n"
                                             "fi\n"
                                             "if [ -n \"$FOLDER_GONE\" ]; then\n"
                                             "  mkdir gone && cd gone && rmdir ../gone || exit 99\n"
                                             "fi\n"
                                             "unset FOLDER_BYTES STATE_BYTES FOLDER_GONE\n"
                                             "exec \"$0\" \"$@\"\n"),
                              QStringLiteral(TESSALDRIN_GUI_PATH)} +
                      arguments);
    QVERIFY2(program.waitForFinished(30000), qPrintable(program.errorString()));
    const QString stderrText = QString::fromUtf8(program.readAllStandardError());

    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    // 99 is the script's own code for a failed setup; without this check it would pass for a
    // refusal by the program.
    QVERIFY2(program.exitCode() != 0 && program.exitCode() != 99, qPrintable(stderrText));
    // The row with the missing folder has filled its %1 with the system's error text already;
    // arg() then finds no place left and returns the text unchanged.
    QVERIFY2(stderrText.contains(said.arg(sandbox->path())), qPrintable(stderrText));
    QVERIFY(!QFile::exists(mark));
    QCOMPARE(everythingBelow(sandbox->path()), before);
    QCOMPARE(QFileInfo::exists(QStringLiteral("/settings.tsdat")), rootListBefore);
}

// The test itself needs no display: the GUI runs in the child process, and a QCoreApplication is
// enough here.
QTEST_GUILESS_MAIN(TestListRefusal)
#include "tst_listrefusal.moc"
