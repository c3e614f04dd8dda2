// The items' options: their file beside the list (what it keeps, what it
// drops, what it never writes over), the Edit Item dialog's options and how
// the table shows them.
#include "app/itemoptionsfile.h"
#include "app/launchertablemodel.h"
#include "app/mainwindow.h"
#include "forms/adddialog.h"
#include "support/testsupport.h"
#include "support/ui/formtesting.h"
#include "support/ui/windowtesting.h"

#include <QBrush>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPalette>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace WindowTesting;
using FormTesting::child;

namespace {

// The tests use this bare name in two ways: joined to a folder to reach the file, and as it stands
// in the expected folder listing, where it must sit next to settings.tsdat.
const QString OptionsName = QStringLiteral("tessaldrin-items.json");

// The path is worked out anew at each call from the current directory, so a test must be in the
// folder of its list when it calls this. The test that runs a child process in another folder
// builds its path by hand instead.
QString optionsPath()
{
    return QDir::current().filePath(OptionsName);
}

// Text that is no JSON, or whose root is no object, gives an empty object here. Comparisons in the
// tests then fail on missing keys instead of stopping at the parse.
QJsonObject readOptions()
{
    return QJsonDocument::fromJson(TestSupport::readFile(optionsPath())).object();
}

// The entries of the options file by title.
QHash<QString, QJsonObject> entriesByTitle()
{
    // A later entry with the same title replaces an earlier one, so the number of keys equals the
    // number of entries only while titles differ. The test of duplicates walks the array itself
    // for that reason.
    QHash<QString, QJsonObject> entries;
    for (const QJsonValue entry : readOptions().value(QLatin1String("items")).toArray())
        entries.insert(entry.toObject().value(QLatin1String("title")).toString(), entry.toObject());
    return entries;
}

QJsonObject readOptionsFrom(const QByteArray &bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson();
}

// Title and location are what ties an entry to its item, so they are inserted last and win over
// keys of the same name in more.
QJsonObject entryFor(const LaunchItem &item, const QJsonObject &more)
{
    QJsonObject entry = more;
    entry.insert(QStringLiteral("title"), item.title);
    entry.insert(QStringLiteral("location"), item.location);
    return entry;
}

// Format, version and items are set after more has been copied, so more can add top-level keys but
// cannot replace these three. Rows that need a wrong value there change the finished object or
// build their own.
QJsonObject optionsFile(const QJsonArray &entries, const QJsonObject &more = {})
{
    QJsonObject root = more;
    root.insert(QStringLiteral("format"), QStringLiteral("tessaldrin-items"));
    root.insert(QStringLiteral("version"), 1);
    root.insert(QStringLiteral("items"), entries);
    return root;
}

// The start time of 08:00 is what the table test later expects to read as "08:00:00". The method
// is what makes the days count in the table and the dialog.
LaunchItem scheduled(const QString &name)
{
    LaunchItem item = manual(name);
    item.method = LaunchMethod::Scheduled;
    item.startTime = QTime(8, 0);
    return item;
}

// Where a rewrite would show even within the same second.
const QDateTime LongAgo(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC);

// Sets access and modification time by path, without opening the file, so it also works on a
// folder and on a file whose mode forbids reading. The nanoseconds are zero, which lets the time
// read back compare equal to the second.
bool setModified(const QString &path, const QDateTime &when)
{
    const struct timespec times[2] = {{time_t(when.toSecsSinceEpoch()), 0},
                                      {time_t(when.toSecsSinceEpoch()), 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// What can be told of a path from outside, taken before and after the program has run. Equal
// snapshots mean that content, kind, time and mode stayed as they were. With the time set back to
// LongAgo first, even a rewrite with the same bytes makes them differ.
struct FileSnapshot
{
    bool exists = false;
    bool isFile = false;
    QByteArray bytes;
    QDateTime modified;
    QFile::Permissions permissions;

    static FileSnapshot of(const QString &path)
    {
        const QFileInfo info(path);
        FileSnapshot s;
        s.exists = info.exists();
        s.isFile = info.isFile();
        // Opening a FIFO for reading would block until something writes to it, so only regular
        // files are read. For a file that may not be read the bytes stay empty, and the comparison
        // rests on time and permissions.
        if (s.isFile && info.isReadable())
            s.bytes = TestSupport::readFile(path);
        s.modified = info.lastModified().toUTC();
        s.permissions = info.permissions();
        return s;
    }
    bool operator==(const FileSnapshot &o) const
    {
        return exists == o.exists && isFile == o.isFile && bytes == o.bytes &&
               modified == o.modified && permissions == o.permissions;
    }
};

// Qt Test finds this overload through the argument's type and prints its result when a QCOMPARE of
// two snapshots fails. It frees the text with delete[], which is why it has to come from qstrdup.
// Permissions are compared but not printed.
char *toString(const FileSnapshot &s)
{
    return qstrdup(QStringLiteral("exists %1 file %2 modified %3 bytes %4")
                       .arg(s.exists)
                       .arg(s.isFile)
                       .arg(s.modified.toString(Qt::ISODate), QString::fromUtf8(s.bytes))
                       .toUtf8()
                       .constData());
}

// Saves the file as an editor does: a new file renamed over the old one, or
// the old one rewritten in place.
bool writeAsEditor(const QString &path, const QByteArray &bytes, bool inPlace)
{
    // Writing in place keeps the same file behind the name, while the rename below puts a
    // different one there. A program watching the file sees these as different events, so the
    // tests need both.
    if (inPlace)
        return TestSupport::writeFile(path, bytes);
    const QString temporary = path + QStringLiteral(".swp");
    // The C function replaces an existing target in one step, whereas QFile::rename refuses when
    // the target exists. The temporary file lies in the same folder, so the rename stays within
    // one file system.
    return TestSupport::writeFile(temporary, bytes) &&
           ::rename(QFile::encodeName(temporary).constData(),
                    QFile::encodeName(path).constData()) == 0;
}

// Clicking the real button sends the dialog through its own checks, so it may stay open
// afterwards, as it does for a scheduled item without days. The signature also lets the function
// be passed directly as a dialog's answer.
void clickOk(QWidget *modal)
{
    child<QDialogButtonBox>(*modal, "buttonBox")->button(QDialogButtonBox::Ok)->click();
}

} // namespace

// Most tests follow one path: write the list and the options file, open the window, which loads
// both, change something, then read the file back from disk. The order matters, because the files
// have to be in place before open(). The window, the list and the sandbox folder come from the
// base class.
class TestItemOptions : public WindowTestCase
{
    Q_OBJECT

private slots:
    void roundTripKeepsUnknownKeys();
    void damagedFileIsNeverWritten_data();
    void damagedFileIsNeverWritten();
    void damagedFileAsAnotherUser_data();
    void damagedFileAsAnotherUser();
    void removedItemsLoseTheirEntry();
    void handEditIsTakenIn_data();
    void handEditIsTakenIn();
    void windowChangeRightAfterHandEdit();
    void badHandEditKeepsOptions_data();
    void badHandEditKeepsOptions();
    void duplicatesKeepTheirOwnOptions_data();
    void duplicatesKeepTheirOwnOptions();
    void occurrenceKeepsTheFileSound();
    void damagedListKeepsAllEntries();
    void renamedItemsKeepTheirOptions();
    void newFileIsPrivate();
    void nothingToKeepMakesNoFile();
    void dialogSetsOptions();
    void dialogShowsWhatApplies_data();
    void dialogShowsWhatApplies();
    void unchangedEditSavesNothing();
    void scheduledItemNeedsADay();
    void tableShowsDays_data();
    void tableShowsDays();
    void tableGreysDisabledItems();

private:
    // An empty text after loading means that nothing was reported about the options file; the
    // tests use it as the sign of an untroubled start.
    QString status() const { return window->statusBar()->currentMessage(); }
    QTableView *table() const
    {
        return window->findChild<QTableView *>(QStringLiteral("launcherTable"));
    }
    // Opens the Edit Item dialog on row with answer, the window shown and
    // active so that the dialog becomes the active modal window.
    int editRow(int row, const ModalAnswerer::Answer &answer)
    {
        // A window that does not become active gives -1, which no caller takes for a count of
        // answered dialogs, so the test fails at its comparison instead of waiting for a dialog.
        if (!window->isVisible()) {
            window->show();
            if (!QTest::qWaitForWindowActive(window.get()))
                return -1;
        }
        // The answerer has to exist before the action is triggered, since the dialog opens from
        // within trigger(). Its count, read right afterwards, is the number of dialogs it
        // answered, and the callers expect 1.
        ModalAnswerer dialogs(AddDialog::staticMetaObject, answer);
        table()->selectRow(row);
        window->findChild<QAction *>(QStringLiteral("actionEditItem"))->trigger();
        return dialogs.count();
    }
    // A change of the list, and so a save of it and its options.
    void removeRow(int row)
    {
        // The removal goes through the selection and the button, as a user's would. Tests that
        // change options directly in the list follow up with it, so that a save is sure to have
        // happened before they read the file.
        table()->selectRow(row);
        window->findChild<QPushButton *>(QStringLiteral("btnRemove"))->click();
    }
};

// The three items stand for three cases: an entry with many options and unknown keys, no entry at
// all, and an entry with nothing but an unknown key. A fourth entry belongs to no item.
void TestItemOptions::roundTripKeepsUnknownKeys()
{
    const LaunchItem mail = scheduled("mail");
    const LaunchItem plain = manual("plain");
    const LaunchItem spare = manual("spare");
    storeConfiguration({mail, plain, spare});
    const QJsonObject mailEntry =
        entryFor(mail, {{"enabled", false},
                        {"days", QJsonArray{"mon", "tue", "wed", "thu", "fri"}},
                        {"catchUp", true},
                        {"pauseAfter", 20},
                        {"skipIfRunning", true},
                        {"waitFor", "window"},
                        {"waitLimit", 45},
                        {"colour", "blue"},
                        {"later", QJsonObject{{"nested", QJsonArray{1, 2}}}}});
    // The defaults with a key of a newer version: kept for it.
    const QJsonObject spareEntry = entryFor(spare, {{"priority", 3}});
    const QJsonObject gone = entryFor(manual("gone"), {{"enabled", false}});
    // Keys at the top level that the program does not know, one plain and one nested, have to come
    // through a save just like those inside an entry.
    const QJsonObject topLevel{{"comment", "kept"}, {"written-by", QJsonObject{{"v", 2}}}};
    QVERIFY(TestSupport::writeFile(optionsPath(),
                                   json(optionsFile({mailEntry, gone, spareEntry}, topLevel))));

    open();
    QCOMPARE(status(), QString());
    ItemOptions expected;
    expected.enabled = false;
    // Bit 0 is Monday, so Monday to Friday is 1 + 2 + 4 + 8 + 16 = 31, or 0x1f.
    expected.days = 0x1f;
    expected.catchUp = true;
    expected.pauseAfterSec = 20;
    expected.skipIfRunning = true;
    expected.waitFor = ItemOptions::WaitFor::Window;
    expected.waitLimitSec = 45;
    expected.unknownKeys = {{"colour", "blue"},
                            {"later", QJsonObject{{"nested", QJsonArray{1, 2}}}}};
    QCOMPARE(list().at(0).options, expected);
    // An item without an entry gets plain default options, and this causes no message either.
    QCOMPARE(list().at(1).options, ItemOptions());
    QCOMPARE(list().at(2).options.unknownKeys, QJsonObject({{"priority", 3}}));

    removeRow(1); // "plain", which has no entry
    const QJsonObject written = readOptions();
    // An entry no item takes was not removed by the program: it stays.
    QCOMPARE(written.value(QLatin1String("items")).toArray().last(), QJsonValue(gone));
    QCOMPARE(written.value(QLatin1String("comment")), QJsonValue("kept"));
    QCOMPARE(written.value(QLatin1String("written-by")), QJsonValue(QJsonObject{{"v", 2}}));
    QCOMPARE(written.value(QLatin1String("format")), QJsonValue("tessaldrin-items"));
    QCOMPARE(written.value(QLatin1String("version")), QJsonValue(1));
    const auto entries = entriesByTitle();
    // The three are mail, spare and gone. The removed item had no entry, so the number is the same
    // as before the save.
    QCOMPARE(entries.keys().size(), 3);
    QCOMPARE(entries.value("mail"), mailEntry);
    // Once an entry is written, the defaults are spelled out next to the unknown key. The pause is
    // the exception: without a pause of its own the item gets no "pauseAfter" key, which leaves
    // the global pause in force.
    QCOMPARE(entries.value("spare"),
             entryFor(spare, {{"priority", 3},
                              {"enabled", true},
                              {"days", QJsonArray{"mon", "tue", "wed", "thu", "fri", "sat", "sun"}},
                              {"catchUp", false},
                              {"skipIfRunning", false},
                              {"waitFor", "none"},
                              {"waitLimit", 60}}));
    // And read back as it was written.
    const ParsedItemOptions again = parseItemOptions(TestSupport::readFile(optionsPath()));
    QCOMPARE(int(again.state), int(ItemOptionsFile::State::Sound));
    QCOMPARE(again.entries.size(), 3);
    // The entry of mail is still first, and its unknown keys are part of the comparison. Title and
    // location are not among them, since they identify the entry.
    QCOMPARE(again.entries.at(0).options, expected);
}

// Each row gives a file, or something in its place, that has to be refused as a whole. The reason
// is matched as a part of the message, so the wording around it may change without breaking the
// rows.
void TestItemOptions::damagedFileIsNeverWritten_data()
{
    QTest::addColumn<QByteArray>("bytes"); // what the file holds
    QTest::addColumn<QString>("kind");     // or what stands in its place
    QTest::addColumn<QString>("reason");   // part of what the status bar says

    // A sound file with an option that differs from the default. The rows below alter one thing in
    // it, so a refusal can be put down to that thing, and the disabled item would show if the
    // entry were taken in after all.
    const QByteArray good = json(optionsFile({entryFor(manual("a"), {{"enabled", false}})}));
    QByteArray cut = good;
    // JSON objects are written with sorted keys, so the text ends with the version, a line break,
    // the closing brace and another line break. Taking off five characters leaves it ending in
    // "version": with no value.
    cut.chop(5);
    QTest::newRow("bad JSON") << cut << "file"
                              << "not valid JSON";
    // An empty file counts as damaged and not as absent: an absent one may be created on a save,
    // this one has to stay as it is.
    QTest::newRow("empty file") << QByteArray() << "file"
                                << "not valid JSON";
    QTest::newRow("an array") << QByteArray("[]") << "file"
                              << "no JSON object";
    QJsonObject other = readOptionsFrom(good);
    other.insert("format", "something-else");
    QTest::newRow("wrong format") << json(other) << "file"
                                  << "\"format\"";
    QJsonObject newer = readOptionsFrom(good);
    // A higher version refuses the whole file, unlike an unknown key, which is carried along. What
    // a newer version means by the known keys cannot be told from here.
    newer.insert("version", 2);
    QTest::newRow("newer version") << json(newer) << "file"
                                   << "newer version";
    QJsonObject noVersion = readOptionsFrom(good);
    noVersion.insert("version", "1");
    QTest::newRow("version as text") << json(noVersion) << "file"
                                     << "\"version\"";
    // Known keys with a value of the wrong type or out of range. Nothing is converted: the number
    // 1 is not taken for true, nor the text "2" for a number. One such value is enough to refuse
    // the file, where an unknown key would be kept.
    const QList<QPair<const char *, QJsonObject>> wrongValues{
        {"enabled as text", {{"enabled", "yes"}}},
        {"unknown day", {{"days", QJsonArray{"mon", "someday"}}}},
        {"days as text", {{"days", "mon"}}},
        {"negative pause", {{"pauseAfter", -3}}},
        {"fractional limit", {{"waitLimit", 1.5}}},
        {"unknown wait", {{"waitFor", "moon"}}},
        {"catch-up as number", {{"catchUp", 1}}},
        {"occurrence zero", {{"occurrence", 0}}},
        {"occurrence as text", {{"occurrence", "2"}}},
    };
    for (const auto &[name, values] : wrongValues) {
        QTest::newRow(name) << json(optionsFile({entryFor(manual("a"), values)})) << "file"
                            << "not understood";
    }
    // Written out by hand, because entryFor() would add the location this row has to lack.
    QTest::newRow("entry without location")
        << json(optionsFile({QJsonObject{{"title", "a"}, {"enabled", false}}})) << "file"
        << "\"location\"";
    // The items are a text here instead of an array. The object is built directly, since
    // optionsFile() would put an array in that place.
    QTest::newRow("items as object")
        << json(QJsonObject{{"format", "tessaldrin-items"}, {"version", 1}, {"items", "x"}})
        << "file"
        << "\"items\"";
    QTest::newRow("FIFO in its place") << QByteArray() << "fifo"
                                       << "not a regular file";
    QTest::newRow("folder in its place") << QByteArray() << "folder"
                                         << "a folder is in its place";
    // The content is sound, so the mode alone, 0666 against the 0600 of the other files, has to
    // cause the refusal.
    QTest::newRow("changeable by others") << good << "open file"
                                          << "changed by other users";
}

// Sets up the damaged file, then loads, changes and closes, and checks that the path looks the
// same as before. The program has three occasions to write: the removal, the save on closing, and
// whatever it might do while loading.
void TestItemOptions::damagedFileIsNeverWritten()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    LaunchItem a = manual("a");
    storeConfiguration({a, manual("b")});
    const QByteArray path = QFile::encodeName(optionsPath());
    if (kind == QLatin1String("fifo")) {
        // A plain open for reading would hang here, as no one writes to the FIFO. The program has
        // to see what kind of file it is without waiting on it.
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(optionsPath()));
    } else {
        QVERIFY(TestSupport::writeFile(optionsPath(), bytes));
        // The mode is set explicitly because the one a new file gets depends on the umask of
        // whoever runs the tests; chmod is not subject to it.
        QCOMPARE(::chmod(path.constData(), kind == QLatin1String("open file") ? 0666 : 0600), 0);
    }
    if (kind != QLatin1String("fifo"))
        QVERIFY(setModified(optionsPath(), LongAgo));
    // Taken after the mode and the time are set and before the window opens, so that the loading
    // itself is covered by the comparison at the end.
    const FileSnapshot before = FileSnapshot::of(optionsPath());

    open();
    QVERIFY2(status().contains(QDir::toNativeSeparators(optionsPath())), qPrintable(status()));
    QVERIFY2(status().contains(reason), qPrintable(status()));
    // Also holds for the row with sound content and mode 0666, whose entry would otherwise have
    // disabled this item.
    QCOMPARE(list().at(0).options, ItemOptions());

    // Options set now cannot be kept, and the user is told so again.
    TestSupport::editItem(list(), 0, [&](LaunchItem &i) { i.options.enabled = false; });
    removeRow(1);
    // The refused options file does not hold up the list: the removal reaches settings.tsdat all
    // the same.
    QCOMPARE(titlesOf(storedConfiguration().launchList), QStringList{"a"});
    QVERIFY2(status().contains(QDir::toNativeSeparators(optionsPath())), qPrintable(status()));
    // Closing saves once more.
    QCOMPARE(execUntilExit([this] { window->close(); }), 0);
    QCOMPARE(FileSnapshot::of(optionsPath()), before);
    // No temporary file or backup may be left in the folder either. QDir::System is needed for the
    // FIFO to be listed at all, and the names are sorted, so the order is fixed.
    QCOMPARE(
        QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden),
        (QStringList{"settings.tsdat", OptionsName}));
}

