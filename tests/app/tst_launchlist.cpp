/*
 * Checks the list of launch items through its public calls: what each operation returns, which
 * signals it sends and in what order, and which items are left. The data tables carry the
 * operations as functions, and a test fills a fresh list with a, b and c, attaches its listeners,
 * runs one operation and compares what was heard and what remains. The listeners come after the
 * filling, or the signals of that first reset would be counted as well. Other tests follow an
 * item's identity, a number that stays with it while its row changes. The last one puts a table
 * model on the list and checks that list signals become the right model signals.
 */
#include "app/config.h"
#include "app/launchertablemodel.h"
#include "app/launchlist.h"
#include "support/sandbox.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Without a location the title supplies one, so item("a") is at /opt/a and items with different
// titles differ in location too. Everything else is the same for all, which leaves the title
// enough to tell them apart in the results.
LaunchItem item(const QString &title, const QString &location = QString())
{
    return LaunchItem(title, location.isEmpty() ? QStringLiteral("/opt/") + title : location,
                      ItemType::Program, LaunchMethod::Manual, QString(), QTime());
}

// Only the items are set. The settings and whatever else a configuration holds keep their
// defaults.
Configuration configOf(const QList<LaunchItem> &items)
{
    Configuration config;
    config.launchList = items;
    return config;
}

// Every signal of the list as it comes, with its rows, in one line each.
class SignalLog : public QObject
{
public:
    // Connects to the list's signals with this object as the context, so the connections end with
    // the log. List and log live in the same thread, so each slot runs during the emit and the
    // lines stand in the order of sending. Whatever the list does before the log exists is not
    // recorded.
    explicit SignalLog(LaunchList &list)
    {
        // Builds the slot for a signal with one row. Only the pointer to the name is kept, which
        // is fine for the string literals passed below; a temporary string would be gone by the
        // time the signal comes. inserted with row 2 gives "inserted 2".
        const auto withRow = [this](const char *name) {
            return [this, name](int row) {
                lines.append(QStringLiteral("%1 %2").arg(name).arg(row));
            };
        };
        // The same for a signal with two rows, source and target: moving row 0 to row 2 gives
        // "moved 0 2".
        const auto withRows = [this](const char *name) {
            return [this, name](int from, int to) {
                lines.append(QStringLiteral("%1 %2 %3").arg(name).arg(from).arg(to));
            };
        };
        const auto plain = [this](const char *name) {
            return [this, name] {
                lines.append(QString::fromLatin1(name));
            };
        };
        connect(&list, &LaunchList::aboutToInsert, this, withRow("aboutToInsert"));
        connect(&list, &LaunchList::inserted, this, withRow("inserted"));
        connect(&list, &LaunchList::aboutToRemove, this, withRow("aboutToRemove"));
        connect(&list, &LaunchList::removed, this, withRow("removed"));
        connect(&list, &LaunchList::aboutToMove, this, withRows("aboutToMove"));
        connect(&list, &LaunchList::moved, this, withRows("moved"));
        connect(&list, &LaunchList::changed, this, withRow("changed"));
        connect(&list, &LaunchList::renamed, this, withRow("renamed"));
        connect(&list, &LaunchList::settingsChanged, this, plain("settingsChanged"));
        connect(&list, &LaunchList::aboutToReset, this, plain("aboutToReset"));
        connect(&list, &LaunchList::wasReset, this, plain("wasReset"));
    }

    // Compared as a whole, so a missing, extra or misplaced signal fails the test just as a wrong
    // row does.
    QStringList lines;
};

using Operation = std::function<bool(LaunchList &)>;

} // namespace

// Makes the function type known to Qt's meta types, so that it can be stored in a test table and
// fetched from it. The macro specializes a template in the global namespace and so has to stand
// outside the unnamed one.
Q_DECLARE_METATYPE(Operation)

class TestLaunchList : public SandboxTestCase
{
    Q_OBJECT

private slots:
    void operations_data();
    void operations();
    void removedItemComesBackAsItself();
    void replaceKeepsTheIdentity();
    void duplicates_data();
    void duplicates();
    void rowOfFollowsMovesAndRemovals();
    void settings();
    void modelFollowsTheList_data();
    void modelFollowsTheList();
};

