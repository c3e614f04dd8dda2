// The main window handing over to the other parts of the program: the add
// dialog, the settings dialog, the one-click run (from the command line, the
// button and the tray) and the update check.
#include "app/launchertablemodel.h"
#include "app/mainwindow.h"
#include "app/updatecheck.h"
#include "forms/adddialog.h"
#include "support/httptestserver.h"
#include "support/recordingplatform.h"
#include "support/ui/formtesting.h"
#include "support/ui/windowtesting.h"
#include "web/quellmarkupdater.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTcpServer>
#include <QTest>
#include <QTimeEdit>

#include <memory>

#include <sys/stat.h>

using namespace WindowTesting;
using FormTesting::child;

namespace {

// The main window's title is expected to be exactly this, and the tray tool tip starts with it,
// followed by a line break and the item count. The version macro has to expand to a string
// literal, because it is joined to the text before it at compile time.
const QString Title = QStringLiteral("Tessaldrin v" TESSALDRIN_VERSION);

// What the test types into the add dialog.
struct AddInput
{
    QString title;
    QString location;
    QString args;
    QTime scheduledAt; // null: manual
    // Chooses the button only: with false the fields are still filled in before Cancel is pressed,
    // so a cancelled dialog has real input to discard.
    bool accept = true;
};

// Fills each add dialog that comes up with the next input and records the
// label that names the item's kind.
class AddDialogDriver
{
public:
    // The driver has to exist before the click that opens a dialog, since the tests read its
    // results as soon as that click returns. Inputs are used up in order, one for each add dialog.
    explicit AddDialogDriver(QList<AddInput> queued)
        : inputs(std::move(queued))
        , watcher([this](QWidget *modal) { fill(modal); })
    {}

    QStringList labels;
    // Stays empty as long as each modal was an add dialog with an input waiting for it; otherwise
    // it holds the class name of the widget that was not expected.
    QStringList problems;
    ModalAnswerer &modals() { return watcher; }

private:
    // Handles one modal from start to finish: it takes the next input, notes the label, fills the
    // fields and presses a button. The item's kind is not part of the input, as it depends on
    // which button of the main window opened the dialog.
    void fill(QWidget *modal)
    {
        // Covers two cases: a modal of another class, and an add dialog that comes up after the
        // inputs have run out. It is dismissed so that the test can go on and report the problem
        // in a comparison.
        if (!qobject_cast<AddDialog *>(modal) || inputs.isEmpty()) {
            problems.append(QStringLiteral("unexpected ") + modal->metaObject()->className());
            ModalAnswerer::dismiss(modal);
            return;
        }
        const AddInput input = inputs.takeFirst();
        auto *label = child<QLabel>(*modal, "lblLocation");
        auto *title = child<QLineEdit>(*modal, "txtTitle");
        auto *location = child<QLineEdit>(*modal, "txtLocation");
        auto *args = child<QLineEdit>(*modal, "txtArgs");
        auto *scheduled = child<QRadioButton>(*modal, "radioScheduledLaunch");
        auto *start = child<QTimeEdit>(*modal, "timeStartScheduled");
        auto *buttons = child<QDialogButtonBox>(*modal, "buttonBox");

        labels.append(FormTesting::plainText(label->text()));
        title->setText(input.title);
        location->setText(input.location);
        // setText() would work on a disabled field too and put in text that no user could type.
        // Skipping it lets a test offer "--fast" for each kind and still expect empty arguments
        // where the dialog does not take them.
        if (args->isEnabled())
            args->setText(input.args);
        // A null time is not valid, so a manual item leaves the dialog's launch choice as it came
        // up. The radio button is clicked rather than checked by code, so that its clicked signal
        // goes out as it would for a user, and the time is set after that.
        if (input.scheduledAt.isValid()) {
            scheduled->click();
            start->setTime(input.scheduledAt);
        }
        buttons->button(input.accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    }

    // Declared before the watcher, whose callback uses it: members are built in this order and
    // destroyed in reverse, so the list is there for as long as the watcher is.
    QList<AddInput> inputs;
    ModalAnswerer watcher;
};

} // namespace

// Qt Test runs the private slots as tests and feeds each one from the slot of the same name ending
// in _data, once per row. The window and the configuration helpers are inherited; a test stores a
// configuration first and then opens the window that reads it.
class TestMainWindowCommands : public WindowTestCase
{
    Q_OBJECT

private slots:

    void addThroughEachButton_data();
    void addThroughEachButton();
    void addsNothing_data();
    void addsNothing();
    void toolTipFollowsAddsAndRemoves();
    void cancelledSettingsStillSave();
    void oneClickModeStartsManualItems();
    void noticeComesBeforeOneClickRun();
    void oneClickButtonReportsWhenRunIsOver();
    void trayStartsOneClickRun();
    void updateCheckStatus_data();
    void updateCheckStatus();
    void updateCheckThatCannotLoad_data();
    void updateCheckThatCannotLoad();
    void savesOncePerChangeOfTheList_data();
    void savesOncePerChangeOfTheList();

private:
    QPushButton *button(const char *name) const;
};

QPushButton *TestMainWindowCommands::button(const char *name) const
{
    // Searches the whole widget tree by object name and gives null if there is no such button.
    // Callers click the result unchecked, so the names must match those in the window's form, and
    // the window must be open.
    return window->findChild<QPushButton *>(QLatin1String(name));
}

void TestMainWindowCommands::addThroughEachButton_data()
{
    QTest::addColumn<QString>("buttonName");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("args");  // what reaches the item
    QTest::addColumn<QTime>("startAt"); // null: manual
    QTest::addColumn<QString>("location");

    // The test types "--fast" in every row, but only the program rows expect it to arrive.
    QTest::newRow("program") << "btnAddProgram"
                             << "Program:" << int(ItemType::Program) << "--fast" << QTime()
                             << "/usr/bin/editor";
    QTest::newRow("file") << "btnAddFile"
                          << "File:" << int(ItemType::File) << "" << QTime()
                          << "/home/me/notes.txt";
    QTest::newRow("command") << "btnAddCommand"
                             << "Command:" << int(ItemType::Command) << "" << QTime()
                             << "echo hello";
    QTest::newRow("website") << "btnAddWebsite"
                             << "Website/URL:" << int(ItemType::Website) << "" << QTime()
                             << "https://example.org/";
    // The one row with a time: it makes the test choose the scheduled launch, and the table is
    // then expected to show 08:15:00.
    QTest::newRow("scheduled program")
        << "btnAddProgram"
        << "Program:" << int(ItemType::Program) << "--fast" << QTime(8, 15) << "/usr/bin/backup";
    // Only title and location together make a duplicate.
    QTest::newRow("location of an entry, other title")
        << "btnAddFile"
        << "File:" << int(ItemType::File) << "" << QTime() << "/opt/x";
}

void TestMainWindowCommands::addThroughEachButton()
{
    QFETCH(QString, buttonName);
    QFETCH(QString, label);
    QFETCH(int, type);
    QFETCH(QString, args);
    QFETCH(QTime, startAt);
    QFETCH(QString, location);

    // Two entries are there beforehand so that the new one's place can be told: put in front it
    // gives "New one", "x", "y", while appended it would come last.
    storeConfiguration({manual("x"), manual("y")});
    open();
    AddDialogDriver driver({{"New one", location, "--fast", startAt}});

    auto *tray = window->findChild<QSystemTrayIcon *>();
    // Notes what the file and the tool tip hold at the moment the window announces a changed list,
    // which is what the order checks at the end rely on.
    ListUpdateWatch notified(window.get());

    button(qPrintable(buttonName))->click();

    QCOMPARE(driver.problems, QStringList());
    QCOMPARE(driver.labels, QStringList{label});
    const LaunchItem expected(QStringLiteral("New one"), location, ItemType(type),
                              startAt.isValid() ? LaunchMethod::Scheduled : LaunchMethod::Manual,
                              args, startAt);

    // First row of the table, first record of the file.
    auto *model = window->findChild<QTableView *>()->model();
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->index(0, 0).data().toString(), expected.title);
    QCOMPARE(model->index(0, 1).data().toString(), expected.location);
    // The start time column is empty for a manual item. For a scheduled one it uses QTime's
    // default text form, which includes the seconds.
    QCOMPARE(model->index(0, 5).data().toString(), startAt.isValid() ? startAt.toString() : "");
    const QList<LaunchItem> stored = storedConfiguration().launchList;
    QCOMPARE(titlesOf(stored), QStringList({"New one", "x", "y"}));
    const LaunchItem &first = stored.first();
    QCOMPARE(first.location, expected.location);
    QCOMPARE(first.type, expected.type);
    QCOMPARE(first.method, expected.method);
    QCOMPARE(first.args, expected.args);
    // A manual item has no start time of its own, so the stored value is compared for scheduled
    // items only.
    if (startAt.isValid())
        QCOMPARE(first.startTime, expected.startTime);

