/*
 * Tests SettingsDialog, whose result is read from settings(): the values there change with OK,
 * while a click on a browser type changes only the widgets. Such a click also looks for the
 * browser beneath a search root, which the tests point at temporary directories; a search that
 * finds nothing empties the path and shows a notice. The table from systemFacilities(), exchanged
 * through ScopedFacilities, decides whether the second kind is Internet Explorer with a path or
 * the desktop's default browser without one. The search root and PATH belong to the whole process,
 * so tests that change them put them back with scope guards.
 */
#include "app/config.h"
#include "forms/settingsdialog.h"
#include "launch/platform.h"

#include "support/recordingplatform.h"
#include "support/ui/formtesting.h"
#include "support/ui/uisandbox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using FormTesting::child;
using FormTesting::Ending;

namespace {

// Compared letter for letter with the text of the message box, so new wording in the dialog has to
// be entered here too.
const QString firefoxNotice =
    QStringLiteral("Mozilla Firefox could not be detected, please select it's install location.");
const QString internetExplorerNotice =
    QStringLiteral("Internet Explorer could not be detected, please select it's install location.");

} // namespace

// Borrowed pointers to the dialog's widgets, valid while it lives. radioIE is the second browser
// kind under either table, whether it reads "Internet Explorer" or "Default browser".
struct SettingsWidgets
{
    explicit SettingsWidgets(const QDialog &dialog)
        : txtBrowser(child<QLineEdit>(dialog, "txtInternetBrowser"))
        , btnSelect(child<QPushButton>(dialog, "btnSelectInternetBrowser"))
        , radioFirefox(child<QRadioButton>(dialog, "radioFirefox"))
        , radioIE(child<QRadioButton>(dialog, "radioIE"))
        , numPause(child<QSpinBox>(dialog, "numOneClickPauseSec"))
        , buttonBox(child<QDialogButtonBox>(dialog, "buttonBox"))
    {}

    QLineEdit *txtBrowser;
    QPushButton *btnSelect;
    QRadioButton *radioFirefox;
    QRadioButton *radioIE;
    QSpinBox *numPause;
    QDialogButtonBox *buttonBox;
};

class TestSettingsDialog : public UiTestCase
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void form();
    void searchRoot();
    void opening_data();
    void opening();
    void endings_data();
    void endings();
    void detection_data();
    void detection();
    void selectBrowser_data();
    void selectBrowser();
    void defaultBrowserWithoutInternetExplorer_data();
    void defaultBrowserWithoutInternetExplorer();
    void firefoxOnPath_data();
    void firefoxOnPath();
    void pathFieldFollowsBrowserKind_data();
    void pathFieldFollowsBrowserKind();

private:
    std::unique_ptr<RecordingPlatform> platform;
    // What the dialog is opened with; the defaults unless a test says.
    LaunchSettings settings;
};

void TestSettingsDialog::init()
{
    // This slot takes the place of the base class's init, so that one has to be called by hand. It
    // comes first and its counterpart in cleanup() last, around what this class sets up.
    UiTestCase::init();
    // One test object serves all rows, so what the previous row stored in the member would
    // otherwise leak into this one.
    settings = LaunchSettings();
    platform = std::make_unique<RecordingPlatform>();
}

void TestSettingsDialog::cleanup()
{
    // The dialog only fills in a path: it never starts a browser and never
    // writes the configuration file (its caller does).
    const QList<RecordingPlatform::Call> calls = platform->calls();
    // Asked before the base class cleans up, while the configuration path still belongs to this
    // test.
    const bool written = QFile::exists(configFilePath());
    platform.reset();
    UiTestCase::cleanup();
    // The checks come last because a failing QVERIFY returns at once. Placed earlier, it would
    // skip the clean-up and disturb the next test.
    QVERIFY(calls.isEmpty());
    QVERIFY(!written);
}

