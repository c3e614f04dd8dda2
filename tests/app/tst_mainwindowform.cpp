/*
 * Checks the main window's widgets, actions and menus, and what its commands set off. Before each
 * test, a window is opened on a stored list of four manual items, a to d. The structural tests
 * read objects by name and compare them with literal values. The command test fires one action or
 * button per data row, gathers the effects through an event filter, signal connections, a modal
 * dialog watcher and a recording platform, and then compares the kinds that row expects. Those
 * recorders have to exist before the command is fired, and after the window is shown, or startup
 * effects would mix in.
 */
#include "app/mainwindow.h"
#include "support/httptestserver.h"
#include "support/recordingplatform.h"
#include "support/ui/formtesting.h"
#include "support/ui/windowtesting.h"
#include "web/quellmarkupdater.h"

#include <QAction>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

#include <memory>

using namespace WindowTesting;

namespace {

// QIcon has no comparison of its own, so icons are compared by the pixels they give at one fixed
// size.
QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(QSize(16, 16)).toImage();
}

// Takes the same route through QIcon as the icon under test, so both sides are scaled alike and
// equal sources give equal images.
QImage resourceImage(const QString &path)
{
    return iconImage(QIcon(path));
}

// How many connections a signal has, QObject::receivers() being protected.
struct ReceiverCount : QObject
{
    // A pointer to the protected member may be formed when it is named through the derived class,
    // and its type is still that of a QObject member, so it can be applied to any sender. The
    // signal has to be given in the SIGNAL() form that receivers() takes.
    static int of(const QObject *sender, const char *signal)
    {
        return (sender->*(&ReceiverCount::receivers))(signal);
    }
};

// The entries of a menu as "objectName=text", separators as "-".
QStringList entries(const QMenu *menu)
{
    QStringList result;
    for (const QAction *action : menu->actions()) {
        result.append(action->isSeparator() ? QStringLiteral("-")
                                            : action->objectName() + QLatin1Char('=') +
                                                  FormTesting::plainText(action->text()));
    }
    return result;
}

// Writes what the window does into a log, one entry per effect, so that a
// command reaching its slot twice shows up as a doubled entry.
class EffectLog : public QObject
{
public:
    // The window must already have its status bar, and its table a model, because both are
    // dereferenced here. Qt runs slots in the order they were connected, so an entry from a signal
    // comes after what the window's earlier connections did. The connections have the log as their
    // context and end with it.
    explicit EffectLog(MainWindow *window)
    {
        window->installEventFilter(this);
        connect(window->findChild<QStatusBar *>(QStringLiteral("statusBar")),
                &QStatusBar::messageChanged, this,
                [this](const QString &message) { log.append("status:" + message); });
        // Only the first row of a removed range is noted. Two separate removals still give two
        // entries, which is what a doubled command would cause.
        connect(window->findChild<QTableView *>(QStringLiteral("launcherTable"))->model(),
                &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &, int first) {
                    log.append(QString("removed:%1").arg(first));
                });
        connect(window, &MainWindow::requestOneClickRun, this,
                [this] { log.append(QStringLiteral("oneclick")); });
    }

    // Joins the three sources in a fixed order: logged events and signals, then modal dialogs,
    // then opened URLs. The order is therefore one of time only within a source, not between them.
    QStringList collect(const ModalAnswerer &watcher, const RecordingPlatform &platform) const
    {
        QStringList all = log;
        for (const ModalAnswerer::Seen &seen : watcher.seen) {
            // Message boxes share one class, so the title tells them apart; other dialogs are told
            // apart by their class name.
            all.append(seen.className == QLatin1String("QMessageBox") ? "box:" + seen.title
                                                                      : "dialog:" + seen.className);
        }
        for (const QUrl &url : platform.urls())
            all.append("url:" + url.toString());
        return all;
    }

    // Only watches: returning false lets the window handle the event as usual. An entry is made
    // when the event arrives, before the window has acted on it, so "close" says that closing was
    // asked for, not that it was accepted.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Close)
            log.append(QStringLiteral("close"));
        else if (event->type() == QEvent::WindowStateChange)
            log.append(QStringLiteral("statechange"));
        else if (event->type() == QEvent::Hide)
            log.append(QStringLiteral("hidden"));
        return false;
    }

    // Entries in the order they happened, without the dialogs and URLs, which collect() adds.
    QStringList log;
};

} // namespace