void TestItemOptions::damagedFileAsAnotherUser_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("reason");

    // The reason is the system's own text for the error, in English.
    QTest::newRow("unreadable") << 0000 << "unreadable"
                                << "Permission denied";
    QTest::newRow("writable by the group") << 0660 << "refused"
                                           << "changed by other users";
    // In 0646 the group may read but not write, so the write bit for others is by itself enough
    // for a refusal. The row above tests the group's bit alone in the same way.
    QTest::newRow("writable by all") << 0646 << "refused"
                                     << "changed by other users";
    // The control: the same file, kept to its owner, is read and rewritten.
    QTest::newRow("private") << 0600 << "sound"
                             << "";
}

// Permissions as a user sees them: root reads everything, so as root the
// loading and saving child runs as nobody.
void TestItemOptions::damagedFileAsAnotherUser()
{
    // A small child program does the loading and saving in a folder of its own and prints two
    // lines: the state of the options file and the message for the user. The test compares these
    // and then looks at the file from outside.
    QFETCH(int, mode);
    QFETCH(QString, state);
    QFETCH(QString, reason);

    const bool root = geteuid() == 0;
    // A missing tool fails the test instead of skipping it, since as root the permission rows
    // would otherwise prove nothing.
    if (root && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QFAIL("setpriv (util-linux) is needed to load as an unprivileged user");

    // The child and the folder must be reachable for nobody.
    const QString dir = sandbox->filePath(QStringLiteral("list"));
    const QString childPath = sandbox->filePath(QStringLiteral("itemoptionschild"));
    QVERIFY(QDir().mkdir(dir));
    // The child is copied into the sandbox because the folder it was built in may be closed to
    // nobody.
    QVERIFY(QFile::copy(QStringLiteral(ITEMOPTIONSCHILD_PATH), childPath));
    QCOMPARE(::chmod(QFile::encodeName(sandbox->path()).constData(), 0755), 0);
    QCOMPARE(::chmod(QFile::encodeName(childPath).constData(), 0755), 0);

    const QString list = dir + QStringLiteral("/settings.tsdat");
    const QString options = dir + QLatin1Char('/') + OptionsName;
    {
        ScopedWorkingDirectory elsewhere;
        // storeConfiguration() writes to the current directory, so the test steps into the list's
        // folder for this one call and out of it again before the child starts.
        QVERIFY(QDir::setCurrent(dir));
        storeConfiguration({manual("a"), manual("b")});
        QVERIFY(QDir::setCurrent(elsewhere.path()));
    }
    QVERIFY(TestSupport::writeFile(
        options, json(optionsFile({entryFor(manual("a"), {{"enabled", false}}),
                                   entryFor(manual("b"), {{"catchUp", true}})}))));
    QVERIFY(setModified(options, LongAgo));
    if (root) {
        // 65534 is the customary number of nobody and nogroup on Linux, the identity the child
        // gets below. It must own the files for the owner's bits of the mode to apply to it, and
        // the folder so that it can create files there.
        for (const QString &path : {dir, list, options})
            QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    }
    QCOMPARE(::chmod(QFile::encodeName(list).constData(), 0600), 0);
    QCOMPARE(::chmod(QFile::encodeName(options).constData(), mode_t(mode)), 0);
    QCOMPARE(::chmod(QFile::encodeName(dir).constData(), 0755), 0);
    // As root the bytes are read even at mode 0000. As an ordinary user they stay empty in that
    // row, and the unchanged time and mode have to show that nothing was written.
    const FileSnapshot before = FileSnapshot::of(options);

    QStringList command{childPath};
    if (root) {
        // setpriv takes the child's command as its last arguments and runs it under the other
        // identity. Clearing the supplementary groups keeps root's group memberships from granting
        // access that nobody would not have.
        command = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"),
                              QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups")} +
                  command;
    }
    QProcess loader;
    loader.setWorkingDirectory(dir);
    loader.start(command.first(), command.mid(1));
    QVERIFY2(loader.waitForFinished(30000), qPrintable(loader.errorString()));
    const QStringList said = QString::fromLocal8Bit(loader.readAllStandardOutput()).split('\n');
    QVERIFY2(loader.exitCode() == 0, loader.readAllStandardError().constData());
    QCOMPARE(said.value(0), state);
    // An empty reason marks the control row. It shows that the set-up itself works, so that the
    // refusals in the other rows come from the mode and not from, say, a folder the child cannot
    // reach.
    if (reason.isEmpty()) {
        QCOMPARE(said.value(1), QString());
        // The child removed "b": its entry went with it.
        QCOMPARE(::chmod(QFile::encodeName(options).constData(), 0600), 0);
        QCOMPARE(QJsonDocument::fromJson(TestSupport::readFile(options))
                     .object()
                     .value("items")
                     .toArray()
                     .size(),
                 1);
        return;
    }
    QVERIFY2(said.value(1).contains(options) && said.value(1).contains(reason),
             qPrintable(said.value(1)));
    QCOMPARE(FileSnapshot::of(options), before);
}

// An entry that belonged to an item goes when the item is removed, in contrast to one that no item
// took, which stays. Undo has to bring back both the item and its entry.
void TestItemOptions::removedItemsLoseTheirEntry()
{
    storeConfiguration({manual("a"), manual("b")});
    QVERIFY(TestSupport::writeFile(
        optionsPath(), json(optionsFile({entryFor(manual("a"), {{"enabled", false}}),
                                         entryFor(manual("b"), {{"catchUp", true}})}))));
    open();
    removeRow(0);
    QCOMPARE(entriesByTitle().keys(), QStringList{"b"});

    // Undo brings the item back with its options.
    window->findChild<QAction *>(QStringLiteral("actionUndo"))->trigger();
    QCOMPARE(titlesOf(list().items()), (QStringList{"a", "b"}));
    QVERIFY(!list().at(0).options.enabled);
    // Read from the file and not from the list: the undo has itself led to a save.
    QCOMPARE(entriesByTitle().value("a").value("enabled"), QJsonValue(false));
}

void TestItemOptions::handEditIsTakenIn_data()
{
    QTest::addColumn<bool>("inPlace");
    // Other files of the folder come and go all the time, as in a home
    // folder.
    QTest::addColumn<bool>("busyFolder");
    QTest::newRow("new file renamed over it") << false << false;
    QTest::newRow("rewritten in place") << true << false;
    QTest::newRow("in a busy folder") << false << true;
}

// An edit of the file while the program runs counts at once, and the next
// change in the window keeps it, with all it holds that this version does
// not know.
void TestItemOptions::handEditIsTakenIn()
{
    QFETCH(bool, inPlace);
    QFETCH(bool, busyFolder);

    const LaunchItem mail = scheduled("mail");
    storeConfiguration({mail, manual("b"), manual("c")});
    QVERIFY(TestSupport::writeFile(optionsPath(),
                                   json(optionsFile({entryFor(mail, {{"enabled", false}})}))));
    open();
    QVERIFY(!list().at(0).options.enabled);
    // Attached after open(), so that notifications sent while loading are not counted.
    QSignalSpy scheduleUpdates(window.get(), &MainWindow::notifyItemListUpdate);
    QTimer busy;
    int written = 0;
    connect(&busy, &QTimer::timeout, this, [&written] {
        // Each tick creates a temporary file and renames it, so the folder changes about every 40
        // ms. A program that waited for the folder to fall quiet before reading the options would
        // not get to it while the timer runs.
        writeAsEditor(QStringLiteral("busy.log"), QByteArray::number(++written), false);
    });
    if (busyFolder)
        busy.start(40);

    // The new entry leaves out "enabled", which was false before. A missing key means the default,
    // so the item has to be enabled again and not keep the value from the last reading.
    const QJsonObject mailEntry = entryFor(mail, {{"days", QJsonArray{"sat"}}});
    const QJsonObject bEntry = entryFor(manual("b"), {{"enabled", false}, {"colour", "red"}});
    const QJsonObject stranger =
        entryFor(manual("elsewhere"), {{"catchUp", true}, {"from", "another copy"}});
    QVERIFY(writeAsEditor(
        optionsPath(),
        json(optionsFile({mailEntry, bEntry, stranger}, {{"comment", "edited by hand"}})),
        inPlace));

    // The file is noticed through the event loop, so this waits for the first sign of the new
    // content. The checks after it need no waiting, as the entries are taken in together.
    QTRY_VERIFY(!list().at(1).options.enabled);
    QVERIFY(list().at(0).options.enabled);
    // Saturday is bit 5, that is 1 << 5 = 0x20.
    QCOMPARE(list().at(0).options.days, quint8(0x20));
    QCOMPARE(list().at(1).options.unknownKeys, QJsonObject({{"colour", "red"}}));
    // The table and the scheduler's copies, as after an edit in the window.
    QCOMPARE(table()->model()->index(0, 3).data().toString(), QStringLiteral("Scheduled, Sat"));
    QVERIFY(!table()->model()->index(0, 0).data(Qt::ForegroundRole).isValid());
    QVERIFY(table()->model()->index(1, 0).data(Qt::ForegroundRole).isValid());
    // At least one, not exactly one: a single save by an editor can show up as several file
    // events.
    QVERIFY(scheduleUpdates.count() >= 1);
    QCOMPARE(testWindow()->notificationTexts(), QStringList());

    busy.stop();

    // A change in the window: "c" goes, everything written by hand stays.
    QTest::qWait(300);
    const int updates = int(scheduleUpdates.count());
    removeRow(2);
    const QJsonObject saved = readOptions();
    QCOMPARE(saved.value(QLatin1String("comment")), QJsonValue("edited by hand"));
    const auto entries = entriesByTitle();
    // The entries of mail and b, and the one no item takes. The removed item had none.
    QCOMPARE(entries.keys().size(), 3);
    QCOMPARE(entries.value("b").value("colour"), QJsonValue("red"));
    QCOMPARE(entries.value("b").value("enabled"), QJsonValue(false));
    QCOMPARE(entries.value("mail").value("days"), QJsonValue(QJsonArray{"sat"}));
    QCOMPARE(entries.value("elsewhere"), stranger);
    // That save is not taken for another hand edit: the removal alone
    // reached the scheduler.
    QTest::qWait(500);
    QCOMPARE(int(scheduleUpdates.count()), updates + 1);
}

// A change in the window made before a hand edit has been taken in keeps
// both: the item changed in the window its new options, the others those
// written by hand.
void TestItemOptions::windowChangeRightAfterHandEdit()
{
    storeConfiguration({manual("a"), manual("b"), manual("c")});
    QVERIFY(TestSupport::writeFile(
        optionsPath(), json(optionsFile({entryFor(manual("a"), {{"pauseAfter", 5}})}))));
    open();
    // No event loop runs between this write and the removal below, so the program has not yet
    // heard of the new content when it comes to save. The save has to look at the file first, or
    // it would write the old options over the entry for b.
    QVERIFY(writeAsEditor(optionsPath(),
                          json(optionsFile({entryFor(manual("a"), {{"pauseAfter", 5}}),
                                            entryFor(manual("b"), {{"enabled", false}})})),
                          false));
    TestSupport::editItem(list(), 0, [&](LaunchItem &i) { i.options.skipIfRunning = true; });
    removeRow(2);
    const auto entries = entriesByTitle();
    QCOMPARE(entries.value("a").value("skipIfRunning"), QJsonValue(true));
    // This value is the same in both contents, so it shows that the window's change was added to
    // the entry and did not replace it.
    QCOMPARE(entries.value("a").value("pauseAfter"), QJsonValue(5));
    QCOMPARE(entries.value("b").value("enabled"), QJsonValue(false));
    // The merge works in both directions: the hand-written option is in the list in memory too,
    // not merely left in the file.
    QVERIFY(!list().at(1).options.enabled);
}

void TestItemOptions::badHandEditKeepsOptions_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // part of what the user is told

    // The fault lies in an entry for c, while the options watched are those of a. The message has
    // to name both the key and the entry so that the user can find the place.
    QTest::newRow("wrong value in another entry") << "wrong value"
                                                  << "\"waitFor\" of the entry 'c'";
    QTest::newRow("empty") << "empty"
                           << "not valid JSON";
    QTest::newRow("cut short") << "cut"
                               << "not valid JSON";
    QTest::newRow("changeable by others") << "mode 0666"
                                          << "changed by other users";
    QTest::newRow("FIFO in its place") << "fifo"
                                       << "not a regular file";
}

