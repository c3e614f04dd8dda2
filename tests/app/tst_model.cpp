/*
 * Checks the table model laid over a launch list: what its cells, headers and flags report, and
 * how title edits, moves, drops, insertions and removals made through it reach the list. A typical
 * test fills the list, builds the model over it, attaches signal spies, acts through the model and
 * then compares the list's titles with the recorded signals. The list is filled before the model
 * and its Qt checker exist, so the spies record just the change under test. Refused requests count
 * as much as accepted ones: they must return false, leave the list as it was and emit no change
 * signal.
 */
#include "app/config.h"
#include "app/launchertablemodel.h"
#include "app/launchlist.h"
#include "support/sandbox.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Lets the tests build indexes the view would never hand out.
class ProbeModel : public LauncherTableModel
{
public:
    using LauncherTableModel::createIndex;
    using LauncherTableModel::LauncherTableModel;
};

// Derives location and args from the title, so "a" becomes "/opt/a" with "--a". Items with
// different titles therefore never share a location, and a test that needs such a clash has to set
// the location itself.
LaunchItem item(const QString &title, ItemType type = ItemType::Program,
                LaunchMethod method = LaunchMethod::Manual, const QTime &start = QTime())
{
    return LaunchItem(title, QStringLiteral("/opt/") + title, type, method,
                      QStringLiteral("--") + title, start);
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills a
// table first, and the slot of the same name without that ending then runs once for each row of
// it. A renamed test must keep its _data slot in step, or its QFETCH calls find no data.
class TestLauncherTableModel : public SandboxTestCase
{
    Q_OBJECT

private slots:
    void cleanup();

    void cells_data();
    void cells();
    void onlyTheDisplayRoleHasValues();
    void indexesOutsideTheTable();
    void headers();
    void flags();
    void titleEdit();
    void refusedEdits_data();
    void refusedEdits();
    void titleKeptAgainstEmptyAndDuplicate_data();
    void titleKeptAgainstEmptyAndDuplicate();
    void moveRows_data();
    void moveRows();
    void dropMovesTheDraggedItems_data();
    void dropMovesTheDraggedItems();
    void dropsFromElsewhereMoveNothing_data();
    void dropsFromElsewhereMoveNothing();
    void insertRows_data();
    void insertRows();
    void insertRowsIgnoresParent();
    void removeRows_data();
    void removeRows();
    void refusedRowChanges_data();
    void refusedRowChanges();
    void refreshRow();
    void onlyTitleEditsAreAnnounced_data();
    void onlyTitleEditsAreAnnounced();

private:
    // The list the model is made over: a new one for every test.
    void setItems(const QList<LaunchItem> &items);
    // Read from the list and not through the model, so a comparison proves what was stored rather
    // than what the model claims to show.
    QStringList titles() const { return TestSupport::titlesOf(list->items()); }
    // Builds the model over the current list, watched by Qt's own checker.
    void makeModel();

    // The model is built on a reference to this list, and the checker on a pointer to the model.
    // Members are destroyed in reverse order of declaration, so each goes before the one it refers
    // to; keep these three in this order.
    std::unique_ptr<LaunchList> list = std::make_unique<LaunchList>();
    std::unique_ptr<ProbeModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// Qt Test calls this after each test function and, for tests with data, after each row, so no row
// sees the list of the one before.
void TestLauncherTableModel::cleanup()
{
    // The checker goes before the model it watches, and the model before the list it refers to.
    // The list is replaced rather than left null, because setItems() and makeModel() dereference
    // it straight away.
    tester.reset();
    model.reset();
    list = std::make_unique<LaunchList>();
    SandboxTestCase::cleanup();
}

// Goes through a whole Configuration because reset() takes one; the other settings keep their
// defaults. The list object itself stays the same, so references to it remain good.
void TestLauncherTableModel::setItems(const QList<LaunchItem> &items)
{
    Configuration config;
    config.launchList = items;
    list->reset(config);
}

// Call it after setItems(). A second call in the same test replaces model and checker, so spies
// and indexes made from the earlier model must not be used afterwards.
void TestLauncherTableModel::makeModel()
{
    model = std::make_unique<ProbeModel>(*list);
    // The checker examines the model when constructed and again on the model's signals. In QtTest
    // mode a broken model contract, such as a row count that doesn't match the announced
    // insertion, is reported as a failure of the running test.
    tester = std::make_unique<QAbstractItemModelTester>(
        model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void TestLauncherTableModel::cells_data()
{
    QTest::addColumn<LaunchItem>("entry");
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("expected");

    // A manual program without a start time; the rows below vary one or two of its properties. It
    // has an explicit location and args so that columns 1 and 4 can't be confused with the title.
    const LaunchItem plain("Editor", "/usr/bin/editor", ItemType::Program, LaunchMethod::Manual,
                           "-n file.txt", QTime());
    // Takes the item by value, so the changes stay out of plain. Leaving out the time gives a null
    // QTime, which clears the start.
    auto with = [](LaunchItem i, ItemType type, LaunchMethod method, QTime start = QTime()) {
        i.type = type;
        i.method = method;
        i.startTime = start;
        return i;
    };
    // An invalid variant means the cell has no value at all, which differs from a valid variant
    // holding an empty string.
    const QVariant none;

    QTest::newRow("title") << plain << 0 << QVariant("Editor");
    QTest::newRow("location") << plain << 1 << QVariant("/usr/bin/editor");
    QTest::newRow("args") << plain << 4 << QVariant("-n file.txt");
    QTest::newRow("type program") << plain << 2 << QVariant("Program");
    QTest::newRow("type file") << with(plain, ItemType::File, LaunchMethod::Manual) << 2
                               << QVariant("File");
    QTest::newRow("type command") << with(plain, ItemType::Command, LaunchMethod::Manual) << 2
                                  << QVariant("Command");
    QTest::newRow("type website") << with(plain, ItemType::Website, LaunchMethod::Manual) << 2
                                  << QVariant("Website");
    // A type code without a name gives an empty cell, not a wrong name. The next row checks that
    // the rest of such an item is still shown.
    QTest::newRow("type code 7") << with(plain, ItemType(7), LaunchMethod::Manual) << 2 << none;
    QTest::newRow("type code 7 keeps title")
        << with(plain, ItemType(7), LaunchMethod::Manual) << 0 << QVariant("Editor");
    QTest::newRow("method manual") << plain << 3 << QVariant("Manual");
    QTest::newRow("method scheduled")
        << with(plain, ItemType::Program, LaunchMethod::Scheduled) << 3 << QVariant("Scheduled");
    QTest::newRow("method code 0") << with(plain, ItemType::Program, LaunchMethod(0)) << 3 << none;
    QTest::newRow("scheduled start")
        << with(plain, ItemType::Program, LaunchMethod::Scheduled, QTime(8, 15)) << 5
        << QVariant("08:15:00");
    QTest::newRow("scheduled start with seconds, afternoon")
        << with(plain, ItemType::File, LaunchMethod::Scheduled, QTime(17, 4, 9)) << 5
        << QVariant("17:04:09");
    // The item does have a time, 08:15, but the manual method keeps it out of the cell.
    QTest::newRow("manual start stays hidden")
        << with(plain, ItemType::Program, LaunchMethod::Manual, QTime(8, 15)) << 5 << none;
    // A null time formats to an empty string, so this cell is valid but blank, unlike the hidden
    // time of a manual item.
    QTest::newRow("scheduled without a time")
        << with(plain, ItemType::Program, LaunchMethod::Scheduled) << 5 << QVariant(QString());
    // The start time is hidden for the manual method alone. A method code without a name, 5 here,
    // still shows its time, although its method cell would be empty.
    QTest::newRow("unknown method shows its time")
        << with(plain, ItemType::Program, LaunchMethod(5), QTime(23, 59, 59)) << 5
        << QVariant("23:59:59");
}

void TestLauncherTableModel::cells()
{
    QFETCH(LaunchItem, entry);
    QFETCH(int, column);
    QFETCH(QVariant, expected);

    // The entry sits between two others, so a model that reads the row above or below shows the
    // wrong item and fails.
    setItems({item("first"), entry, item("last")});
    makeModel();

    const QVariant shown = model->data(model->index(1, column));
    // Validity is compared first because toString() turns an invalid variant into an empty string
    // too. Without this, "scheduled without a time" and "manual start stays hidden" would look
    // alike.
    QCOMPARE(shown.isValid(), expected.isValid());
    if (expected.isValid())
        QCOMPARE(shown.toString(), expected.toString());
}

void TestLauncherTableModel::onlyTheDisplayRoleHasValues()
{
    // A scheduled item with a time has a value in all six columns. A manual one would leave column
    // 5 invalid and fail the display check below.
    setItems({item("a", ItemType::Website, LaunchMethod::Scheduled, QTime(6, 0))});
    makeModel();

    for (int column = 0; column < 6; ++column) {
        const QModelIndex index = model->index(0, column);
        QVERIFY(model->data(index, Qt::DisplayRole).isValid());
        for (int role : {Qt::ToolTipRole, Qt::DecorationRole, Qt::UserRole})
            QVERIFY2(!model->data(index, role).isValid(), qPrintable(QString::number(role)));
        // The title's editor opens holding the title: an empty one would be
        // saved by a click elsewhere. No other cell has an editor.
        if (column == 0)
            QCOMPARE(model->data(index, Qt::EditRole).toString(), QStringLiteral("a"));
        else
            QVERIFY(!model->data(index, Qt::EditRole).isValid());
    }
}

void TestLauncherTableModel::indexesOutsideTheTable()
{
    // An empty list first: there are no rows, but the six columns remain.
    makeModel();
    QCOMPARE(model->rowCount(), 0);
    QCOMPARE(model->columnCount(), 6);
    QVERIFY(!model->data(QModelIndex()).isValid());

    setItems({item("a"), item("b")});
    makeModel();
    QCOMPARE(model->rowCount(), 2);
    // index() returns an invalid index for cells outside the table, so createIndex() is used to
    // get past it and make data() check the bounds itself. With two rows and six columns, row 2
    // and column 6 are the first ones outside.
    QVERIFY(!model->data(model->createIndex(2, 0)).isValid());
    QVERIFY(!model->data(model->createIndex(0, 6)).isValid());
    QVERIFY(!model->data(model->createIndex(-1, 0)).isValid());

    // Same row and column, but the index belongs to another model.
    QStandardItemModel other(2, 6);
    // The foreign cell holds a value and its position exists in our table as well, so only a check
    // of the index's model can tell them apart. Without that check, data() would return "a" and
    // setData() would rename the first item.
    other.setData(other.index(0, 0), QStringLiteral("other"));
    QVERIFY(!model->data(other.index(0, 0)).isValid());
    QVERIFY(!model->setData(other.index(0, 0), QStringLiteral("x")));
    QCOMPARE(titles(), QStringList({"a", "b"}));
}

void TestLauncherTableModel::headers()
{
    makeModel();
    QStringList shown;
    for (int section = 0; section < model->columnCount(); ++section)
        shown.append(model->headerData(section, Qt::Horizontal).toString());
    QCOMPARE(shown, QStringList({"Title", "Item", "Type", "Launch Method", "Args", "Start Time"}));

    // Six sections are numbered 0 to 5, so 6 and -1 are the nearest values outside.
    QVERIFY(!model->headerData(6, Qt::Horizontal).isValid());
    QVERIFY(!model->headerData(-1, Qt::Horizontal).isValid());
    QVERIFY(!model->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());

    // No row numbers.
    setItems({item("a"), item("b")});
    makeModel();
    QVERIFY(!model->headerData(0, Qt::Vertical).isValid());
    QVERIFY(!model->headerData(1, Qt::Vertical).isValid());
}

void TestLauncherTableModel::flags()
{
    setItems({item("a")});
    makeModel();
    for (int column = 0; column < 6; ++column) {
        const Qt::ItemFlags f = model->flags(model->index(0, column));
        QVERIFY(f.testFlag(Qt::ItemIsSelectable));
        QVERIFY(f.testFlag(Qt::ItemIsEnabled));
        // Only the title is edited in its cell; the others open the item.
        QCOMPARE(f.testFlag(Qt::ItemIsEditable), column == 0);
        QVERIFY(f.testFlag(Qt::ItemIsDragEnabled));
        // Rows go between rows, never onto a cell.
        QVERIFY(!f.testFlag(Qt::ItemIsDropEnabled));
    }
    // The invalid index stands for the table itself, the space between rows. It accepts drops and
    // nothing else, which together with the cell flags above lets a view offer gaps as targets.
    QCOMPARE(model->flags(QModelIndex()), Qt::ItemIsDropEnabled);

    // A table's cells have no children.
    QCOMPARE(model->rowCount(model->index(0, 0)), 0);
    QCOMPARE(model->columnCount(model->index(0, 0)), 0);
}

void TestLauncherTableModel::titleEdit()
{
    setItems({item("a"), item("b")});
    makeModel();
    // Created after the model, so the count starts at zero for the edit below.
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);

    const QModelIndex index = model->index(1, 0);
    // No role is passed: setData() defaults to Qt::EditRole, the role in which a title edit is
    // accepted.
    QVERIFY(model->setData(index, QStringLiteral("Renamed")));

    QCOMPARE(titles(), QStringList({"a", "Renamed"}));
    // Renaming must leave the location alone, even though item() first derived it from the title
    // "b".
    QCOMPARE(list->items().at(1).location, QStringLiteral("/opt/b"));
    QCOMPARE(model->data(index).toString(), QStringLiteral("Renamed"));
    QCOMPARE(changed.size(), 1);
    // Both corners of the changed range are the same index, so the view is told to repaint one
    // cell and not the row.
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), index);
    QCOMPARE(changed.at(0).at(1).value<QModelIndex>(), index);
}

void TestLauncherTableModel::refusedEdits_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("role");

    for (int column = 1; column < 6; ++column)
        QTest::addRow("column %d", column) << 0 << column << int(Qt::EditRole);
    QTest::newRow("display role") << 0 << 0 << int(Qt::DisplayRole);
    QTest::newRow("user role") << 0 << 0 << int(Qt::UserRole);
    // The list has two items, rows 0 and 1, so row 2 is the first one past the end.
    QTest::newRow("row past the end") << 2 << 0 << int(Qt::EditRole);
    // A negative row tells the test to pass a default-constructed QModelIndex.
    QTest::newRow("invalid index") << -1 << -1 << int(Qt::EditRole);
}