// Every row starts from a, b, c in rows 0 to 2. "done" is what the operation's function returns. A
// refused operation must return false, send no signal at all, not even an "aboutTo" one, and leave
// the titles as they were.
void TestLaunchList::operations_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<bool>("done");
    QTest::addColumn<QStringList>("signalsSent");
    QTest::addColumn<QStringList>("titles"); // of a, b, c afterwards

    const QStringList untouched{"a", "b", "c"};
    const QStringList none;
    QTest::newRow("insert at the top")
        << Operation([](LaunchList &l) { return l.insert(0, item("n")); }) << true
        << QStringList{"aboutToInsert 0", "inserted 0"} << QStringList{"n", "a", "b", "c"};
    QTest::newRow("insert in the middle")
        << Operation([](LaunchList &l) { return l.insert(2, item("n")); }) << true
        << QStringList{"aboutToInsert 2", "inserted 2"} << QStringList{"a", "b", "n", "c"};
    // Position 3 equals the number of items and is still valid, as it appends; 4 is the first one
    // refused.
    QTest::newRow("insert at the end")
        << Operation([](LaunchList &l) { return l.insert(3, item("n")); }) << true
        << QStringList{"aboutToInsert 3", "inserted 3"} << QStringList{"a", "b", "c", "n"};
    QTest::newRow("insert before the start")
        << Operation([](LaunchList &l) { return l.insert(-1, item("n")); }) << false << none
        << untouched;
    QTest::newRow("insert past the end")
        << Operation([](LaunchList &l) { return l.insert(4, item("n")); }) << false << none
        << untouched;
    // remove() returns the item and not a bool, so the function compares the title, which also
    // shows that the right item was handed back.
    QTest::newRow("remove the first")
        << Operation([](LaunchList &l) { return l.remove(0).title == QLatin1String("a"); }) << true
        << QStringList{"aboutToRemove 0", "removed 0"} << QStringList{"b", "c"};
    QTest::newRow("remove the last")
        << Operation([](LaunchList &l) { return l.remove(2).title == QLatin1String("c"); }) << true
        << QStringList{"aboutToRemove 2", "removed 2"} << QStringList{"a", "b"};
    // For a row outside the list remove() returns an item with an empty title, which the function
    // turns into false.
    QTest::newRow("remove past the end")
        << Operation([](LaunchList &l) { return !l.remove(3).title.isEmpty(); }) << false << none
        << untouched;
    QTest::newRow("remove before the start")
        << Operation([](LaunchList &l) { return !l.remove(-1).title.isEmpty(); }) << false << none
        << untouched;
    // The target is the row the item has afterwards: a goes from 0 to 2 and gives b, c, a.
    QTest::newRow("move down") << Operation([](LaunchList &l) { return l.move(0, 2); }) << true
                               << QStringList{"aboutToMove 0 2", "moved 0 2"}
                               << QStringList{"b", "c", "a"};
    QTest::newRow("move up") << Operation([](LaunchList &l) { return l.move(2, 1); }) << true
                             << QStringList{"aboutToMove 2 1", "moved 2 1"}
                             << QStringList{"a", "c", "b"};
    // A move that changes nothing counts as not done and must stay silent.
    QTest::newRow("move onto itself")
        << Operation([](LaunchList &l) { return l.move(1, 1); }) << false << none << untouched;
    // Unlike insert(), move() does not accept the number of items as a target: with three items
    // the last valid row is 2.
    QTest::newRow("move past the end")
        << Operation([](LaunchList &l) { return l.move(0, 3); }) << false << none << untouched;
    QTest::newRow("move from past the end")
        << Operation([](LaunchList &l) { return l.move(3, 0); }) << false << none << untouched;
    // A replacement is one "changed" and not a removal followed by an insertion, so listeners can
    // keep what they hold for the row.
    QTest::newRow("replace") << Operation([](LaunchList &l) { return l.replace(1, item("n")); })
                             << true << QStringList{"changed 1"} << QStringList{"a", "n", "c"};
    QTest::newRow("replace past the end")
        << Operation([](LaunchList &l) { return l.replace(3, item("n")); }) << false << none
        << untouched;
    // Renaming has a signal of its own, apart from "changed", so a listener can tell that only the
    // title is new.
    QTest::newRow("rename") << Operation(
                                   [](LaunchList &l) { return l.rename(2, QStringLiteral("n")); })
                            << true << QStringList{"renamed 2"} << QStringList{"a", "b", "n"};
    QTest::newRow("rename before the start")
        << Operation([](LaunchList &l) { return l.rename(-1, QStringLiteral("n")); }) << false
        << none << untouched;
    // setSettings() returns nothing to test, so the function returns true itself and the row is
    // decided by the signals and the titles.
    QTest::newRow("other settings") << Operation([](LaunchList &l) {
        l.setSettings({BrowserType::Firefox, QStringLiteral("/usr/bin/firefox"), 3});
        return true;
    }) << true << QStringList{"settingsChanged"}
                                    << untouched;
    // Setting what is already set must send nothing, or listeners would react to a change that did
    // not happen.
    QTest::newRow("the same settings") << Operation([](LaunchList &l) {
        l.setSettings(l.settings());
        return true;
    }) << true << none << untouched;
    // One pair of signals covers the whole exchange; the items that go and come are not reported
    // row by row.
    QTest::newRow("reset") << Operation([](LaunchList &l) {
        l.reset(configOf({item("x")}));
        return true;
    }) << true << QStringList{"aboutToReset", "wasReset"}
                           << QStringList{"x"};
}

