// Start at login: the autostart entry the File menu writes and removes,
// read back from the file each time the menu opens, and the text of the
// entry as the desktop reads it (checked with desktop-file-validate).
#include "app/autostart.h"
#include "app/mainwindow.h"
#include "support/testsupport.h"
#include "support/ui/windowtesting.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <optional>

#include <unistd.h>

namespace {

// Checks the start-at-login entry both through the File menu's actions and by calling the
// Autostart functions directly, comparing what ends up on disk byte for byte. Before each test,
// init points XDG_CONFIG_HOME at a folder in the sandbox, and cleanup ends that override. The menu
// tests store a configuration, open the window and then trigger actions, while entry() works out
// from the current directory which file belongs to the list. The _data functions supply the rows
// for the tests of the same name.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    // The marker text keeps a missing or unreadable file apart from an empty one, and a failed
    // comparison then prints it.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as failure. The QFile closes when the function returns, so the next
    // reader finds the complete bytes.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

} // namespace

class TestAutostart : public WindowTestCase
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void entryText_data();
    void entryText();
    void menuWritesAndRemovesTheEntryOfThisListOnly();
    void checksFollowTheFileOnDisk_data();
    void checksFollowTheFileOnDisk();
    void linkInTheEntrysPlaceIsReplacedNotFollowed();
    void failureIsToldAndLosesNothing_data();
    void failureIsToldAndLosesNothing();
    void entryFollowsTheListToANewKey_data();
    void entryFollowsTheListToANewKey();

private:
    // Looks an action up by object name. The result is null when no action has that name, and the
    // tests dereference it unchecked, so a renamed action has to be renamed here too.
    QAction *action(const char *name) const;
    // Opens the File menu as the user does, which reads the entry.
    void openFileMenu();
    // Computed anew at each call from the current directory, so it names this list's entry only
    // while the test runs in the list's folder. The file itself need not exist.
    QString entry() const
    {
        return Autostart::entryPath(QDir::current().filePath("settings.tsdat"));
    }

    // Only a path: init does not create the folder, so a test that puts something there first has
    // to make it with mkpath.
    QString configHome;
    // Optional because the override needs its value at construction and has to last from init to
    // cleanup, not as long as the test object.
    std::optional<ScopedEnvironmentVariable> configHomeVariable;
};

void TestAutostart::init()
{
    // Has to come first, as the sandbox used below belongs to the base class.
    WindowTestCase::init();
    // Never the user's own autostart folder.
    configHome = sandbox->filePath(QStringLiteral("config"));
    configHomeVariable.emplace("XDG_CONFIG_HOME", QFile::encodeName(configHome));
}

void TestAutostart::cleanup()
{
    // The base class cleans up while the variable still points into the sandbox, so nothing done
    // there can reach the real configuration folder.
    WindowTestCase::cleanup();
    configHomeVariable.reset();
}

QAction *TestAutostart::action(const char *name) const
{
    return window->findChild<QAction *>(QString::fromLatin1(name));
}

void TestAutostart::openFileMenu()
{
    auto *menu = window->findChild<QMenu *>(QStringLiteral("menuFile"));
    QVERIFY(menu);
    // Emitting the signal stands in for showing the menu. Directly connected slots have run when
    // this returns, so a test can check the actions on its next line.
    emit menu->aboutToShow();
}

