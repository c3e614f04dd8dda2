// Editing and ordering the list in the real main window: the title's own
// editor, the Edit Item dialog, the Item menu and the table's context menu,
// moving and dragging rows, and removing with undo.
#include "app/mainwindow.h"
#include "forms/adddialog.h"
#include "support/recordingplatform.h"
#include "support/recordingscript.h"
#include "support/testsupport.h"
#include "support/ui/formtesting.h"
#include "support/ui/windowtesting.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>

#include <memory>

using namespace WindowTesting;
using FormTesting::child;

namespace {

// Strips each '&' so menu texts compare without their mnemonic marks: "&Item" becomes "Item". The
// text comes in by value, so the caller's string stays as it was.
QString plain(QString text)
{
    return text.remove(u'&');
}

// The launch journal's lines while it lives.
class JournalWatch
{
public:
    // Catches messages by swapping Qt's process-wide message handler. The handler must convert to
    // a plain function pointer, so the lambda captures nothing and reaches its storage through the
    // static lines(). Messages of other categories are dropped while a watch lives, not passed on
    // to the previous handler.
    JournalWatch()
    {
        // The list outlives the watch that filled it, so lines from an earlier test would
        // otherwise be counted in this one.
        lines().clear();
        previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &context, const QString &message) {
                // Wrapping both sides in QLatin1String compares the characters; the bare pointers
                // could differ for equal names.
                if (QLatin1String(context.category) == QLatin1String("tessaldrin.launch"))
                    lines().append(message);
            });
    }
    // Puts back the handler found at construction. Watches that overlap must therefore end in
    // reverse order, as scoped locals do, or an outdated handler is reinstated.
    ~JournalWatch() { qInstallMessageHandler(previous); }

    static QStringList &lines()
    {
        // One list for the whole process, made on first use and shared by every watch; it has to
        // be reachable without an object, since the handler has none.
        static QStringList seen;
        return seen;
    }

private:
    QtMessageHandler previous = nullptr;
};

// What an Edit Item dialog showed when it came up.
struct DialogSeen
{
    QString title;
    // Stays empty when the dialog has no comboKind.
    QString kind;
    QString label;
    QString itemTitle;
    QString location;
    QString args;
    // Whether the scheduled-launch radio button was checked. The time below is read either way, so
    // it has a meaning for the launch only together with this flag.
    bool scheduled = false;
    QTime startTime;
};

// Copies the dialog's fields into plain values while it is still open, so a test can compare them
// after the dialog has closed. It has to be called before the test types into the fields, or it
// records the new entries.
DialogSeen look(QWidget *modal)
{
    DialogSeen seen;
    seen.title = modal->windowTitle();
    // This combo box is allowed to be missing, hence the null check; the other fields are fetched
    // through child() and used at once.
    if (auto *kind = modal->findChild<QComboBox *>(QStringLiteral("comboKind")))
        seen.kind = kind->currentText();
    seen.label = FormTesting::plainText(child<QLabel>(*modal, "lblLocation")->text());
    seen.itemTitle = child<QLineEdit>(*modal, "txtTitle")->text();
    seen.location = child<QLineEdit>(*modal, "txtLocation")->text();
    seen.args = child<QLineEdit>(*modal, "txtArgs")->text();
    seen.scheduled = child<QRadioButton>(*modal, "radioScheduledLaunch")->isChecked();
    seen.startTime = child<QTimeEdit>(*modal, "timeStartScheduled")->time();
    return seen;
}

// Goes through the real OK button, so the dialog's own checks run and may refuse. A caller must
// not take the dialog as closed afterwards: editItemRefusesDuplicates looks at isVisible() after
// each call.
void clickOk(QWidget *modal)
{
    child<QDialogButtonBox>(*modal, "buttonBox")->button(QDialogButtonBox::Ok)->click();
}

} // namespace

// Tests of changes to the list made by key, mouse, menu or dialog. A test calls openFocused()
// first, acts on the table, then compares the list in memory, the saved configuration and often
// the selected row or the status bar. A slot ending in _data supplies the rows for the slot of the
// same name.
class TestItemEditing : public WindowTestCase
{
    Q_OBJECT

private slots:
    void titleEditorKeepsTheTitle_data();
    void titleEditorKeepsTheTitle();
    void doubleClickOnTitleEditsInPlace();

    void editItemOpensTheFilledDialog_data();
    void editItemOpensTheFilledDialog();
    void editItemChangesKindInPlace();
    void editItemRefusesDuplicates();
    void editItemCancelledChangesNothing();

    void itemMenuFollowsSelection();
    void contextMenuSelectsTheRow();
    void runNowStartsTheItemAlone();
    void runNowReportsFailure();
    void runNowOpensWebsitesInTheChosenBrowser();
    void openContainingFolder_data();
    void openContainingFolder();
    void copyLocation();

    void moveWithKeysAndMenu_data();
    void moveWithKeysAndMenu();
    void dragReordersThroughTheView_data();
    void dragReordersThroughTheView();
    void newOrderIsTheOneClickOrder();

    void removeAndUndo_data();
    void removeAndUndo();
    void undoLastsUntilTheNextChange_data();
    void undoLastsUntilTheNextChange();

private:
    // The window shown and active, the table focused on row.
    void openFocused(const QList<LaunchItem> &items, int row = -1);
    QTableView *table() const;
    QAction *action(const char *name) const;
    QString status() const;
    // Titles as saved, the counterpart to titlesOf(list().items()), which gives those in memory.
    // Comparing both shows that a change was applied and also saved.
    QStringList storedTitles() const { return titlesOf(storedConfiguration().launchList); }
    // The cell's centre in the viewport.
    QPoint cellCentre(int row, int column) const;
};

// Common start of the tests here: saves the items, opens the window on them and waits until the
// table can take keys. With the default row of -1 nothing is selected by it, which
// itemMenuFollowsSelection needs for its first check.
void TestItemEditing::openFocused(const QList<LaunchItem> &items, int row)
{
    // Saved before open(), so that the window comes up with these items.
    storeConfiguration(items);
    open()->show();
    // Keyboard focus goes to a widget of the active window, so activation is awaited before focus
    // is set and checked.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    table()->setFocus();
    QTRY_VERIFY(table()->hasFocus());
    if (row >= 0) {
        // Makes a cell of the row current as well as selecting the row: keys act on the current
        // cell, while the Item menu's entries follow the selection.
        table()->setCurrentIndex(table()->model()->index(row, 1));
        table()->selectRow(row);
    }
}