void TestLauncherTableModel::refusedEdits()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, role);

    setItems({item("a"), item("b")});
    // A copy, so it keeps the old values whatever the model does to the list.
    const QList<LaunchItem> before = list->items();
    makeModel();
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);

    // createIndex() can name row 2, which index() would turn into an invalid index and so repeat
    // the "invalid index" case.
    const QModelIndex index = row < 0 ? QModelIndex() : model->createIndex(row, column);
    QVERIFY(!model->setData(index, QStringLiteral("edited"), role));

    QCOMPARE(changed.size(), 0);
    for (int i = 0; i < before.size(); ++i) {
        const LaunchItem &now = list->items().at(i);
        QCOMPARE(now.title, before.at(i).title);
        QCOMPARE(now.location, before.at(i).location);
        QCOMPARE(now.args, before.at(i).args);
    }
}

void TestLauncherTableModel::titleKeptAgainstEmptyAndDuplicate_data()
{
    QTest::addColumn<QString>("typed");

    QTest::newRow("empty") << "";
    QTest::newRow("blanks") << "  \t";
    // "a" at a's location, which the second row was given.
    QTest::newRow("same title and location as another") << "a";
}

void TestLauncherTableModel::titleKeptAgainstEmptyAndDuplicate()
{
    QFETCH(QString, typed);

    // The second item becomes "b" at "/opt/a". Typing "a" would give it the title and location of
    // the first item, and that is refused although its args are still "--b".
    LaunchItem second = item("b");
    second.location = QStringLiteral("/opt/a");
    setItems({item("a"), second});
    makeModel();
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy edited(model.get(), &LauncherTableModel::titleEdited);
    QSignalSpy refused(model.get(), &LauncherTableModel::titleRefused);

    QVERIFY(!model->setData(model->index(1, 0), typed));

    QCOMPARE(titles(), QStringList({"a", "b"}));
    // Sizes can't be negative, so a sum of zero proves that neither signal came.
    QCOMPARE(changed.size() + edited.size(), 0);
    QCOMPARE(refused.size(), 1);
    // The refusal carries a message that names the title being kept, not the one typed.
    QVERIFY(refused.at(0).at(0).toString().contains(QStringLiteral("'b' keeps its title")));
}