// An edit that leaves the file of no use changes no option, is told once,
// and the file is not written over; put right, it is taken in.
void TestItemOptions::badHandEditKeepsOptions()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    const LaunchItem a = manual("a");
    storeConfiguration({a, manual("b"), manual("c"), manual("d")});
    const QByteArray good = json(optionsFile({entryFor(a, {{"enabled", false}})}));
    QVERIFY(TestSupport::writeFile(optionsPath(), good));
    open();
    QVERIFY(!list().at(0).options.enabled);

    const QByteArray path = QFile::encodeName(optionsPath());
    if (kind == QLatin1String("wrong value")) {
        QVERIFY(writeAsEditor(optionsPath(),
                              json(optionsFile({entryFor(a, {{"enabled", false}}),
                                                entryFor(manual("c"), {{"waitFor", "moon"}})})),
                              false));
    } else if (kind == QLatin1String("empty")) {
        QVERIFY(writeAsEditor(optionsPath(), QByteArray(), true));
    } else if (kind == QLatin1String("cut")) {
        // The first 30 characters end inside the value of "format", after "tessaldrin-it", so the
        // text breaks off within a string.
        QVERIFY(writeAsEditor(optionsPath(), good.left(30), false));
    } else if (kind == QLatin1String("mode 0666")) {
        QCOMPARE(::chmod(path.constData(), 0666), 0);
    } else if (kind == QLatin1String("fifo")) {
        // mkfifo fails when the name is taken, so the regular file has to go first.
        QCOMPARE(::unlink(path.constData()), 0);
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    }
    // Waits for the first notification. Its text is kept and compared with the status bar, which
    // has to say the same.
    QTRY_COMPARE(testWindow()->notificationTexts().size(), 1);
    const QString told = testWindow()->notificationTexts().first();
    QVERIFY2(told.contains(QDir::toNativeSeparators(optionsPath())) && told.contains(reason) &&
                 told.contains("keep the options last read"),
             qPrintable(told));
    QCOMPARE(status(), told);
    QVERIFY(!list().at(0).options.enabled);

    // More changes to the same effect tell nothing new; a change in the
    // window does not write over the file.
    if (kind != QLatin1String("fifo"))
        QVERIFY(setModified(optionsPath(), LongAgo));
    const FileSnapshot before = FileSnapshot::of(optionsPath());
    removeRow(3);
    QCOMPARE(titlesOf(storedConfiguration().launchList), (QStringList{"a", "b", "c"}));
    // Leaves time for a second notification or a delayed write before checking that neither has
    // come.
    QTest::qWait(500);
    QCOMPARE(testWindow()->notificationTexts().size(), 1);
    QCOMPARE(FileSnapshot::of(optionsPath()), before);
    QVERIFY(!list().at(0).options.enabled);

    // Put right by hand, the file counts again.
    QCOMPARE(::unlink(path.constData()), 0);
    QVERIFY(writeAsEditor(optionsPath(),
                          json(optionsFile({entryFor(manual("b"), {{"enabled", false}})})), false));
    // The mended file disables b and says nothing of a, so a returns to its default. The options
    // last read are held just until a sound file arrives, and are not mixed into it.
    QTRY_VERIFY(!list().at(1).options.enabled);
    QVERIFY(list().at(0).options.enabled);
    QCOMPARE(testWindow()->notificationTexts().size(), 1);
}