QTableView *TestItemEditing::table() const
{
    return window->findChild<QTableView *>(QStringLiteral("launcherTable"));
}

// Looks an action up by its object name. A wrong name ends the run at once through qFatal with
// that name in the message, so callers use the result without a null check.
QAction *TestItemEditing::action(const char *name) const
{
    auto *found = window->findChild<QAction *>(QLatin1String(name));
    if (!found)
        qFatal("no action %s", name);
    return found;
}

// Reads the status bar's temporary message, which is an empty string when none is showing. Tests
// compare with an empty string to show that nothing was reported.
QString TestItemEditing::status() const
{
    return window->findChild<QStatusBar *>()->currentMessage();
}

// The result is in the viewport's coordinates, so mouse and drag events using it must go to
// table()->viewport() and not to the table, whose headers would shift the point.
QPoint TestItemEditing::cellCentre(int row, int column) const
{
    return table()->visualRect(table()->model()->index(row, column)).center();
}

// Rows say what is typed into the editor and how the edit ends. The item edited is 'b' in row 1,
// so an expected list of a, b, c means that the title was kept.
void TestItemEditing::titleEditorKeepsTheTitle_data()
{
    QTest::addColumn<QString>("typed"); // null: left as it opened
    QTest::addColumn<int>("ending");    // a key, or 0 for a click on another row
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("message");

    QTest::newRow("untouched, click elsewhere")
        << QString() << 0 << QStringList({"a", "b", "c"}) << QString();
    QTest::newRow("untouched, Return")
        << QString() << int(Qt::Key_Return) << QStringList({"a", "b", "c"}) << QString();
    QTest::newRow("typed over the selection")
        << "Renamed" << int(Qt::Key_Return) << QStringList({"a", "Renamed", "c"}) << QString();
    // "" gives an empty but non-null string, unlike the QString() of the untouched rows. The test
    // thus clears the editor and types nothing, where a null string would make it leave the editor
    // alone.
    QTest::newRow("emptied, click elsewhere") << "" << 0 << QStringList({"a", "b", "c"})
                                              << "A title cannot be empty; 'b' keeps its title";
    QTest::newRow("emptied, Return") << "" << int(Qt::Key_Return) << QStringList({"a", "b", "c"})
                                     << "A title cannot be empty; 'b' keeps its title";
    // Blanks count as no title, though the editor's text is not empty. Enter on the keypad has a
    // key code of its own, so it gets its turn here beside Return.
    QTest::newRow("blanks, Enter") << "   " << int(Qt::Key_Enter) << QStringList({"a", "b", "c"})
                                   << "A title cannot be empty; 'b' keeps its title";
    // Escape drops what was typed, so the old title stays and no message appears, in contrast to a
    // title that was refused.
    QTest::newRow("renamed, Escape")
        << "Renamed" << int(Qt::Key_Escape) << QStringList({"a", "b", "c"}) << QString();
}

// Four titles were lost in one try: the editor opened empty, and a click
// elsewhere saved the empty text.
void TestItemEditing::titleEditorKeepsTheTitle()
{
    QFETCH(QString, typed);
    QFETCH(int, ending);
    QFETCH(QStringList, expected);
    QFETCH(QString, message);

    openFocused({manual("a"), manual("b"), manual("c")}, 1);
    // Taken once the window is open, so a save made while opening could not be mistaken for one
    // made by the edit.
    const QByteArray before = TestSupport::readFile(configFilePath());

    // F2 renames the selected row's title, whichever cell is current.
    QTest::keyClick(table(), Qt::Key_F2);
    // An item view makes its cell editors children of the viewport, so a line edit found there is
    // the title's own editor.
    QLineEdit *editor = table()->viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    QTRY_VERIFY(editor->hasFocus());
    QCOMPARE(editor->text(), QStringLiteral("b"));
    // The whole title has to be there and be selected, so that typing replaces it and leaving at
    // once keeps it.
    QCOMPARE(editor->selectedText(), QStringLiteral("b"));

    if (!typed.isNull()) {
        // Delete clears the selected title, and only that: the list's own
        // Delete belongs to the table.
        QTest::keyClick(editor, Qt::Key_Delete);
        QCOMPARE(editor->text(), QString());
        QTest::keyClicks(editor, typed);
        QCOMPARE(editor->text(), typed);
    }
    if (ending == 0) {
        // Row 2 is not the row being edited, so the click takes the focus away and ends the edit
        // without a key.
        const QPoint other = cellCentre(2, 2);
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, other);
    } else {
        QTest::keyClick(editor, Qt::Key(ending));
    }
    // A view may hide a finished editor first and delete it later from the event loop. The edit
    // therefore counts as over when the editor is either gone or no longer visible.
    QTRY_VERIFY(!table()->viewport()->findChild<QLineEdit *>() ||
                !table()->viewport()->findChild<QLineEdit *>()->isVisible());

    QCOMPARE(titlesOf(list().items()), expected);
    QCOMPARE(storedTitles(), expected);
    // Where the title was kept, the file must match byte for byte, which also covers the fields
    // that a comparison of titles leaves out.
    if (expected == QStringList({"a", "b", "c"}))
        QCOMPARE(TestSupport::readFile(configFilePath()), before);
    QCOMPARE(status(), message);
}

// Column 0 is the exception among double-clicks: it opens the title's editor, while one on the
// location or the start time opens the dialog, as editItemOpensTheFilledDialog checks.
void TestItemEditing::doubleClickOnTitleEditsInPlace()
{
    openFocused({manual("a"), manual("b")});
    // Set up before the clicks so that a dialog opened by them would be counted; the count of 0 at
    // the end shows that none came up.
    ModalAnswerer dialogs;
    const QPoint title = cellCentre(0, 0);
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, title);
    QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, title);

    QLineEdit *editor = table()->viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("a"));
    QTest::keyClick(editor, Qt::Key_Escape);
    QCOMPARE(dialogs.count(), 0);
}

// The ways of opening the dialog, each with the column of the cell used. Column 1 is the location,
// 2 the type and 5 the start time.
void TestItemEditing::editItemOpensTheFilledDialog_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("column");

    QTest::newRow("double-click on the location") << "double-click" << 1;
    QTest::newRow("double-click on the start time") << "double-click" << 5;
    QTest::newRow("Return") << "Return" << 1;
    // Return opens the dialog even from the title's column, where a double-click would edit in
    // place.
    QTest::newRow("Return on the title") << "Return" << 0;
    QTest::newRow("keypad Enter") << "Enter" << 3;
    QTest::newRow("Item menu") << "menu" << 2;
}

