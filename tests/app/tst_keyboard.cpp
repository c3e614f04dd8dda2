/*
 * Drives the main window and its dialogs with simulated key presses and checks where the focus
 * goes, which mnemonics work and what the shortcuts open. Most tests follow one path: the list is
 * stored before the test, a window is built and made active, keys go to the widget that has the
 * focus, and the effect is awaited with the QTRY macros. The active window comes first because key
 * presses are aimed at the focus widget, and without an active window there is none. Dialogs that
 * open on a key are noted and dismissed by an answerer set up before the press. The expected
 * effects stand in the data tables as short strings that the test functions take apart.
 */
#include "app/mainwindow.h"
#include "forms/adddialog.h"
#include "forms/settingsdialog.h"
#include "launch/platform.h"
#include "support/recordingplatform.h"
#include "support/ui/formtesting.h"
#include "support/ui/windowtesting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace WindowTesting;
using FormTesting::mnemonicProblems;
using FormTesting::plainText;

namespace {

// Returns false when the window does not become active within the default time of
// qWaitForWindowActive. Callers must check the result before they send a key: with no active
// window QApplication::focusWidget() is null, and the tests pass it on to keyClick and call
// objectName() on it.
bool showActive(QWidget *window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

} // namespace

class TestKeyboard : public WindowTestCase
{
    Q_OBJECT

private slots:
    void init();

