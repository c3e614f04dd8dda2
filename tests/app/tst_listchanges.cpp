// The list changing under the window's other work, through the real main
// window: what a run starts after the list changed during it, what the
// scheduler keeps of a renamed or restored item, an edit that races the
// title editor, and texts the user sees only through translation.
#include "app/launchertablemodel.h"
#include "app/mainwindow.h"
#include "forms/adddialog.h"
#include "launch/schedulerthread.h"
#include "support/recordingplatform.h"
#include "support/testsupport.h"
#include "support/ui/formtesting.h"
#include "support/ui/windowtesting.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <atomic>
#include <memory>

using namespace WindowTesting;
using FormTesting::child;

namespace {

void clickOk(QWidget *modal)
{
    child<QDialogButtonBox>(*modal, "buttonBox")->button(QDialogButtonBox::Ok)->click();
}

// Marks every text that goes through the translation machinery, so that a
// text shown without the mark never went through tr().
class MarkingTranslator : public QTranslator
{
public:
    static constexpr QChar Mark = u'\u00a7';

    bool isEmpty() const override { return false; }
    QString translate(const char *, const char *sourceText, const char * = nullptr,
                      int n = -1) const override
    {
        QString text = QString::fromUtf8(sourceText);
        if (n >= 0)
            text.replace(QStringLiteral("%n"), QString::number(n));
        return Mark + text;
    }
};

// A time two hours from now, on the minute: far from the real clock, so the
// real time never makes it due.
QTime laterMinute()
{
    const QTime later = QTime::currentTime().addSecs(2 * 3600);
    return QTime(later.hour(), later.minute());
}

} // namespace

class TestListChanges : public WindowTestCase
{
    Q_OBJECT

private slots:
    void oneClickRunWalksTheListAsItBegan_data();
    void oneClickRunWalksTheListAsItBegan();

    void scheduledFailureNamesTheCurrentTitle();
    void undoneRemovalKeepsItsScheduledStart_data();
    void undoneRemovalKeepsItsScheduledStart();

    void titleTypedInPlaceSurvives_data();
    void titleTypedInPlaceSurvives();
    void unchangedEditKeepsUndo();
    void editToAKindWithoutArgumentsDropsThem();

    void tableAndTrayTextsAreTranslated();

private:
    // The window shown and active, the table focused on row.
    void openFocused(const QList<LaunchItem> &items, int row, qint32 pauseSec = 0);
    QTableView *table() const
    {
        return window->findChild<QTableView *>(QStringLiteral("launcherTable"));
    }
    QAction *action(const char *name) const
    {
        auto *found = window->findChild<QAction *>(QLatin1String(name));
        if (!found)
            qFatal("no action %s", name);
        return found;
    }
    SchedulerThread *scheduler() const { return window->findChild<SchedulerThread *>(); }
};

void TestListChanges::openFocused(const QList<LaunchItem> &items, int row, qint32 pauseSec)
{
    storeConfiguration(items, BrowserType::Firefox, QString(), pauseSec);
    open()->show();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    table()->setFocus();
    QTRY_VERIFY(table()->hasFocus());
    if (row >= 0) {
        table()->setCurrentIndex(table()->model()->index(row, 1));
        table()->selectRow(row);
    }
}

void TestListChanges::oneClickRunWalksTheListAsItBegan_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("expected"); // the programs started

    QTest::newRow("removed") << "remove" << QStringList({"/opt/a", "/opt/b"});
    QTest::newRow("edited") << "edit" << QStringList({"/opt/a", "/opt/b"});
}

// The user removes or edits the next item while a one-click run waits after
// its first start. A run walks the list as it stood when it began, whatever
// changes during its pauses (Stop is there to end it): the change is saved
// and counts from the next run, and this one starts neither less nor a mix.
void TestListChanges::oneClickRunWalksTheListAsItBegan()
{
    QFETCH(QString, change);
    QFETCH(QStringList, expected);

    openFocused({manual("a"), manual("b")}, 1, 1);
    RecordingPlatform platform;
    ModalAnswerer answer(AddDialog::staticMetaObject, [](QWidget *modal) {
        child<QLineEdit>(*modal, "txtLocation")->setText(QStringLiteral("/opt/b2"));
        clickOk(modal);
    });
    bool changed = false;
    connect(window->findChild<QStatusBar *>(), &QStatusBar::messageChanged, this,
            [&](const QString &message) {
                if (message != QLatin1String("Starting 1 of 2: a") || changed)
                    return;
                changed = true;
                QTimer::singleShot(0, this, [&] {
                    table()->selectRow(1);
                    action(change == QLatin1String("remove") ? "actionRemove" : "actionEditItem")
                        ->trigger();
                });
            });

    window->findChild<QPushButton *>(QStringLiteral("btnOneClickLaunch"))->click();

    QVERIFY(changed);
    const QStringList left =
        change == QLatin1String("remove") ? QStringList({"a"}) : QStringList({"a", "b"});
    QCOMPARE(titlesOf(list().items()), left);
    QStringList started;
    for (const RecordingPlatform::Call &call : platform.calls())
        started.append(call.program);
    QCOMPARE(started, expected);
}