// Opens the dialog on the middle of three items, notes what it shows, changes location, arguments
// and time, and accepts. The neighbours 'a' and 'c' make a wrong row or a changed order visible.
void TestItemEditing::editItemOpensTheFilledDialog()
{
    QFETCH(QString, how);
    QFETCH(int, column);

    // Arguments, method and start time are all set, so a field that the dialog failed to fill
    // would differ from what is expected below.
    LaunchItem backup(QStringLiteral("Backup"), QStringLiteral("/usr/bin/backup"),
                      ItemType::Program, LaunchMethod::Scheduled, QStringLiteral("--all"),
                      QTime(7, 30));
    openFocused({manual("a"), backup, manual("c")});
    table()->setCurrentIndex(table()->model()->index(1, column));
    table()->selectRow(1);
    // Noted before the edit, to tell an entry that was changed from one that was removed and added
    // anew.
    const quint64 identity = list().at(1).identity;
    ListUpdateWatch notified(window.get());

    QList<DialogSeen> seen;
    // The answerer has to exist before the dialog is asked for: the key, click or menu call comes
    // back after the modal dialog has closed, so the fields can be reached from this callback
    // alone. What it learns is handed out through captured locals.
    ModalAnswerer answer(AddDialog::staticMetaObject, [&](QWidget *modal) {
        // Recorded first, before the lines below overwrite the fields.
        seen.append(look(modal));
        child<QLineEdit>(*modal, "txtLocation")->setText(QStringLiteral("/usr/bin/backup2"));
        child<QLineEdit>(*modal, "txtArgs")->setText(QStringLiteral("--some"));
        child<QTimeEdit>(*modal, "timeStartScheduled")->setTime(QTime(8, 45));
        clickOk(modal);
    });
    if (how == QLatin1String("double-click")) {
        const QPoint cell = cellCentre(1, column);
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, cell);
    } else if (how == QLatin1String("Return")) {
        QTest::keyClick(table(), Qt::Key_Return);
    } else if (how == QLatin1String("Enter")) {
        // The keypad's Enter arrives as Key_Enter with the keypad modifier, not as Key_Return, so
        // it needs handling of its own in the window.
        QTest::keyClick(table(), Qt::Key_Enter, Qt::KeypadModifier);
    } else {
        action("actionEditItem")->trigger();
    }

    // Exactly one dialog: a double-click consists of several mouse events, and none but one of
    // them may open it.
    QCOMPARE(answer.count(), 1);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.first().title, QStringLiteral("Edit Item"));
    QCOMPARE(seen.first().kind, QStringLiteral("Program"));
    QCOMPARE(seen.first().label, QStringLiteral("Program:"));
    QCOMPARE(seen.first().itemTitle, QStringLiteral("Backup"));
    QCOMPARE(seen.first().location, QStringLiteral("/usr/bin/backup"));
    QCOMPARE(seen.first().args, QStringLiteral("--all"));
    QVERIFY(seen.first().scheduled);
    QCOMPARE(seen.first().startTime, QTime(7, 30));
    // The same key or double-click must not have opened the title's editor beside the dialog.
    QVERIFY(!table()->viewport()->findChild<QLineEdit *>() ||
            !table()->viewport()->findChild<QLineEdit *>()->isVisible());

    // Changed in place: same row, same entry, saved before the scheduler
    // rebuilt its schedule.
    QCOMPARE(titlesOf(list().items()), QStringList({"a", "Backup", "c"}));
    const LaunchItem &now = list().at(1);
    QCOMPARE(now.identity, identity);
    QCOMPARE(now.location, QStringLiteral("/usr/bin/backup2"));
    QCOMPARE(now.startTime, QTime(8, 45));
    // One entry in the watch's list stands for one notification, so this fails as well if a single
    // edit announces itself twice.
    QCOMPARE(notified.storedTitles, QList<QStringList>{QStringList({"a", "Backup", "c"})});
    const Configuration stored = storedConfiguration();
    QCOMPARE(stored.launchList.size(), 3);
    QCOMPARE(stored.launchList.at(1).location, QStringLiteral("/usr/bin/backup2"));
    QCOMPARE(stored.launchList.at(1).args, QStringLiteral("--some"));
    QCOMPARE(stored.launchList.at(1).startTime, QTime(8, 45));
    QCOMPARE(table()->model()->index(1, 1).data().toString(), QStringLiteral("/usr/bin/backup2"));
}

// Turns the item 'tool' into a website within the open dialog and checks that the dialog adapts at
// once and that the item keeps its row.
void TestItemEditing::editItemChangesKindInPlace()
{
    openFocused({manual("a"), manual("tool"), manual("c")}, 1);
    QString labelAfter;
    // Starts as the opposite of what is expected, so the check below cannot pass if the callback
    // did not run.
    bool argsEnabledAfter = true;
    ModalAnswerer answer(AddDialog::staticMetaObject, [&](QWidget *modal) {
        auto *kind = child<QComboBox>(*modal, "comboKind");
        // The entry is found by its text, so the order of the kinds in the box does not matter.
        kind->setCurrentIndex(kind->findText(QStringLiteral("Website")));
        // Read straight after the switch and before OK, because the label and the argument field
        // have to follow the kind while the dialog is open.
        labelAfter = FormTesting::plainText(child<QLabel>(*modal, "lblLocation")->text());
        argsEnabledAfter = child<QLineEdit>(*modal, "txtArgs")->isEnabled();
        child<QLineEdit>(*modal, "txtLocation")->setText(QStringLiteral("example.org"));
        clickOk(modal);
    });
    QTest::keyClick(table(), Qt::Key_Return);

    QCOMPARE(answer.count(), 1);
    QCOMPARE(labelAfter, QStringLiteral("Website/URL:"));
    QVERIFY(!argsEnabledAfter);
    QCOMPARE(titlesOf(list().items()), QStringList({"a", "tool", "c"}));
    const LaunchItem stored = storedConfiguration().launchList.at(1);
    QCOMPARE(stored.type, ItemType::Website);
    // The address is kept as typed; no scheme is put in front of it.
    QCOMPARE(stored.location, QStringLiteral("example.org"));
    QCOMPARE(table()->model()->index(1, 2).data().toString(), QStringLiteral("Website"));
}