// The first three columns are the arguments of Autostart::entryText. The columns exec and path are
// the values as they stand in the file, with its escapes, written here once more escaped as C++
// literals.
void TestAutostart::entryText_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("oneClick");
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QString>("path");

    QTest::newRow("plain") << "/usr/bin/tessaldrin"
                           << "/home/ann/lists" << false << "/usr/bin/tessaldrin --hidden"
                           << "/home/ann/lists";
    QTest::newRow("with the one-click launch")
        << "/usr/bin/tessaldrin"
        << "/home/ann" << true << "/usr/bin/tessaldrin --hidden -oneclick"
        << "/home/ann";
    // Reserved characters quote the argument; inside the quotes ", `, $
    // and \ take a backslash, and the string escape doubles every
    // backslash once more. A % is doubled so it is no field code.
    QTest::newRow("space") << "/opt/my apps/tessaldrin"
                           << "/home/ann/my lists" << false
                           << "\"/opt/my apps/tessaldrin\" --hidden"
                           << "/home/ann/my lists";
    // In the file the $ of the command reads \\$: quoting adds one backslash and the string escape
    // doubles it. The folder is no command line, so its $ stays bare.
    QTest::newRow("dollar, quote, backtick")
        << "/opt/$x\"`/tessaldrin"
        << "/srv/$HOME" << false << "\"/opt/\\\\$x\\\\\"\\\\`/tessaldrin\" --hidden"
        << "/srv/$HOME";
    // The command's single backslash becomes two by quoting and four by the string escape. The
    // folder gets the string escape alone and ends up with two.
    QTest::newRow("backslash") << "/opt/a\\b/tessaldrin"
                               << "/srv/a\\b" << false << "\"/opt/a\\\\\\\\b/tessaldrin\" --hidden"
                               << "/srv/a\\\\b";
    // Only Exec knows field codes, so the % is doubled there and left single in Path. It also does
    // not cause the command to be quoted.
    QTest::newRow("percent") << "/opt/100%/tessaldrin"
                             << "/srv/100%" << true << "/opt/100%%/tessaldrin --hidden -oneclick"
                             << "/srv/100%";
    // Written plainly, the space would be lost, since white space after the equals sign is not
    // part of the value.
    QTest::newRow("leading space in the folder")
        << "/usr/bin/tessaldrin"
        << " lists" << false << "/usr/bin/tessaldrin --hidden"
        << "\\slists";
    // Some readers drop white space at a line's end.
    QTest::newRow("spaces at the end of the folder")
        << "/usr/bin/tessaldrin"
        << "/srv/lists  " << false << "/usr/bin/tessaldrin --hidden"
        << "/srv/lists\\s\\s";
}

void TestAutostart::entryText()
{
    QFETCH(QString, command);
    QFETCH(QString, folder);
    QFETCH(bool, oneClick);
    QFETCH(QString, exec);
    QFETCH(QString, path);

    const QByteArray text = Autostart::entryText(command, folder, oneClick);
    // The whole text is pinned, including the order of the keys. The folder appears twice in its
    // escaped form, at the end of Comment and in Path.
    const QByteArray expected =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Tessaldrin\n"
        "Comment=Starts Tessaldrin in the tray with the list in " +
        (path.startsWith(QLatin1String("\\s")) ? QByteArray("\\slists") : path.toUtf8()) +
        "\n"
        "Icon=tessaldrin\n"
        "Exec=" +
        exec.toUtf8() +
        "\n"
        "Path=" +
        path.toUtf8() +
        "\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-Delay=5\n"
        "X-KDE-autostart-after=panel\n"
        "X-LXQt-Need-Tray=true\n";
    // Only a folder's leading space shows in the comment's middle as is.
    if (!folder.startsWith(u' '))
        QCOMPARE(text, expected);
    else
        QVERIFY2(text.contains("\nPath=\\slists\n"), text.constData());

    // The skip comes after the comparison, so the text is still checked on a machine without the
    // validator.
    if (QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty())
        QSKIP("desktop-file-validate is not installed (package desktop-file-utils)");
    // The validator also checks the file's name, which has to end in .desktop.
    const QString file = sandbox->filePath(QStringLiteral("entry.desktop"));
    QVERIFY(writeAll(file, text));
    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"), {file});
    QVERIFY(validate.waitForFinished(30000));
    const QByteArray said = validate.readAllStandardOutput() + validate.readAllStandardError();
    // Both the exit code and the output count. A mere warning passes as long as it does not
    // contain the word "error".
    QVERIFY2(validate.exitCode() == 0 && !said.contains("error"), said.constData());
}