// Qt Test calls init() before each test function, and for a data-driven one before each row, so a
// test may remove rows or close the window without affecting the next. A function ending in _data
// fills the table for the one of the same name.
class TestMainWindowForm : public WindowTestCase
{
    Q_OBJECT

private slots:
    void init();

    void topLevel();
    void objects_data();
    void objects();
    void creationOrder();
    void buttonRowAndTable();
    void menus();
    void sendersReachTheirSlotsOnce_data();
    void sendersReachTheirSlotsOnce();
};

// Hides the base class's init(), so that one has to be called explicitly and first. The list is
// stored before the window is opened; the other tests count on its four rows in this order, as in
// "Starting 1 of 4: a".
void TestMainWindowForm::init()
{
    WindowTestCase::init();
    QList<LaunchItem> items;
    for (const char *name : {"a", "b", "c", "d"})
        items.append(manual(name));
    storeConfiguration(items);
    openPlain(false);
}

void TestMainWindowForm::topLevel()
{
    QCOMPARE(window->objectName(), QStringLiteral("MainWindow"));
    // Cut to a smaller screen (the offscreen one is 800 wide).
    QCOMPARE(window->size(),
             QSize(843, 427).boundedTo(window->screen()->availableGeometry().size()));
    // Checked before the pixels, because two empty icons would both give a null image and compare
    // equal.
    QVERIFY(!window->windowIcon().isNull());
    QCOMPARE(iconImage(window->windowIcon()), resourceImage(":/files/logo"));

    auto *central = window->findChild<QWidget *>(QStringLiteral("centralWidget"));
    QCOMPARE(window->centralWidget(), central);
    auto *grid = window->findChild<QGridLayout *>(QStringLiteral("gridLayout"));
    QVERIFY(grid);
    QCOMPARE(central->layout(), grid);
    QCOMPARE(grid->horizontalSpacing(), 6);
    QCOMPARE(grid->verticalSpacing(), 6);
    QCOMPARE(grid->contentsMargins(), QMargins(1, 2, 1, 0));

    auto *menuBar = window->findChild<QMenuBar *>(QStringLiteral("menuBar"));
    QCOMPARE(window->menuBar(), menuBar);
    // The full width of 843 is expected even where the window's own size is cut to the screen;
    // this test does not show the window.
    QCOMPARE(menuBar->geometry(), QRect(0, 0, 843, 23));
    QCOMPARE(window->statusBar(), window->findChild<QStatusBar *>(QStringLiteral("statusBar")));
}