// The other items' titles and locations may not be taken; the user's
// entries stay in the dialog to be put right.
void TestItemEditing::editItemRefusesDuplicates()
{
    openFocused({manual("a"), manual("b")}, 1);
    QStringList warnings;
    // The warning boxes open inside clickOk(), while the dialog's callback below is still running.
    // Telling the answerers apart by class lets this one dismiss a box without touching the dialog
    // underneath.
    ModalAnswerer boxes(QMessageBox::staticMetaObject, [&](QWidget *modal) {
        warnings.append(static_cast<QMessageBox *>(modal)->text());
        ModalAnswerer::dismiss(modal);
    });
    QList<bool> stillOpen;
    ModalAnswerer answer(AddDialog::staticMetaObject, [&](QWidget *modal) {
        auto *title = child<QLineEdit>(*modal, "txtTitle");
        auto *location = child<QLineEdit>(*modal, "txtLocation");
        // First try: 'a' with '/opt/a' is exactly the other item, so it is refused and the dialog
        // stays.
        title->setText(QStringLiteral("a"));
        location->setText(QStringLiteral("/opt/a"));
        clickOk(modal);
        stillOpen.append(modal->isVisible());
        // Second try: the title is still 'a' from before, and the empty location is refused for a
        // reason of its own.
        location->setText(QString());
        clickOk(modal);
        stillOpen.append(modal->isVisible());
        // Only title and location together make a duplicate.
        location->setText(QStringLiteral("/opt/a2"));
        clickOk(modal);
        stillOpen.append(modal->isVisible());
    });
    action("actionEditItem")->trigger();

    QCOMPARE(answer.count(), 1);
    // One value for each of the three tries: refused, refused, accepted. Together with the count
    // of 1 above, this shows that the same dialog stayed open throughout.
    QCOMPARE(stillOpen, QList<bool>({true, true, false}));
    QCOMPARE(warnings,
             QStringList({"Another item already has the title 'a' and the location '/opt/a'.",
                          "The item needs a location."}));
    QCOMPARE(titlesOf(list().items()), QStringList({"a", "a"}));
    QCOMPARE(storedConfiguration().launchList.at(1).location, QStringLiteral("/opt/a2"));
}