    // Saved, then the schedule told, then the tool tip.
    QCOMPARE(notified.storedTitles, (QList<QStringList>{{"New one", "x", "y"}}));
    // At the signal the tip still counts 2 items while the file already has three titles; after
    // the click it counts 3. Together these show that the save comes before the signal and the tip
    // after it.
    QCOMPARE(notified.toolTips, QStringList{Title + "\n2 items"});
    QCOMPARE(tray->toolTip(), Title + "\n3 items");
}

void TestMainWindowCommands::addsNothing_data()
{
    QTest::addColumn<QString>("buttonName");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("location");
    QTest::addColumn<bool>("accept");

    QTest::newRow("cancelled") << "btnAddProgram"
                               << "fresh"
                               << "/opt/fresh" << false;
    // The stored "x" is turned into a file entry by the test, and this row offers it as a program
    // with other arguments. Title and location are still the same, so it must be refused.
    QTest::newRow("duplicate of the first entry, other type and args") << "btnAddProgram"
                                                                       << "x"
                                                                       << "/opt/x" << true;
    QTest::newRow("duplicate of the last entry, other type") << "btnAddWebsite"
                                                             << "z"
                                                             << "/opt/z" << true;
    QTest::newRow("empty location") << "btnAddCommand"
                                    << "nothing"
                                    << "" << true;
}

void TestMainWindowCommands::addsNothing()
{
    QFETCH(QString, buttonName);
    QFETCH(QString, title);
    QFETCH(QString, location);
    QFETCH(bool, accept);

    // The type differs from what the program button would create, so the later check of the first
    // item's type shows that a refused duplicate has not overwritten the entry.
    LaunchItem first = manual("x");
    first.type = ItemType::File;
    storeConfiguration({first, manual("y"), manual("z")});
    open();
    // With the file gone after opening, any save would bring it back, so its absence at the end
    // proves that nothing was written.
    QVERIFY(QFile::remove(configFilePath()));
    AddDialogDriver driver({{title, location, "--other", QTime(), accept}});
    QSignalSpy notified(window.get(), &MainWindow::notifyItemListUpdate);

    button(qPrintable(buttonName))->click();

    QCOMPARE(driver.modals().classNames(), QStringList{"AddDialog"});
    QCOMPARE(driver.labels.size(), 1); // the dialog was really filled in
    QCOMPARE(titlesOf(list().items()), QStringList({"x", "y", "z"}));
    QCOMPARE(list().items().first().type, ItemType::File);
    QCOMPARE(window->findChild<QTableView *>()->model()->rowCount(), 3);
    QVERIFY(!QFile::exists(configFilePath()));
    QCOMPARE(notified.size(), 0);
    QCOMPARE(window->findChild<QSystemTrayIcon *>()->toolTip(), Title + "\n3 items");
    QCOMPARE(window->windowTitle(), Title);
}