// The row's tag is the object name that objects() looks up, so a tag has to match the name
// exactly. The column types have to be the ones objects() fetches.
void TestMainWindowForm::objects_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QList<int>>("cell");  // row, column, row span, column span; empty: no cell
    QTest::addColumn<QString>("text");     // text or title
    QTest::addColumn<QVariant>("toolTip"); // invalid: not looked at
    QTest::addColumn<QString>("icon");     // resource path, empty for none

    const QList<int> none;
    const QString add = QStringLiteral(":/files/files/Add.png");
    const QString win = QStringLiteral("MainWindow");
    const QString central = QStringLiteral("centralWidget");
    // A valid variant holding an empty string, so the tooltip is compared and has to be empty. A
    // plain QVariant() is invalid and skips the check.
    const QVariant noTip = QVariant(QString());

    QTest::newRow("actionAbout") << "QAction" << win << none << "About" << QVariant() << "";
    QTest::newRow("actionExit") << "QAction" << win << none << "Exit" << QVariant() << "";
    QTest::newRow("actionSettings") << "QAction" << win << none << "Settings" << QVariant() << "";
    QTest::newRow("actionIndex") << "QAction" << win << none << "Index" << QVariant() << "";
    QTest::newRow("actionCheck_for_updates")
        << "QAction" << win << none << "Check for updates" << QVariant() << "";
    QTest::newRow("centralWidget") << "QWidget" << win << none << "" << QVariant() << "";
    QTest::newRow("gridLayout") << "QGridLayout" << central << none << "" << QVariant() << "";
    // Row 5, columns 0 to 10: the table spans the whole width, including the columns of the two
    // spacers at 1 and 10 in the button row.
    QTest::newRow("launcherTable")
        << "LauncherTableView" << central << QList<int>{5, 0, 1, 11} << "" << QVariant() << "";
    QTest::newRow("btnAddProgram") << "QPushButton" << central << QList<int>{1, 2, 1, 1}
                                   << "Program" << QVariant("Add new program to launch.") << add;
    QTest::newRow("btnAddFile") << "QPushButton" << central << QList<int>{1, 3, 1, 1} << "File"
                                << QVariant("Add new file to launch.") << add;
    QTest::newRow("btnAddCommand") << "QPushButton" << central << QList<int>{1, 4, 1, 1}
                                   << "Command" << QVariant("Add new command to launch.") << add;
    QTest::newRow("btnAddWebsite") << "QPushButton" << central << QList<int>{1, 5, 1, 1}
                                   << "Website" << QVariant("Add new website to launch.") << add;
    QTest::newRow("btnRemove") << "QPushButton" << central << QList<int>{1, 6, 1, 1}
                               << "Remove Selected" << noTip << ":/files/files/Delete.png";
    QTest::newRow("line") << "QFrame" << central << QList<int>{1, 7, 1, 1} << "" << noTip << "";
    QTest::newRow("btnOneClickLaunch")
        << "QPushButton" << central << QList<int>{1, 8, 1, 1} << "One-Click Launch"
        << QVariant("Launches all 'manual' items.") << "";
    QTest::newRow("btnHideMyLauncher")
        << "QPushButton" << central << QList<int>{1, 9, 1, 1} << "Hide Tessaldrin"
        << QVariant("Hides Tessaldrin in the system tray.") << "";
    QTest::newRow("menuBar") << "QMenuBar" << win << none << "" << QVariant() << "";
    QTest::newRow("menuFile") << "QMenu"
                              << "menuBar" << none << "File" << QVariant() << "";
    QTest::newRow("menuHelp") << "QMenu"
                              << "menuBar" << none << "Help" << QVariant() << "";
    QTest::newRow("statusBar") << "QStatusBar" << win << none << "" << QVariant() << "";
}

