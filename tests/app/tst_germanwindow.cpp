/*
 * Checks that the main window, its tray icon, dialogs and notices show German texts, and that the
 * mnemonics of the translated widgets do not clash. The translations are installed once for the
 * whole run, and before each row a fresh configuration is stored, which a test may overwrite
 * before it opens the window. Widgets are found by object name and their texts compared without
 * the '&'. Modal dialogs are read and closed by an answerer that has to exist before the step that
 * brings them up. What Qt itself translates is compared only where Qt's German is installed.
 */
#include "app/mainwindow.h"
#include "app/translations.h"
#include "forms/adddialog.h"
#include "forms/settingsdialog.h"
#include "support/ui/formtesting.h"
#include "support/ui/windowtesting.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTest>

#include <functional>
#include <memory>

using namespace WindowTesting;
using FormTesting::mnemonicProblems;
using FormTesting::plainText;

namespace {

// What the user reads on a menu, an action or a button, without its '&'.
QString shownText(QObject *object)
{
    if (auto *menu = qobject_cast<QMenu *>(object))
        return plainText(menu->title());
    if (auto *action = qobject_cast<QAction *>(object))
        return plainText(action->text());
    if (auto *button = qobject_cast<QAbstractButton *>(object))
        return plainText(button->text());
    // Returned instead of failing here, so that the caller's QCOMPARE prints the object's name
    // beside the expected text.
    return QStringLiteral("<%1 is no menu, action or button>").arg(object->objectName());
}

// Looks for the file in the folder this Qt reports for its translations. The program's own German
// does not depend on it.
bool haveQtsOwnGerman()
{
    return QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                             QLatin1String("/qtbase_de.qm"));
}

} // namespace

// The real window started as a German user starts it (LANG=de_DE.UTF-8, set
// by the test's environment): the program's translation and Qt's own are
// installed the way main() installs them, before any window is built.
class TestGermanWindow : public WindowTestCase
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void menusAndButtonsSpeakGerman_data();
    void menusAndButtonsSpeakGerman();
    void tableSpeaksGerman();
    void trayToolTipCountsInGerman_data();
    void trayToolTipCountsInGerman();
    void settingsDialogSpeaksGerman();
    void messageBoxSpeaksGerman();
    void germanMnemonicsDoNotClash_data();
    void germanMnemonicsDoNotClash();
};

void TestGermanWindow::initTestCase()
{
    WindowTestCase::initTestCase();
    // A failure here makes Qt Test skip all the test functions, so a wrong environment gives this
    // one message instead of a mismatch for each text.
    QVERIFY2(QLocale::system().name() == QLatin1String("de_DE"),
             qPrintable(QLatin1String("the test needs LANG=de_DE.UTF-8 and no LC_ALL, "
                                      "LC_MESSAGES or LANGUAGE; the system locale is ") +
                        QLocale::system().name()));
    Translations::installForUser();
}

void TestGermanWindow::init()
{
    WindowTestCase::init();
    // With a browser chosen: no first-run notice stands in the way.
    storeConfiguration({});
}

// The names are object names in the window, and the German texts stand without '&', as shownText()
// returns them.
void TestGermanWindow::menusAndButtonsSpeakGerman_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("german");

    QTest::newRow("File menu") << "menuFile"
                               << "Datei";
    QTest::newRow("Edit menu") << "menuEdit"
                               << "Bearbeiten";
    QTest::newRow("Item menu") << "menuItem"
                               << "Eintrag";
    QTest::newRow("Help menu") << "menuHelp"
                               << "Hilfe";
    QTest::newRow("Settings") << "actionSettings"
                              << "Einstellungen";
    QTest::newRow("Exit") << "actionExit"
                          << "Beenden";
    QTest::newRow("Undo") << "actionUndo"
                          << "Rückgängig";
    QTest::newRow("Edit Item") << "actionEditItem"
                               << "Eintrag bearbeiten...";
    QTest::newRow("Tray Exit") << "trayExit"
                               << "Beenden";
    QTest::newRow("One-click button") << "btnOneClickLaunch"
                                      << "Ein-Klick-Start";
    QTest::newRow("Hide button") << "btnHideMyLauncher"
                                 << "Tessaldrin ausblenden";
    QTest::newRow("Add program button") << "btnAddProgram"
                                        << "Programm";
    QTest::newRow("Remove button") << "btnRemove"
                                   << "Auswahl entfernen";
}

void TestGermanWindow::menusAndButtonsSpeakGerman()
{
    QFETCH(QString, name);
    QFETCH(QString, german);

    open(false, true);
    // Looked up as a plain QObject because the rows mix menus, actions and buttons; shownText()
    // then finds out which it is.
    QObject *found = window->findChild<QObject *>(name);
    QVERIFY2(found, qPrintable(name));
    QCOMPARE(shownText(found), german);
}

void TestGermanWindow::tableSpeaksGerman()
{
    storeConfiguration({manual("first")});
    open();
    const QAbstractItemModel *model =
        window->findChild<QTableView *>(QStringLiteral("launcherTable"))->model();
    // All headers and cells are gathered and searched, so the test does not depend on the order of
    // the columns.
    QStringList headers;
    QStringList row;
    for (int column = 0; column < model->columnCount(); ++column) {
        headers.append(model->headerData(column, Qt::Horizontal).toString());
        row.append(model->index(0, column).data().toString());
    }
    QVERIFY2(headers.contains("Titel") && headers.contains("Startart"),
             qPrintable(headers.join('|')));
    QVERIFY2(row.contains("Programm") && row.contains("Manuell"), qPrintable(row.join('|')));
}