void TestMainWindowCommands::toolTipFollowsAddsAndRemoves()
{
    storeConfiguration({});
    open();
    auto *tray = window->findChild<QSystemTrayIcon *>();
    auto *table = window->findChild<QTableView *>();
    QCOMPARE(tray->toolTip(), Title + "\n0 items");

    // One input for each of the two clicks below. New items go to the front, so after both the
    // list reads "b", "a".
    AddDialogDriver driver({{"a", "/opt/a", "", QTime()}, {"b", "/opt/b", "", QTime()}});
    button("btnAddProgram")->click();
    QCOMPARE(tray->toolTip(), Title + "\n1 item");
    button("btnAddFile")->click();
    QCOMPARE(tray->toolTip(), Title + "\n2 items");
    QCOMPARE(titlesOf(list().items()), QStringList({"b", "a"}));

    // Row 1 is "a", the item added first. Removing it leaves "b" in row 0, which the second
    // removal takes.
    table->selectRow(1);
    button("btnRemove")->click();
    QCOMPARE(tray->toolTip(), Title + "\n1 item");
    QCOMPARE(titlesOf(storedConfiguration().launchList), QStringList{"b"});
    table->selectRow(0);
    button("btnRemove")->click();
    QCOMPARE(tray->toolTip(), Title + "\n0 items");
    QCOMPARE(storedConfiguration().launchList.size(), 0);
}

void TestMainWindowCommands::cancelledSettingsStillSave()
{
    // Browser, path and pause are all given, so a save that lost or changed one of them would
    // differ from the expected bytes.
    storeConfiguration({manual("a")}, BrowserType::InternetExplorer, "C:/ie/iexplore.exe", 4);
    open();
    // Taken from the configuration in memory before the file is removed. The file found later can
    // then only come from a save after the dialog, and it must match byte for byte.
    const QByteArray expected = configurationBytes(list().configuration());
    QVERIFY(QFile::remove(configFilePath()));
    QSignalSpy notified(window.get(), &MainWindow::notifyItemListUpdate);

    ModalAnswerer watcher; // rejects the dialog
    window->findChild<QAction *>(QStringLiteral("actionSettings"))->trigger();

    QCOMPARE(watcher.classNames(), QStringList{"SettingsDialog"});
    QCOMPARE(TestSupport::readFile(configFilePath()), expected);
    // The list itself has not changed, so the save must not be announced as a list update.
    QCOMPARE(notified.size(), 0);
}

void TestMainWindowCommands::oneClickModeStartsManualItems()
{
    const QString browser = QStringLiteral("/opt/browser/firefox");
    // The scheduled item stands between two manual ones: exactly two starts, in list order, show
    // that it was passed over and did not end the run.
    storeConfiguration({manual("first"),
                        LaunchItem("timed", "/opt/timed", ItemType::Program,
                                   LaunchMethod::Scheduled, "", QTime(3, 0)),
                        manual("https://example.org/", ItemType::Website)},
                       BrowserType::Firefox, browser);
    // Has to be in place before the window opens, because in one-click mode the programs are
    // started while it opens.
    RecordingPlatform platform;
    openPlain(true);
    // Copied before the event loop is entered, so both starts must have happened by the time
    // openPlain() returns. After that the program is expected to end with exit code 0.
    const QList<RecordingPlatform::Call> calls = platform.calls();
    QCOMPARE(execUntilExit([] {}), 0);

    QStringList started;
    for (const RecordingPlatform::Call &call : calls)
        started.append(call.program + QLatin1Char(' ') + call.arguments.join(QLatin1Char(' ')));
    QCOMPARE(started.size(), 2);
    QVERIFY2(started.at(0).startsWith("/opt/first"), qPrintable(started.join('|')));
    // The website goes to the configured browser as the program, with the address among its
    // arguments.
    QVERIFY2(started.at(1).startsWith(browser) && started.at(1).contains("https://example.org/"),
             qPrintable(started.join('|')));
}

void TestMainWindowCommands::noticeComesBeforeOneClickRun()
{
    // A configuration without a browser is what makes the notice appear.
    storeConfiguration({manual("first")}, BrowserType::NoBrowser);
    RecordingPlatform platform;
    // Minus one means that the notice never came up, which keeps that case apart from a notice
    // with 0 starts before it.
    qsizetype startsAtNotice = -1;
    ModalAnswerer watcher([&](QWidget *modal) {
        startsAtNotice = platform.calls().size();
        ModalAnswerer::dismiss(modal);
    });
    openPlain(true);
    // Compared with the count taken inside the notice: 0 there and 1 here place the only start
    // after the notice was dismissed.
    const qsizetype startsAfter = platform.calls().size();
    QCOMPARE(execUntilExit([] {}), 0);

    QCOMPARE(watcher.seen.size(), 1);
    QCOMPARE(watcher.seen.first().title, QStringLiteral("Notice"));
    QCOMPARE(startsAtNotice, 0);
    QCOMPARE(startsAfter, 1);
}