void TestItemEditing::editItemCancelledChangesNothing()
{
    openFocused({manual("a"), manual("b")}, 0);
    // With the file gone, a save of whatever content would bring it back, so its absence at the
    // end proves that Cancel wrote nothing. Comparing contents would miss a save of the same list.
    QVERIFY(QFile::remove(configFilePath()));
    ModalAnswerer answer(AddDialog::staticMetaObject, [](QWidget *modal) {
        // Both a text and the launch method are changed before Cancel, so an edit applied to the
        // item while still typing would show up in the list.
        child<QLineEdit>(*modal, "txtTitle")->setText(QStringLiteral("changed"));
        child<QRadioButton>(*modal, "radioScheduledLaunch")->click();
        child<QDialogButtonBox>(*modal, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
    });
    QTest::keyClick(table(), Qt::Key_Return);

    QCOMPARE(answer.count(), 1);
    QCOMPARE(titlesOf(list().items()), QStringList({"a", "b"}));
    QCOMPARE(list().at(0).method, LaunchMethod::Manual);
    QVERIFY(!QFile::exists(configFilePath()));
}

void TestItemEditing::itemMenuFollowsSelection()
{
    // No row is given, so nothing is selected when the entries are first examined. The three kinds
    // of item matter later: the website has no folder to open.
    openFocused({manual("a"), manual("f", ItemType::File), manual("w", ItemType::Website)});
    QMenuBar *bar = window->menuBar();
    QStringList menus;
    for (QAction *menu : bar->actions())
        menus.append(plain(menu->text()));
    QCOMPARE(menus, QStringList({"File", "Edit", "Item", "Help"}));
    auto *itemMenu = window->findChild<QMenu *>(QStringLiteral("menuItem"));
    QCOMPARE(itemMenu->title(), QStringLiteral("&Item"));

    struct Entry
    {
        QString text;
        QKeySequence shortcut;
    };
    QStringList texts;
    QStringList shortcuts;
    for (QAction *entry : itemMenu->actions()) {
        if (entry->isSeparator())
            continue;
        texts.append(plain(entry->text()));
        shortcuts.append(entry->shortcut().toString());
        // Every entry has a mnemonic of its own.
        QVERIFY2(entry->text().contains(u'&'), qPrintable(entry->text()));
    }
    QCOMPARE(texts, QStringList({"Run Now", "Edit Item...", "Rename", "Open Containing Folder",
                                 "Copy Location", "Move Up", "Move Down", "Remove"}));
    // The text of the Delete key is asked of Qt, since the standard sequence depends on the
    // platform. An empty string stands for an entry without a shortcut.
    QCOMPARE(shortcuts, QStringList({"Ctrl+Return", "Return", "F2", "", "", "Ctrl+Up", "Ctrl+Down",
                                     QKeySequence(QKeySequence::Delete).toString()}));
    QCOMPARE(action("actionUndo")->shortcut(), QKeySequence(QKeySequence::Undo));
    QCOMPARE(action("actionUndo")->text(), QStringLiteral("&Undo"));

    // Lists the entries enabled at the moment of the call, with "button" added when the window's
    // Remove button is. One comparison then covers the menu and the button, which have to agree on
    // whether something can be removed.
    const auto enabled = [&] {
        QStringList on;
        for (QAction *entry : itemMenu->actions()) {
            if (!entry->isSeparator() && entry->isEnabled())
                on.append(plain(entry->text()));
        }
        if (window->findChild<QPushButton *>(QStringLiteral("btnRemove"))->isEnabled())
            on.append(QStringLiteral("button"));
        return on;
    };
    QCOMPARE(enabled(), QStringList());
    // First row: all entries but Move Up, as there is nothing above it.
    table()->selectRow(0);
    QCOMPARE(enabled(), QStringList({"Run Now", "Edit Item...", "Rename", "Open Containing Folder",
                                     "Copy Location", "Move Down", "Remove", "button"}));
    table()->selectRow(1);
    QCOMPARE(enabled(), QStringList({"Run Now", "Edit Item...", "Rename", "Open Containing Folder",
                                     "Copy Location", "Move Up", "Move Down", "Remove", "button"}));
    // No folder for a web site; nothing below the last row.
    table()->selectRow(2);
    QCOMPARE(enabled(), QStringList({"Run Now", "Edit Item...", "Rename", "Copy Location",
                                     "Move Up", "Remove", "button"}));
    table()->clearSelection();
    QCOMPARE(enabled(), QStringList());

    // With nothing selected the keys do nothing either.
    QTest::keyClick(table(), Qt::Key_Delete);
    QTest::keyClick(table(), Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(titlesOf(list().items()), QStringList({"a", "f", "w"}));
}

void TestItemEditing::contextMenuSelectsTheRow()
{
    // Row 0 is selected while the event below lands on row 2, so the selection has to move for the
    // test to pass.
    openFocused({manual("a"), manual("b"), manual("c")}, 0);
    auto *itemMenu = window->findChild<QMenu *>(QStringLiteral("menuItem"));
    const QPoint at = cellCentre(2, 1);
    // The event is built and sent directly, with the position both within the viewport and on the
    // screen, as a right click would deliver it.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, table()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(table()->viewport(), &event);

    QTRY_VERIFY(itemMenu->isVisible());
    // value(0) yields an invalid index, with row -1, when nothing is selected. A lost selection
    // therefore fails the comparison instead of reading past the end of the list.
    QCOMPARE(table()->selectionModel()->selectedRows().value(0).row(), 2);
    // Row 2 is the last one, so these states show that the actions already follow the newly
    // selected row while the menu is open.
    QVERIFY(action("actionMoveUp")->isEnabled());
    QVERIFY(!action("actionMoveDown")->isEnabled());
    // Chosen with its mnemonic, as a user would.
    QTest::keyClick(itemMenu, Qt::Key_V);
    QTRY_VERIFY(!itemMenu->isVisible());
    QCOMPARE(titlesOf(list().items()), QStringList({"a", "b"}));
    QCOMPARE(storedTitles(), QStringList({"a", "b"}));

    // From the keyboard: the selected row's menu, wherever the event says.
    table()->selectRow(1);
    // A point in the top corner, away from the selected row 1. If the position counted for a
    // keyboard event, the selection would not stay where it is.
    const QPoint top(5, 5);
    QContextMenuEvent key(QContextMenuEvent::Keyboard, top, table()->viewport()->mapToGlobal(top));
    QApplication::sendEvent(table()->viewport(), &key);
    QTRY_VERIFY(itemMenu->isVisible());
    QCOMPARE(table()->selectionModel()->selectedRows().value(0).row(), 1);
    QTest::keyClick(itemMenu, Qt::Key_Escape);
    QTRY_VERIFY(!itemMenu->isVisible());
    // Shift+F10, the menu key of keyboards without one.
    table()->selectRow(0);
    QTest::keyClick(table(), Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(itemMenu->isVisible());
    QCOMPARE(table()->selectionModel()->selectedRows().value(0).row(), 0);
    QTest::keyClick(itemMenu, Qt::Key_Escape);
    QTRY_VERIFY(!itemMenu->isVisible());

    // Outside the rows: no menu.
    const QPoint below(5, table()->viewport()->height() - 2);
    QContextMenuEvent outside(QContextMenuEvent::Mouse, below,
                              table()->viewport()->mapToGlobal(below));
    QApplication::sendEvent(table()->viewport(), &outside);
    QVERIFY(!itemMenu->isVisible());
}

// Runs a scheduled item by hand with a real script that writes down its arguments. The start time
// of 3:00 must not hold it back, and the other two items must not start.
void TestItemEditing::runNowStartsTheItemAlone()
{
    const QString record = sandbox->filePath(QStringLiteral("record"));
    const QString tool =
        RecordingScript(record).writeTo(sandbox->filePath(QStringLiteral("bin/tool")));
    // An empty path means that the script could not be written.
    QVERIFY(!tool.isEmpty());
    LaunchItem item(QStringLiteral("Tool"), tool, ItemType::Program, LaunchMethod::Scheduled,
                    QStringLiteral("one arg"), QTime(3, 0));
    openFocused({manual("a"), item, manual("c")}, 1);
    RecordingPlatform platform(true);
    // Declared after the platform, so it is destroyed first and the platform outlives its time as
    // the installed one. The other tests that use a platform keep this order.
    InstalledPlatform installed(platform);
    JournalWatch journal;

    // With Ctrl, Return runs the item; without it, the same key opens the dialog.
    QTest::keyClick(table(), Qt::Key_Return, Qt::ControlModifier);

    QCOMPARE(status(), QStringLiteral("Started 'Tool'"));
    // The script runs as a process of its own and writes its record in its own time, so this is
    // polled, while the status message is there at once.
    QTRY_COMPARE(RecordingScript(record).texts(), QStringList({"one arg"}));
    // A single call, so neither 'a' nor 'c' was started along with it.
    QCOMPARE(platform.calls().size(), 1);
    QCOMPARE(platform.calls().first().program, tool);
    QCOMPARE(journal.lines().size(), 1);
    QVERIFY2(journal.lines().first().contains(QStringLiteral("manual program ") + tool) &&
                 journal.lines().first().endsWith(QStringLiteral("started")),
             qPrintable(journal.lines().first()));
    // The list is left as it was.
    QCOMPARE(titlesOf(list().items()), QStringList({"a", "Tool", "c"}));
}

// Runs an item whose program does not exist, then creates the program and runs the item again. The
// first run must leave a reason on the row and the second must clear it.
void TestItemEditing::runNowReportsFailure()
{
    const QString missing = sandbox->filePath(QStringLiteral("gone/tool"));
    openFocused({LaunchItem(QStringLiteral("Gone"), missing, ItemType::Program,
                            LaunchMethod::Manual, QString(), QTime())},
                0);
    RecordingPlatform platform(true);
    InstalledPlatform installed(platform);
    JournalWatch journal;

    action("actionRunNow")->trigger();

    QCOMPARE(status(), QStringLiteral("Could not start 'Gone': program not found: ") + missing);
    QCOMPARE(journal.lines().size(), 1);
    QVERIFY2(journal.lines().first().contains(QStringLiteral("not started: program not found")),
             qPrintable(journal.lines().first()));
    // The row carries the reason until the item next starts well.
    const QModelIndex title = table()->model()->index(0, 0);
    QCOMPARE(title.data(Qt::ToolTipRole).toString(),
             QStringLiteral("program not found: ") + missing);
    QVERIFY(!title.data(Qt::DecorationRole).isNull());

    QVERIFY(QDir().mkpath(sandbox->filePath(QStringLiteral("gone"))));
    QVERIFY(TestSupport::writeFile(missing, "#!/bin/sh\n"));
    // The owner needs the execute permission to start the script and the read permission for the
    // shell to read it.
    QVERIFY(QFile::setPermissions(missing, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    action("actionRunNow")->trigger();
    QCOMPARE(status(), QStringLiteral("Started 'Gone'"));
    // Both roles have to be null again; a tooltip or icon left behind would mark an item that has
    // started well.
    QVERIFY(title.data(Qt::ToolTipRole).isNull());
    QVERIFY(title.data(Qt::DecorationRole).isNull());
}

// As one-click launch opens them, not through the desktop's default.
void TestItemEditing::runNowOpensWebsitesInTheChosenBrowser()
{
    openFocused(
        {manual("a"), LaunchItem(QStringLiteral("Site"), QStringLiteral("example.org/x"),
                                 ItemType::Website, LaunchMethod::Manual, QString(), QTime())},
        1);
    // The browser is set once the window is open, so the launch has to use the setting as it
    // stands at that moment.
    TestSupport::editSettings(
        list(), [&](LaunchSettings &s) { s.browserPath = QStringLiteral("/opt/browser"); });
    RecordingPlatform platform;
    InstalledPlatform installed(platform);

    QTest::keyClick(table(), Qt::Key_Return, Qt::ControlModifier);

    QCOMPARE(status(), QStringLiteral("Started 'Site'"));
    QCOMPARE(platform.calls().size(), 1);
    // A Start call with the browser as its program, where opening through the desktop would be
    // recorded as OpenUrl.
    QCOMPARE(platform.calls().first().kind, RecordingPlatform::Call::Start);
    QCOMPARE(platform.calls().first().program, QStringLiteral("/opt/browser"));
    QCOMPARE(platform.calls().first().arguments, QStringList{"example.org/x"});
}

// Items with the folder expected to open. An empty folder means that nothing may be opened and the
// message must say so.
void TestItemEditing::openContainingFolder_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("location"); // relative to the sandbox
    QTest::addColumn<QString>("folder");   // relative to the sandbox; empty: none
    QTest::addColumn<QString>("message");

    // The space and the '#' here, and the '%20' and '?' in the next row, have a meaning in URLs.
    // The folder must be worked out from the plain path, or a name would be cut short or decoded.
    QTest::newRow("program") << int(ItemType::Program) << "bin dir/tool #1"
                             << "bin dir" << QString();
    QTest::newRow("file") << int(ItemType::File) << "docs/a%20b?.txt"
                          << "docs" << QString();
    // The closing slash marks the item itself as a folder. What opens is the one containing it,
    // 'docs', and not 'docs/inner'.
    QTest::newRow("a folder as the file") << int(ItemType::File) << "docs/inner/"
                                          << "docs" << QString();
    QTest::newRow("relative program") << int(ItemType::Program) << "rel"
                                      << "bin" << QString();
    QTest::newRow("folder gone") << int(ItemType::File) << "gone/x.txt" << QString()
                                 << "The folder of 'item' was not found";
    QTest::newRow("no location") << int(ItemType::Program) << "" << QString()
                                 << "The folder of 'item' was not found";
}

// Only the folder is opened, through the desktop, never the item itself.
void TestItemEditing::openContainingFolder()
{
    QFETCH(int, type);
    QFETCH(QString, location);
    QFETCH(QString, folder);
    QFETCH(QString, message);

    // "rel" stands for a path relative to the working folder, as typed.
    const bool relative = location == QLatin1String("rel");
    // The place on disk to create, which differs from the item's location for "rel" alone: the
    // file is made at the sandbox's bin/tool, while the item gets the bare 'bin/tool'.
    const QString path = relative             ? sandbox->filePath(QStringLiteral("bin/tool"))
                         : location.isEmpty() ? QString()
                                              : sandbox->filePath(location);
    // Items expected to have no folder get nothing created, so 'gone' really is missing.
    if (!folder.isEmpty() && path.endsWith(u'/')) {
        QVERIFY(QDir().mkpath(path));
    } else if (!folder.isEmpty()) {
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        // Run by mistake, the script would leave a file named 'ran' behind, which the last check
        // looks for. It is made executable below so that such a run could succeed.
        QVERIFY(TestSupport::writeFile(path, "#!/bin/sh\ntouch ran\n"));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner));
    }
    openFocused({LaunchItem(QStringLiteral("item"), relative ? QStringLiteral("bin/tool") : path,
                            ItemType(type), LaunchMethod::Manual, QString(), QTime())},
                0);
    RecordingPlatform platform;
    InstalledPlatform installed(platform);

    action("actionOpenContainingFolder")->trigger();

    QCOMPARE(status(), message);
    if (folder.isEmpty()) {
        QVERIFY(platform.calls().isEmpty());
        return;
    }
    // Waits for the call, since the folder need not be opened before trigger() returns.
    QTRY_COMPARE(platform.calls().size(), 1);
    const RecordingPlatform::Call call = platform.calls().first();
    QCOMPARE(call.kind, RecordingPlatform::Call::OpenUrl);
    // fromLocalFile() does the encoding for the expected side too, so 'bin dir' compares equal
    // however its space is written in the URL.
    QCOMPARE(call.url, QUrl::fromLocalFile(sandbox->filePath(folder)));
    QVERIFY(!QFile::exists(sandbox->filePath(QStringLiteral("ran"))));
}

void TestItemEditing::copyLocation()
{
    openFocused({manual("a"), manual("b", ItemType::Command)}, 1);
    // Quotes and a pipe show that the command is copied as it stands, without quoting or
    // splitting. Changing it after opening shows that the current location is used.
    TestSupport::editItem(list(), 1,
                          [&](LaunchItem &i) { i.location = QStringLiteral("echo 'x' | tr x y"); });
    // Emptied first, so text left from before cannot pass for the copied location.
    QGuiApplication::clipboard()->clear();
    // A failed comparison returns from the test early; the guard clears the clipboard on that way
    // out as well.
    auto restore = qScopeGuard([] { QGuiApplication::clipboard()->clear(); });

    action("actionCopyLocation")->trigger();

    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("echo 'x' | tr x y"));
}

// Four items and one move. For example, 'c' in row 2 moved up gives a, c, b, d with row 1
// selected. An empty expected list marks a move past either end, which must change nothing.
void TestItemEditing::moveWithKeysAndMenu_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("selectedAfter");

    QTest::newRow("Ctrl+Up") << 2 << "Ctrl+Up" << QStringList({"a", "c", "b", "d"}) << 1;
    QTest::newRow("Ctrl+Down") << 1 << "Ctrl+Down" << QStringList({"a", "c", "b", "d"}) << 2;
    QTest::newRow("Move Up") << 1 << "actionMoveUp" << QStringList({"b", "a", "c", "d"}) << 0;
    QTest::newRow("Move Down") << 2 << "actionMoveDown" << QStringList({"a", "b", "d", "c"}) << 3;
    QTest::newRow("Ctrl+Up at the top") << 0 << "Ctrl+Up" << QStringList() << 0;
    QTest::newRow("Ctrl+Down at the bottom") << 3 << "Ctrl+Down" << QStringList() << 3;
}