void TestLaunchList::operations()
{
    QFETCH(Operation, operation);
    QFETCH(bool, done);
    QFETCH(QStringList, signalsSent);
    QFETCH(QStringList, titles);

    LaunchList list;
    list.reset(configOf({item("a"), item("b"), item("c")}));
    // Made after the reset above, so that the log starts empty.
    SignalLog log(list);

    QCOMPARE(operation(list), done);

    QCOMPARE(log.lines, signalsSent);
    QCOMPARE(TestSupport::titlesOf(list.items()), titles);
}

// Removing an item and inserting the returned copy must bring back the same identity, so whoever
// remembers an item by that number finds it again. While the item is out of the list its identity
// has no row and rowOf() gives -1.
void TestLaunchList::removedItemComesBackAsItself()
{
    LaunchList list;
    list.reset(configOf({item("a"), item("b"), item("c")}));
    const quint64 identity = list.at(1).identity;

    const LaunchItem removed = list.remove(1);
    QCOMPARE(removed.identity, identity);
    QCOMPARE(list.rowOf(identity), -1);

    QVERIFY(list.insert(1, removed));
    QCOMPARE(list.rowOf(identity), 1);
    QCOMPARE(TestSupport::titlesOf(list.items()), QStringList({"a", "b", "c"}));
}

// The row takes over the title, arguments and options of the new item but keeps the identity it
// had. Someone who remembered the old item by its identity thus finds the replaced one.
void TestLaunchList::replaceKeepsTheIdentity()
{
    LaunchList list;
    list.reset(configOf({item("a"), item("b")}));
    const quint64 identity = list.at(1).identity;
    LaunchItem other = item("z");
    other.args = QStringLiteral("--z");
    other.options.enabled = false;

    QVERIFY(list.replace(1, other));

    QCOMPARE(list.at(1).identity, identity);
    QCOMPARE(list.at(1).title, QStringLiteral("z"));
    QCOMPARE(list.at(1).args, QStringLiteral("--z"));
    QVERIFY(!list.at(1).options.enabled);
    // The identity the new item came with is not taken into the list.
    QCOMPARE(list.rowOf(other.identity), -1);
}

// A duplicate needs the same title and the same location in one row, compared exactly: letter case
// and a trailing blank count as differences. exceptRow is a row to leave out of the search, and -1
// leaves out none.
void TestLaunchList::duplicates_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("location");
    QTest::addColumn<int>("exceptRow");
    QTest::addColumn<bool>("duplicate");

    // Rows: "Editor" at /usr/bin/editor, "Mail" at /usr/bin/mail.
    QTest::newRow("the same title and location") << "Editor"
                                                 << "/usr/bin/editor" << -1 << true;
    // Leaving out row 0 must not end the search: "Mail" in row 1 is still found.
    QTest::newRow("the same, found past the first row") << "Mail"
                                                        << "/usr/bin/mail" << 0 << true;
    // Leaving out the item's own row keeps it from being reported as a duplicate of itself, as
    // when an item is edited and its title and location stay the same.
    QTest::newRow("the item itself") << "Editor"
                                     << "/usr/bin/editor" << 0 << false;
    QTest::newRow("the same title elsewhere") << "Editor"
                                              << "/usr/bin/other" << -1 << false;
    QTest::newRow("the same location, another title") << "Other"
                                                      << "/usr/bin/editor" << -1 << false;
    QTest::newRow("title in other case") << "editor"
                                         << "/usr/bin/editor" << -1 << false;
    QTest::newRow("location in other case") << "Editor"
                                            << "/usr/bin/Editor" << -1 << false;
    QTest::newRow("title with a blank") << "Editor "
                                        << "/usr/bin/editor" << -1 << false;
    // Both texts occur in row 0, but each in the other field, so the fields must be compared one
    // to one.
    QTest::newRow("title and location swapped") << "/usr/bin/editor"
                                                << "Editor" << -1 << false;
}