void TestSettingsDialog::form()
{
    SettingsDialog dialog(settings, nullptr);

    FormTesting::verifyDialogFrame(dialog, "SettingsDialog", "Tessaldrin Settings",
                                   QSize(384, 176));
    // The text of the second radio button depends on the system's table; the rest of the layout is
    // the same everywhere.
    const QStringList expected = {
        "verticalLayout QVBoxLayout",
        "  horizontalLayout QHBoxLayout",
        "    label QLabel \"Internet Browser:\"",
        "    txtInternetBrowser QLineEdit",
        "    btnSelectInternetBrowser QPushButton \"Select...\"",
        "  horizontalLayout_2 QHBoxLayout",
        "    label_2 QLabel \"Browser type:\"",
        "    radioFirefox QRadioButton \"Firefox\"",
        systemFacilities().internetExplorer ? "    radioIE QRadioButton \"Internet Explorer\""
                                            : "    radioIE QRadioButton \"Default browser\"",
        "  line QFrame HLine Sunken",
        "  horizontalLayout_3 QHBoxLayout",
        "    label_3 QLabel \"Seconds between one-click launches (increase for slower "
        "computers):\" wrap",
        "    spacer 40x20 Expanding/Minimum",
        "    numOneClickPauseSec QSpinBox",
        "    spacer 40x20 Expanding/Minimum",
        "  line_2 QFrame HLine Sunken",
        "  buttonBox QDialogButtonBox",
    };
    QCOMPARE(FormTesting::describeLayout(dialog.layout()), expected);

    // Margins and spacing as a plain layout on a dialog has them.
    QDialog plain;
    // The default margins and spacing depend on the style in use, so they are measured on a bare
    // dialog and not written down as numbers.
    auto plainLayout = new QVBoxLayout(&plain);
    QCOMPARE(dialog.layout()->contentsMargins(), plainLayout->contentsMargins());
    QCOMPARE(dialog.layout()->spacing(), plainLayout->spacing());

    SettingsWidgets w(dialog);
    // The box limits what it shows to this range: opening() expects a stored -5 to appear as 0 and
    // a stored 500 as 99.
    QCOMPARE(w.numPause->minimum(), 0);
    QCOMPARE(w.numPause->maximum(), 99);
    QCOMPARE(w.numPause->singleStep(), 1);
    QVERIFY(w.numPause->prefix().isEmpty());
    QVERIFY(w.numPause->suffix().isEmpty());
    QVERIFY(w.radioFirefox->autoExclusive());
    QVERIFY(w.radioIE->autoExclusive());
}

void TestSettingsDialog::searchRoot()
{
    QCOMPARE(SettingsDialog::searchRoot(), QDir::rootPath());
    SettingsDialog::setSearchRoot("/some/root/");
    QCOMPARE(SettingsDialog::searchRoot(), QString("/some/root/"));
    // A null string brings back the default root. The scope guards in the other tests rely on
    // this.
    SettingsDialog::setSearchRoot(QString());
    QCOMPARE(SettingsDialog::searchRoot(), QDir::rootPath());
}

void TestSettingsDialog::opening_data()
{
    QTest::addColumn<int>("browserType");
    QTest::addColumn<int>("pause");
    QTest::addColumn<bool>("firefoxChecked");
    QTest::addColumn<int>("shownPause");
    // The type that OK stores. Whatever is not 1 opens as the second kind and is therefore saved
    // as 2, even if it was 0 or 7.
    QTest::addColumn<int>("storedType");

    // Opens with the second kind checked and a pause of 0 in the box. Until OK, settings() still
    // reports type 0 and pause -5; afterwards it reports 2 and 0.
    QTest::newRow("no browser yet, pause below range") << 0 << -5 << false << 0 << 2;
    QTest::newRow("firefox") << 1 << 42 << true << 42 << 1;
    QTest::newRow("internet explorer, pause above range") << 2 << 500 << false << 99 << 2;
    QTest::newRow("browser code outside the table") << 7 << 0 << false << 0 << 2;
}