// German uses the singular for one only: 0 and 2 both take "Einträge", 1 takes "Eintrag".
void TestGermanWindow::trayToolTipCountsInGerman_data()
{
    QTest::addColumn<int>("items");
    QTest::addColumn<QString>("count");

    QTest::newRow("none") << 0 << "0 Einträge";
    QTest::newRow("one") << 1 << "1 Eintrag";
    QTest::newRow("two") << 2 << "2 Einträge";
}

void TestGermanWindow::trayToolTipCountsInGerman()
{
    QFETCH(int, items);
    QFETCH(QString, count);

    QList<LaunchItem> list;
    for (int i = 0; i < items; ++i)
        list.append(manual(QStringLiteral("item %1").arg(i)));
    storeConfiguration(list);
    open(false, true);
    auto *tray = window->findChild<QSystemTrayIcon *>(QStringLiteral("trayIcon"));
    QVERIFY(tray);
    // Compares everything after the first line break and leaves the first line out: "a\n1 Eintrag"
    // would give "1 Eintrag".
    QCOMPARE(tray->toolTip().section(QLatin1Char('\n'), 1), count);
}

// Opened as the user opens it, from File > Settings. Its Cancel button is
// Qt's own, translated by Qt's German where that is installed.
void TestGermanWindow::settingsDialogSpeaksGerman()
{
    open();
    QString title;
    QStringList labels;
    QString cancel;
    // Set up before the action is triggered, as the dialog must have been answered by the time
    // trigger() returns. The texts are copied out first and the dialog dismissed last, so nothing
    // below touches the dialog itself.
    ModalAnswerer answer(SettingsDialog::staticMetaObject, [&](QWidget *dialog) {
        title = dialog->windowTitle();
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            labels.append(plainText(label->text()));
        if (auto *box = dialog->findChild<QDialogButtonBox *>())
            cancel = plainText(box->button(QDialogButtonBox::Cancel)->text());
        ModalAnswerer::dismiss(dialog);
    });
    window->findChild<QAction *>(QStringLiteral("actionSettings"))->trigger();
    QCOMPARE(answer.count(), 1);
    QCOMPARE(title, QStringLiteral("Tessaldrin-Einstellungen"));
    QVERIFY2(labels.contains("Internet-Browser:"), qPrintable(labels.join('|')));
    // Stands after the checks of title and label, so the program's own translation is tested even
    // where this skips.
    if (!haveQtsOwnGerman())
        QSKIP("Qt's own German (qt6-translations-l10n) is not installed");
    QCOMPARE(cancel, QStringLiteral("Abbrechen"));
}

// The notice a list without a browser brings when the window opens.
void TestGermanWindow::messageBoxSpeaksGerman()
{
    // Replaces the configuration stored by init(), which has a browser and so brings no notice.
    // The answerer must exist before open(), because the notice comes up during that call.
    storeConfiguration({manual("first")}, BrowserType::NoBrowser);
    ModalAnswerer answer;
    open();
    QCOMPARE(answer.count(), 1);
    QCOMPARE(answer.seen.first().title, QStringLiteral("Hinweis"));
    QVERIFY2(answer.seen.first().text.startsWith("Bevor Sie Websites/URLs zu Tessaldrin"),
             qPrintable(answer.seen.first().text));
}

void TestGermanWindow::germanMnemonicsDoNotClash_data()
{
    // The column holds functions, not widgets: Qt Test fills the table before it runs init() for
    // the rows, and each widget should be built only after that.
    QTest::addColumn<std::function<QWidget *()>>("make");

    QTest::newRow("main window") << std::function<QWidget *()>(
        [this] { return new MainWindow(list(), false); });
    // One row for each item type, as the dialog is built from the item's type. The type is
    // captured by value, because the loop is long over when the function runs.
    for (const ItemType type :
         {ItemType::Program, ItemType::File, ItemType::Command, ItemType::Website}) {
        QTest::addRow("add dialog, type %d", int(type)) << std::function<QWidget *()>([type] {
            // The dialog is given a pointer to the item and outlives this call, so the item must
            // too. Being static it is shared between calls, hence the reset to a default item
            // before the type is set.
            static LaunchItem item;
            item = LaunchItem();
            item.type = type;
            return new AddDialog(&item);
        });
    }
    QTest::newRow("settings dialog")
        << std::function<QWidget *()>([] { return new SettingsDialog(LaunchSettings()); });
}

void TestGermanWindow::germanMnemonicsDoNotClash()
{
    QFETCH(std::function<QWidget *()>, make);
    // Owns the widget and deletes it at the end of the row, before the next row's function resets
    // the shared item.
    std::unique_ptr<QWidget> shown(make());
    const QStringList problems = mnemonicProblems(shown.get());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

// Widgets and the tray icon need a full QApplication, which this macro creates before the tests
// run.
QTEST_MAIN(TestGermanWindow)
#include "tst_germanwindow.moc"
