// What the user is told when the list cannot be saved, and what becomes of
// the list then: the status bar, one tray notification per run of failures,
// a rescue file when closing, and the copy of a damaged list.
#include "app/mainwindow.h"
#include "support/testsupport.h"
#include "support/ui/windowtesting.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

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
    QCOMPARE(titlesOf(AppConfig.launchList), QStringList({"b", "c", "d"}));
    QCOMPARE(status(), failureText(FolderInPlace));
    QCOMPARE(notifications(), QStringList{failureText(FolderInPlace)});

    removeFirstRow();
    QCOMPARE(status(), failureText(FolderInPlace));
    QCOMPARE(notifications().size(), 1);

    unblockSaving();
    removeFirstRow();
    QCOMPARE(status(), QString());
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
    const QByteArray expected = configurationBytes();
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

QTEST_MAIN(TestMainWindowSaving)
#include "tst_mainwindowsaving.moc"