// Opening must show the stored values and neither search for a browser nor alter the settings. OK
// then stores what the widgets show.
void TestSettingsDialog::opening()
{
    QFETCH(int, browserType);
    QFETCH(int, pause);

    // Detection would find a browser here; opening must not look.
    QTemporaryDir root;
    // A browser is planted at the first usual place. If opening did search, the field would show
    // this file and not the stored path.
    const QString found = root.filePath(systemFacilities().firefoxCandidates.first());
    QVERIFY(QDir().mkpath(QFileInfo(found).path()));
    QVERIFY(TestSupport::writeFile(found, "x"));
    SettingsDialog::setSearchRoot(root.path() + "/");
    // Runs on each way out of the function, including the early return of a failed check.
    const auto restore = qScopeGuard([] { SettingsDialog::setSearchRoot(QString()); });

    // The spaces at both ends are there on purpose: the path must come through opening and OK
    // without being trimmed.
    const QString storedPath = " C:/Stored Path/browser.exe ";
    settings.browserType = BrowserType(browserType);
    settings.browserPath = storedPath;
    settings.oneClickPauseSec = pause;

    // Set up before the dialog is built, so a notice shown by the constructor would be counted as
    // well.
    ModalAnswerer notices(QMessageBox::staticMetaObject);
    SettingsDialog dialog(settings, nullptr);
    dialog.show();
    SettingsWidgets w(dialog);

    QCOMPARE(notices.count(), 0);
    QCOMPARE(w.txtBrowser->text(), storedPath);
    QTEST(w.radioFirefox->isChecked(), "firefoxChecked");
    QCOMPARE(w.radioIE->isChecked(), !w.radioFirefox->isChecked());
    QTEST(w.numPause->value(), "shownPause");
    // Opening alone changes nothing.
    QCOMPARE(int(dialog.settings().browserType), browserType);
    QCOMPARE(dialog.settings().oneClickPauseSec, pause);

    // The dialog was shown and not run with exec(), so its outcome is read from result() below.
    w.buttonBox->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.settings().browserPath, storedPath);
    QTEST(int(dialog.settings().browserType), "storedType");
    QTEST(dialog.settings().oneClickPauseSec, "shownPause");
}

void TestSettingsDialog::endings_data()
{
    FormTesting::addEndingRows("path field");
}

void TestSettingsDialog::endings()
{
    QFETCH(Ending, ending);
    QFETCH(bool, accepted);

    // Where the second kind is a browser with a path of its own.
    const ScopedFacilities windows(&windowsFacilities());
    settings.browserType = BrowserType::Firefox;
    settings.browserPath = "/opt/firefox/firefox";
    settings.oneClickPauseSec = 5;

    SettingsDialog dialog(settings, nullptr);
    dialog.setWindowModality(Qt::ApplicationModal);
    // Changes all three settings before ending the dialog, so a rejected run that let one of them
    // through would be noticed.
    ModalAnswerer answer(SettingsDialog::staticMetaObject, [ending](QWidget *modal) {
        SettingsWidgets w(*static_cast<QDialog *>(modal));
        // Checked from code, so no detection runs.
        w.radioIE->setChecked(true);
        w.numPause->setValue(42);
        w.txtBrowser->clear();
        // Typed with spaces around it, which must survive into the settings.
        QTest::keyClicks(w.txtBrowser, " typed path ");
        FormTesting::endDialog(static_cast<QDialog *>(modal), w.txtBrowser, ending);
    });
    const int result = dialog.exec();
    QCOMPARE(answer.count(), 1);
    QCOMPARE(result, int(accepted ? QDialog::Accepted : QDialog::Rejected));

    if (accepted) {
        QCOMPARE(dialog.settings().browserPath, QString(" typed path "));
        QCOMPARE(dialog.settings().browserType, BrowserType::InternetExplorer);
        QCOMPARE(dialog.settings().oneClickPauseSec, 42);
    } else {
        // Cancelling takes everything back, the browser type included, as radio buttons here act
        // on the widgets alone until OK.
        QCOMPARE(dialog.settings().browserPath, QString("/opt/firefox/firefox"));
        QCOMPARE(dialog.settings().browserType, BrowserType::Firefox);
        QCOMPARE(dialog.settings().oneClickPauseSec, 5);
    }
}