    void opensWithTableFocused();
    void tabLeavesTableThroughButtonsInTheirOrder();
    void mnemonicsDoNotClash_data();
    void mnemonicsDoNotClash();
    void mainWindowMnemonics_data();
    void mainWindowMnemonics();
    void dialogMnemonics_data();
    void dialogMnemonics();
    void standardShortcuts_data();
    void standardShortcuts();
};

// Runs before every test function and every data row, so each starts from the same three stored
// items even if the row before removed one. The base class's init is hidden by this one and has to
// be called by hand, first. Three items give row 1 a neighbour on both sides, which the Alt+R row
// relies on.
void TestKeyboard::init()
{
    WindowTestCase::init();
    storeConfiguration({manual("first"), manual("second"), manual("third")});
}

void TestKeyboard::opensWithTableFocused()
{
    open();
    QVERIFY(showActive(window.get()));
    auto *table = window->findChild<QTableView *>(QStringLiteral("launcherTable"));
    QTRY_COMPARE(QApplication::focusWidget(), table);
}

// Presses Tab once for each expected name, eight times in all, and notes who has the focus after
// each press. The last name is the table itself, so the chain must close into a ring without
// stopping at a widget that is not named here.
void TestKeyboard::tabLeavesTableThroughButtonsInTheirOrder()
{
    open();
    QVERIFY(showActive(window.get()));
    auto *table = window->findChild<QTableView *>(QStringLiteral("launcherTable"));
    QTRY_COMPARE(QApplication::focusWidget(), table);
    // With a current cell Tab would otherwise walk the cells.
    table->setCurrentIndex(table->model()->index(1, 0));

    const QStringList expected{"btnAddProgram",     "btnAddFile",   "btnAddCommand",
                               "btnAddWebsite",     "btnRemove",    "btnOneClickLaunch",
                               "btnHideMyLauncher", "launcherTable"};
    QStringList forward;
    for (int i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forward.append(QApplication::focusWidget()->objectName());
    }
    QCOMPARE(forward, expected);
    // The current cell is still the one set before, so Tab left the table at the first press
    // instead of moving from cell to cell.
    QCOMPARE(table->currentIndex(), table->model()->index(1, 0));

    // The focus is back on the table here, so Shift+Tab must go to the end of the ring first and
    // then to the button before it: the reverse of the last steps forward.
    QStringList backward;
    for (int i = 0; i < 2; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        backward.append(QApplication::focusWidget()->objectName());
    }
    QCOMPARE(backward, QStringList({"btnHideMyLauncher", "btnOneClickLaunch"}));
}

// The column holds functions that build a widget, not widgets. The table is filled once before the
// rows run, while the functions are called inside each row, after init() has stored the list, and
// the widget is then owned by that row alone.
void TestKeyboard::mnemonicsDoNotClash_data()
{
    QTest::addColumn<std::function<QWidget *()>>("make");

    QTest::newRow("main window") << std::function<QWidget *()>(
        [this] { return new MainWindow(list(), false); });
    for (const ItemType type :
         {ItemType::Program, ItemType::File, ItemType::Command, ItemType::Website}) {
        QTest::addRow("add dialog, type %d", int(type)) << std::function<QWidget *()>([type] {
            // The dialog gets a pointer to the item and outlives this function, so a local item
            // would be gone while the dialog still points to it. The static one is shared by the
            // rows for the four types and is therefore reset before its type is set.
            static LaunchItem item;
            item = LaunchItem();
            item.type = type;
            return new AddDialog(&item);
        });
        // Editing adds the kind and the item's options.
        QTest::addRow("edit dialog, type %d", int(type)) << std::function<QWidget *()>([type] {
            static LaunchItem item;
            item = LaunchItem();
            item.type = type;
            auto *dialog = new AddDialog(&item);
            dialog->setEditing([](const LaunchItem &) { return QString(); });
            return dialog;
        });
    }
    // The second browser kind is named after what it is on each system.
    for (const bool windows : {false, true}) {
        QTest::addRow("settings dialog, %s", windows ? "Windows" : "here")
            << std::function<QWidget *()>([windows] {
                   // The other facilities are in force only while the constructor runs and are
                   // taken back before the dialog is returned, so that no later row is built under
                   // them.
                   overrideSystemFacilities(windows ? &windowsFacilities() : &unixFacilities());
                   auto *dialog = new SettingsDialog(LaunchSettings());
                   overrideSystemFacilities(nullptr);
                   return dialog;
               });
    }
}

void TestKeyboard::mnemonicsDoNotClash()
{
    QFETCH(std::function<QWidget *()>, make);
    std::unique_ptr<QWidget> shown(make());
    const QStringList problems = mnemonicProblems(shown.get());
    // The clashes are joined into one message, so a single run shows the whole list for that form.
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

// An effect is a kind, a colon and a detail: "menu:menuFile" names the menu that must show,
// "dialog:File:" the label text in the dialog, "rows:first,third" the titles that remain. "hidden"
// has no detail.
void TestKeyboard::mainWindowMnemonics_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<QString>("effect");

    QTest::newRow("Alt+F opens File") << Qt::Key_F << "menu:menuFile";
    QTest::newRow("Alt+H opens Help") << Qt::Key_H << "menu:menuHelp";
    QTest::newRow("Alt+P opens the Program dialog") << Qt::Key_P << "dialog:Program:";
    QTest::newRow("Alt+L opens the File dialog") << Qt::Key_L << "dialog:File:";
    QTest::newRow("Alt+C opens the Command dialog") << Qt::Key_C << "dialog:Command:";
    QTest::newRow("Alt+W opens the Website dialog") << Qt::Key_W << "dialog:Website/URL:";
    QTest::newRow("Alt+R removes the selected row") << Qt::Key_R << "rows:first,third";
    QTest::newRow("Alt+T hides the window") << Qt::Key_T << "hidden";
}

void TestKeyboard::mainWindowMnemonics()
{
    QFETCH(Qt::Key, key);
    QFETCH(QString, effect);

    open(false, true);
    QVERIFY(showActive(window.get()));
    auto *table = window->findChild<QTableView *>(QStringLiteral("launcherTable"));
    table->selectRow(1);

    QStringList dialogs;
    // Set up before the key is pressed, since a modal dialog can hold up the key press until it is
    // dismissed. The label text is noted without its mnemonic mark, to compare it with the table.
    ModalAnswerer answer(AddDialog::staticMetaObject, [&dialogs](QWidget *dialog) {
        dialogs.append(plainText(dialog->findChild<QLabel *>("lblLocation")->text()));
        ModalAnswerer::dismiss(dialog);
    });
    QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);

    const QString kind = effect.section(QLatin1Char(':'), 0, 0);
    // Takes everything after the first colon, so the label's own colon is kept:
    // "dialog:Website/URL:" gives "Website/URL:".
    const QString detail = effect.section(QLatin1Char(':'), 1);
    if (kind == QLatin1String("menu")) {
        auto *menu = window->findChild<QMenu *>(detail);
        QTRY_VERIFY(menu->isVisible());
        menu->close();
    } else if (kind == QLatin1String("dialog")) {
        QTRY_COMPARE(dialogs, QStringList{detail});
    } else if (kind == QLatin1String("rows")) {
        // Row 1 was selected, so "second" goes and "first,third" is left.
        QTRY_COMPARE(titlesOf(list().items()).join(QLatin1Char(',')), detail);
    } else {
        QTRY_VERIFY(!window->isVisible());
    }
}