void TestLauncherTableModel::moveRows_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("to");               // the row it goes before, counted before the move
    QTest::addColumn<QStringList>("expected"); // empty: refused

    QTest::newRow("up one") << 2 << 1 << 1 << QStringList({"a", "c", "b", "d"});
    QTest::newRow("down one") << 1 << 1 << 3 << QStringList({"a", "c", "b", "d"});
    QTest::newRow("to the top") << 3 << 1 << 0 << QStringList({"d", "a", "b", "c"});
    // With four rows, 4 is the position after the last one and a valid target; 5, further down, is
    // refused.
    QTest::newRow("to the end") << 0 << 1 << 4 << QStringList({"b", "c", "d", "a"});
    // The target is counted before the rows are taken out: a and b go before row 3, which is d,
    // giving c, a, b, d.
    QTest::newRow("two down") << 0 << 2 << 3 << QStringList({"c", "a", "b", "d"});
    // A block can't go to a position from its own first row to the one just after it, as the order
    // would not change. For row 1 alone those are positions 1 and 2, and both are refused rather
    // than accepted as a move of nothing.
    QTest::newRow("onto itself") << 1 << 1 << 1 << QStringList();
    QTest::newRow("just after itself") << 1 << 1 << 2 << QStringList();
    QTest::newRow("past the end") << 0 << 1 << 5 << QStringList();
    QTest::newRow("from past the end") << 4 << 1 << 0 << QStringList();
    // Two rows from row 3 would end at 5, beyond the four there are. The whole request is refused,
    // not cut down to the one row that exists.
    QTest::newRow("too many") << 3 << 2 << 0 << QStringList();
}