void TestItemOptions::duplicatesKeepTheirOwnOptions_data()
{
    // Seconds of pause after each of two items of the same title and
    // location; -1: the global pause.
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");

    QTest::newRow("the second's own") << -1 << 9;
    QTest::newRow("the first's own") << 9 << -1;
    QTest::newRow("each its own") << 4 << 9;
}

void TestItemOptions::duplicatesKeepTheirOwnOptions()
{
    QFETCH(int, first);
    QFETCH(int, second);

    // Two items with the same title and location can be told apart only by which of them comes
    // first, with an unrelated item between them to show that the occurrence counts equal items
    // and not rows.
    storeConfiguration({manual("twice"), manual("other"), manual("twice")});
    open();
    TestSupport::editItem(list(), 0, [&](LaunchItem &i) { i.options.pauseAfterSec = first; });
    TestSupport::editItem(list(), 2, [&](LaunchItem &i) { i.options.pauseAfterSec = second; });
    removeRow(1);
    // Only the second names its occurrence: a first alone reads as before.
    for (const QJsonValue entry : readOptions().value(QLatin1String("items")).toArray()) {
        const QJsonObject object = entry.toObject();
        // With pauses 4 and 9, the entry with 9 must carry occurrence 2 and the entry with 4 no
        // such key. With 9 and -1, the entry with 9 belongs to the first item, so no occurrence is
        // expected.
        QCOMPARE(object.value("occurrence"),
                 object.value("pauseAfter") == QJsonValue(second) && second != first
                     ? QJsonValue(2)
                     : QJsonValue(QJsonValue::Undefined));
    }

    // The window is taken down and the list emptied before the second open(), so the pauses
    // checked below can have come only from the files.
    window.reset();
    TestSupport::setItems(list(), {});
    open();
    QCOMPARE(titlesOf(list().items()), (QStringList{"twice", "twice"}));
    QCOMPARE(list().at(0).options.pauseAfterSec, first);
    QCOMPARE(list().at(1).options.pauseAfterSec, second);
}