void TestItemEditing::moveWithKeysAndMenu()
{
    QFETCH(int, row);
    QFETCH(QString, how);
    QFETCH(QStringList, expected);
    QFETCH(int, selectedAfter);

    openFocused({manual("a"), manual("b"), manual("c"), manual("d")}, row);
    // Removed so that a save shows by the file's return. A move that cannot be made must not write
    // one.
    QVERIFY(QFile::remove(configFilePath()));
    ListUpdateWatch notified(window.get());

    // A key combination is pressed as such; other values of the column are the object names of
    // actions and are triggered directly.
    if (how == QLatin1String("Ctrl+Up"))
        QTest::keyClick(table(), Qt::Key_Up, Qt::ControlModifier);
    else if (how == QLatin1String("Ctrl+Down"))
        QTest::keyClick(table(), Qt::Key_Down, Qt::ControlModifier);
    else
        action(how.toLatin1().constData())->trigger();

    // The selection goes with the moved item and not with the row number, which is what lets the
    // key be pressed repeatedly.
    QCOMPARE(table()->selectionModel()->selectedRows().value(0).row(), selectedAfter);
    if (expected.isEmpty()) {
        QCOMPARE(titlesOf(list().items()), QStringList({"a", "b", "c", "d"}));
        QVERIFY(!QFile::exists(configFilePath()));
        return;
    }
    QCOMPARE(titlesOf(list().items()), expected);
    // Exactly one notification, and the new order was already in the file when it came.
    QCOMPARE(notified.storedTitles, QList<QStringList>{expected});
    QCOMPARE(storedTitles(), expected);
    // Pressed again, it goes on from where it came.
    if (how == QLatin1String("Ctrl+Up")) {
        // Going on from the example, 'c' stands at 1 after the first press and must be at 0 after
        // the second. Had the selection stayed on row 2, 'b' would have moved instead.
        QTest::keyClick(table(), Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(titlesOf(list().items()).indexOf(expected.at(selectedAfter)), selectedAfter - 1);
    }
}

// Where a row is dropped, by target row and edge. Dropping 'd' at the top edge of 'b' puts it
// before 'b': a, d, b, c. Dropping 'a' at the bottom edge of 'c' puts it after 'c': b, c, a, d.
void TestItemEditing::dragReordersThroughTheView_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("ontoRow");  // the row dropped onto; -1: below the last
    QTest::addColumn<bool>("topEdge"); // near its top edge, else its bottom one
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("up, above a row") << 3 << 1 << true << QStringList({"a", "d", "b", "c"});
    QTest::newRow("down, below a row") << 0 << 2 << false << QStringList({"b", "c", "a", "d"});
    QTest::newRow("below the last row") << 1 << -1 << false << QStringList({"a", "c", "d", "b"});
    QTest::newRow("onto its own place") << 1 << 1 << true << QStringList({"a", "b", "c", "d"});
}