void TestLauncherTableModel::moveRows()
{
    QFETCH(int, from);
    QFETCH(int, count);
    QFETCH(int, to);
    QFETCH(QStringList, expected);

    setItems({item("a"), item("b"), item("c"), item("d")});
    // Indexed by the original row. The titles are the single letters a to d, so after the move the
    // first letter minus 'a' finds an item's old place: c gives 2.
    QList<quint64> identities;
    for (const LaunchItem &i : list->items())
        identities.append(i.identity);
    makeModel();
    QSignalSpy moved(model.get(), &QAbstractItemModel::rowsMoved);

    const bool done = model->moveRows(QModelIndex(), from, count, QModelIndex(), to);

    QCOMPARE(done, !expected.isEmpty());
    // One signal covers the whole block, also when two rows move together.
    QCOMPARE(moved.size(), done ? 1 : 0);
    if (!done) {
        QCOMPARE(titles(), QStringList({"a", "b", "c", "d"}));
        return;
    }
    QCOMPARE(titles(), expected);
    // The items themselves move, not copies of their data: the scheduler
    // knows them by identity.
    for (const LaunchItem &i : list->items())
        QCOMPARE(i.identity, identities.at(i.title.at(0).unicode() - 'a'));
}

void TestLauncherTableModel::dropMovesTheDraggedItems_data()
{
    QTest::addColumn<int>("dragged");
    QTest::addColumn<int>("row");       // as the view passes it: -1 past the last row
    QTest::addColumn<int>("parentRow"); // a cell dropped onto; -1: none
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("between rows, upwards") << 2 << 0 << -1 << QStringList({"c", "a", "b"});
    // Row 2 is counted with the dragged item still in place: a goes before c, giving b, a, c.
    QTest::newRow("between rows, downwards") << 0 << 2 << -1 << QStringList({"b", "a", "c"});
    QTest::newRow("past the last row") << 0 << -1 << -1 << QStringList({"b", "c", "a"});
    // A drop onto a cell comes with row -1 and the cell as parent. The item goes before that
    // cell's row: c dropped on row 1 lands in front of b.
    QTest::newRow("onto a cell") << 2 << -1 << 1 << QStringList({"a", "c", "b"});
}