// The occurrence of a second entry is a key of its own: a copy of the program
// without it keeps the file sound and the key with the entry.
void TestItemOptions::occurrenceKeepsTheFileSound()
{
    const QByteArray bytes = json(optionsFile(
        {entryFor(manual("twice"), {{"pauseAfter", 4}}),
         entryFor(manual("twice"), {{"pauseAfter", 9}, {"occurrence", 2}, {"colour", "red"}})}));
    // Calls the parser directly, without a window or a file. Both entries have to come out
    // separately and in order, although their title and location are equal.
    const ParsedItemOptions parsed = parseItemOptions(bytes);
    QCOMPARE(int(parsed.state), int(ItemOptionsFile::State::Sound));
    QCOMPARE(parsed.entries.size(), 2);
    QCOMPARE(parsed.entries.at(0).options.pauseAfterSec, 4);
    QCOMPARE(parsed.entries.at(1).options.pauseAfterSec, 9);
    QVERIFY(parsed.entries.at(1).options.unknownKeys.contains("colour"));
}

// Items a damaged list lost live on in its backup: their options are not
// dropped either.
void TestItemOptions::damagedListKeepsAllEntries()
{
    storeConfiguration({manual("a"), manual("b")});
    QFile stored(configFilePath());
    QVERIFY(stored.open(QIODevice::Append));
    // Bytes after the end of the stored list make it count as damaged while its items can still be
    // read; the backup checked below is the sign that the program took it that way.
    stored.write("trailing bytes");
    stored.close();
    QVERIFY(TestSupport::writeFile(
        optionsPath(), json(optionsFile({entryFor(manual("a"), {{"enabled", false}}),
                                         entryFor(manual("lost"), {{"catchUp", true}})}))));
    open();
    QVERIFY(!list().at(0).options.enabled);
    TestSupport::editItem(list(), 1, [&](LaunchItem &i) { i.options.skipIfRunning = true; });
    removeRow(0);
    QVERIFY(QFileInfo::exists(configFilePath() + QStringLiteral(".bak")));
    const auto entries = entriesByTitle();
    // This entry matches no item in the list. Since the item may still be in the backup, its
    // options have to outlast the save.
    QCOMPARE(entries.value("lost").value("catchUp"), QJsonValue(true));
    QCOMPARE(entries.value("b").value("skipIfRunning"), QJsonValue(true));
}