void TestLaunchList::duplicates()
{
    QFETCH(QString, title);
    QFETCH(QString, location);
    QFETCH(int, exceptRow);
    QFETCH(bool, duplicate);

    LaunchList list;
    list.reset(configOf({item("Editor", "/usr/bin/editor"), item("Mail", "/usr/bin/mail")}));

    QCOMPARE(list.contains(title, location, exceptRow), duplicate);
}

// Follows four items through a chain of changes, so an identity must be looked up correctly after
// earlier rows have shifted, not just after one step. The identities are noted at the start, and
// their index there is the original row: 0 is a, 3 is d.
void TestLaunchList::rowOfFollowsMovesAndRemovals()
{
    LaunchList list;
    list.reset(configOf({item("a"), item("b"), item("c"), item("d")}));
    QList<quint64> identities;
    for (const LaunchItem &i : list.items())
        identities.append(i.identity);

    QVERIFY(list.move(0, 3)); // b c d a
    QCOMPARE(list.rowOf(identities.at(0)), 3);
    QCOMPARE(list.rowOf(identities.at(1)), 0);
    list.remove(1); // b d a
    // c was in row 1 after the move and is the one removed, so d and a each move up by one.
    QCOMPARE(list.rowOf(identities.at(2)), -1);
    QCOMPARE(list.rowOf(identities.at(3)), 1);
    QCOMPARE(list.rowOf(identities.at(0)), 2);
    QVERIFY(list.insert(0, item("e"))); // e b d a
    QCOMPARE(list.rowOf(identities.at(1)), 1);
    QCOMPARE(list.rowOf(list.at(0).identity), 0);
    // 0 is no item's identity. As the new item in row 0 was just found by its own number, this
    // also shows that inserting gave it one other than 0.
    QCOMPARE(list.rowOf(0), -1);
    list.reset(configOf({}));
    // A reset drops the old identities along with the items; b had row 1 until then.
    QCOMPARE(list.rowOf(identities.at(1)), -1);
}

// A new list starts with the default settings. Once set, the same values must come back as a
// whole, through the three single getters and in the configuration that is saved.
void TestLaunchList::settings()
{
    LaunchList list;
    QCOMPARE(list.settings(), LaunchSettings());
    const LaunchSettings chosen{BrowserType::InternetExplorer, QStringLiteral("/opt/ie"), 12};

    list.setSettings(chosen);

    QCOMPARE(list.settings(), chosen);
    QCOMPARE(list.browserType(), BrowserType::InternetExplorer);
    QCOMPARE(list.browserPath(), QStringLiteral("/opt/ie"));
    QCOMPARE(list.oneClickPauseSec(), 12);
    // What is saved is what the list holds.
    QCOMPARE(list.configuration().settings(), chosen);
    // Setting the browser and the pause adds no items.
    QVERIFY(list.configuration().launchList.isEmpty());
}