void TestLauncherTableModel::dropMovesTheDraggedItems()
{
    QFETCH(int, dragged);
    QFETCH(int, row);
    QFETCH(int, parentRow);
    QFETCH(QStringList, expected);

    setItems({item("a"), item("b"), item("c")});
    makeModel();
    // Two cells of one row are passed, as a selection can hold several cells of a row; the item
    // must still be moved once. The caller owns what mimeData() returns, hence the unique_ptr.
    std::unique_ptr<QMimeData> data(
        model->mimeData({model->index(dragged, 0), model->index(dragged, 3)}));
    QVERIFY(data);
    const QModelIndex parent = parentRow < 0 ? QModelIndex() : model->index(parentRow, 1);
    QVERIFY(model->canDropMimeData(data.get(), Qt::MoveAction, row, 0, parent));
    // The same data and place with another action, so the refusal can only be due to the copy.
    QVERIFY(!model->canDropMimeData(data.get(), Qt::CopyAction, row, 0, parent));

    QVERIFY(model->dropMimeData(data.get(), Qt::MoveAction, row, 0, parent));
    QCOMPARE(titles(), expected);
}

void TestLauncherTableModel::dropsFromElsewhereMoveNothing_data()
{
    // "pid" puts the process id where the mark belongs, "other" uses an altered mark, and any
    // other word uses the genuine one.
    QTest::addColumn<QString>("sender");         // whose mark the data carries
    QTest::addColumn<quint64>("identityOffset"); // from the first item's identity
    QTest::addColumn<int>("bytes");              // -1: all of them
    QTest::addColumn<int>("action");

    // Identities count from 1 in every process: another one's name other
    // items here. Any X client can read our process id from _NET_WM_PID, so
    // data marked with it is as foreign as any other.
    QTest::newRow("our process id") << "pid" << quint64(0) << -1 << int(Qt::MoveAction);
    QTest::newRow("another mark") << "other" << quint64(0) << -1 << int(Qt::MoveAction);
    QTest::newRow("a copy") << "us" << quint64(0) << -1 << int(Qt::CopyAction);
    // The mark is genuine, but the offset of 1000 makes an identity that neither of the two items
    // has.
    QTest::newRow("an item no longer listed") << "us" << quint64(1000) << -1 << int(Qt::MoveAction);
    // QDataStream writes a byte array as a 4-byte length and then its bytes. Ten bytes therefore
    // hold the length and just 6 of the 16 bytes of the mark, and reading has to fail before any
    // identity is reached.
    QTest::newRow("cut short") << "us" << quint64(0) << 10 << int(Qt::MoveAction);
    QTest::newRow("empty") << "us" << quint64(0) << 0 << int(Qt::MoveAction);
}

