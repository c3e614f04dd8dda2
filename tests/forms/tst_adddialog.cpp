/*
 * Drives AddDialog, which edits a LaunchItem it is given by pointer, through the widgets a user
 * would touch. What the tests pin down is when the item changes: a click on a launch method writes
 * it at once, while the texts, the start time and a newly chosen kind reach the item only after
 * OK. Most of the tests that close the dialog set up a ModalAnswerer first and then call exec(),
 * which blocks while the answerer's callback works the widgets and ends the dialog. The tables
 * give kinds and methods as plain integers so that codes outside the enums can be tried too.
 */
#include "app/config.h"
#include "forms/adddialog.h"

#include "support/ui/formtesting.h"
#include "support/ui/uisandbox.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimeEdit>

#include <memory>

using FormTesting::child;
using FormTesting::Ending;

// Finds the form's widgets by their object names, so the names are checked
// on every use.
struct AddDialogWidgets
{
    // The pointers are borrowed from the dialog and may be used only as long as it lives. Inside a
    // ModalAnswerer callback the struct is built anew from the modal widget it is handed.
    explicit AddDialogWidgets(const QDialog &dialog)
        : lblLocation(child<QLabel>(dialog, "lblLocation"))
        , txtLocation(child<QLineEdit>(dialog, "txtLocation"))
        , btnSelect(child<QPushButton>(dialog, "btnSelect"))
        , lblArgs(child<QLabel>(dialog, "lblArgs"))
        , txtArgs(child<QLineEdit>(dialog, "txtArgs"))
        , txtTitle(child<QLineEdit>(dialog, "txtTitle"))
        , radioManual(child<QRadioButton>(dialog, "radioManualLaunch"))
        , radioScheduled(child<QRadioButton>(dialog, "radioScheduledLaunch"))
        , lblStartTime(child<QLabel>(dialog, "lblStartTime"))
        , timeStart(child<QTimeEdit>(dialog, "timeStartScheduled"))
        , buttonBox(child<QDialogButtonBox>(dialog, "buttonBox"))
    {}

    QLabel *lblLocation;
    QLineEdit *txtLocation;
    QPushButton *btnSelect;
    QLabel *lblArgs;
    QLineEdit *txtArgs;
    QLineEdit *txtTitle;
    QRadioButton *radioManual;
    QRadioButton *radioScheduled;
    QLabel *lblStartTime;
    QTimeEdit *timeStart;
    QDialogButtonBox *buttonBox;
};

class TestAddDialog : public UiTestCase
{
    Q_OBJECT

private slots:
    void form();
    void opening_data();
    void opening();
    void editingOffersTheKind_data();
    void editingOffersTheKind();
    void methodClicks();
    void scheduledThenCancel();
    void accept_data();
    void accept();
    void endings_data();
    void endings();
    void selectFile_data();
    void selectFile();
};