// Checks one named object against its row. Cell and icon are compared even when the row leaves
// them empty, which then means there must be none; an empty text or an invalid tooltip means the
// value is not looked at.
void TestMainWindowForm::objects()
{
    QFETCH(QString, className);
    QFETCH(QString, parentName);
    QFETCH(QList<int>, cell);
    QFETCH(QString, text);
    QFETCH(QVariant, toolTip);
    QFETCH(QString, icon);

    const QString name = QString::fromLatin1(QTest::currentDataTag());
    // Asks for all matches rather than the first, so that a second object with the same name fails
    // the test.
    const QList<QObject *> found = window->findChildren<QObject *>(name);
    QCOMPARE(found.size(), 1);
    QObject *object = found.first();

    // The meta-object gives the most derived class that has Q_OBJECT, so a plain QTableView would
    // not pass for LauncherTableView.
    QCOMPARE(QString::fromLatin1(object->metaObject()->className()), className);
    QCOMPARE(object->parent()->objectName(), parentName);

    auto *grid = window->findChild<QGridLayout *>(QStringLiteral("gridLayout"));
    auto *widget = qobject_cast<QWidget *>(object);
    // indexOf() gives -1 for a widget outside the grid, the same value used here for objects that
    // are not widgets, such as actions and the layout itself.
    const int at = widget ? grid->indexOf(widget) : -1;
    if (cell.isEmpty()) {
        QCOMPARE(at, -1);
    } else {
        QVERIFY(at >= 0);
        int row, column, rowSpan, columnSpan;
        grid->getItemPosition(at, &row, &column, &rowSpan, &columnSpan);
        // The extra parentheses keep the macro from taking the commas inside the braces as
        // argument separators.
        QCOMPARE((QList<int>{row, column, rowSpan, columnSpan}), cell);
        // With no alignment set, the widget fills its cell.
        QCOMPARE(grid->itemAt(at)->alignment(), Qt::Alignment());
    }

    if (!text.isEmpty()) {
        // A menu keeps its caption in "title", actions and buttons in "text".
        const char *property = qobject_cast<QMenu *>(object) ? "title" : "text";
        QCOMPARE(FormTesting::plainText(object->property(property).toString()), text);
    }
    if (toolTip.isValid())
        QCOMPARE(object->property("toolTip").toString(), toolTip.toString());

    // Stays null for anything that is neither a button nor an action, so those rows have to leave
    // the icon column empty.
    QIcon shown;
    if (auto *button = qobject_cast<QPushButton *>(object))
        shown = button->icon();
    else if (auto *action = qobject_cast<QAction *>(object))
        shown = action->icon();
    if (icon.isEmpty()) {
        QVERIFY(shown.isNull());
    } else {
        QVERIFY(!shown.isNull());
        QCOMPARE(iconImage(shown), resourceImage(icon));
    }

    if (auto *action = qobject_cast<QAction *>(object)) {
        // Exit, Index and Settings have the standard keys (tst_keyboard).
        if (name == QLatin1String("actionAbout") ||
            name == QLatin1String("actionCheck_for_updates"))
            QVERIFY(action->shortcut().isEmpty());
        QVERIFY(action->statusTip().isEmpty());
        QVERIFY(!action->isCheckable());
    }
}

// findChildren() walks the tree depth first, with siblings in the order of their parent's child
// list, which is normally the order they were made in. That differs from the order on screen:
// btnAddFile comes before btnAddProgram but sits one column to its right.
void TestMainWindowForm::creationOrder()
{
    const QStringList expected{"actionAbout",
                               "actionExit",
                               "actionSettings",
                               "actionIndex",
                               "actionCheck_for_updates",
                               "centralWidget",
                               "gridLayout",
                               "launcherTable",
                               "btnAddFile",
                               "btnAddProgram",
                               "btnAddCommand",
                               "btnRemove",
                               "btnAddWebsite",
                               "btnHideMyLauncher",
                               "line",
                               "btnOneClickLaunch",
                               "menuBar",
                               "menuFile",
                               "menuHelp",
                               "statusBar"};
    QStringList created;
    for (const QObject *object : window->findChildren<QObject *>()) {
        // Objects not listed, such as menuEdit, are passed over. A missing name shortens the
        // result and a repeated one lengthens it, so both fail the comparison.
        if (expected.contains(object->objectName()))
            created.append(object->objectName());
    }
    QCOMPARE(created, expected);
}