// An entry is found by title and location, so a change to either would orphan it unless the
// options travel with the item. Both ways of renaming are tried, and each time the old title has
// to be gone from the file.
void TestItemOptions::renamedItemsKeepTheirOptions()
{
    storeConfiguration({manual("a"), manual("b")});
    QVERIFY(TestSupport::writeFile(
        optionsPath(), json(optionsFile({entryFor(manual("a"), {{"pauseAfter", 7}})}))));
    // The dialog is answered once it is active.
    open()->show();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));

    // In the table.
    QVERIFY(table()->model()->setData(table()->model()->index(0, 0), QStringLiteral("renamed")));
    QCOMPARE(list().at(0).options.pauseAfterSec, 7);
    // Setting the cell through the model is enough to have the list and its options saved.
    QCOMPARE(entriesByTitle().keys(), QStringList{"renamed"});

    // In the Edit Item dialog, location and title.
    ModalAnswerer answer(AddDialog::staticMetaObject, [](QWidget *modal) {
        child<QLineEdit>(*modal, "txtLocation")->setText(QStringLiteral("/opt/elsewhere"));
        child<QLineEdit>(*modal, "txtTitle")->setText(QStringLiteral("moved"));
        clickOk(modal);
    });
    table()->selectRow(0);
    window->findChild<QAction *>(QStringLiteral("actionEditItem"))->trigger();
    QCOMPARE(answer.count(), 1);
    QCOMPARE(list().at(0).title, QStringLiteral("moved"));
    QCOMPARE(list().at(0).options.pauseAfterSec, 7);
    const auto entries = entriesByTitle();
    QCOMPARE(entries.keys(), QStringList{"moved"});
    QCOMPARE(entries.value("moved").value("location"), QJsonValue("/opt/elsewhere"));
    QCOMPARE(entries.value("moved").value("pauseAfter"), QJsonValue(7));
}