void TestMainWindowCommands::oneClickButtonReportsWhenRunIsOver()
{
    // The last argument is the pause after each item, here one second, which the final check
    // measures.
    storeConfiguration({manual("first"), manual("second")}, BrowserType::Firefox, QString(), 1);
    open();
    RecordingPlatform platform;
    QElapsedTimer clock; // runs alongside the recorder's own clock
    clock.start();

    // A snapshot for each status message: how many programs had been started by then, and how many
    // milliseconds had passed since the last start, or -1 if there was none.
    struct Moment
    {
        QString message;
        qsizetype starts;
        qint64 sinceLastStart;
    };
    QList<Moment> moments;
    connect(window->statusBar(), &QStatusBar::messageChanged, this, [&](const QString &message) {
        const QList<RecordingPlatform::Call> calls = platform.calls();
        moments.append(
            {message, calls.size(), calls.isEmpty() ? -1 : clock.elapsed() - calls.last().atMs});
    });

    // The click returns only when the run is over, so all the messages can be checked right after
    // it without waiting.
    button("btnOneClickLaunch")->click();

    // Each item is told as it comes, before it starts.
    QCOMPARE(moments.size(), 3);
    QCOMPARE(moments.at(0).message, QStringLiteral("Starting 1 of 2: first"));
    QCOMPARE(moments.at(0).starts, 0);
    QCOMPARE(moments.at(1).message, QStringLiteral("Starting 2 of 2: second"));
    QCOMPARE(moments.at(1).starts, 1);
    QCOMPARE(moments.last().message, QStringLiteral("One-click launch activated!"));
    QCOMPARE(moments.last().starts, 2);
    // The last item's pause of one second is over before the message.
    QVERIFY2(moments.last().sinceLastStart >= 900,
             qPrintable(QString::number(moments.last().sinceLastStart)));
}

void TestMainWindowCommands::trayStartsOneClickRun()
{
    storeConfiguration({manual("only"), LaunchItem("later", "/opt/later", ItemType::Program,
                                                   LaunchMethod::Scheduled, "", QTime(4, 0))});
    open();
    RecordingPlatform platform;

    // The one-click entry is expected to be the first in the tray menu; moving it makes the text
    // check below fail.
    QAction *entry = window->findChild<QMenu *>(QStringLiteral("trayMenu"))->actions().value(0);
    QCOMPARE(FormTesting::plainText(entry->text()), QStringLiteral("One-click launch"));
    entry->trigger();

    QCOMPARE(platform.calls().size(), 1);
    QCOMPARE(platform.calls().first().program, QStringLiteral("/opt/only"));
    // A run from the tray leaves the status bar empty, whereas a run from the button ends with a
    // message there.
    QCOMPARE(window->statusBar()->currentMessage(), QString());
}

void TestMainWindowCommands::updateCheckStatus_data()
{
    QTest::addColumn<bool>("serverUp");

    QTest::newRow("server answers 404") << true;
    QTest::newRow("server down") << false;
}

