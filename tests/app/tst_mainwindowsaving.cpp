// What the user is told when the list cannot be saved, and what becomes of
// the list then: the status bar, one tray notification per run of failures,
// a rescue file when closing, and the copy of a damaged list.
#include "app/mainwindow.h"
#include "support/testsupport.h"
#include "support/ui/windowtesting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

#include <cerrno>
#include <cstring>

using namespace WindowTesting;

namespace {

QString failureText(const QString &reason)
{
    return QStringLiteral("Could not save the list to %1: %2").arg(configFilePath(), reason);
}

const QString FolderInPlace = QStringLiteral("a folder is in its place");

// Saves fail while a folder stands where the list goes, whoever runs the test.
void blockSaving()
{
    QFile::remove(configFilePath());
    QVERIFY(QDir().mkdir(configFilePath()));
}

void unblockSaving()
{
    QVERIFY(QDir().rmdir(configFilePath()));
}

} // namespace

class TestMainWindowSaving : public WindowTestCase
{
    Q_OBJECT

private slots:
    void failedSavesAreShownOncePerRun();
    void failedCreationIsShown();
    void closingRescuesAnUnsavableList_data();
    void closingRescuesAnUnsavableList();
    void damagedListIsKeptAndShown();
    void listPathIsFixedAtStart_data();
    void listPathIsFixedAtStart();
    void unreadableListIsNeverReplaced();

private:
    void removeFirstRow();
    QString status() const { return window->statusBar()->currentMessage(); }
    QStringList notifications() const { return testWindow()->notificationTexts(); }
};

void TestMainWindowSaving::removeFirstRow()
{
    window->findChild<QTableView *>(QStringLiteral("launcherTable"))->selectRow(0);
    window->findChild<QPushButton *>(QStringLiteral("btnRemove"))->click();
}

void TestMainWindowSaving::failedSavesAreShownOncePerRun()
{
    storeConfiguration({manual("a"), manual("b"), manual("c"), manual("d")});
    open();
    QCOMPARE(status(), QString());
    QCOMPARE(notifications(), QStringList());

    blockSaving();
    removeFirstRow();
    // The change stays in the list; the user learns that it is not saved.
    QCOMPARE(titlesOf(list().items()), QStringList({"b", "c", "d"}));
    QCOMPARE(status(), failureText(FolderInPlace));
    QCOMPARE(notifications(), QStringList{failureText(FolderInPlace)});

    removeFirstRow();
    QCOMPARE(status(), failureText(FolderInPlace));
    QCOMPARE(notifications().size(), 1);

    unblockSaving();
    removeFirstRow();
    // Saved: what the removal says, no failure any more.
    QCOMPARE(status(), QStringLiteral("Removed 'c'"));
    QCOMPARE(notifications().size(), 1);
    QCOMPARE(titlesOf(storedConfiguration().launchList), QStringList{"d"});

    // A new run of failures is told anew.
    blockSaving();
    removeFirstRow();
    QCOMPARE(notifications().size(), 2);
    QCOMPARE(status(), failureText(FolderInPlace));
}

// The file cannot even be made: its link leads into a folder that does not
// exist.
void TestMainWindowSaving::failedCreationIsShown()
{
    QVERIFY(
        QFile::link(sandbox->filePath(QStringLiteral("gone/settings.tsdat")), configFilePath()));
    ModalAnswerer notice;
    open();
    QVERIFY(status().startsWith(QStringLiteral("Could not save the list to ") + configFilePath()));
    QCOMPARE(notice.classNames(), QStringList{"QMessageBox"});
}

void TestMainWindowSaving::closingRescuesAnUnsavableList_data()
{
    QTest::addColumn<bool>("saveFails");
    QTest::newRow("save fails") << true;
    QTest::newRow("save succeeds") << false;
}

void TestMainWindowSaving::closingRescuesAnUnsavableList()
{
    QFETCH(bool, saveFails);

    const QString dataHome = sandbox->filePath(QStringLiteral("data"));
    const QByteArray previousDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", previousDataHome); });

    storeConfiguration({manual("a"), manual("b")}, BrowserType::Firefox, "/usr/bin/firefox", 3);
    open()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QByteArray expected = configurationBytes(list().configuration());
    if (saveFails)
        blockSaving();

    ModalAnswerer boxes;
    const int code = execUntilExit([&] { window->close(); });
    QCOMPARE(code, 0);

    const QString rescueFolder = dataHome + QLatin1Char('/') + QCoreApplication::applicationName();
    if (!saveFails) {
        QCOMPARE(boxes.seen.size(), 0);
        QVERIFY(!QFileInfo::exists(rescueFolder));
        QCOMPARE(TestSupport::readFile(configFilePath()), expected);
        return;
    }
    const QStringList rescued =
        QDir(rescueFolder).entryList({QStringLiteral("settings-*.tsdat")}, QDir::Files);
    QCOMPARE(rescued.size(), 1);
    const QString rescuePath = rescueFolder + QLatin1Char('/') + rescued.first();
    QCOMPARE(TestSupport::readFile(rescuePath).toHex(), expected.toHex());
    // The list may hold secrets: the rescue is the user's alone.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFile::permissions(rescuePath) & others, QFileDevice::Permissions());

    // Told before the program ends, with both places named.
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen.first().title, QStringLiteral("Warning"));
    QVERIFY2(boxes.seen.first().text.startsWith(failureText(FolderInPlace)),
             qPrintable(boxes.seen.first().text));
    QVERIFY2(boxes.seen.first().text.contains(rescuePath), qPrintable(boxes.seen.first().text));
}