void TestItemOptions::newFileIsPrivate()
{
    storeConfiguration({manual("a"), manual("b")});
    // With a umask of 0, a file created without thought to its mode would come out as 0666, so
    // 0600 can come only from the program. The umask belongs to the whole process; no check that
    // could return early stands between here and its restoring, so later tests are not affected.
    const mode_t old = ::umask(0);
    open();
    TestSupport::editItem(list(), 0, [&](LaunchItem &i) { i.options.skipIfRunning = true; });
    removeRow(1);
    ::umask(old);
    QVERIFY(QFileInfo::exists(optionsPath()));
    struct stat st
    {
    };
    QCOMPARE(::stat(QFile::encodeName(optionsPath()).constData(), &st), 0);
    // The mask cuts off the bits for the file type and keeps the permissions together with the
    // set-ID and sticky bits, none of which may be set.
    QCOMPARE(int(st.st_mode & 07777), 0600);
    QCOMPARE(entriesByTitle().value("a").value("skipIfRunning"), QJsonValue(true));
}

// With defaults alone and no file there before, saving the list must not leave an options file
// behind.
void TestItemOptions::nothingToKeepMakesNoFile()
{
    storeConfiguration({manual("a"), manual("b")});
    open();
    removeRow(1);
    QVERIFY(!QFileInfo::exists(optionsPath()));
}

void TestItemOptions::dialogSetsOptions()
{
    storeConfiguration({scheduled("mail"), manual("b")});
    open();
    const int shown = editRow(0, [](QWidget *modal) {
        child<QCheckBox>(*modal, "checkEnabled")->setChecked(false);
        // Saturday and Sunday off, by keyboard: Space ticks the current day.
        auto *days = child<QListWidget>(*modal, "listDays");
        // The whole week shows: a day cut off at the edge looks unset.
        for (int day = 0; day < days->count(); ++day) {
            QVERIFY2(days->viewport()->rect().contains(days->visualItemRect(days->item(day))),
                     qPrintable(days->item(day)->text() + QStringLiteral(" is cut off")));
        }
        days->setFocus();
        // Row 5 is Saturday, as the rows follow the bits from Monday. The week starts fully
        // ticked, 0x7f, and Space clears bits 5 and 6, which leaves 0x1f. The Right key reaches
        // Sunday because the days lie side by side.
        days->setCurrentRow(5);
        QTest::keyClick(days, Qt::Key_Space);
        QTest::keyClick(days, Qt::Key_Right);
        QTest::keyClick(days, Qt::Key_Space);
        child<QCheckBox>(*modal, "checkCatchUp")->setChecked(true);
        child<QCheckBox>(*modal, "checkSkipIfRunning")->setChecked(true);
        clickOk(modal);
    });
    QCOMPARE(shown, 1);
    ItemOptions expected;
    expected.enabled = false;
    expected.days = 0x1f;
    expected.catchUp = true;
    expected.skipIfRunning = true;
    QCOMPARE(list().at(0).options, expected);
    const QJsonObject entry = entriesByTitle().value("mail");
    QCOMPARE(entry.value("days"), QJsonValue(QJsonArray{"mon", "tue", "wed", "thu", "fri"}));
    QCOMPARE(entry.value("enabled"), QJsonValue(false));
    QCOMPARE(entry.value("catchUp"), QJsonValue(true));
    // The pause was not touched, so no value for it is written and the global one goes on
    // applying.
    QVERIFY(!entry.contains("pauseAfter"));
    QCOMPARE(table()->model()->index(0, 3).data().toString(), QStringLiteral("Scheduled, Mon-Fri"));
    QVERIFY(table()->model()->index(0, 0).data(Qt::ForegroundRole).isValid());

    // A manual item: its own pause and a wait for its window.
    QCOMPARE(editRow(1,
                     [](QWidget *modal) {
                         child<QSpinBox>(*modal, "numPauseAfter")->setValue(12);
                         auto *waitFor = child<QComboBox>(*modal, "comboWaitFor");
                         // The entry is looked up by the text the user sees. The file stores the
                         // lower-case "window" for it, as checked below.
                         waitFor->setCurrentIndex(waitFor->findText(QStringLiteral("Window")));
                         child<QSpinBox>(*modal, "numWaitLimit")->setValue(30);
                         clickOk(modal);
                     }),
             1);
    const ItemOptions &b = list().at(1).options;
    QCOMPARE(b.pauseAfterSec, 12);
    QCOMPARE(b.waitFor, ItemOptions::WaitFor::Window);
    QCOMPARE(b.waitLimitSec, 30);
    QCOMPARE(entriesByTitle().value("b").value("waitFor"), QJsonValue("window"));
    QCOMPARE(entriesByTitle().value("b").value("pauseAfter"), QJsonValue(12));
}

// The flags follow from three things: days and catch-up need a scheduled item, pause and waiting a
// manual one, and the wait limit also a choice other than "None". Skipping a running item is open
// to programs but not to the website and the command here.
void TestItemOptions::dialogShowsWhatApplies_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("isScheduled");
    QTest::addColumn<QString>("waitFor");
    // Which of days, catch-up, pause, skip, wait for, wait limit can be
    // changed.
    QTest::addColumn<QList<bool>>("editable");

    QTest::newRow("scheduled program")
        << 1 << true << "None" << QList<bool>{true, true, false, true, false, false};
    QTest::newRow("manual program")
        << 1 << false << "None" << QList<bool>{false, false, true, true, true, false};
    QTest::newRow("manual program waiting")
        << 1 << false << "Network" << QList<bool>{false, false, true, true, true, true};
    QTest::newRow("manual website")
        << 4 << false << "Window" << QList<bool>{false, false, true, false, true, true};
    // "Window" is chosen, yet neither wait field can be changed, because the item is scheduled.
    QTest::newRow("scheduled command")
        << 3 << true << "Window" << QList<bool>{true, true, false, false, false, false};
}

void TestItemOptions::dialogShowsWhatApplies()
{
    QFETCH(int, type);
    QFETCH(bool, isScheduled);
    QFETCH(QString, waitFor);
    QFETCH(QList<bool>, editable);

    LaunchItem item = isScheduled ? scheduled("x") : manual("x");
    item.type = ItemType(type);
    AddDialog dialog(&item);
    // The dialog is built on a local item and is not shown; the enabled state of its fields can be
    // read without a window on screen.
    dialog.setEditing([](const LaunchItem &) { return QString(); });
    auto *wait = child<QComboBox>(dialog, "comboWaitFor");
    wait->setCurrentIndex(wait->findText(waitFor));
    const QList<bool> seen{child<QListWidget>(dialog, "listDays")->isEnabled(),
                           child<QCheckBox>(dialog, "checkCatchUp")->isEnabled(),
                           child<QSpinBox>(dialog, "numPauseAfter")->isEnabled(),
                           child<QCheckBox>(dialog, "checkSkipIfRunning")->isEnabled(),
                           wait->isEnabled(),
                           child<QSpinBox>(dialog, "numWaitLimit")->isEnabled()};
    QCOMPARE(seen, editable);
    // The other method turns the two groups round.
    (isScheduled ? child<QRadioButton>(dialog, "radioManualLaunch")
                 : child<QRadioButton>(dialog, "radioScheduledLaunch"))
        ->click();
    QCOMPARE(child<QListWidget>(dialog, "listDays")->isEnabled(), !isScheduled);
    QCOMPARE(child<QSpinBox>(dialog, "numPauseAfter")->isEnabled(), isScheduled);
}