void TestSettingsDialog::detection_data()
{
    QTest::addColumn<bool>("clickFirefox");
    QTest::addColumn<int>("openedAs");
    // Indices into the clicked browser's candidates that exist on disk.
    QTest::addColumn<QList<int>>("present");
    // Also make the other browser's candidates exist.
    QTest::addColumn<bool>("otherPresent");
    // Index of the candidate that must land in the field; -1 for none.
    QTest::addColumn<int>("expected");

    // The number of places differs between systems, so the last one is worked out. Firefox rows
    // use the current system's table, in the test as well.
    const int lastFirefox = systemFacilities().firefoxCandidates.size() - 1;
    QTest::newRow("firefox, both usual places: the first wins")
        << true << 2 << QList<int>{0, 1} << false << 0;
    QTest::newRow("firefox, only the second place") << true << 2 << QList<int>{1} << false << 1;
    QTest::newRow("firefox, only the last place")
        << true << 2 << QList<int>{lastFirefox} << false << lastFirefox;
    QTest::newRow("firefox, nowhere") << true << 0 << QList<int>{} << false << -1;
    QTest::newRow("firefox already selected: typed path replaced")
        << true << 1 << QList<int>{1} << false << 1;
    // Internet Explorer's places are filled here, which must not help a search for Firefox: the
    // typed path goes and nothing replaces it.
    QTest::newRow("firefox already selected, nowhere: typed path emptied")
        << true << 1 << QList<int>{} << true << -1;

    // Internet Explorer is looked for where it exists: with the Windows table.
    QTest::newRow("internet explorer, nowhere") << false << 1 << QList<int>{} << false << -1;
    QTest::newRow("internet explorer: an installed firefox does not count")
        << false << 0 << QList<int>{} << true << -1;
    QTest::newRow("internet explorer already selected, nowhere: typed path emptied")
        << false << 2 << QList<int>{} << false << -1;
    // The rows below use the indices 0 and 1, so they are added only if the table has at least two
    // places.
    if (windowsFacilities().internetExplorerCandidates.size() >= 2) {
        QTest::newRow("internet explorer, both usual places: the first wins")
            << false << 1 << QList<int>{0, 1} << false << 0;
        QTest::newRow("internet explorer already selected, only the second place")
            << false << 2 << QList<int>{1} << false << 1;
    }
}