// The drop goes through the view's own drop handling, with the data the
// view takes from the model when a drag starts; and a move reported back to
// the drag must not make the view remove the dragged rows afterwards.
void TestItemEditing::dragReordersThroughTheView()
{
    QFETCH(int, from);
    QFETCH(int, ontoRow);
    QFETCH(bool, topEdge);
    QFETCH(QStringList, expected);

    openFocused({manual("a"), manual("b"), manual("c"), manual("d")}, from);
    QVERIFY(table()->dragEnabled());
    QCOMPARE(table()->dragDropMode(), QAbstractItemView::DragDrop);
    // The caller owns the data that mimeData() returns. It is held here for the whole test because
    // the three events below merely point to it.
    std::unique_ptr<QMimeData> data(
        table()->model()->mimeData(table()->selectionModel()->selectedIndexes()));
    QVERIFY(data);

    QPoint at;
    if (ontoRow < 0) {
        // Ten pixels below the last row, over empty space. The next check makes sure that the
        // point is still inside the viewport, without which the row would test nothing.
        at = QPoint(cellCentre(3, 1).x(),
                    table()->visualRect(table()->model()->index(3, 1)).bottom() + 10);
        QVERIFY(at.y() < table()->viewport()->height());
    } else {
        const QRect cell = table()->visualRect(table()->model()->index(ontoRow, 1));
        // One pixel inside the edge, where a drop counts as between rows; in the middle of the
        // cell it would count as onto the item.
        at = QPoint(cell.center().x(), topEdge ? cell.top() + 1 : cell.bottom() - 1);
    }
    // Enter, move and drop are sent in the order of a real drag at one and the same point, so the
    // view can accept the drag and place its drop mark before the drop arrives.
    QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table()->viewport(), &enter);
    QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table()->viewport(), &move);
    QDropEvent drop(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table()->viewport(), &drop);

    QCOMPARE(titlesOf(list().items()), expected);
    QCOMPARE(storedTitles(), expected);
    // False for the drop onto its own place. The order and the row count are still checked there,
    // but not how the drop was answered.
    const bool moved = expected != QStringList({"a", "b", "c", "d"});
    // A move would tell the dragging view to remove the rows it dragged.
    if (moved) {
        QVERIFY(drop.isAccepted());
        QCOMPARE(drop.dropAction(), Qt::IgnoreAction);
    }
    QCOMPARE(table()->model()->rowCount(), 4);
    const QString dragged = QStringList({"a", "b", "c", "d"}).at(from);
    // The dragged item stays selected at its new place: 'a' dragged from row 0 ends at index 2 of
    // b, c, a, d.
    QCOMPARE(table()->selectionModel()->selectedRows().value(0).row(), expected.indexOf(dragged));
}