void TestAutostart::menuWritesAndRemovesTheEntryOfThisListOnly()
{
    WindowTesting::storeConfiguration({});
    open();
    const QString autostart = configHome + QStringLiteral("/autostart");
    QVERIFY(QDir().mkpath(autostart));
    // A second program's entry in the same folder shows that switching off removes one file and
    // not the folder's contents.
    const QString neighbour = autostart + QStringLiteral("/other.desktop");
    QVERIFY(writeAll(neighbour, "[Desktop Entry]\nType=Application\nName=Other\nExec=other\n"));

    openFileMenu();
    QVERIFY(!action("actionStartAtLogin")->isChecked());
    QVERIFY(!action("actionLoginOneClick")->isEnabled());
    action("actionStartAtLogin")->trigger();
    QCOMPARE(readAll(entry()),
             Autostart::entryText(Autostart::commandPath(), QDir::currentPath(), false));
    // The comparison above takes its path from entry() itself. This ties that path to the
    // sandbox's autostart folder and to the expected prefix.
    QVERIFY(entry().startsWith(autostart + QStringLiteral("/tessaldrin-")));
    QVERIFY(action("actionLoginOneClick")->isEnabled());

    // The entry exists already, so this rewrites it; the text must then be the same but for the
    // one-click argument.
    action("actionLoginOneClick")->trigger();
    QCOMPARE(readAll(entry()),
             Autostart::entryText(Autostart::commandPath(), QDir::currentPath(), true));
    // Nothing left behind by the writing.
    QCOMPARE(QDir(autostart).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({"other.desktop", QFileInfo(entry()).fileName()}));

    action("actionStartAtLogin")->trigger();
    QVERIFY(!QFileInfo::exists(entry()));
    // Hidden files are listed too, so a leftover temporary file with a leading dot would show up
    // here.
    QCOMPARE(QDir(autostart).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({"other.desktop"}));
    QVERIFY(!action("actionLoginOneClick")->isEnabled());
}

void TestAutostart::checksFollowTheFileOnDisk_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("atLogin");
    QTest::addColumn<bool>("oneClick");

    // Empty bytes tell the test to delete the entry instead of writing one.
    QTest::newRow("removed by hand") << QByteArray() << false << false;
    QTest::newRow("one-click added by hand")
        << QByteArray("[Desktop Entry]\nType=Application\nName=T\nExec=tessaldrin --hidden "
                      "-oneclick\n")
        << true << true;
    QTest::newRow("switched off in the desktop's settings")
        << QByteArray("[Desktop Entry]\nType=Application\nName=T\nExec=tessaldrin --hidden\n"
                      "Hidden=true\n")
        << false << false;
    QTest::newRow("switched off in GNOME's settings")
        << QByteArray("[Desktop Entry]\nType=Application\nName=T\nExec=tessaldrin --hidden\n"
                      "X-GNOME-Autostart-enabled=false\n")
        << false << false;
    // Only the Exec in the [Desktop Entry] group counts. The -oneclick further down belongs to
    // another group and must not check the one-click box.
    QTest::newRow("an Exec of another group")
        << QByteArray("[Desktop Entry]\nType=Application\nName=T\nExec=tessaldrin --hidden\n"
                      "[Desktop Action X]\nExec=tessaldrin -oneclick\n")
        << true << false;
}

void TestAutostart::checksFollowTheFileOnDisk()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, atLogin);
    QFETCH(bool, oneClick);

    WindowTesting::storeConfiguration({});
    open();
    action("actionStartAtLogin")->trigger();
    action("actionLoginOneClick")->trigger();
    // Both boxes are on before the file is changed, so a row that expects false can pass only if
    // the menu took its state from the disk.
    QVERIFY(action("actionLoginOneClick")->isChecked());

    if (file.isEmpty())
        QVERIFY(QFile::remove(entry()));
    else
        QVERIFY(writeAll(entry(), file));
    openFileMenu();
    QCOMPARE(action("actionStartAtLogin")->isChecked(), atLogin);
    QCOMPARE(action("actionLoginOneClick")->isChecked(), oneClick);
}