void TestItemOptions::unchangedEditSavesNothing()
{
    storeConfiguration({scheduled("a"), manual("b")});
    // Values a form could easily alter on the way through: a very long pause on a scheduled item,
    // whose pause field is disabled, a wait limit without a wait, and an unknown key. Pressing OK
    // without a change has to leave them as they are.
    QVERIFY(TestSupport::writeFile(
        optionsPath(),
        json(optionsFile({entryFor(scheduled("a"), {{"days", QJsonArray{"sat", "sun"}},
                                                    {"pauseAfter", 100000},
                                                    {"waitLimit", 5},
                                                    {"someday", true}})}))));
    // Both files are dated back before the snapshots, so that a save with identical content would
    // still be noticed by its time.
    QVERIFY(setModified(optionsPath(), LongAgo));
    QVERIFY(setModified(configFilePath(), LongAgo));
    const FileSnapshot options = FileSnapshot::of(optionsPath());
    const FileSnapshot stored = FileSnapshot::of(configFilePath());
    open();
    QCOMPARE(editRow(0, &clickOk), 1);
    QCOMPARE(status(), QString());
    QCOMPARE(FileSnapshot::of(optionsPath()), options);
    QCOMPARE(FileSnapshot::of(configFilePath()), stored);
    QCOMPARE(list().at(0).options.pauseAfterSec, 100000);
}

void TestItemOptions::scheduledItemNeedsADay()
{
    storeConfiguration({scheduled("a")});
    open();
    QStringList warnings;
    // This second answerer has to be in place before the dialog opens: the warning appears while
    // the dialog is still handling the click on OK, and the click returns only once the box is
    // closed.
    ModalAnswerer boxes(QMessageBox::staticMetaObject, [&warnings](QWidget *modal) {
        warnings.append(static_cast<QMessageBox *>(modal)->text());
        ModalAnswerer::dismiss(modal);
    });
    QList<bool> stillOpen;
    const int shown = editRow(0, [&stillOpen](QWidget *modal) {
        auto *days = child<QListWidget>(*modal, "listDays");
        for (int i = 0; i < days->count(); ++i)
            days->item(i)->setCheckState(Qt::Unchecked);
        clickOk(modal);
        // Read right after the first OK: true means the dialog turned the input down and stayed
        // open for correction.
        stillOpen.append(modal->isVisible());
        // Manual, the days do not matter.
        child<QRadioButton>(*modal, "radioManualLaunch")->click();
        clickOk(modal);
    });
    QCOMPARE(shown, 1);
    QCOMPARE(stillOpen, QList<bool>{true});
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().contains("at least one day"), qPrintable(warnings.first()));
    QCOMPARE(list().at(0).method, LaunchMethod::Manual);
    // The days are kept as entered, none at all, since they have no bearing on a manual item.
    QCOMPARE(list().at(0).options.days, quint8(0));
}

void TestItemOptions::tableShowsDays_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("days"); // bit 0 Monday
    QTest::addColumn<QString>("text");

    QTest::newRow("every day") << 2 << 0x7f << "Scheduled";
    QTest::newRow("weekdays") << 2 << 0x1f << "Scheduled, Mon-Fri";
    QTest::newRow("every other day") << 2 << 0x15 << "Scheduled, Mon, Wed, Fri";
    // Two neighbouring days are listed singly; a range needs at least three. So 0x60, bits 5 and
    // 6, gives "Sat, Sun" and not "Sat-Sun".
    QTest::newRow("weekend") << 2 << 0x60 << "Scheduled, Sat, Sun";
    QTest::newRow("one day") << 2 << 0x04 << "Scheduled, Wed";
    // 0x77 is bits 0 to 2 and 4 to 6, with Thursday, bit 3, missing, hence two ranges of three
    // days.
    QTest::newRow("two runs") << 2 << 0x77 << "Scheduled, Mon-Wed, Fri-Sun";
    // 0x4e is bits 1, 2, 3 and 6: a run from Tuesday to Thursday, then Sunday by itself.
    QTest::newRow("a run and a day") << 2 << 0x4e << "Scheduled, Tue-Thu, Sun";
    QTest::newRow("all but Sunday") << 2 << 0x3f << "Scheduled, Mon-Sat";
    QTest::newRow("no day") << 2 << 0x00 << "Scheduled, no days";
    // Days mean nothing to a manual item.
    QTest::newRow("manual, weekdays") << 1 << 0x1f << "Manual";
    // No method has the number 9, so the cell stays empty and the days are not shown without a
    // method before them.
    QTest::newRow("unknown method, weekdays") << 9 << 0x1f << "";
}

void TestItemOptions::tableShowsDays()
{
    QFETCH(int, method);
    QFETCH(int, days);
    QFETCH(QString, text);

    LaunchItem item = scheduled("x");
    item.method = LaunchMethod(method);
    item.options.days = quint8(days);
    // The items go straight into the list and the model is built on it, so neither a file nor a
    // window takes part.
    TestSupport::setItems(list(), {item});
    LauncherTableModel model(list());
    QCOMPARE(model.data(model.index(0, 3)).toString(), text);
    // The other cells are as they were.
    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("x"));
    // The time is left out for a manual item only; the row with the unknown method still shows it.
    QCOMPARE(model.data(model.index(0, 5)).toString(),
             method == 1 ? QString() : QStringLiteral("08:00:00"));
}

void TestItemOptions::tableGreysDisabledItems()
{
    LaunchItem off = manual("off");
    off.options.enabled = false;
    TestSupport::setItems(list(), {manual("on"), off});
    LauncherTableModel model(list());
    // The expected colour comes from the palette's disabled group, so the test holds under
    // whatever theme it runs with.
    const QBrush grey = QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text);
    for (int column = 0; column < model.columnCount(); ++column) {
        // An enabled item returns no value at all, which leaves the choice of text colour to the
        // view.
        QCOMPARE(model.data(model.index(0, column), Qt::ForegroundRole), QVariant());
        QCOMPARE(model.data(model.index(1, column), Qt::ForegroundRole).value<QBrush>(), grey);
    }
    QCOMPARE(model.data(model.index(1, 0)).toString(), QStringLiteral("off"));
    QCOMPARE(model.data(model.index(1, 3)).toString(), QStringLiteral("Manual"));
}

// Supplies main() with the application object the widgets need. The .moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestItemOptions)
#include "tst_itemoptions.moc"