void TestLauncherTableModel::dropsFromElsewhereMoveNothing()
{
    QFETCH(QString, sender);
    QFETCH(quint64, identityOffset);
    QFETCH(int, bytes);
    QFETCH(int, action);

    setItems({item("a"), item("b")});
    makeModel();
    QSignalSpy moved(model.get(), &QAbstractItemModel::rowsMoved);
    // Names the second item while the drop goes to row 0, so a drop wrongly accepted would show as
    // b, a. Dragging the first item there would change nothing and prove nothing.
    const QList<quint64> identities{list->items().at(1).identity + identityOffset};

    // What this process's own drag carries ahead of the identities.
    const std::unique_ptr<QMimeData> own(model->mimeData({model->index(0, 0)}));
    QVERIFY(own);
    QByteArray ownMark;
    // The mark is taken from a real drag of this model, since the test has no other way to know
    // it. It is the first value in the stream, ahead of the identities.
    QDataStream ownStream(own->data(model->mimeTypes().value(0)));
    ownStream >> ownMark;
    QCOMPARE(ownMark.size(), 16);

    // Written in the order the model's own data has: mark, then identities. For "other" a single
    // bit of the first byte is flipped, so length and layout stay right and the mark's value alone
    // gives it away.
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    if (sender == QLatin1String("pid"))
        stream << qint64(QCoreApplication::applicationPid()) << identities;
    else if (sender == QLatin1String("other"))
        stream << QByteArray(ownMark).replace(0, 1, QByteArray(1, char(ownMark.at(0) ^ 1)))
               << identities;
    else
        stream << ownMark << identities;
    QMimeData data;
    data.setData(model->mimeTypes().value(0), bytes < 0 ? payload : payload.left(bytes));

    QVERIFY(!model->canDropMimeData(&data, Qt::DropAction(action), 0, 0, QModelIndex()));
    // dropMimeData() is called although canDropMimeData() has just said no: it must make the same
    // checks itself and not rely on having been asked first.
    QVERIFY(!model->dropMimeData(&data, Qt::DropAction(action), 0, 0, QModelIndex()));
    QCOMPARE(titles(), QStringList({"a", "b"}));
    QCOMPARE(moved.size(), 0);
}

void TestLauncherTableModel::insertRows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("top") << 0 << 1 << QStringList({"", "a", "b"});
    QTest::newRow("middle") << 1 << 1 << QStringList({"a", "", "b"});
    QTest::newRow("end") << 2 << 1 << QStringList({"a", "b", ""});
    // Both new items have an empty title and location. Insertion allows such equal items, while a
    // title edit that leads to the same title and location as another item is refused.
    QTest::newRow("two at the top") << 0 << 2 << QStringList({"", "", "a", "b"});
}