void TestLaunchList::modelFollowsTheList_data()
{
    QTest::addColumn<Operation>("operation");
    // The model's signal and its rows, as "rowsInserted 1 1"; a move as
    // "rowsMoved first last destination".
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("titles");

    QTest::newRow("insert") << Operation([](LaunchList &l) { return l.insert(1, item("n")); })
                            << QStringList{"rowsInserted 1 1"} << QStringList{"a", "n", "b", "c"};
    QTest::newRow("remove") << Operation([](LaunchList &l) { return !l.remove(2).title.isEmpty(); })
                            << QStringList{"rowsRemoved 2 2"} << QStringList{"a", "b"};
    // Qt gives a move's destination as the row in front of which the item lands, counted before
    // the move. Going down, the item's own old row still counts, so the list's 0 to 2 becomes 0 0
    // 3.
    QTest::newRow("move down") << Operation([](LaunchList &l) { return l.move(0, 2); })
                               << QStringList{"rowsMoved 0 0 3"} << QStringList{"b", "c", "a"};
    // Going up, no row before the target is vacated, so the destination is the list's own target:
    // 2 to 0 stays 0.
    QTest::newRow("move up") << Operation([](LaunchList &l) { return l.move(2, 0); })
                             << QStringList{"rowsMoved 2 2 0"} << QStringList{"c", "a", "b"};
    // The numbers are the top row and column, then the bottom row and column: a replaced item may
    // differ in every cell, so the whole row 1 is reported, columns 0 to 5.
    QTest::newRow("replace") << Operation([](LaunchList &l) { return l.replace(1, item("n")); })
                             << QStringList{"dataChanged 1 0 1 5"} << QStringList{"a", "n", "c"};
    // Only the title changes, so just the cell in column 0 is reported.
    QTest::newRow("rename") << Operation(
                                   [](LaunchList &l) { return l.rename(0, QStringLiteral("n")); })
                            << QStringList{"dataChanged 0 0 0 0"} << QStringList{"n", "b", "c"};
    QTest::newRow("reset") << Operation([](LaunchList &l) {
        l.reset(configOf({item("x"), item("y")}));
        return true;
    }) << QStringList{"modelReset"}
                           << QStringList{"x", "y"};
    // The table shows items and not settings, so the model must stay silent.
    QTest::newRow("settings") << Operation([](LaunchList &l) {
        l.setSettings({BrowserType::Firefox, QString(), 1});
        return true;
    }) << QStringList{} << QStringList{"a", "b", "c"};
}

void TestLaunchList::modelFollowsTheList()
{
    QFETCH(Operation, operation);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, titles);

    LaunchList list;
    list.reset(configOf({item("a"), item("b"), item("c")}));
    // Built on the filled list and declared after it, so it is destroyed first and never outlives
    // the list it refers to.
    LauncherTableModel model(list);
    // Checks the model's own consistency whenever it sends a signal, for instance that the row
    // count fits the rows reported, and fails the test if it does not.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QStringList seen;
    // Makes a slot for a signal that carries a parent and a first and last row. The parent is
    // ignored because a table's rows have none.
    const auto rows = [&seen](const char *name) {
        return [&seen, name](const QModelIndex &, int first, int last) {
            seen.append(QStringLiteral("%1 %2 %3").arg(name).arg(first).arg(last));
        };
    };
    connect(&model, &QAbstractItemModel::rowsInserted, this, rows("rowsInserted"));
    connect(&model, &QAbstractItemModel::rowsRemoved, this, rows("rowsRemoved"));
    connect(&model, &QAbstractItemModel::rowsMoved, this,
            [&seen](const QModelIndex &, int first, int last, const QModelIndex &, int to) {
                seen.append(QStringLiteral("rowsMoved %1 %2 %3").arg(first).arg(last).arg(to));
            });
    connect(&model, &QAbstractItemModel::dataChanged, this,
            [&seen](const QModelIndex &from, const QModelIndex &to) {
                seen.append(QStringLiteral("dataChanged %1 %2 %3 %4")
                                .arg(from.row())
                                .arg(from.column())
                                .arg(to.row())
                                .arg(to.column()));
            });
    connect(&model, &QAbstractItemModel::modelReset, this,
            [&seen] { seen.append(QStringLiteral("modelReset")); });

    // The returned bool is not used here; operations() tests it.
    operation(list);

    QCOMPARE(seen, expected);
    QStringList shown;
    // Reads the titles back through the model's first column. They and the list's own must both
    // match the table, so a model that sends the right signals but shows old data fails as well.
    for (int row = 0; row < model.rowCount(); ++row)
        shown.append(model.data(model.index(row, 0)).toString());
    QCOMPARE(shown, titles);
    QCOMPARE(TestSupport::titlesOf(list.items()), titles);
}

// List and model need no window, so a main without a GUI application is enough.
QTEST_GUILESS_MAIN(TestLaunchList)
#include "tst_launchlist.moc"