// A title changed in its cell is the one a failed scheduled start names.
void TestListChanges::scheduledFailureNamesTheCurrentTitle()
{
    const QTime at = laterMinute();
    const QString missing = sandbox->filePath(QStringLiteral("gone/tool"));
    openFocused({LaunchItem(QStringLiteral("Old"), missing, ItemType::Program,
                            LaunchMethod::Scheduled, QString(), at)},
                0);
    QVERIFY(table()->model()->setData(table()->model()->index(0, 0), QStringLiteral("Renamed")));
    QCOMPARE(storedConfiguration().launchList.value(0).title, QStringLiteral("Renamed"));

    scheduler()->setClock([at] { return at; });
    scheduler()->setPassInterval(20);

    QTRY_VERIFY(!testWindow()->notificationTexts().isEmpty());
    const QString text = testWindow()->notificationTexts().first();
    QVERIFY2(text.startsWith(QStringLiteral("Scheduled start failed: Renamed: ")),
             qPrintable(text));
}

void TestListChanges::undoneRemovalKeepsItsScheduledStart_data()
{
    QTest::addColumn<bool>("startedBeforeRemoval");
    QTest::addColumn<int>("expectedStarts");

    // Removed before its minute, put back in it: it never started today.
    QTest::newRow("removed before its minute") << false << 1;
    // Started, removed and put back within the minute: not a second time.
    QTest::newRow("removed after its start") << true << 1;
}