void TestLauncherTableModel::insertRows()
{
    QFETCH(int, row);
    QFETCH(int, count);
    QFETCH(QStringList, expected);

    // The neighbour is a scheduled web site with a time, so a new row that took over its type,
    // method or start would be noticed below.
    setItems({item("a", ItemType::Website, LaunchMethod::Scheduled, QTime(9, 0)), item("b")});
    makeModel();
    QSignalSpy aboutToInsert(model.get(), &QAbstractItemModel::rowsAboutToBeInserted);
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);

    QVERIFY(model->insertRows(row, count));

    QCOMPARE(titles(), expected);
    QCOMPARE(model->rowCount(), expected.size());
    // One pair of signals covers the whole insertion, whatever the count.
    QCOMPARE(aboutToInsert.size(), 1);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted.at(0).at(1).toInt(), row);
    // The last row in the signal is inclusive: two rows inserted at 0 are reported as 0 to 1.
    QCOMPARE(inserted.at(0).at(2).toInt(), row + count - 1);

    // A fresh item: nothing but its type and method.
    const LaunchItem &fresh = list->items().at(row);
    QVERIFY(fresh.location.isEmpty() && fresh.args.isEmpty() && fresh.startTime.isNull());
    QCOMPARE(model->data(model->index(row, 2)).toString(), QStringLiteral("Program"));
    QCOMPARE(model->data(model->index(row, 3)).toString(), QStringLiteral("Manual"));
    // A new item is manual, so its start time cell has no value.
    QVERIFY(!model->data(model->index(row, 5)).isValid());
}

void TestLauncherTableModel::insertRowsIgnoresParent()
{
    setItems({item("a"), item("b")});
    makeModel();
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);

    // A cell has no rows beneath it, so a model that took this parent seriously would have nothing
    // to remove there. The calls must act on the table itself.
    const QModelIndex someCell = model->index(1, 3);
    QVERIFY(model->insertRows(1, 1, someCell));
    // After the insertion the list is a, "", b; removing row 0 leaves "", b.
    QVERIFY(model->removeRows(0, 1, someCell));

    QCOMPARE(titles(), QStringList({"", "b"}));
    // An invalid parent in the signals tells views that the top level changed, whatever parent the
    // caller passed.
    QVERIFY(!inserted.at(0).at(0).value<QModelIndex>().isValid());
    QVERIFY(!removed.at(0).at(0).value<QModelIndex>().isValid());
}

void TestLauncherTableModel::removeRows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("first") << 0 << 1 << QStringList({"b", "c"});
    QTest::newRow("middle") << 1 << 1 << QStringList({"a", "c"});
    QTest::newRow("last") << 2 << 1 << QStringList({"a", "b"});
    QTest::newRow("two") << 1 << 2 << QStringList({"a"});
    // Here an empty list is the expected result. It doesn't mark a refusal as it does in the
    // moveRows() table.
    QTest::newRow("all") << 0 << 3 << QStringList();
}

void TestLauncherTableModel::removeRows()
{
    QFETCH(int, row);
    QFETCH(int, count);
    QFETCH(QStringList, expected);

    setItems({item("a"), item("b"), item("c")});
    makeModel();
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);

    QVERIFY(model->removeRows(row, count));

    QCOMPARE(titles(), expected);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.at(0).at(1).toInt(), row);
    QCOMPARE(removed.at(0).at(2).toInt(), row + count - 1);
}

void TestLauncherTableModel::refusedRowChanges_data()
{
    QTest::addColumn<bool>("insert");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("count");

    QTest::newRow("insert before the start") << true << -1 << 1;
    // With two items, inserting at 2 appends and is allowed, so 3 is the first refused position.
    // Removal stops one earlier: row 2 holds no item.
    QTest::newRow("insert past the end") << true << 3 << 1;
    QTest::newRow("insert none") << true << 0 << 0;
    QTest::newRow("remove before the start") << false << -1 << 1;
    QTest::newRow("remove at the end") << false << 2 << 1;
    QTest::newRow("remove past the end") << false << 1 << 2;
    QTest::newRow("remove none") << false << 0 << 0;
    // 1 plus the largest int doesn't fit in an int, so a bounds check that adds row and count
    // can't be relied on. Comparing the count with the rows left after row, 2 - 1 = 1, refuses it
    // without overflow.
    QTest::newRow("remove overflowing count") << false << 1 << std::numeric_limits<int>::max();
}