void TestMainWindowCommands::updateCheckStatus()
{
    QFETCH(bool, serverUp);

    storeConfiguration({});
    open();

    HttpTestServer server; // answers 404
    QVERIFY(server.listen());
    // Records what the status bar shows when the request reaches the server, which proves that the
    // message is set before the network is used.
    QStringList messagesAtRequest;
    connect(&server, &HttpTestServer::requestReceived, this,
            [&] { messagesAtRequest.append(window->statusBar()->currentMessage()); });
    QUrl url = server.url(QString());
    if (!serverUp) {
        // A port nobody listens on any more.
        QTcpServer closed;
        // Port 0 lets the system pick a free port. The socket closes at the end of this block, so
        // the address stays well formed but connections to it are refused.
        closed.listen(QHostAddress::LocalHost, 0);
        url.setPort(closed.serverPort());
    }
    QuellmarkUpdater::setServerUrl(url);
    // The server address is shared by the whole process, and a failing QCOMPARE returns from the
    // function at once. The guard resets the address on that path too, so later tests do not
    // inherit it.
    const auto restore = qScopeGuard([] { QuellmarkUpdater::setServerUrl(QUrl()); });

    QStringList messages;
    connect(window->statusBar(), &QStatusBar::messageChanged, this,
            [&](const QString &message) { messages.append(message); });
    ModalAnswerer watcher; // whatever the check reports is acknowledged

    window->findChild<QAction *>(QStringLiteral("actionCheck_for_updates"))->trigger();

    // The empty string is what messageChanged carries when the message is cleared. Both changes
    // must have come by the time trigger() returns, whether or not the server could be reached.
    QCOMPARE(messages, QStringList({"Checking for updates...", ""}));
    QCOMPARE(window->statusBar()->currentMessage(), QString());
    if (serverUp) {
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().first().method, QByteArray("GET"));
        QCOMPARE(server.requests().first().path(), QByteArray("/quellware-archive/versions.dat"));
        QCOMPARE(messagesAtRequest, QStringList{"Checking for updates..."});
    }
}

// The update check is a module beside the program. Without one it may load,
// the user is told why, and nothing else happens.
void TestMainWindowCommands::updateCheckThatCannotLoad_data()
{
    QTest::addColumn<QByteArray>("content"); // of the module file; empty: none
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("reason"); // the end of the box's text, %1 the module

    // The mode is not used in this row, because no file is written when the content is empty.
    QTest::newRow("missing") << QByteArray() << 0 << "%1 is missing.";
    // The reason in brackets is the dynamic loader's own text. The 20 bytes written here are fewer
    // than an ELF header needs, so it gives up on the length before looking at the content.
    QTest::newRow("not a module") << QByteArray("not a shared object\n") << 0644
                                  << "(%1: file too short)";
    // The content is the same as in the row above, yet the reason is the mode and not the length,
    // so the permissions must be looked at before the module is loaded. Mode 0666 lets group and
    // others write; the suggested command would leave 0644.
    QTest::newRow("others can change it")
        << QByteArray("not a shared object\n") << 0666
        << "Tessaldrin will not use %1: it can be changed by other users (mode 0666). If you "
           "trust it, run: chmod go-w %1";
}

void TestMainWindowCommands::updateCheckThatCannotLoad()
{
    QFETCH(QByteArray, content);
    QFETCH(int, mode);
    QFETCH(QString, reason);
    storeConfiguration({});
    // Read before the window opens, so the comparison at the end covers both the opening and the
    // failed check: neither may change the file.
    const QByteArray stored = TestSupport::readFile(configFilePath());
    open();
    const QString folder = QDir::current().absoluteFilePath(QStringLiteral("program"));
    // The folder is made in every row, so "missing" refers to the module file alone.
    QVERIFY(QDir().mkpath(folder));
    const QString module = folder + QStringLiteral("/tessaldrin-updates.so");
    if (!content.isEmpty()) {
        QFile file(module);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
        file.close();
        // A newly created file gets its mode cut down by the umask, for example from 0666 to 0644
        // with a umask of 022. chmod() sets the exact bits, which the third row depends on.
        QCOMPARE(::chmod(QFile::encodeName(module).constData(), mode_t(mode)), 0);
    }
    // The test program has an update check of its own registered. It is kept here and taken out,
    // so that the window has to look for the module, and the guard puts it back however the test
    // ends.
    const UpdateCheck::Entry inProcess = UpdateCheck::registeredEntry();
    UpdateCheck::setEntry(nullptr);
    UpdateCheck::setModuleFolder(folder);
    const auto restore = qScopeGuard([inProcess] {
        UpdateCheck::setEntry(inProcess);
        UpdateCheck::setModuleFolder(QString());
    });

    QStringList messages;
    connect(window->statusBar(), &QStatusBar::messageChanged, this,
            [&](const QString &message) { messages.append(message); });
    ModalAnswerer watcher;
    window->findChild<QAction *>(QStringLiteral("actionCheck_for_updates"))->trigger();

    QCOMPARE(watcher.seen.size(), 1);
    const ModalAnswerer::Seen box = watcher.seen.first();
    QCOMPARE(box.title, QStringLiteral("Check for updates"));
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.parent, window.get());
    const QString prefix = QStringLiteral("The update check could not be loaded: ");
    // arg() replaces every %1 with the module's path, so the row that names it twice is filled in
    // completely. Only the start and the end of the text are compared; what stands between them is
    // left open.
    QVERIFY2(box.text.startsWith(prefix) && box.text.endsWith(reason.arg(module)),
             qPrintable(box.text));
    QCOMPARE(messages, QStringList({"Checking for updates...", ""}));
    QCOMPARE(TestSupport::readFile(configFilePath()), stored);
}