// Undo puts back the item and its day's schedule: a start it had not made
// yet is still made, one it made is not repeated.
void TestListChanges::undoneRemovalKeepsItsScheduledStart()
{
    QFETCH(bool, startedBeforeRemoval);
    QFETCH(int, expectedStarts);

    const QTime at = laterMinute();
    openFocused(
        {manual("a"), LaunchItem(QStringLiteral("s"), QStringLiteral("/opt/s"), ItemType::Program,
                                 LaunchMethod::Scheduled, QString(), at)},
        1);
    auto starts = std::make_shared<std::atomic<int>>(0);
    auto seconds = std::make_shared<std::atomic<int>>(at.msecsSinceStartOfDay() / 1000 - 30);
    SchedulerThread *thread = scheduler();
    thread->setLauncher([starts](const LaunchItem &) { ++*starts; });
    thread->setClock([seconds] { return QTime(0, 0).addSecs(*seconds); });
    // Passes are made here, one at a time; the thread only waits.
    thread->setPassInterval(-1);
    thread->runPassForTesting();

    if (startedBeforeRemoval) {
        *seconds = at.msecsSinceStartOfDay() / 1000 + 5;
        thread->runPassForTesting();
        QCOMPARE(starts->load(), 1);
    }
    QTest::keyClick(table(), Qt::Key_Delete);
    QCOMPARE(titlesOf(list().items()), QStringList({"a"}));
    *seconds = at.msecsSinceStartOfDay() / 1000 + 20;
    thread->runPassForTesting();

    QTest::keyClick(table(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(titlesOf(list().items()), QStringList({"a", "s"}));
    thread->runPassForTesting();
    QCOMPARE(starts->load(), expectedStarts);
}

void TestListChanges::titleTypedInPlaceSurvives_data()
{
    QTest::addColumn<QString>("command");

    // From the menu bar, which leaves the editor open: the dialog opens
    // with the new title, and OK keeps it.
    QTest::newRow("Edit Item") << "edit";
    // Ctrl+Q while typing: the list is saved with what was typed.
    QTest::newRow("Exit") << "exit";
}

// The title editor is open with a new title when a command that takes the
// whole item comes.
void TestListChanges::titleTypedInPlaceSurvives()
{
    QFETCH(QString, command);

    openFocused({manual("a"), manual("b")}, 1);
    QTest::keyClick(table(), Qt::Key_F2);
    QLineEdit *editor = nullptr;
    QTRY_VERIFY((editor = table()->viewport()->findChild<QLineEdit *>()) && editor->isVisible());
    editor->setText(QStringLiteral("typed"));

    if (command == QLatin1String("exit")) {
        QCOMPARE(execUntilExit([this] { action("actionExit")->trigger(); }), 0);
        QCOMPARE(titlesOf(storedConfiguration().launchList), QStringList({"a", "typed"}));
        return;
    }
    QString shown;
    ModalAnswerer answer(AddDialog::staticMetaObject, [&shown](QWidget *modal) {
        shown = child<QLineEdit>(*modal, "txtTitle")->text();
        clickOk(modal);
    });
    action("actionEditItem")->trigger();
    QCOMPARE(answer.count(), 1);
    QCoreApplication::processEvents();

    QCOMPARE(titlesOf(list().items()), QStringList({"a", "typed"}));
    QCOMPARE(titlesOf(storedConfiguration().launchList), QStringList({"a", "typed"}));
    QCOMPARE(shown, QStringLiteral("typed"));
}

// Looking at an item in Edit Item and leaving it with OK unchanged is no
// change of the list: the removal before it can still be undone.
void TestListChanges::unchangedEditKeepsUndo()
{
    openFocused({manual("a"), manual("b"), manual("c")}, 1);
    QTest::keyClick(table(), Qt::Key_Delete);
    QVERIFY(action("actionUndo")->isEnabled());
    table()->selectRow(0);
    ModalAnswerer answer(AddDialog::staticMetaObject, &clickOk);
    action("actionEditItem")->trigger();
    QCOMPARE(answer.count(), 1);
    QCOMPARE(titlesOf(list().items()), QStringList({"a", "c"}));

    QVERIFY(action("actionUndo")->isEnabled());
    action("actionUndo")->trigger();
    QCOMPARE(titlesOf(storedConfiguration().launchList), QStringList({"a", "b", "c"}));
}

// A program's arguments cannot be seen or cleared in the dialog of a kind
// that takes none; an item changed to such a kind keeps none.
void TestListChanges::editToAKindWithoutArgumentsDropsThem()
{
    LaunchItem program(QStringLiteral("p"), QStringLiteral("/opt/p"), ItemType::Program,
                       LaunchMethod::Manual, QStringLiteral("--flag"), QTime());
    openFocused({program}, 0);
    ModalAnswerer answer(AddDialog::staticMetaObject, [](QWidget *modal) {
        auto *kind = modal->findChild<QComboBox *>(QStringLiteral("comboKind"));
        kind->setCurrentIndex(kind->findData(int(ItemType::Command)));
        clickOk(modal);
    });
    action("actionEditItem")->trigger();
    QCOMPARE(answer.count(), 1);

    QCOMPARE(list().items().value(0).type, ItemType::Command);
    QCOMPARE(list().items().value(0).args, QString());
    QCOMPARE(table()->model()->index(0, 4).data().toString(), QString());
}

// What the table and the tray show of the list goes through tr(), as the
// window's own texts do.
void TestListChanges::tableAndTrayTextsAreTranslated()
{
    MarkingTranslator translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));
    auto removeTranslator = qScopeGuard([&] { QCoreApplication::removeTranslator(&translator); });
    LaunchItem scheduled(QStringLiteral("s"), QStringLiteral("/opt/s"), ItemType::Program,
                         LaunchMethod::Scheduled, QString(), QTime(9, 0));
    openFocused({manual("a"), scheduled}, 0);
    // The window's own texts are marked: the translator is in place.
    QVERIFY(action("actionRemove")->text().startsWith(MarkingTranslator::Mark));

    QAbstractItemModel *model = table()->model();
    QStringList unmarked;
    for (int column = 0; column < model->columnCount(); ++column) {
        const QString header = model->headerData(column, Qt::Horizontal).toString();
        if (!header.startsWith(MarkingTranslator::Mark))
            unmarked << header;
    }
    for (int column : {2, 3}) {
        const QString cell = model->index(1, column).data().toString();
        if (!cell.startsWith(MarkingTranslator::Mark))
            unmarked << cell;
    }
    const QString toolTip =
        window->findChild<QSystemTrayIcon *>(QStringLiteral("trayIcon"))->toolTip();
    const QString count = toolTip.section(u'\n', 1);
    if (!count.contains(MarkingTranslator::Mark))
        unmarked << count;
    QVERIFY2(unmarked.isEmpty(), qPrintable(unmarked.join(QStringLiteral(" | "))));
}

QTEST_MAIN(TestListChanges)
#include "tst_listchanges.moc"