void TestAutostart::linkInTheEntrysPlaceIsReplacedNotFollowed()
{
    WindowTesting::storeConfiguration({});
    open();
    // Nothing has written an entry yet, so the folder for the link has to be made first.
    QVERIFY(QDir().mkpath(QFileInfo(entry()).absolutePath()));
    const QString target = sandbox->filePath(QStringLiteral("someone-elses.txt"));
    QVERIFY(writeAll(target, "keep"));
    QVERIFY(QFile::link(target, entry()));

    action("actionStartAtLogin")->trigger();
    QCOMPARE(readAll(target), QByteArray("keep"));
    QVERIFY(!QFileInfo(entry()).isSymLink());
    QVERIFY(readAll(entry()).startsWith("[Desktop Entry]\n"));

    // QFile::link does not overwrite, so the entry written above has to go before the link can be
    // made again.
    QFile::remove(entry());
    QVERIFY(QFile::link(target, entry()));
    // setChecked changes the box without emitting triggered. With the box surely on, the trigger
    // below toggles it off and so asks for removal.
    action("actionStartAtLogin")->setChecked(true);
    action("actionStartAtLogin")->trigger();
    // exists() follows links and would also be false for a dangling one, so the link itself is
    // tested for separately.
    QVERIFY(!QFileInfo(entry()).isSymLink() && !QFileInfo::exists(entry()));
    QCOMPARE(readAll(target), QByteArray("keep"));
}

void TestAutostart::failureIsToldAndLosesNothing_data()
{
    QTest::addColumn<QString>("inTheWay");
    QTest::addColumn<bool>("turnOn");

    QTest::newRow("autostart is a file") << "autostart file" << true;
    QTest::newRow("a folder in the entry's place, on") << "entry folder" << true;
    QTest::newRow("a folder in the entry's place, off") << "entry folder" << false;
}

void TestAutostart::failureIsToldAndLosesNothing()
{
    QFETCH(QString, inTheWay);
    QFETCH(bool, turnOn);

    WindowTesting::storeConfiguration({});
    open();
    QString kept;
    // A regular file where the autostart folder belongs means that no entry can be created below
    // it.
    if (inTheWay == QLatin1String("autostart file")) {
        QVERIFY(QDir().mkpath(configHome));
        kept = configHome + QStringLiteral("/autostart");
        QVERIFY(writeAll(kept, "mine"));
    } else {
        // The folder in the entry's place is not empty, so it can be neither replaced by a file
        // nor removed as one. The file inside shows whether anything was lost.
        kept = entry() + QStringLiteral("/inside");
        QVERIFY(QDir().mkpath(entry()));
        QVERIFY(writeAll(kept, "mine"));
    }
    // Trigger toggles the box, so it starts at the opposite state: for turnOn true it is unchecked
    // here and checked by the trigger.
    action("actionStartAtLogin")->setChecked(!turnOn);

    // Has to exist before the trigger, which does not return while a modal message box waits for
    // an answer.
    ModalAnswerer answer(QMessageBox::staticMetaObject);
    action("actionStartAtLogin")->trigger();
    QCOMPARE(answer.count(), 1);
    QCOMPARE(answer.seen.first().title, QStringLiteral("Start at Login"));
    // Only the start of the message is compared, because the reason after the colon depends on
    // what failed.
    QVERIFY2(answer.seen.first().text.startsWith(
                 turnOn ? QStringLiteral("Tessaldrin could not be set to start at login: ")
                        : QStringLiteral("Tessaldrin could not be kept from starting at login: ")),
             qPrintable(answer.seen.first().text));
    QCOMPARE(readAll(kept), QByteArray("mine"));
    // Holds for all three rows: a failed switch-on must not leave the box checked, and a folder in
    // the entry's place does not count as an entry.
    QVERIFY(!action("actionStartAtLogin")->isChecked());
}