void TestKeyboard::dialogMnemonics_data()
{
    QTest::addColumn<bool>("settings");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<QString>("focused");
    QTest::addColumn<QString>("checked"); // empty: no radio button looked at

    QTest::newRow("add: Alt+P to the location") << false << Qt::Key_P << "txtLocation"
                                                << "";
    QTest::newRow("add: Alt+A to the arguments") << false << Qt::Key_A << "txtArgs"
                                                 << "";
    QTest::newRow("add: Alt+T to the title") << false << Qt::Key_T << "txtTitle"
                                             << "";
    // A radio button's mnemonic both focuses and checks it, so the rows for radio buttons fill
    // both columns with the same name.
    QTest::newRow("add: Alt+H chooses Scheduled") << false << Qt::Key_H << "radioScheduledLaunch"
                                                  << "radioScheduledLaunch";
    QTest::newRow("add: Alt+M to the launch method") << false << Qt::Key_M << "radioManualLaunch"
                                                     << "radioManualLaunch";
    QTest::newRow("settings: Alt+B to the browser path")
        << true << Qt::Key_B << "txtInternetBrowser"
        << "";
    QTest::newRow("settings: Alt+E to the pause") << true << Qt::Key_E << "numOneClickPauseSec"
                                                  << "";
}

void TestKeyboard::dialogMnemonics()
{
    QFETCH(bool, settings);
    QFETCH(Qt::Key, key);
    QFETCH(QString, focused);
    QFETCH(QString, checked);

    // The path field is open to typing for Firefox.
    LaunchSettings browser;
    browser.browserType = BrowserType::Firefox;
    // Declared before the dialog, which holds a pointer to it, so that it is destroyed after the
    // dialog.
    LaunchItem item;
    item.type = ItemType::Program;
    std::unique_ptr<QDialog> dialog;
    if (settings)
        dialog = std::make_unique<SettingsDialog>(browser);
    else
        dialog = std::make_unique<AddDialog>(&item);
    QVERIFY(showActive(dialog.get()));

    QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
    QTRY_COMPARE(QApplication::focusWidget()->objectName(), focused);
    if (!checked.isEmpty())
        QTRY_VERIFY(dialog->findChild<QRadioButton *>(checked)->isChecked());
}

// An effect is "exit", "help" or the class name of the dialog that opens. If the dialog has a
// location label, a colon and the label text follow, as in "AddDialog:Program:", which tells the
// Program dialog from those for other types.
void TestKeyboard::standardShortcuts_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("effect");

    QTest::newRow("Ctrl+Q exits") << QKeySequence(Qt::CTRL | Qt::Key_Q) << "exit";
    QTest::newRow("F1 opens the help") << QKeySequence(Qt::Key_F1) << "help";
    QTest::newRow("Ctrl+, opens the settings")
        << QKeySequence(Qt::CTRL | Qt::Key_Comma) << "SettingsDialog";
    QTest::newRow("Insert opens the Program dialog")
        << QKeySequence(Qt::Key_Insert) << "AddDialog:Program:";
}

void TestKeyboard::standardShortcuts()
{
    QFETCH(QKeySequence, keys);
    QFETCH(QString, effect);

    // The help row expects the opened URL to end in this file name; what the file contains is not
    // looked at here.
    QVERIFY(TestSupport::writeFile(QStringLiteral("tessaldrin.chm"), QByteArray()));
    RecordingPlatform platform;
    open();
    QVERIFY(showActive(window.get()));
    // From a button as well as from the table.
    for (const char *from : {"launcherTable", "btnOneClickLaunch"}) {
        QWidget *focus = window->findChild<QWidget *>(QLatin1String(from));
        // Back from the dialog of the round before.
        QVERIFY(showActive(window.get()));
        focus->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), focus);

        // New in each round, so a dialog seen from the table cannot pass for one opened from the
        // button.
        QStringList seen;
        ModalAnswerer answer([&seen](QWidget *modal) {
            QString what = QString::fromLatin1(modal->metaObject()->className());
            if (auto *label = modal->findChild<QLabel *>("lblLocation"))
                what += QLatin1Char(':') + plainText(label->text());
            seen.append(what);
            ModalAnswerer::dismiss(modal);
        });
        if (effect == QLatin1String("exit")) {
            // The keys are sent from a function handed to execUntilExit, because leaving the
            // program needs a running event loop to end. The window is hidden afterwards, so the
            // row returns here and tries Ctrl+Q from the table only.
            QCOMPARE(execUntilExit([focus, keys] { QTest::keySequence(focus, keys); }), 0);
            QVERIFY(!window->isVisible());
            return;
        }
        QTest::keySequence(focus, keys);
        if (effect == QLatin1String("help")) {
            QTRY_COMPARE(platform.urls().size(), 1);
            QCOMPARE(platform.urls().first().fileName(), QStringLiteral("tessaldrin.chm"));
            // Emptied so that the second round again waits for exactly one URL, its own.
            platform.clear();
        } else {
            QTRY_COMPARE(seen, QStringList{effect});
        }
    }
}

// Widgets need a full QApplication, which this main provides.
QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