// Creates the row's files beneath an empty root, types a path by hand, clicks one browser type and
// checks what the search made of the field.
void TestSettingsDialog::detection()
{
    QFETCH(bool, clickFirefox);
    QFETCH(int, openedAs);
    QFETCH(QList<int>, present);
    QFETCH(bool, otherPresent);
    QFETCH(int, expected);

    const ScopedFacilities windows(clickFirefox ? nullptr : &windowsFacilities());
    // Read after the table has been exchanged; taken earlier, the reference could lead to the
    // wrong system's candidates.
    const SystemFacilities &facilities = systemFacilities();
    const QStringList candidates =
        clickFirefox ? facilities.firefoxCandidates : facilities.internetExplorerCandidates;
    const QStringList others =
        clickFirefox ? facilities.internetExplorerCandidates : facilities.firefoxCandidates;

    QTemporaryDir rootDir;
    // The slash matters: candidates are relative, and both the files made here and the expected
    // result are the root and the candidate simply joined.
    const QString root = rootDir.path() + "/";
    QStringList toMake;
    for (int index : present)
        toMake << candidates.at(index);
    if (otherPresent)
        toMake << others;
    for (const QString &relative : toMake) {
        QVERIFY(QDir().mkpath(QFileInfo(root + relative).path()));
        QVERIFY(TestSupport::writeFile(root + relative, "x"));
    }
    SettingsDialog::setSearchRoot(root);
    const auto restore = qScopeGuard([] { SettingsDialog::setSearchRoot(QString()); });

    settings.browserType = BrowserType(openedAs);
    settings.browserPath = "stored path";
    SettingsDialog dialog(settings, nullptr);
    dialog.show();
    SettingsWidgets w(dialog);
    w.txtBrowser->clear();
    // Differs from the stored path, so the checks can tell the field from the settings.
    QTest::keyClicks(w.txtBrowser, "typed by hand");

    ModalAnswerer notices(QMessageBox::staticMetaObject);
    QRadioButton *radio = clickFirefox ? w.radioFirefox : w.radioIE;
    // click() emits clicked even if the button is already checked. That is why the "already
    // selected" rows search again and lose the typed text.
    radio->click();

    QVERIFY(radio->isChecked());
    // With only place 1 present, the field must hold the root plus candidate 1 and no notice may
    // appear. With -1 the typed text must be gone and exactly one notice shown.
    if (expected >= 0) {
        QCOMPARE(w.txtBrowser->text(), root + candidates.at(expected));
        QCOMPARE(notices.count(), 0);
    } else {
        QCOMPARE(w.txtBrowser->text(), QString());
        QCOMPARE(notices.count(), 1);
        const ModalAnswerer::Seen &notice = notices.seen.first();
        QCOMPARE(notice.title, QString("Notice"));
        QCOMPARE(notice.text, clickFirefox ? firefoxNotice : internetExplorerNotice);
        QCOMPARE(notice.icon, QMessageBox::Information);
        QCOMPARE(notice.standardButtons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(notice.parent, &dialog);
    }

    // Detection fills the field only.
    QCOMPARE(int(dialog.settings().browserType), openedAs);
    QCOMPARE(dialog.settings().browserPath, QString("stored path"));
}

void TestSettingsDialog::defaultBrowserWithoutInternetExplorer_data()
{
    QTest::addColumn<int>("openedAs");
    QTest::addColumn<bool>("windows");

    // Both tables are tried on whatever system the tests run; "here" is the Unix one.
    for (const bool windows : {false, true}) {
        const char *system = windows ? "Windows" : "here";
        QTest::addRow("new list, %s", system) << 0 << windows;
        QTest::addRow("firefox chosen before, %s", system) << 1 << windows;
        QTest::addRow("code 2 with a stored path, %s", system) << 2 << windows;
    }
}

// Off Windows the second browser kind is the desktop's default browser:
// named so, always there, no path, still stored as code 2. Windows keeps
// Internet Explorer with its detection.
void TestSettingsDialog::defaultBrowserWithoutInternetExplorer()
{
    QFETCH(int, openedAs);
    QFETCH(bool, windows);

    // Declared before the dialog and so destroyed after it: the dialog sees the same table for its
    // whole life.
    const ScopedFacilities facilities(windows ? &windowsFacilities() : &unixFacilities());
    QTemporaryDir rootDir; // an empty system: nothing to detect
    SettingsDialog::setSearchRoot(rootDir.path() + "/");
    const auto restore = qScopeGuard([] { SettingsDialog::setSearchRoot(QString()); });
    settings.browserType = BrowserType(openedAs);
    // A path left over from Firefox. It must not survive the change to the second kind, neither in
    // the field nor, after OK, in the settings.
    settings.browserPath = "/usr/bin/firefox";
    SettingsDialog dialog(settings, nullptr);
    dialog.show();
    SettingsWidgets w(dialog);
    QCOMPARE(FormTesting::plainText(w.radioIE->text()),
             windows ? QString("Internet Explorer") : QString("Default browser"));
    QVERIFY(w.radioIE->isEnabled());
    QCOMPARE(w.radioIE->isChecked(), openedAs != 1);

    ModalAnswerer notices(QMessageBox::staticMetaObject);
    w.radioIE->click();
    // The field ends up empty in both cases, but for different reasons. On Windows the search
    // failed, which calls for a notice; a default browser has no path to look for, so nothing is
    // reported.
    QCOMPARE(notices.count(), windows ? 1 : 0);
    if (windows)
        QCOMPARE(notices.seen.first().text, internetExplorerNotice);
    QCOMPARE(w.txtBrowser->text(), QString());

    w.buttonBox->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(int(dialog.settings().browserType), 2);
    QCOMPARE(dialog.settings().browserPath, QString());
}

void TestSettingsDialog::firefoxOnPath_data()
{
    QTest::addColumn<QString>("path");         // PATH, its folders beneath the search root
    QTest::addColumn<QStringList>("programs"); // made under the root, executable unless "!"
    QTest::addColumn<QString>("expected");     // beneath the root; empty: not found

    QTest::newRow("only on PATH") << "/opt/fx/bin" << QStringList{"opt/fx/bin/firefox"}
                                  << "opt/fx/bin/firefox";
    QTest::newRow("the ESR on PATH")
        << "/home/u/bin:/opt/esr" << QStringList{"opt/esr/firefox-esr"} << "opt/esr/firefox-esr";
    // The files are listed in the opposite order to PATH, so that the order in which they are made
    // cannot decide the result.
    QTest::newRow("the first folder of PATH wins")
        << "/a:/b" << QStringList{"b/firefox", "a/firefox"} << "a/firefox";
    // The folder on PATH holds a Firefox too, yet the usual place is looked at first and ends the
    // search.
    QTest::newRow("the usual place before PATH")
        << "/opt/fx" << QStringList{"opt/fx/firefox", "usr/bin/firefox"} << "usr/bin/firefox";
    QTest::newRow("not executable: not a program")
        << "/opt/fx" << QStringList{"!opt/fx/firefox"} << "";
    // A relative folder would find whatever lies in the working directory.
    QTest::newRow("relative folders passed over")
        << "bin::.:/opt/none"
        << QStringList{"bin/firefox", "firefox", "cwd:firefox", "cwd:bin/firefox"} << "";
}

// Plants programs beneath a temporary root, sets PATH for this process and clicks Firefox. PATH
// names folders as if the root were the system's own: "/opt/fx/bin" stands for "opt/fx/bin"
// beneath it.
void TestSettingsDialog::firefoxOnPath()
{
    QFETCH(QString, path);
    QFETCH(QStringList, programs);
    QFETCH(QString, expected);

    const ScopedFacilities here(&unixFacilities());
    QTemporaryDir rootDir;
    const QString root = rootDir.path() + "/";
    for (QString program : programs) {
        // The prefixes are peeled off one after the other: "!" means not executable, and "cwd:"
        // puts the file into the working directory. So "cwd:bin/firefox" becomes "bin/firefox"
        // there and not beneath the root.
        const bool executable = !program.startsWith('!');
        program.remove('!');
        const bool inWorkingDirectory = program.startsWith("cwd:");
        const QString file =
            inWorkingDirectory ? QDir::current().filePath(program.mid(4)) : root + program;
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QVERIFY(TestSupport::writeFile(file, "#!/bin/sh\n"));
        // The search goes by the permission and not by the contents: without ExeOwner the same
        // file must be passed over.
        QVERIFY(QFile::setPermissions(file, executable ? QFile::ReadOwner | QFile::WriteOwner |
                                                             QFile::ExeOwner
                                                       : QFile::ReadOwner | QFile::WriteOwner));
    }
    SettingsDialog::setSearchRoot(root);
    // Kept as a copy, also inside the guard, so that the old PATH is put back even when a check
    // fails halfway.
    const QByteArray oldPath = qgetenv("PATH");
    // The entries are split at the colons: "bin::.:/opt/none" holds "bin", an empty entry, "." and
    // "/opt/none". The first three are not absolute and the last has no program in it, so nothing
    // may be found.
    qputenv("PATH", path.toLocal8Bit());
    const auto restore = qScopeGuard([oldPath] {
        qputenv("PATH", oldPath);
        SettingsDialog::setSearchRoot(QString());
    });

    // Starts with the second kind, so the click below really changes the choice.
    settings.browserType = BrowserType::InternetExplorer;
    SettingsDialog dialog(settings, nullptr);
    dialog.show();
    SettingsWidgets w(dialog);
    ModalAnswerer notices(QMessageBox::staticMetaObject);
    w.radioFirefox->click();

    QCOMPARE(w.txtBrowser->text(), expected.isEmpty() ? QString() : root + expected);
    QCOMPARE(notices.count(), expected.isEmpty() ? 1 : 0);
}

void TestSettingsDialog::pathFieldFollowsBrowserKind_data()
{
    QTest::addColumn<bool>("windows");
    QTest::addColumn<int>("openedAs");

    for (const bool windows : {false, true}) {
        const char *system = windows ? "Windows" : "here";
        QTest::addRow("firefox, %s", system) << windows << 1;
        QTest::addRow("second kind, %s", system) << windows << 2;
    }
}

// Without Internet Explorer the second kind is the desktop's default
// browser, which has no path: the field is closed while it is chosen.
void TestSettingsDialog::pathFieldFollowsBrowserKind()
{
    QFETCH(bool, windows);
    QFETCH(int, openedAs);

    const ScopedFacilities facilities(windows ? &windowsFacilities() : &unixFacilities());
    QTemporaryDir rootDir; // nothing to detect
    // With an empty root the clicks end in notices where a search is made. The answerer below
    // closes them, or the test would hang in the message box.
    SettingsDialog::setSearchRoot(rootDir.path() + "/");
    const auto restore = qScopeGuard([] { SettingsDialog::setSearchRoot(QString()); });
    settings.browserType = BrowserType(openedAs);
    SettingsDialog dialog(settings, nullptr);
    dialog.show();
    dialog.activateWindow();
    // Keyboard focus is only given in the active window, and the arrow key further down depends on
    // it.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    SettingsWidgets w(dialog);
    ModalAnswerer notices(QMessageBox::staticMetaObject);

    // Works out from the button checked at that moment whether a path makes sense, and wants the
    // field and the Select button to agree with it. It is called again after each change.
    auto open = [&] {
        const bool expected = windows || w.radioFirefox->isChecked();
        return w.txtBrowser->isEnabled() == expected && w.btnSelect->isEnabled() == expected;
    };
    QVERIFY(open());
    // Takes the expected state from the row and not from the radio button, so a dialog that opens
    // with the wrong kind is caught too.
    QCOMPARE(w.txtBrowser->isEnabled(), windows || openedAs == 1);
    w.radioIE->click();
    QVERIFY(open());
    w.radioFirefox->click();
    QVERIFY(open());
    QVERIFY(w.txtBrowser->isEnabled());
    // By keyboard: the arrow keys move the check without a click.
    dialog.activateWindow(); // back from the notices
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    w.radioFirefox->setFocus();
    QTRY_VERIFY(w.radioFirefox->hasFocus());
    // The arrow key moves the check to the other button of the group, so the field has to follow
    // the checked state; reacting to mouse clicks alone would not do.
    QTest::keyClick(w.radioFirefox, Qt::Key_Right);
    QTRY_VERIFY(w.radioIE->isChecked());
    QVERIFY(open());
    // With the default browser the field is now closed. Under the Windows table both kinds have a
    // path, so it stays open.
    QCOMPARE(w.txtBrowser->isEnabled(), windows);
}

void TestSettingsDialog::selectBrowser_data()
{
    QTest::addColumn<int>("openedAs");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("choose");
    QTest::addColumn<QString>("filter");

    // Internet Explorer, with a path to select, where it exists.
    const SystemFacilities &facilities = systemFacilities();
    QTest::newRow("firefox") << 1 << "firefox" << true << facilities.firefoxFilter;
    QTest::newRow("internet explorer")
        << 2 << "iexplore" << true << windowsFacilities().internetExplorerFilter;
    // Type 0 counts as the second kind here as well, which is why Internet Explorer's filter is
    // expected before a browser has been chosen.
    QTest::newRow("no browser yet: internet explorer's filter, cancelled")
        << 0 << "iexplore" << false << windowsFacilities().internetExplorerFilter;
    QTest::newRow("firefox, cancelled keeps the text")
        << 1 << "firefox" << false << facilities.firefoxFilter;
}

// Checks the Select button: the file dialog must offer the filter of the current browser type, and
// a chosen file may change the text field only.
void TestSettingsDialog::selectBrowser()
{
    QFETCH(int, openedAs);
    QFETCH(QString, fileName);
    QFETCH(bool, choose);
    QFETCH(QString, filter);

    const QString chosen = sandbox->filePath(fileName);
    QVERIFY(TestSupport::writeFile(chosen, "x"));

    // The second kind needs the Windows table here: under the Unix one the Select button is
    // disabled and the click would open nothing.
    const ScopedFacilities windows(openedAs == 1 ? nullptr : &windowsFacilities());
    settings.browserType = BrowserType(openedAs);
    settings.browserPath = "kept text";
    SettingsDialog dialog(settings, nullptr);
    dialog.show();
    SettingsWidgets w(dialog);

    // Must be set up before the click, which does not return until the file dialog is closed.
    ModalAnswerer answer(QFileDialog::staticMetaObject,
                         ModalAnswerer::chooseFile(choose ? chosen : QString()));
    w.btnSelect->click();
    QCOMPARE(answer.count(), 1);
    QCOMPARE(answer.seen.first().parent, &dialog);
    QCOMPARE(answer.seen.first().fileMode, QFileDialog::ExistingFile);
    QCOMPARE(answer.seen.first().nameFilters, QStringList{filter});
    QCOMPARE(w.txtBrowser->text(), choose ? chosen : QString("kept text"));
    QCOMPARE(int(dialog.settings().browserType), openedAs);
    // Even a chosen file leaves the settings as they were, because OK is never pressed in this
    // test.
    QCOMPARE(dialog.settings().browserPath, QString("kept text"));
    // The file dialog must not stay behind as a child, or each further click would add another.
    QVERIFY(dialog.findChildren<QFileDialog *>().isEmpty());
}

QTEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"