void TestAutostart::entryFollowsTheListToANewKey_data()
{
    QTest::addColumn<QString>("name");    // in the autostart folder; %1: the user id
    QTest::addColumn<QString>("folder");  // its Path=, below the sandbox; "": the list's
    QTest::addColumn<bool>("listHasOne"); // an entry under the list's own key too
    QTest::addColumn<bool>("link");
    QTest::addColumn<QString>("outcome"); // "moved", "removed" or "left"

    // The %1 becomes the current user's id in the test. The rest has the form of a generated name,
    // with sixteen hexadecimal digits as the key.
    const QString other = QStringLiteral("tessaldrin-%1-00000000000000ff.desktop");
    QTest::newRow("the list's under an old key")
        << other << QString() << false << false << QStringLiteral("moved");
    QTest::newRow("the list's twice")
        << other << QString() << true << false << QStringLiteral("removed");
    QTest::newRow("another folder's")
        << other << QStringLiteral("elsewhere") << false << false << QStringLiteral("left");
    QTest::newRow("another user's") << QStringLiteral("tessaldrin-4242-00000000000000ff.desktop")
                                    << QString() << false << false << QStringLiteral("left");
    // The user id is right but "mine" is no hexadecimal key, so the file is left alone although
    // its Path names the list's folder.
    QTest::newRow("a name not made by the program")
        << QStringLiteral("tessaldrin-%1-mine.desktop") << QString() << false << false
        << QStringLiteral("left");
    QTest::newRow("a link") << other << QString() << false << true << QStringLiteral("left");
    // Written by an older version, which did not escape the space at the
    // end: the folder is another one.
    QTest::newRow("a folder whose name ends in a space")
        << other << QStringLiteral("+ ") << false << false << QStringLiteral("left");
    // QString::trimmed strips a no-break space as well, so a reader that trims the value would
    // mistake this folder for the list's.
    QTest::newRow("a folder whose name ends in a no-break space")
        << other << QStringLiteral("+\u00a0") << false << false << QStringLiteral("left");
}

// The list's key names its folder by device and inode, and a reboot can
// change the device number: an entry under an old key that starts this
// folder's list is the list's, and is kept under the list's key (or goes,
// when the list has its own already), so the check box shows it and the
// session starts the list once. Entries of anything else stay as they are.
void TestAutostart::entryFollowsTheListToANewKey()
{
    QFETCH(QString, name);
    QFETCH(QString, folder);
    QFETCH(bool, listHasOne);
    QFETCH(bool, link);
    QFETCH(QString, outcome);

    const QString list = QDir::current().filePath(QStringLiteral("settings.tsdat"));
    const QString autostart = configHome + QStringLiteral("/autostart");
    QVERIFY(QDir().mkpath(autostart));
    const QString stray = autostart + QLatin1Char('/') + name.arg(::getuid());
    // "+..." names the list's folder with more at the end, written as is.
    const QByteArray text =
        folder.startsWith(u'+')
            ? "[Desktop Entry]\nType=Application\nName=Tessaldrin\nExec=tessaldrin --hidden "
              "-oneclick\nPath=" +
                  (QDir::currentPath() + folder.mid(1)).toUtf8() + '\n'
            : Autostart::entryText(
                  QStringLiteral("/usr/bin/tessaldrin"),
                  folder.isEmpty() ? QDir::currentPath() : sandbox->filePath(folder), true);
    // The linked file holds text that would otherwise count as the list's entry, so being a link
    // is the only reason to leave it.
    if (link) {
        QVERIFY(writeAll(sandbox->filePath(QStringLiteral("linked.desktop")), text));
        QVERIFY(QFile::link(sandbox->filePath(QStringLiteral("linked.desktop")), stray));
    } else {
        QVERIFY(writeAll(stray, text));
    }
    // Differs from the stray entry in the one-click argument, so the comparison at the end can
    // tell which of the two survived.
    const QByteArray own =
        Autostart::entryText(QStringLiteral("/usr/bin/tessaldrin"), QDir::currentPath(), false);
    if (listHasOne)
        QVERIFY(writeAll(entry(), own));

    // Called directly, without a window, so the result does not depend on the menu.
    Autostart::followList(list);

    // The second test catches a link even if its target is gone. For "moved" and "removed" alike,
    // nothing may remain under the old name.
    QCOMPARE(QFileInfo::exists(stray) || QFileInfo(stray).isSymLink(), outcome == "left");
    if (outcome == QLatin1String("moved")) {
        // The move keeps the entry's bytes, including its command and the one-click argument,
        // instead of writing a fresh text.
        QCOMPARE(readAll(entry()), text);
        QVERIFY(Autostart::read(list).oneClick);
    } else if (outcome == QLatin1String("removed")) {
        QCOMPARE(readAll(entry()), own);
    } else {
        // An entry that is not the list's must not lead to one being made under the list's key
        // either.
        QVERIFY(!QFileInfo::exists(entry()));
    }
}

// The tests open real widgets, so they need the application object this macro creates.
QTEST_MAIN(TestAutostart)
#include "tst_autostart.moc"