void TestLauncherTableModel::refusedRowChanges()
{
    QFETCH(bool, insert);
    QFETCH(int, row);
    QFETCH(int, count);

    setItems({item("a"), item("b")});
    makeModel();
    // The "about to" signals come before any change, so their absence shows that the request was
    // refused before the model began one.
    QSignalSpy aboutToInsert(model.get(), &QAbstractItemModel::rowsAboutToBeInserted);
    QSignalSpy aboutToRemove(model.get(), &QAbstractItemModel::rowsAboutToBeRemoved);

    const bool done = insert ? model->insertRows(row, count) : model->removeRows(row, count);

    QVERIFY(!done);
    QCOMPARE(titles(), QStringList({"a", "b"}));
    QCOMPARE(aboutToInsert.size() + aboutToRemove.size(), 0);
}

void TestLauncherTableModel::refreshRow()
{
    setItems({item("a"), item("b")});
    makeModel();
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);

    // Whatever changes the item through the list, the model shows it.
    list->replace(1, item("z", ItemType::Command));

    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), model->index(1, 0));
    // The range runs from column 0 to 5, the whole row, because replacing an item can change any
    // of its cells. A title edit reports its one cell instead.
    QCOMPARE(changed.at(0).at(1).value<QModelIndex>(), model->index(1, 5));
    QCOMPARE(model->data(model->index(1, 2)).toString(), QStringLiteral("Command"));
}

void TestLauncherTableModel::onlyTitleEditsAreAnnounced_data()
{
    // Each row carries the action itself as a function, so one test body can serve edits,
    // refusals, refreshes and row changes alike.
    QTest::addColumn<std::function<void(ProbeModel *)>>("change");
    QTest::addColumn<QList<int>>("announced");

    using Change = std::function<void(ProbeModel *)>;
    // The explicit Change is needed: Qt Test checks that a value has exactly the type of its
    // column, and a bare lambda has a type of its own.
    QTest::newRow("title of the second row")
        << Change([](ProbeModel *m) { m->setData(m->index(1, 0), QStringLiteral("x")); })
        << QList<int>{1};
    QTest::newRow("title of the first row")
        << Change([](ProbeModel *m) { m->setData(m->index(0, 0), QStringLiteral("x")); })
        << QList<int>{0};
    QTest::newRow("refused edit of the args")
        << Change([](ProbeModel *m) { m->setData(m->index(1, 4), QStringLiteral("x")); })
        << QList<int>{};
    QTest::newRow("refused edit in the display role") << Change([](ProbeModel *m) {
        m->setData(m->index(1, 0), QStringLiteral("x"), Qt::DisplayRole);
    }) << QList<int>{};
    // refreshRow() makes the view repaint through dataChanged, but no title was edited, so nothing
    // is announced.
    QTest::newRow("row refreshed")
        << Change([](ProbeModel *m) { m->refreshRow(1); }) << QList<int>{};
    QTest::newRow("row inserted") << Change([](ProbeModel *m) { m->insertRows(0, 1); })
                                  << QList<int>{};
    QTest::newRow("row removed") << Change([](ProbeModel *m) { m->removeRows(0, 1); })
                                 << QList<int>{};
}

// The window saves on this signal, so it must come for title edits, after
// the view has heard of them, and for nothing else.
void TestLauncherTableModel::onlyTitleEditsAreAnnounced()
{
    QFETCH(std::function<void(ProbeModel *)>, change);
    QFETCH(QList<int>, announced);

    setItems({item("a"), item("b")});
    makeModel();
    QList<int> rows;
    QStringList order;
    // Both connections write to the same list, which keeps the order between the two signals;
    // separate spies would only give counts.
    connect(model.get(), &QAbstractItemModel::dataChanged, this,
            [&order] { order.append(QStringLiteral("dataChanged")); });
    // The list must already hold the new title when the signal comes, because a receiver that
    // saves at once reads it from there.
    connect(model.get(), &LauncherTableModel::titleEdited, this, [&](int row) {
        rows.append(row);
        order.append(QStringLiteral("titleEdited"));
        QCOMPARE(list->at(row).title, QStringLiteral("x"));
    });

    change(model.get());

    // Comparing the rows themselves also catches a signal sent twice or with the wrong row.
    QCOMPARE(rows, announced);
    // The order is checked for title edits alone, since other changes, such as a refresh, may emit
    // dataChanged without an announcement.
    if (!announced.isEmpty())
        QCOMPARE(order, QStringList({"dataChanged", "titleEdited"}));
}

// Starts a QCoreApplication without the GUI parts, so these tests run where there is no display. A
// test that creates widgets would need another main macro.
QTEST_GUILESS_MAIN(TestLauncherTableModel)
#include "tst_model.moc"