void TestMainWindowCommands::savesOncePerChangeOfTheList_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("saves");

    QTest::newRow("title edited") << "title" << 1;
    QTest::newRow("another single cell changed") << "cell" << 0;
    QTest::newRow("whole row refreshed") << "refresh" << 0;
    // Adding refreshes the new row before it saves.
    QTest::newRow("item added") << "add" << 1;
    QTest::newRow("item removed") << "remove" << 1;
}

void TestMainWindowCommands::savesOncePerChangeOfTheList()
{
    QFETCH(QString, change);
    QFETCH(int, saves);

    storeConfiguration({manual("a"), manual("b")});
    open();
    auto *table = window->findChild<QTableView *>();
    auto *model = qobject_cast<LauncherTableModel *>(table->model());
    QVERIFY(model);
    QVERIFY(QFile::remove(configFilePath()));

    // Connected after the window's own handlers, so each of these runs right
    // after whatever the window did on the same signal. Taking the file away
    // lets the next save show as well.
    int saved = 0;
    // remove() succeeds only if a file is there, so each call counts at most one save since the
    // call before and clears the way for the next.
    const auto countSave = [&saved] {
        if (QFile::remove(configFilePath()))
            ++saved;
    };
    connect(model, &QAbstractItemModel::dataChanged, this, countSave);
    connect(model, &QAbstractItemModel::rowsInserted, this, countSave);
    connect(model, &QAbstractItemModel::rowsRemoved, this, countSave);
    connect(model, &LauncherTableModel::titleEdited, this, countSave);
    connect(window.get(), &MainWindow::notifyItemListUpdate, this, countSave);

    QStringList titles = {"a", "b"};
    if (change == QLatin1String("title")) {
        // Row 1, column 0 is the title of "b". The edit goes through the model, as one made in the
        // table would.
        QVERIFY(model->setData(model->index(1, 0), QStringLiteral("Renamed")));
        titles = QStringList({"a", "Renamed"});
    } else if (change == QLatin1String("cell")) {
        // Sends the signal by hand for a column other than the title, without changing any data.
        // The window must not take it for a change worth saving.
        emit model->dataChanged(model->index(1, 2), model->index(1, 2));
    } else if (change == QLatin1String("refresh")) {
        model->refreshRow(1);
    } else if (change == QLatin1String("add")) {
        // For an added item the row signals are expected to find no file yet; the save shows up at
        // the list update signal, which comes after it. A second save later on would raise the
        // count to 2.
        AddDialogDriver driver({{"c", "/opt/c", "", QTime()}});
        button("btnAddProgram")->click();
        QCOMPARE(driver.problems, QStringList());
        titles = QStringList({"c", "a", "b"});
    } else {
        table->selectRow(0);
        button("btnRemove")->click();
        titles = QStringList{"b"};
    }
    // Picks up a save made after the last of the connected signals, which would otherwise go
    // unnoticed.
    countSave();

    QCOMPARE(titlesOf(list().items()), titles);
    QCOMPARE(saved, saves);
}

// Supplies main() with the application object that widgets need. The class is declared in this
// source file and not in a header, so the generated moc code has to be included after it.
QTEST_MAIN(TestMainWindowCommands)
#include "tst_mainwindowcommands.moc"