void TestMainWindowSaving::damagedListIsKeptAndShown()
{
    storeConfiguration({manual("a"), manual("b")});
    QByteArray damaged = TestSupport::readFile(configFilePath());
    damaged[3] = 3; // the count claims a third item that is not there
    QVERIFY(TestSupport::writeFile(configFilePath(), damaged));
    const QString backup = configFilePath() + QStringLiteral(".bak");

    ModalAnswerer notice; // the cut list lost its browser choice
    open();
    QCOMPARE(status(), QString());
    QVERIFY(!QFile::exists(backup));

    removeFirstRow();
    QCOMPARE(TestSupport::readFile(backup).toHex(), damaged.toHex());
    QCOMPARE(status(), QStringLiteral("The list in %1 could not be read completely; the damaged "
                                      "list was kept in %2")
                           .arg(configFilePath(), backup));
    QCOMPARE(notifications(), QStringList());
}

void TestMainWindowSaving::listPathIsFixedAtStart_data()
{
    QTest::addColumn<bool>("folderDeleted");
    QTest::newRow("working folder changed") << false;
    QTest::newRow("working folder deleted") << true;
}

// The list is the one in the working folder at start, wherever the working
// folder goes later; a list whose folder is gone cannot be saved, and says
// so, rather than landing somewhere else.
void TestMainWindowSaving::listPathIsFixedAtStart()
{
    QFETCH(bool, folderDeleted);

    const QString dataHome = sandbox->filePath(QStringLiteral("data"));
    const QByteArray previousDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    const QString work = sandbox->filePath(QStringLiteral("work"));
    const QString other = sandbox->filePath(QStringLiteral("other"));
    // The place saves went to once the working folder was gone.
    const QString root = QStringLiteral("/settings.tsdat");
    const bool rootListExisted = QFileInfo(root).exists() || QFileInfo(root).isSymLink();
    auto restore = qScopeGuard([&] {
        qputenv("XDG_DATA_HOME", previousDataHome);
        QDir::setCurrent(sandbox->path());
        if (!rootListExisted)
            QFile::remove(root);
    });
    QVERIFY(QDir().mkdir(work));
    QVERIFY(QDir().mkdir(other));
    QVERIFY(QDir::setCurrent(work));
    const QString list = work + QStringLiteral("/settings.tsdat");
    storeConfiguration({manual("a"), manual("b"), manual("c")});
    open()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    if (folderDeleted) {
        QVERIFY(QFile::remove(list));
        QVERIFY(QDir().rmdir(work));
    } else {
        QVERIFY(QDir::setCurrent(other));
    }
    removeFirstRow();

    QVERIFY(!QFileInfo(root).exists() || rootListExisted);
    QVERIFY(!QFileInfo::exists(other + QStringLiteral("/settings.tsdat")));
    if (!folderDeleted) {
        QCOMPARE(status(), QStringLiteral("Removed 'a'"));
        QDir::setCurrent(work);
        QCOMPARE(titlesOf(storedConfiguration().launchList), QStringList({"b", "c"}));
        return;
    }
    QVERIFY2(status().startsWith(QStringLiteral("Could not save the list to %1: ").arg(list)),
             qPrintable(status()));
    QCOMPARE(notifications().size(), 1);

    // Closing keeps the list in a rescue file and says where.
    ModalAnswerer boxes;
    QCOMPARE(execUntilExit([&] { window->close(); }), 0);
    const QString rescueFolder = dataHome + QLatin1Char('/') + QCoreApplication::applicationName();
    const QStringList rescued =
        QDir(rescueFolder).entryList({QStringLiteral("settings-*.tsdat")}, QDir::Files);
    QCOMPARE(rescued.size(), 1);
    QCOMPARE(boxes.seen.size(), 1);
    QVERIFY2(boxes.seen.first().text.contains(rescueFolder + QLatin1Char('/') + rescued.first()),
             qPrintable(boxes.seen.first().text));
}

// A list that is there but cannot be read is never replaced: here a link to
// a file whose every read fails with an I/O error (the reading process's own
// memory at address 0), which even root cannot read. The user is told, the
// link is left as it is, and closing rescues the list.
void TestMainWindowSaving::unreadableListIsNeverReplaced()
{
    const QString dataHome = sandbox->filePath(QStringLiteral("data"));
    const QByteArray previousDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", previousDataHome); });

    const QString memory = QStringLiteral("/proc/self/mem");
    QVERIFY(QFile::link(memory, configFilePath()));
    ModalAnswerer boxes;
    open()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    const QString failure =
        QStringLiteral("Could not read the list %1: %2; changes are not saved there")
            .arg(configFilePath(), QString::fromLocal8Bit(std::strerror(EIO)));
    QCOMPARE(status(), failure);
    QCOMPARE(list().items().size(), 0);

    list().insert(list().size(), manual("new"));
    QCOMPARE(execUntilExit([&] { window->close(); }), 0);
    QCOMPARE(QFileInfo(configFilePath()).symLinkTarget(), memory);
    QVERIFY(!QFileInfo::exists(configFilePath() + QStringLiteral(".bak")));

    const QString rescueFolder = dataHome + QLatin1Char('/') + QCoreApplication::applicationName();
    const QStringList rescued =
        QDir(rescueFolder).entryList({QStringLiteral("settings-*.tsdat")}, QDir::Files);
    QCOMPARE(rescued.size(), 1);
    QCOMPARE(TestSupport::readFile(rescueFolder + QLatin1Char('/') + rescued.first()).toHex(),
             configurationBytes(list().configuration()).toHex());
    QVERIFY(boxes.seen.size() >= 1);
    QVERIFY2(boxes.seen.last().text.startsWith(failure), qPrintable(boxes.seen.last().text));
}

QTEST_MAIN(TestMainWindowSaving)
#include "tst_mainwindowsaving.moc"