// Moves 'c' to the top, adds an item and launches everything, to show that one order holds for the
// table, the file and the launch.
void TestItemEditing::newOrderIsTheOneClickOrder()
{
    openFocused({manual("a"), manual("b"), manual("c")}, 2);
    QTest::keyClick(table(), Qt::Key_Up, Qt::ControlModifier);
    QTest::keyClick(table(), Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(storedTitles(), QStringList({"c", "a", "b"}));

    // New items still go to the top.
    ModalAnswerer answer(AddDialog::staticMetaObject, [](QWidget *modal) {
        child<QLineEdit>(*modal, "txtTitle")->setText(QStringLiteral("new"));
        child<QLineEdit>(*modal, "txtLocation")->setText(QStringLiteral("/opt/new"));
        clickOk(modal);
    });
    // The click returns after the answerer above has filled in and accepted the dialog, so the new
    // item can be checked straight away.
    window->findChild<QPushButton *>(QStringLiteral("btnAddProgram"))->click();
    QCOMPARE(storedTitles(), QStringList({"new", "c", "a", "b"}));

    RecordingPlatform platform;
    InstalledPlatform installed(platform);
    window->findChild<QPushButton *>(QStringLiteral("btnOneClickLaunch"))->click();
    QStringList started;
    // Calls are recorded in the order they were made, so the list of programs is the launch order.
    for (const RecordingPlatform::Call &call : platform.calls())
        started.append(call.program);
    QCOMPARE(started, QStringList({"/opt/new", "/opt/c", "/opt/a", "/opt/b"}));
}

void TestItemEditing::removeAndUndo_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("row");

    QTest::newRow("Delete, middle") << "Delete" << 1;
    QTest::newRow("Delete, last") << "Delete" << 2;
    QTest::newRow("button, first") << "button" << 0;
    QTest::newRow("menu, last") << "menu" << 2;
}

// Removes an item in one of several ways and takes the removal back. Between the two, the list,
// the file, the status message, the selection and the state of Undo are compared.
void TestItemEditing::removeAndUndo()
{
    QFETCH(QString, how);
    QFETCH(int, row);

    // Differs from its neighbours in kind, method, arguments and time, so the comparison of the
    // file's bytes after undo would notice a field that was not restored.
    LaunchItem scheduled(QStringLiteral("b"), QStringLiteral("/opt/b"), ItemType::Command,
                         LaunchMethod::Scheduled, QStringLiteral("x"), QTime(9, 10));
    const QList<LaunchItem> items{manual("a"), scheduled, manual("c")};
    openFocused(items, row);
    const QByteArray before = TestSupport::readFile(configFilePath());
    QVERIFY(!action("actionUndo")->isEnabled());

    if (how == QLatin1String("Delete"))
        QTest::keyClick(table(), Qt::Key_Delete);
    else if (how == QLatin1String("button"))
        window->findChild<QPushButton *>(QStringLiteral("btnRemove"))->click();
    else
        action("actionRemove")->trigger();

    QStringList remaining = titlesOf(items);
    // takeAt() hands out the removed title and leaves the others, which gives both the name for
    // the message and the expected list.
    const QString removed = remaining.takeAt(row);
    QCOMPARE(status(), QStringLiteral("Removed '%1'").arg(removed));
    QCOMPARE(titlesOf(list().items()), remaining);
    QCOMPARE(storedTitles(), remaining);
    QVERIFY(action("actionUndo")->isEnabled());
    // The row that takes the place is selected, for the next Delete.
    QCOMPARE(table()->selectionModel()->selectedRows().value(0).row(), qMin(row, 1));

    QTest::keyClick(table(), Qt::Key_Z, Qt::ControlModifier);

    QCOMPARE(titlesOf(list().items()), titlesOf(items));
    // Back whole, at its place, and the file as it was.
    QCOMPARE(TestSupport::readFile(configFilePath()), before);
    QCOMPARE(table()->selectionModel()->selectedRows().value(0).row(), row);
    // Undo goes back one step. Once used it is disabled, and the second Ctrl+Z below must leave
    // the list alone.
    QVERIFY(!action("actionUndo")->isEnabled());
    QTest::keyClick(table(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(titlesOf(list().items()), titlesOf(items));
}

// All rows start from a, b, c with 'b' removed and 'a' selected. Moving 'a' down thus gives c, a,
// and a second removal leaves c.
void TestItemEditing::undoLastsUntilTheNextChange_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("another removal") << "remove" << QStringList({"c"});
    QTest::newRow("a move") << "move" << QStringList({"c", "a"});
    QTest::newRow("a title edit") << "rename" << QStringList({"x", "c"});
    QTest::newRow("an added item") << "add" << QStringList({"new", "a", "c"});
}

void TestItemEditing::undoLastsUntilTheNextChange()
{
    QFETCH(QString, change);
    QFETCH(QStringList, expected);

    openFocused({manual("a"), manual("b"), manual("c")}, 1);
    QTest::keyClick(table(), Qt::Key_Delete);
    table()->selectRow(0);

    if (change == QLatin1String("remove")) {
        QTest::keyClick(table(), Qt::Key_Delete);
    } else if (change == QLatin1String("move")) {
        QTest::keyClick(table(), Qt::Key_Down, Qt::ControlModifier);
    } else if (change == QLatin1String("rename")) {
        // Writes the new title through the model, without opening the editor in the view.
        QVERIFY(table()->model()->setData(table()->model()->index(0, 0), QStringLiteral("x")));
    } else {
        // Lives in this branch alone, so it is there for the one dialog that the button below
        // opens.
        ModalAnswerer answer(AddDialog::staticMetaObject, [](QWidget *modal) {
            child<QLineEdit>(*modal, "txtTitle")->setText(QStringLiteral("new"));
            child<QLineEdit>(*modal, "txtLocation")->setText(QStringLiteral("/opt/new"));
            clickOk(modal);
        });
        window->findChild<QPushButton *>(QStringLiteral("btnAddProgram"))->click();
    }
    QCOMPARE(titlesOf(list().items()), expected);

    if (change == QLatin1String("remove")) {
        // Undo brings back the last removal only.
        QVERIFY(action("actionUndo")->isEnabled());
        QTest::keyClick(table(), Qt::Key_Z, Qt::ControlModifier);
        // The second removal took 'a', so undo gives a, c; 'b', from the first removal, stays
        // gone.
        QCOMPARE(storedTitles(), QStringList({"a", "c"}));
        return;
    }
    QVERIFY(!action("actionUndo")->isEnabled());
    // The shortcut is tried as well as the action's state, because bringing 'b' back now would mix
    // an old position into a list that has changed since.
    QTest::keyClick(table(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(titlesOf(list().items()), expected);
    QCOMPARE(storedTitles(), expected);
}

// Starts the tests with a QApplication, which widgets need. The moc output is included after it
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestItemEditing)
#include "tst_itemediting.moc"