void TestAddDialog::form()
{
    // A type outside the table leaves the form's own label text.
    LaunchItem item;
    item.type = ItemType(7);
    AddDialog dialog(&item, nullptr);

    FormTesting::verifyDialogFrame(dialog, "AddDialog", "Add item...", QSize(340, 269));
    // The layout tree as text, where two more spaces of indentation mean one level deeper. The
    // whole list is compared, so a widget that is added, moved or renamed has to be entered here
    // as well.
    const QStringList expected = {
        "verticalLayout QVBoxLayout",
        "  horizontalLayout_4 QHBoxLayout",
        "    lblLocation QLabel \"Location:\"",
        "    txtLocation QLineEdit",
        "    btnSelect QPushButton \"Select...\"",
        "  horizontalLayout_6 QHBoxLayout",
        "    lblArgs QLabel \"Additional args:\"",
        "    txtArgs QLineEdit",
        "  line QFrame HLine Sunken",
        "  horizontalLayout_2 QHBoxLayout",
        "    label_2 QLabel \"Title (optional):\"",
        "    txtTitle QLineEdit",
        "  horizontalLayout QHBoxLayout",
        "    label QLabel \"Launch Method:\"",
        "    radioManualLaunch QRadioButton \"Manual\"",
        "    radioScheduledLaunch QRadioButton \"Scheduled\"",
        "  horizontalLayout_3 QHBoxLayout",
        "    lblStartTime QLabel \"Start time:\"",
        "    spacer 40x20 Expanding/Minimum",
        "    timeStartScheduled QTimeEdit",
        "    spacer 40x20 Expanding/Minimum",
        "  line_2 QFrame HLine Sunken",
        "  buttonBox QDialogButtonBox",
    };
    QCOMPARE(FormTesting::describeLayout(dialog.layout()), expected);
    QCOMPARE(dialog.layout()->contentsMargins(), QMargins(2, 0, 2, 2));

    AddDialogWidgets w(dialog);
    QCOMPARE(w.btnSelect->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(w.btnSelect->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(w.btnSelect->sizePolicy().horizontalStretch(), 0);
    QCOMPARE(w.btnSelect->sizePolicy().verticalStretch(), 0);
    QVERIFY(w.radioManual->autoExclusive());
    QVERIFY(w.radioScheduled->autoExclusive());
    // The editor must reach over the whole day, or a stored time outside its range would be shown,
    // and then saved, as another one.
    QCOMPARE(w.timeStart->minimumTime(), QTime(0, 0));
    QCOMPARE(w.timeStart->maximumTime(), QTime(23, 59, 59, 999));
}

void TestAddDialog::editingOffersTheKind_data()
{
    // The code the item starts with: 1 is a program, 2 a file, 3 a command and 4 a website. The
    // columns label, argsEnabled and typeAfter describe the state after the choice, not at
    // opening.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("shownKind"); // empty: none chosen
    QTest::addColumn<QString>("chosen");    // empty: left as it is
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("argsEnabled");
    QTest::addColumn<int>("typeAfter");

    QTest::newRow("program kept") << 1 << "Program"
                                  << ""
                                  << "Program:" << true << 1;
    QTest::newRow("program to file") << 1 << "Program"
                                     << "File"
                                     << "File:" << false << 2;
    QTest::newRow("file to program") << 2 << "File"
                                     << "Program"
                                     << "Program:" << true << 1;
    QTest::newRow("website to command") << 4 << "Website"
                                        << "Command"
                                        << "Command:" << false << 3;
    QTest::newRow("command to website") << 3 << "Command"
                                        << "Website"
                                        << "Website/URL:" << false << 4;
    // A code this program does not know stays as it is unless a kind is
    // chosen.
    QTest::newRow("unknown code kept") << 7 << ""
                                       << ""
                                       << "Location:" << false << 7;
    QTest::newRow("unknown code to file") << 7 << ""
                                          << "File"
                                          << "File:" << false << 2;
}

// Switches the dialog to editing, picks another kind if the row names one, and checks the widgets
// before OK and the item after it. For "program to file" the label reads "File:" at once while
// item.type is still 1; it becomes 2 only when exec() has returned.
void TestAddDialog::editingOffersTheKind()
{
    QFETCH(int, type);
    QFETCH(QString, shownKind);
    QFETCH(QString, chosen);
    QFETCH(int, typeAfter);

    LaunchItem item("my title", "some location", ItemType(type), LaunchMethod::Manual, "--flag",
                    QTime());
    // Remembered because an edit must leave the item the same one: OK may change its contents but
    // not its identity.
    const quint64 identity = item.identity;
    AddDialog dialog(&item, nullptr);
    // The add dialog has no choice of kind: its button chose it.
    QVERIFY(!dialog.findChild<QComboBox *>(QStringLiteral("comboKind")));
    // This call creates the kind box, so comboKind can be looked up only afterwards. The callback
    // returns an empty string, with which OK goes through below.
    dialog.setEditing([](const LaunchItem &) { return QString(); });
    AddDialogWidgets w(dialog);
    auto *kind = child<QComboBox>(dialog, "comboKind");

    QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit Item"));
    QStringList kinds;
    for (int i = 0; i < kind->count(); ++i)
        kinds.append(kind->itemText(i));
    // The order counts too, since the box is compared entry by entry.
    QCOMPARE(kinds, QStringList({"Program", "File", "Command", "Website"}));
    QCOMPARE(kind->currentText(), shownKind);
    QCOMPARE(w.txtTitle->text(), QStringLiteral("my title"));
    QCOMPARE(w.txtLocation->text(), QStringLiteral("some location"));
    // The label is reached by its position: the first entry of the form's layout is the kind row,
    // and the first entry of that row is the label. A row put above it would break this lookup.
    auto *kindLabel = qobject_cast<QLabel *>(
        kind->parentWidget()->layout()->itemAt(0)->layout()->itemAt(0)->widget());
    QVERIFY(kindLabel);
    QCOMPARE(kindLabel->text(), QStringLiteral("&Kind:"));
    // The "&" in the label only leads to the box if the box is its buddy.
    QCOMPARE(kindLabel->buddy(), kind);

    // Sets the index from code, which emits currentIndexChanged but not activated, so the dialog
    // has to follow the index itself. An empty entry in the table leaves the box alone.
    if (!chosen.isEmpty())
        kind->setCurrentIndex(kind->findText(chosen));
    QTEST(FormTesting::plainText(w.lblLocation->text()), "label");
    QTEST(w.txtArgs->isEnabled(), "argsEnabled");
    // Only programs and files can be picked from disk, so the button follows the kind now chosen
    // and not the one the item still holds.
    QCOMPARE(w.btnSelect->isEnabled(), typeAfter == 1 || typeAfter == 2);
    // Nothing reaches the item before OK.
    QCOMPARE(int(item.type), type);

    // Must exist before exec(), which does not return until something has closed the dialog.
    ModalAnswerer answer(AddDialog::staticMetaObject, [](QWidget *modal) {
        AddDialogWidgets(*static_cast<QDialog *>(modal))
            .buttonBox->button(QDialogButtonBox::Ok)
            ->click();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(int(item.type), typeAfter);
    QCOMPARE(item.identity, identity);
    // Only programs take arguments: a change into another kind drops them,
    // as the field can no longer show them.
    const bool argsKept = typeAfter == type || typeAfter == int(ItemType::Program);
    // From 1 to 2 the "--flag" is dropped, and from 2 to 1 it is kept because the field is open
    // again at OK. A kind left as it was keeps its args even when the field is disabled, as with
    // code 7.
    QCOMPARE(item.args, argsKept ? QStringLiteral("--flag") : QString());
}

void TestAddDialog::opening_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("method");
    QTest::addColumn<QTime>("startTime");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("selectEnabled");
    QTest::addColumn<bool>("argsEnabled");
    QTest::addColumn<bool>("scheduled");
    // A null start time is shown as 0:00, because a time editor has no empty state.
    QTest::addColumn<QTime>("shownTime");

    QTest::newRow("program, fresh")
        << 1 << 1 << QTime() << "Program:" << true << true << false << QTime(0, 0);
    QTest::newRow("file") << 2 << 1 << QTime(7, 30) << "File:" << true << false << false
                          << QTime(7, 30);
    QTest::newRow("command, scheduled")
        << 3 << 2 << QTime(23, 59) << "Command:" << false << false << true << QTime(23, 59);
    QTest::newRow("website") << 4 << 1 << QTime() << "Website/URL:" << false << false << false
                             << QTime(0, 0);
    QTest::newRow("type outside the codes")
        << 7 << 1 << QTime() << "Location:" << false << false << false << QTime(0, 0);
    QTest::newRow("type 0") << 0 << 2 << QTime(12, 0) << "Location:" << false << false << true
                            << QTime(12, 0);
    QTest::newRow("method outside the codes counts as scheduled")
        << 1 << 5 << QTime(6, 5) << "Program:" << true << true << true << QTime(6, 5);
}

// Opens the dialog without running it and compares the widgets with the item, then the item with
// what it was made from.
void TestAddDialog::opening()
{
    QFETCH(int, type);
    QFETCH(int, method);
    QFETCH(QTime, startTime);

    LaunchItem item("my title", "some location", ItemType(type), LaunchMethod(method), "--flag",
                    startTime);
    AddDialog dialog(&item, nullptr);
    AddDialogWidgets w(dialog);

    QTEST(FormTesting::plainText(w.lblLocation->text()), "label");
    QTEST(w.btnSelect->isEnabled(), "selectEnabled");
    QTEST(w.lblArgs->isEnabled(), "argsEnabled");
    QTEST(w.txtArgs->isEnabled(), "argsEnabled");
    QTEST(w.radioScheduled->isChecked(), "scheduled");
    // One of the two buttons must be checked whatever the method code is, so a code such as 5
    // cannot open the form with no choice made.
    QCOMPARE(w.radioManual->isChecked(), !w.radioScheduled->isChecked());
    QTEST(w.lblStartTime->isEnabled(), "scheduled");
    QTEST(w.timeStart->isEnabled(), "scheduled");
    QTEST(w.timeStart->time(), "shownTime");

    QCOMPARE(w.txtTitle->text(), QString("my title"));
    QCOMPARE(w.txtLocation->text(), QString("some location"));
    // The args are shown even where their field is disabled.
    QCOMPARE(w.txtArgs->text(), QString("--flag"));

    // These do not depend on the kind or the method. The two plain labels have no member in
    // AddDialogWidgets and are therefore looked up here.
    for (QWidget *always : std::initializer_list<QWidget *>{
             w.lblLocation, w.txtLocation, w.txtTitle, w.radioManual, w.radioScheduled, w.buttonBox,
             dialog.findChild<QLabel *>("label"), dialog.findChild<QLabel *>("label_2")})
        QVERIFY2(always->isEnabled(), qPrintable(always->objectName()));

    // Opening changes nothing in the item.
    QCOMPARE(int(item.type), type);
    QCOMPARE(int(item.method), method);
    // A null time must still be null although the editor already shows 0:00. QTime() and QTime(0,
    // 0) are not equal, so copying the shown time back on opening would fail here.
    QCOMPARE(item.startTime, startTime);
}

// The item is checked right after each click, with no OK in between: the launch method is written
// by the click itself.
void TestAddDialog::methodClicks()
{
    LaunchItem item;
    AddDialog dialog(&item, nullptr);
    AddDialogWidgets w(dialog);

    w.radioScheduled->click();
    QCOMPARE(item.method, LaunchMethod::Scheduled);
    QVERIFY(w.lblStartTime->isEnabled());
    QVERIFY(w.timeStart->isEnabled());

    w.radioManual->click();
    QCOMPARE(item.method, LaunchMethod::Manual);
    QVERIFY(!w.lblStartTime->isEnabled());
    QVERIFY(!w.timeStart->isEnabled());

    // A click on the selected button writes the method again.
    item.method = LaunchMethod(9);
    // The button is already checked, so this click emits clicked but not toggled. A dialog that
    // listened to toggled would leave the 9 in the item.
    w.radioManual->click();
    QVERIFY(w.radioManual->isChecked());
    QCOMPARE(item.method, LaunchMethod::Manual);
}

// Shows the one thing Cancel does not take back. The method was written when the radio button was
// clicked and stays Scheduled, while the typed texts and the time are thrown away.
void TestAddDialog::scheduledThenCancel()
{
    LaunchItem item("title", "/bin/true", ItemType::Program, LaunchMethod::Manual, "args", QTime());
    AddDialog dialog(&item, nullptr);
    dialog.setWindowModality(Qt::ApplicationModal);

    ModalAnswerer answer(AddDialog::staticMetaObject, [](QWidget *modal) {
        AddDialogWidgets w(*static_cast<QDialog *>(modal));
        w.radioScheduled->click();
        w.txtTitle->setText("typed title");
        w.txtLocation->setText("typed location");
        w.txtArgs->setText("typed args");
        w.timeStart->setTime(QTime(10, 0));
        w.buttonBox->button(QDialogButtonBox::Cancel)->click();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QCOMPARE(answer.count(), 1);

    QCOMPARE(item.method, LaunchMethod::Scheduled);
    QCOMPARE(item.title, QString("title"));
    QCOMPARE(item.location, QString("/bin/true"));
    QCOMPARE(item.args, QString("args"));
    // Still null, not 10:00 and not 0:00: the time is copied by OK alone.
    QVERIFY(item.startTime.isNull());
    QCOMPARE(item.type, ItemType::Program);
}

void TestAddDialog::accept_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("typedLocation");
    QTest::addColumn<QString>("typedTitle");
    QTest::addColumn<QString>("typedArgs"); // only typed where the field is enabled
    QTest::addColumn<bool>("clickScheduled");
    QTest::addColumn<QTime>("setTime"); // null: editor not touched
    QTest::addColumn<QString>("expectedArgs");
    QTest::addColumn<int>("expectedMethod");
    QTest::addColumn<QTime>("expectedTime");

    // The texts are expected back with their outer spaces, so nothing may trim them. The item
    // starts with a null time and ends with 0:00, the time the untouched editor shows.
    QTest::newRow("program, editor untouched gets midnight")
        << 1 << "  /usr/bin/tool  "
        << " Tool "
        << " -x  y " << false << QTime() << " -x  y " << 1 << QTime(0, 0);
    // The args field is closed for a file, so nothing is typed and the item must still hold
    // "original args" afterwards.
    QTest::newRow("file keeps the args of its disabled field")
        << 2 << "/tmp/doc.txt"
        << "Doc"
        << "" << false << QTime() << "original args" << 1 << QTime(0, 0);
    QTest::newRow("scheduled command with a time")
        << 3 << "echo hi"
        << ""
        << "" << true << QTime(13, 45) << "original args" << 2 << QTime(13, 45);
    // A time is saved for manual items too: 8:15 must arrive although the method stays 1 and the
    // radio buttons are not touched.
    QTest::newRow("manual still stores the time shown")
        << 4 << "http://example.com"
        << "Site"
        << "" << false << QTime(8, 15) << "original args" << 1 << QTime(8, 15);
    QTest::newRow("empty entries are accepted") << 1 << ""
                                                << ""
                                                << "" << false << QTime() << "" << 1 << QTime(0, 0);
    QTest::newRow("type outside the codes is kept")
        << 7 << "whatever"
        << "t"
        << "" << true << QTime() << "original args" << 2 << QTime(0, 0);
}

// Fills the form in as a user would, confirms it, and compares the item field by field with the
// row.
void TestAddDialog::accept()
{
    QFETCH(int, type);
    QFETCH(QString, typedLocation);
    QFETCH(QString, typedTitle);
    QFETCH(QString, typedArgs);
    QFETCH(bool, clickScheduled);
    QFETCH(QTime, setTime);

    LaunchItem item("original title", "original location", ItemType(type), LaunchMethod::Manual,
                    "original args", QTime());
    AddDialog dialog(&item, nullptr);
    dialog.setWindowModality(Qt::ApplicationModal);

    // The form accepts first and copies afterwards: the item is untouched
    // when accepted() is emitted.
    QString titleWhenAccepted;
    // Runs inside exec(), when the form already holds the typed title. Code connected to
    // accepted() therefore still sees the old item and has to wait for exec() to return before it
    // reads the new values.
    connect(&dialog, &QDialog::accepted, this, [&] { titleWhenAccepted = item.title; });

    ModalAnswerer answer(AddDialog::staticMetaObject, [&](QWidget *modal) {
        AddDialogWidgets w(*static_cast<QDialog *>(modal));
        w.txtLocation->setText(typedLocation);
        w.txtTitle->setText(typedTitle);
        // setText also works on a disabled field. Without this check the rows for other kinds
        // would empty the args, which a user could not do.
        if (w.txtArgs->isEnabled())
            w.txtArgs->setText(typedArgs);
        if (clickScheduled)
            w.radioScheduled->click();
        // QTime() is not valid and stands for an editor that is left alone.
        if (setTime.isValid())
            w.timeStart->setTime(setTime);
        w.buttonBox->button(QDialogButtonBox::Ok)->click();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(answer.count(), 1);
    QCOMPARE(titleWhenAccepted, QString("original title"));

    QCOMPARE(item.location, typedLocation);
    QCOMPARE(item.title, typedTitle);
    QTEST(item.args, "expectedArgs");
    QTEST(int(item.method), "expectedMethod");
    QTEST(item.startTime, "expectedTime");
    // After OK the start time is set even for a manual item, so a null time tells that the dialog
    // was never accepted.
    QVERIFY(!item.startTime.isNull());
    QCOMPARE(int(item.type), type);
}

void TestAddDialog::endings_data()
{
    // Adds the shared ways of ending a dialog, with the columns ending and accepted that endings()
    // fetches. The text names the field that is handed to endDialog.
    FormTesting::addEndingRows("title field");
}

// Checks that the ways of closing the dialog lead to just two outcomes: the item gets all the
// entries, or none of them.
void TestAddDialog::endings()
{
    QFETCH(Ending, ending);
    QFETCH(bool, accepted);

    LaunchItem item;
    item.type = ItemType::Website;
    AddDialog dialog(&item, nullptr);
    dialog.setWindowModality(Qt::ApplicationModal);

    ModalAnswerer answer(AddDialog::staticMetaObject, [ending](QWidget *modal) {
        AddDialogWidgets w(*static_cast<QDialog *>(modal));
        w.txtLocation->setText("http://example.com");
        // Typed with key events into the same field that endDialog then works on.
        QTest::keyClicks(w.txtTitle, "Example");
        FormTesting::endDialog(static_cast<QDialog *>(modal), w.txtTitle, ending);
    });
    const int result = dialog.exec();
    QCOMPARE(answer.count(), 1);
    QCOMPARE(result, int(accepted ? QDialog::Accepted : QDialog::Rejected));
    QCOMPARE(item.title, accepted ? QString("Example") : QString());
    QCOMPARE(item.location, accepted ? QString("http://example.com") : QString());
    // No time is entered here, so OK stores 0:00 and a rejected dialog leaves the null time of the
    // new item.
    QCOMPARE(item.startTime.isNull(), !accepted);
}

void TestAddDialog::selectFile_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("choose");

    QTest::newRow("program, file chosen") << 1 << true;
    QTest::newRow("file, file chosen") << 2 << true;
    QTest::newRow("cancelled keeps the text") << 1 << false;
}

// Checks the Select button: the chosen path goes into the text field, a cancelled choice leaves
// the field alone, and the item is not touched either way.
void TestAddDialog::selectFile()
{
    QFETCH(int, type);
    QFETCH(bool, choose);

    // The name has a space in it, so the test also shows that the path arrives whole and without
    // quotes.
    const QString chosen = sandbox->filePath("chosen file.txt");
    QVERIFY(TestSupport::writeFile(chosen, "x"));

    LaunchItem item;
    item.type = ItemType(type);
    item.location = "kept text";
    AddDialog dialog(&item, nullptr);
    // Shown and not run with exec(), so that the test can click the button itself and look at the
    // dialog afterwards.
    dialog.show();
    AddDialogWidgets w(dialog);

    // Has to be in place before the click, which returns only when the file dialog has been
    // answered. An empty path makes the answerer cancel.
    ModalAnswerer answer(QFileDialog::staticMetaObject,
                         ModalAnswerer::chooseFile(choose ? chosen : QString()));
    w.btnSelect->click();
    QCOMPARE(answer.count(), 1);
    // The file dialog must belong to this dialog, so that it opens on top of it.
    QCOMPARE(answer.seen.first().parent, &dialog);
    QCOMPARE(answer.seen.first().fileMode, QFileDialog::ExistingFile);
    QCOMPARE(w.txtLocation->text(), choose ? chosen : QString("kept text"));
    // Only OK reaches the item.
    QCOMPARE(item.location, QString("kept text"));
    // The file dialog is gone once the click has returned.
    QVERIFY(dialog.findChildren<QFileDialog *>().isEmpty());
}

QTEST_MAIN(TestAddDialog)
#include "tst_adddialog.moc"