void TestMainWindowForm::buttonRowAndTable()
{
    auto *grid = window->findChild<QGridLayout *>(QStringLiteral("gridLayout"));
    // The two spacers at either end of the button row take its spare width.
    for (int column : {1, 10}) {
        QLayoutItem *item = grid->itemAtPosition(1, column);
        QVERIFY(item);
        // spacerItem() gives null for an item that holds a widget, so this also tells that no
        // button has moved into the cell.
        QSpacerItem *spacer = item->spacerItem();
        QVERIFY2(spacer, qPrintable(QString::number(column)));
        QCOMPARE(spacer->sizeHint(), QSize(40, 20));
        QCOMPARE(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
    }
    // The table, seven buttons, the line and the two spacers: 1 + 7 + 1 + 2 = 11. Anything else
    // put into the grid fails here.
    QCOMPARE(grid->count(), 11);

    auto *line = window->findChild<QFrame *>(QStringLiteral("line"));
    QCOMPARE(line->frameShape(), QFrame::VLine);
    QCOMPARE(line->frameShadow(), QFrame::Sunken);

    auto *table = window->findChild<QTableView *>(QStringLiteral("launcherTable"));
    QCOMPARE(table->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
    // The item column, not the last one, takes the spare width.
    QVERIFY(!table->horizontalHeader()->stretchLastSection());
    QCOMPARE(table->horizontalHeader()->sectionResizeMode(1), QHeaderView::Stretch);
    QVERIFY(!table->isSortingEnabled());

    // Clicking a cell selects its whole row, and only one row at a time.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // visualRect() is in viewport coordinates, so the click has to go to the viewport and not to
    // the table, whose headers would shift it.
    auto clickCell = [table](int row, int column) {
        const QRect rect = table->visualRect(table->model()->index(row, column));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
    };
    clickCell(1, 2);
    QCOMPARE(table->selectionModel()->selectedRows().size(), 1);
    // One row of six columns: the click on column 2 selected the other five cells too.
    QCOMPARE(table->selectionModel()->selectedIndexes().size(), 6);
    clickCell(3, 0);
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().row(), 3);
}

void TestMainWindowForm::menus()
{
    auto *menuBar = window->findChild<QMenuBar *>(QStringLiteral("menuBar"));
    auto *menuFile = window->findChild<QMenu *>(QStringLiteral("menuFile"));
    auto *menuHelp = window->findChild<QMenu *>(QStringLiteral("menuHelp"));
    auto *menuEdit = window->findChild<QMenu *>(QStringLiteral("menuEdit"));
    auto *menuItem = window->findChild<QMenu *>(QStringLiteral("menuItem"));
    // These two are not covered by objects(), so they are checked here before their menuAction()
    // is used.
    QVERIFY(menuEdit && menuItem);
    // Compares the action pointers, so both the set of menus and their order from left to right
    // are fixed.
    QCOMPARE(menuBar->actions(),
             (QList<QAction *>{menuFile->menuAction(), menuEdit->menuAction(),
                               menuItem->menuAction(), menuHelp->menuAction()}));
    QCOMPARE(entries(menuFile),
             QStringList({"actionSettings=Settings", "actionStartAtLogin=Start at Login",
                          "actionLoginOneClick=Run One-Click Launch at Login", "-",
                          "actionCheck_for_updates=Check for updates", "-", "actionExit=Exit"}));
    QCOMPARE(entries(menuHelp), QStringList({"actionIndex=Index", "actionAbout=About"}));
}

// The tag names the sender. What stands before the first colon of an effect is its kind; a row
// lists every effect expected of the kinds it mentions, in order, and effects of other kinds are
// ignored.
void TestMainWindowForm::sendersReachTheirSlotsOnce_data()
{
    QTest::addColumn<QStringList>("effects");

    QTest::newRow("actionSettings") << QStringList{"dialog:SettingsDialog"};
    // The second entry is the status bar being cleared, which is also reported as a message
    // change, with an empty text.
    QTest::newRow("actionCheck_for_updates")
        << QStringList{"status:Checking for updates...", "status:"};
    QTest::newRow("actionExit") << QStringList{"close"};
    QTest::newRow("actionIndex") << QStringList{"url:%CWD%/tessaldrin.chm"};
    QTest::newRow("actionAbout") << QStringList{"box:About"};
    QTest::newRow("btnAddProgram") << QStringList{"dialog:AddDialog"};
    QTest::newRow("btnAddFile") << QStringList{"dialog:AddDialog"};
    QTest::newRow("btnAddCommand") << QStringList{"dialog:AddDialog"};
    QTest::newRow("btnAddWebsite") << QStringList{"dialog:AddDialog"};
    // Rows 1 and 2 are selected beforehand. After row 1 is gone, the old row 2 stands at 1, so a
    // second call would show up as another "removed:1".
    QTest::newRow("btnRemove") << QStringList{"removed:1"};
    // The run is made and told inside the window's own handling of its
    // request, before the log's, which comes after it; the outcome last.
    QTest::newRow("btnOneClickLaunch") << QStringList{"status:Starting 1 of 4: a",
                                                      "status:Starting 2 of 4: b",
                                                      "status:Starting 3 of 4: c",
                                                      "status:Starting 4 of 4: d",
                                                      "oneclick",
                                                      "status:One-click launch activated!"};
    // A "hidden" entry is of another kind, so it neither satisfies this row nor fails it.
    QTest::newRow("btnHideMyLauncher") << QStringList{"statechange"};
}

// Checks the same thing in two ways: by the effects that one trigger or click has, and at the end
// by the number of connections on the sender's signal.
void TestMainWindowForm::sendersReachTheirSlotsOnce()
{
    QFETCH(QStringList, effects);

    const QString name = QString::fromLatin1(QTest::currentDataTag());
    QObject *sender = window->findChild<QObject *>(name);
    QVERIFY(sender);
    // Help > Index opens the help file of the working directory when it is
    // there.
    QVERIFY(TestSupport::writeFile(QStringLiteral("tessaldrin.chm"), QByteArray()));

    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    // Remove takes the first selected row; with two rows selected, a second
    // call would remove the other one as well.
    auto *table = window->findChild<QTableView *>(QStringLiteral("launcherTable"));
    // Goes through the selection model, because the view's single selection mode limits what the
    // user can select but not what is selected here. The corners span both rows over all six
    // columns.
    table->selectionModel()->select(
        QItemSelection(table->model()->index(1, 0), table->model()->index(2, 5)),
        QItemSelectionModel::Select);

    // The update check never leaves this machine.
    HttpTestServer server; // answers 404
    QVERIFY(server.listen());
    QuellmarkUpdater::setServerUrl(server.url(QString()));
    // The URL is shared by all updaters, and a failing QCOMPARE returns from the function at once,
    // so a guard resets it. Being declared after the server, it runs before the server is
    // destroyed.
    const auto restore = qScopeGuard([] { QuellmarkUpdater::setServerUrl(QUrl()); });

    // Set up only now, so that showing the window and selecting rows leave no entries.
    RecordingPlatform platform;
    ModalAnswerer watcher;
    EffectLog log(window.get());

    auto *action = qobject_cast<QAction *>(sender);
    // Every sender in the table is either an action or a push button, which is what makes the
    // static_cast valid. Adding a sender of another type means extending this.
    auto fire = [sender, action] {
        if (action)
            action->trigger();
        else
            static_cast<QPushButton *>(sender)->click();
    };
    // Exit ends the event loop, so it is fired inside a running one, and the exit code is checked
    // as well.
    if (name == QLatin1String("actionExit")) {
        QCOMPARE(execUntilExit(fire), 0);
    } else {
        // A doubled connection would run both slots inside this call, one
        // dialog after the other.
        fire();
    }

    // The help file is looked for in the working directory of the moment.
    effects.replaceInStrings(QStringLiteral("%CWD%"),
                             QUrl::fromLocalFile(QDir::currentPath()).toString());

    // Only the kinds of effect this sender is about are compared.
    QStringList kinds;
    // "status:Starting 1 of 4: a" gives "status", and an entry without a colon, such as "close",
    // gives itself. Repeated kinds do no harm, since the list is only searched.
    for (const QString &effect : std::as_const(effects))
        kinds.append(effect.section(QLatin1Char(':'), 0, 0));
    QStringList seen;
    for (const QString &effect : log.collect(watcher, platform)) {
        if (kinds.contains(effect.section(QLatin1Char(':'), 0, 0)))
            seen.append(effect);
    }
    // Compares order and number too, so a doubled entry fails although its text is expected.
    QCOMPARE(seen, effects);

    // Some effects (hiding) cannot show a second call; the connections can:
    // exactly one besides the menus that show an action.
    int menus = 0;
    // A menu showing an action connects to its triggered signal as well. With one such menu, two
    // receivers less one leave the single connection wanted; for a button nothing is taken off.
    if (action) {
        for (QObject *shownIn : action->associatedObjects())
            menus += qobject_cast<QMenu *>(shownIn) ? 1 : 0;
    }
    QCOMPARE(ReceiverCount::of(sender, action ? SIGNAL(triggered()) : SIGNAL(clicked())) - menus,
             1);
}

// Makes a QApplication, which widgets need, and runs the private slots. The .moc include below is
// needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestMainWindowForm)
#include "tst_mainwindowform.moc"
