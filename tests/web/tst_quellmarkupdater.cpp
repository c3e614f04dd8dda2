/*
 * Runs the update check against an HTTP server inside the test process and compares what the user
 * would notice: the message boxes, the addresses opened and whether the application is asked to
 * exit. A test sets the server's response, puts a ModalAnswerer in place, runs the check from the
 * application's event loop and then compares the recorded boxes as lines of text. Server and
 * platform are made anew for each data row. Limits, stall interval and server address are settings
 * of the whole process, so tests that change them restore them through scope guards.
 */
#include "support/httptestserver.h"
#include "support/recordingplatform.h"
#include "support/ui/modalanswerer.h"
#include "support/ui/uisandbox.h"
#include "web/quellmarkupdater.h"
#include "web/versionlist.h"

#include "buildconfig.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QMetaEnum>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>

using Response = HttpTestServer::Response;
using Delivery = HttpTestServer::Response::Delivery;

namespace {
const QString listPath = QStringLiteral("/quellware-archive/versions.dat");

// Uses the enumerator's name, so that a failed comparison prints "Yes" and not a number.
QString buttonName(QMessageBox::StandardButton button)
{
    const QMetaObject &meta = QMessageBox::staticMetaObject;
    const QMetaEnum buttons = meta.enumerator(meta.indexOfEnumerator("StandardButton"));
    return button == QMessageBox::NoButton ? QStringLiteral("none")
                                           : QString::fromLatin1(buttons.valueToKey(button));
}

// Puts everything about a box into one line, such as "[Notice] Information, Ok, default Ok,
// application modal: Your Tessaldrin is up-to-date." One comparison then covers all properties and
// their order.
QString describeBox(const QString &title, QMessageBox::Icon icon,
                    const QList<QMessageBox::StandardButton> &buttons,
                    QMessageBox::StandardButton defaultButton, Qt::WindowModality modality,
                    const QString &text)
{
    const QMetaObject &meta = QMessageBox::staticMetaObject;
    const QMetaEnum icons = meta.enumerator(meta.indexOfEnumerator("Icon"));
    QStringList buttonNames;
    for (QMessageBox::StandardButton button : buttons)
        buttonNames.append(buttonName(button));
    // A single arg() call fills all places at once, so a percent sign in a title or text is not
    // mistaken for a place to fill.
    return QStringLiteral("[%1] %2, %3, default %4, %5: %6")
        .arg(title, QString::fromLatin1(icons.valueToKey(icon)), buttonNames.join('|'),
             buttonName(defaultButton),
             modality == Qt::ApplicationModal ? QStringLiteral("application modal")
                                              : QStringLiteral("not application modal"),
             text);
}

// What the answerer saw of each box, as the expected boxes are described.
QStringList describeBoxes(const ModalAnswerer &answerer)
{
    QStringList described;
    for (const ModalAnswerer::Seen &box : answerer.seen) {
        QList<QMessageBox::StandardButton> buttons;
        // Each standard button is one bit. Going up from the lowest puts Yes before No, so
        // expected boxes must list their buttons in that order too.
        for (uint bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1) {
            if (box.standardButtons.testFlag(QMessageBox::StandardButton(bit)))
                buttons.append(QMessageBox::StandardButton(bit));
        }
        described.append(
            describeBox(box.title, box.icon, buttons, box.defaultButton, box.modality, box.text));
    }
    return described;
}

// The title says Warning, but the expected icon is Information.
QString warningBox()
{
    return describeBox(
        "Warning", QMessageBox::Information, {QMessageBox::Ok}, QMessageBox::Ok,
        Qt::ApplicationModal,
        "Update information could not be found, make sure you are connected to the internet.");
}

QString noticeBox()
{
    return describeBox("Notice", QMessageBox::Information, {QMessageBox::Ok}, QMessageBox::Ok,
                       Qt::ApplicationModal, "Your Tessaldrin is up-to-date.");
}

// The title is empty, so the line begins with "[]".
QString questionBox(const QString &version)
{
    return describeBox(QString(), QMessageBox::NoIcon, {QMessageBox::Yes, QMessageBox::No},
                       QMessageBox::Yes, Qt::ApplicationModal,
                       "An update has been found for Tessaldrin.\nWould you like to download it "
                       "now?\nThe application will be updated to v" +
                           version + ".");
}

// Runs check from the application's event loop, as the menu command does.
// Returns the exit code when check asked the application to leave that loop.
std::optional<int> runInEventLoop(const std::function<void()> &check)
{
    // Stays true unless the probe below shows that event loops still run.
    bool exitRequested = true;
    // Queued, so that check starts only inside exec(). Capturing by reference works because exec()
    // does not return before this has run.
    QTimer::singleShot(0, qApp, [&] {
        check();
        // Once exit() has been asked for, no event loop runs any more: the
        // probe then returns at once with -1 instead of its own code.
        QEventLoop probe;
        // With probe as context, the timer is dropped together with it when exec() returned at
        // once, and cannot fire on a destroyed loop.
        QTimer::singleShot(0, &probe, [&probe] { probe.exit(1); });
        if (probe.exec() == 1) {
            exitRequested = false;
            QCoreApplication::exit(0);
        }
    });
    // Without a request from check, the code is the 0 asked for above and is not passed on; the
    // caller gets nullopt.
    const int code = QCoreApplication::exec();
    return exitRequested ? std::optional<int>(code) : std::nullopt;
}

// As the program hands the installer's address on.
void openThroughPlatform(const QUrl &url)
{
    // The tests read the addresses back from platform->urls().
    Platform::instance().openUrl(url);
}

// Passes the server explicitly; serverUrl() covers the overload that takes it from setServerUrl().
std::optional<int> runCheck(const QUrl &serverBase, const QString &name, const QString &version)
{
    return runInEventLoop([&] {
        QuellmarkUpdater::checkForUpdates(serverBase, name, version, &openThroughPlatform);
    });
}

// The spaces go in front, so the record takes up the last bytes and is found only when the whole
// list has been read. size must not be below the record's length.
QByteArray padded(const QByteArray &record, qint64 size)
{
    return QByteArray(size - record.size(), ' ') + record;
}

// Memory figures of this process in KiB: "VmRSS" now, "VmHWM" the most held
// since resetPeakMemory(). -1 where unknown, and under AddressSanitizer,
// whose quarantine keeps freed memory.
qint64 memoryKiB(const QByteArray &field)
{
#if defined(__SANITIZE_ADDRESS__)
    return -1;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return -1;
#endif
#endif
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "VmRSS:     5120 kB" gives 5120: the part after the colon is trimmed first,
    // since the split at spaces would otherwise begin with an empty piece.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// On Linux, writing 5 sets the peak back to what is held now. Where the file cannot be opened
// nothing happens, and "VmHWM" still counts from the start of the process.
void resetPeakMemory()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

// headers is either empty or ends each of its lines with "\r\n", as Content-Length follows
// directly. The length always fits the body, so only the status line or the headers can be wrong.
QByteArray rawAnswer(const QByteArray &statusLine, const QByteArray &headers,
                     const QByteArray &body)
{
    return statusLine + "\r\n" + headers + "Content-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}
} // namespace

class TestQuellmarkUpdater : public UiTestCase
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void isNewerVersion_data();
    void isNewerVersion();
    void check_data();
    void check();
    void unreachableServer();
    void listThatNeverEnds_data();
    void listThatNeverEnds();
    void hostileServer_data();
    void hostileServer();
    void serverUrl();

private:
    std::unique_ptr<HttpTestServer> server;
    std::unique_ptr<RecordingPlatform> platform;
};

void TestQuellmarkUpdater::initTestCase()
{
    // The message boxes are the only windows here; closing them must not
    // end the event loop the check runs in.
    UiTestCase::initTestCase();
    QApplication::setQuitOnLastWindowClosed(false);
}

// Runs before every data row, so requests and opened addresses are counted from zero each time.
void TestQuellmarkUpdater::init()
{
    UiTestCase::init();
    platform = std::make_unique<RecordingPlatform>();
    server = std::make_unique<HttpTestServer>();
    // When this fails, QtTest skips the test function, so the tests can rely on a listening
    // server.
    QVERIFY(server->listen());
}

// Goes in the reverse order of init(). The base class comes last, so that nothing of the server or
// platform is left when the sandbox is taken down.
void TestQuellmarkUpdater::cleanup()
{
    server.reset();
    platform.reset();
    UiTestCase::cleanup();
}

// Up to four components are compared as numbers from the left, and whatever is missing, empty or
// not a number counts as 0.
void TestQuellmarkUpdater::isNewerVersion_data()
{
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("newer");

    QTest::newRow("numbers, not text") << "1.0.10"
                                       << "1.0.2" << true;
    QTest::newRow("numbers, not text, older") << "1.0.2"
                                              << "1.0.10" << false;
    QTest::newRow("equal") << "1.0.2"
                           << "1.0.2" << false;
    QTest::newRow("missing component is 0") << "1.0"
                                            << "1.0.0" << false;
    QTest::newRow("fifth component ignored") << "1.0.2.0.1"
                                             << "1.0.2" << false;
    QTest::newRow("fourth component counts") << "1.2.3.5"
                                             << "1.2.3.4" << true;
    QTest::newRow("fourth component counts, older") << "1.2.3.4"
                                                    << "1.2.3.5" << false;
    // "1beta" as a whole is no number, so the candidate reads as 1.0, which is below 1.0.2.
    QTest::newRow("not a number is 0") << "1.1beta"
                                       << "1.0.2" << false;
    // Reads as 1.0.3.
    QTest::newRow("empty component is 0") << "1..3"
                                          << "1.0.2" << true;
    QTest::newRow("first component decides") << "2"
                                             << "1.9.9" << true;
    QTest::newRow("two digits") << "10.0"
                                << "9.99" << true;
    QTest::newRow("empty candidate") << ""
                                     << "0.0.1" << false;
    QTest::newRow("empty current") << "0.0.1"
                                   << "" << true;
    QTest::newRow("both empty") << ""
                                << "" << false;
    // Holds whether -1 is taken as a number or as 0, since neither is above 1.0.
    QTest::newRow("negative") << "1.-1"
                              << "1.0" << false;
    QTest::newRow("words") << "a.b.c"
                           << "0.0.0" << false;
}

void TestQuellmarkUpdater::isNewerVersion()
{
    QFETCH(QString, candidate);
    QFETCH(QString, current);
    QFETCH(bool, newer);
    // The leading :: is needed because the test function of the same name hides the function under
    // test.
    QCOMPARE(::isNewerVersion(candidate, current), newer);
}

// name and current are what the check is called with, answers is what the questions get in turn,
// and boxes lists every expected box in order. exits says whether the check must ask the
// application to quit.
void TestQuellmarkUpdater::check_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("boxes");
    // Paths under the server, percent-encoded as handed to the desktop.
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<bool>("exits");

    const QString name = QStringLiteral("Tessaldrin");
    const QString current = QStringLiteral("1.0.2");
    const QStringList none;

    // The body holds a newer version, so a check that ignored the status would ask its question
    // instead of warning.
    QTest::newRow("404 with a record in its body")
        << 404 << QByteArray("APP-Tessaldrin VER-9.0 LNK-t>") << name << current << none
        << QStringList{warningBox()} << none << false;
    // A list that arrives but does not name the application shows no box at all, unlike a failed
    // download.
    QTest::newRow("no record") << 200 << QByteArray("nothing to see") << name << current << none
                               << none << none << false;
    QTest::newRow("empty list") << 200 << QByteArray() << name << current << none << none << none
                                << false;
    QTest::newRow("up to date") << 200 << QByteArray("APP-Tessaldrin VER-1.0.2 LNK-t>") << name
                                << current << none << QStringList{noticeBox()} << none << false;
    QTest::newRow("shorter but equal")
        << 200 << QByteArray("APP-Tessaldrin VER-1.0 LNK-t>") << name << "1.0.0" << none
        << QStringList{noticeBox()} << none << false;
    QTest::newRow("only four components count")
        << 200 << QByteArray("APP-Tessaldrin VER-1.0.2.0.1 LNK-t>") << name << current << none
        << QStringList{noticeBox()} << none << false;
    // 1.1beta counts as 1.0, which is older than 1.0.2, so the Notice appears.
    QTest::newRow("beta counts as 0")
        << 200 << QByteArray("APP-Tessaldrin VER-1.1beta LNK-t>") << name << current << none
        << QStringList{noticeBox()} << none << false;
    QTest::newRow("name and version trimmed")
        << 200 << QByteArray("APP-Tessaldrin VER-1.0.2 LNK-t>") << " Tessaldrin\n"
        << "\t1.0.2 " << none << QStringList{noticeBox()} << none << false;
    // The link from the record becomes the file name: "tessaldrin-1.0.10" plus "-install.exe", in
    // the same folder as the list.
    QTest::newRow("newer, yes") << 200
                                << QByteArray("APP-Tessaldrin VER-1.0.10 LNK-tessaldrin-1.0.10>")
                                << name << current << QStringList{"yes"}
                                << QStringList{questionBox("1.0.10")}
                                << QStringList{"/quellware-archive/tessaldrin-1.0.10-install.exe"}
                                << true;
    QTest::newRow("newer, no") << 200 << QByteArray("APP-Tessaldrin VER-1.0.10 LNK-t>") << name
                               << current << QStringList{"no"} << QStringList{questionBox("1.0.10")}
                               << none << false;
    QTest::newRow("newer, closed")
        << 200 << QByteArray("APP-Tessaldrin VER-1.0.10 LNK-t>") << name << current
        << QStringList{"close"} << QStringList{questionBox("1.0.10")} << none << false;
    // The first record has the highest version but another name; only the middle one may lead to a
    // question.
    QTest::newRow("other applications around")
        << 200
        << QByteArray("APP-Other VER-9.0 LNK-other>\r\n"
                      "APP-Tessaldrin VER-1.1 LNK-ours>\r\n"
                      "APP-Third VER-0.1 LNK-third>\r\n")
        << name << current << QStringList{"yes"} << QStringList{questionBox("1.1")}
        << QStringList{"/quellware-archive/ours-install.exe"} << true;
    // Names in the list are compared as they stand. A space before or after the name makes it a
    // different one here, although the name passed to the check is trimmed.
    QTest::newRow("case and space differences skipped")
        << 200
        << QByteArray("APP-tessaldrin VER-9 LNK-a> APP- Tessaldrin VER-9 LNK-b> "
                      "APP-TESSALDRIN VER-9 LNK-c> APP-Tessaldrin  VER-9 LNK-d>")
        << name << current << none << none << none << false;
    // After Yes the application is on its way out, so a later box shows
    // and closes at once without an answer.
    QTest::newRow("second record after yes")
        << 200 << QByteArray("APP-Tessaldrin VER-2.0 LNK-two> APP-Tessaldrin VER-3.0 LNK-three>")
        << name << current << QStringList{"yes", "yes"}
        << QStringList{questionBox("2.0"), questionBox("3.0")}
        << QStringList{"/quellware-archive/two-install.exe"} << true;
    // Version 1.0 is not newer than 1.0.2, so the second record still brings its Notice, even
    // though Yes was already chosen for the first.
    QTest::newRow("second record after yes, up to date")
        << 200 << QByteArray("APP-Tessaldrin VER-2.0 LNK-two> APP-Tessaldrin VER-1.0 LNK-one>")
        << name << current << QStringList{"yes"} << QStringList{questionBox("2.0"), noticeBox()}
        << QStringList{"/quellware-archive/two-install.exe"} << true;
    // The link runs to the first '>', so it is "new", a line break and "line"; the break is
    // encoded as %0A and the text after the marker is ignored.
    QTest::newRow("fields end at the first marker, across lines")
        << 200 << QByteArray("APP-Tessaldrin VER-2.0 LNK-new\nline> more> text>") << name << current
        << QStringList{"yes"} << QStringList{questionBox("2.0")}
        << QStringList{"/quellware-archive/new%0Aline-install.exe"} << true;
    // Slash, question mark, equals sign, hash and space are all encoded, so none of them divides
    // the address. The percent sign becomes %25, which turns "%41" into "%2541" and not into the
    // letter A.
    QTest::newRow("link is one path segment")
        << 200 << QByteArray("APP-Tessaldrin VER-2.0 LNK-../../evil?x=1#y %41>") << name << current
        << QStringList{"yes"} << QStringList{questionBox("2.0")}
        << QStringList{"/quellware-archive/..%2F..%2Fevil%3Fx%3D1%23y%20%2541-install.exe"} << true;
    // The length is given because the constructor would otherwise stop at the zero byte: 4 for
    // "junk", 1 for the zero and 27 for the record make 32.
    QTest::newRow("zero byte ends the list")
        << 200 << QByteArray("junk\0APP-Tessaldrin VER-9 LNK-t>", 32) << name << current << none
        << none << none << false;
    // Exactly at the limit. The record is at the very end, so the Notice shows that nothing was
    // cut off.
    QTest::newRow("list of 1 MiB")
        << 200 << padded("APP-Tessaldrin VER-1.0.2 LNK-t>", QuellmarkUpdater::MaxListBytes) << name
        << current << none << QStringList{noticeBox()} << none << false;
    // One byte more, and the list is refused as a whole: a Warning and no Notice.
    QTest::newRow("list over 1 MiB")
        << 200 << padded("APP-Tessaldrin VER-1.0.2 LNK-t>", QuellmarkUpdater::MaxListBytes + 1)
        << name << current << none << QStringList{warningBox()} << none << false;
}

void TestQuellmarkUpdater::check()
{
    QFETCH(int, status);
    QFETCH(QByteArray, list);
    QFETCH(QString, name);
    QFETCH(QString, current);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, urls);
    QFETCH(bool, exits);
    Response response = Response::ok(list, "application/octet-stream");
    response.status = status;
    server->setResponse(listPath, response);

    // Must exist before the check starts, because the boxes block inside it until they are
    // answered.
    ModalAnswerer answerer(QMessageBox::staticMetaObject, ModalAnswerer::answerQuestions(answers));
    const std::optional<int> exitCode = runCheck(server->url(QString()), name, current);

    QCOMPARE(describeBoxes(answerer), boxes);
    QStringList opened;
    // Fully encoded, so that "%2F" within the link and a real slash stay different in the
    // comparison.
    for (const QUrl &url : platform->urls())
        opened.append(url.toString(QUrl::FullyEncoded));
    // The rows hold paths only, since the server's address is known only once it is listening.
    QStringList expected;
    for (const QString &path : urls)
        expected.append(server->url(QString()).toString() + path);
    QCOMPARE(opened, expected);
    // Compared first: on a mismatch the function returns here, so the code below is read only when
    // there is one.
    QCOMPARE(exitCode.has_value(), exits);
    if (exits)
        QCOMPARE(*exitCode, 0);

    QCOMPARE(server->requests().size(), 1);
    const HttpTestServer::Request request = server->requests().at(0);
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.target, listPath.toLatin1());
    QCOMPARE(request.header("User-Agent"), QByteArray("Quellmark-Updater"));
}

// The address is taken while the server still listens. After close() nothing answers there, so the
// connection itself fails.
void TestQuellmarkUpdater::unreachableServer()
{
    const QUrl base = server->url(QString());
    server->close();

    // With no answers given, an unexpected question would be closed and not hold up the test.
    ModalAnswerer answerer(QMessageBox::staticMetaObject, ModalAnswerer::answerQuestions({}));
    QVERIFY(!runCheck(base, "Tessaldrin", "1.0.2"));
    QCOMPARE(describeBoxes(answerer), QStringList{warningBox()});
    QVERIFY(platform->urls().isEmpty());
}

// Each row lowers one limit and leaves the other at its normal value, so only the lowered one can
// end the check early.
void TestQuellmarkUpdater::listThatNeverEnds_data()
{
    QTest::addColumn<Response>("response");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<int>("maxMilliseconds");

    // Records keep coming, each a little newer than the last.
    Response flood = Response::ok(QByteArray(4000, ' ') + "APP-Other VER-1 LNK-o>\n");
    flood.delivery = Delivery::Endless;
    Response trickle = Response::ok("APP-Other VER-1 LNK-o>\n");
    trickle.delivery = Delivery::Endless;
    trickle.intervalMs = 20;

    QTest::newRow("too long") << flood << qint64(256 * 1024)
                              << QuellmarkUpdater::MaxCheckMilliseconds;
    // At 23 bytes every 20 ms, some 30 pieces or 700 bytes arrive within the 600 ms, nowhere near
    // the size limit.
    QTest::newRow("too slow") << trickle << QuellmarkUpdater::MaxListBytes << 600;
}

void TestQuellmarkUpdater::listThatNeverEnds()
{
    QFETCH(Response, response);
    QFETCH(qint64, maxBytes);
    QFETCH(int, maxMilliseconds);
    server->setResponse(listPath, response);
    QuellmarkUpdater::setListLimits(maxBytes, maxMilliseconds);
    // Also runs when a failed check returns early, so the small limits do not reach the next test.
    const auto restore = qScopeGuard([] { QuellmarkUpdater::setListLimits(); });

    ModalAnswerer answerer(QMessageBox::staticMetaObject, ModalAnswerer::answerQuestions({}));
    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(!runCheck(server->url(QString()), "Tessaldrin", "1.0.2"));
    const qint64 took = elapsed.elapsed();
    QCOMPARE(describeBoxes(answerer), QStringList{warningBox()});
    // Only the time limit gives a shortest duration; the flood may reach its size limit at any
    // moment.
    if (QByteArray(QTest::currentDataTag()) == "too slow")
        QVERIFY2(took >= maxMilliseconds, QByteArray::number(took).constData());
    // The connection closes only after events have been handled, so this waits instead of looking
    // once.
    QTRY_COMPARE(server->openConnections(), 0);
}

// Every row names the box the user gets, how often the server may be asked and, where a time limit
// has to end the check, the shortest time it may take. The answers are meant to keep the check
// busy or to break off.
void TestQuellmarkUpdater::hostileServer_data()
{
    QTest::addColumn<Response>("response");
    // 0: the fetch client's own (10 seconds).
    QTest::addColumn<int>("stallMilliseconds");
    // The check's deadline, shortened where the server would otherwise
    // keep it for the whole two minutes.
    QTest::addColumn<int>("deadline");
    QTest::addColumn<QStringList>("boxes");
    // Qt sends a request again when the connection breaks before a valid
    // answer, up to four times in all.
    QTest::addColumn<int>("mostRequests");
    // Where a limit ends the check, the check must not end before it.
    QTest::addColumn<int>("noSoonerThan");

    const int realDeadline = QuellmarkUpdater::MaxCheckMilliseconds;
    const QStringList warning{warningBox()};
    const QByteArray record = "APP-Tessaldrin VER-9.0 LNK-t>";

    // A byte every 300 ms never lets the 2-second stall interval run out,
    // and a stall would end the check without a box: only the deadline
    // ends it, with the Warning.
    Response trickle = Response::ok("A");
    trickle.delivery = Delivery::Endless;
    trickle.intervalMs = 300;
    // The last number equals the deadline: ending sooner would mean that something else stopped
    // the check. About ten bytes arrive in the 3 seconds.
    QTest::newRow("trickles forever") << trickle << 2000 << 3000 << warning << 1 << 3000;

    Response endless = Response::ok(QByteArray(4096, 'x') + record);
    endless.delivery = Delivery::Endless;
    // Data comes as fast as it is taken, so the size limit can end this long before the deadline,
    // and no shortest time is given.
    QTest::newRow("endless body") << endless << 0 << realDeadline << warning << 1 << 0;

    Response raw;
    raw.delivery = Delivery::Raw;
    // The status is the digit 2 followed by two letters O, not the number 200.
    raw.body = rawAnswer("HTTP/1.1 2OO OK", "Content-Type: text/plain\r\n", record);
    QTest::newRow("malformed status line") << raw << 0 << realDeadline << warning << 4 << 0;
    // Each row keeps its own copy of raw, so changing the body here leaves the row above as it
    // was.
    raw.body = record + "\r\n\r\n";
    QTest::newRow("no status line") << raw << 0 << realDeadline << warning << 4 << 0;

    // Qt takes headers of any size, if slowly (some hundred KiB a second
    // here); the deadline bounds what it can take in.
    const QStringList notice{noticeBox()};
    const QByteArray upToDate = "APP-Tessaldrin VER-1.0.2 LNK-t>";
    QByteArray manyHeaders;
    // The size is tested before each addition, so the result is at least 2 MiB. A line takes about
    // 1016 bytes, which makes some 2060 headers.
    for (int i = 0; manyHeaders.size() < 2 * 1024 * 1024; ++i)
        manyHeaders += "X-Filler-" + QByteArray::number(i) + ": " + QByteArray(1000, 'a') + "\r\n";
    raw.body = rawAnswer("HTTP/1.1 200 OK", manyHeaders, upToDate);
    QTest::newRow("2 MiB of headers") << raw << 0 << realDeadline << notice << 4 << 0;
    // The same amount as above in a single line, to try the length of one header apart from their
    // number.
    raw.body = rawAnswer("HTTP/1.1 200 OK",
                         "X-Filler: " + QByteArray(2 * 1024 * 1024, 'a') + "\r\n", upToDate);
    QTest::newRow("one header line of 2 MiB") << raw << 0 << realDeadline << notice << 4 << 0;
    // No data arrives for the reply before the headers end, so the wait
    // for the first data ends it, bounded by the deadline.
    Response endlessHeaders = Response::ok("X-Filler: " + QByteArray(1000, 'a') + "\r\n");
    endlessHeaders.delivery = Delivery::EndlessHeaders;
    QTest::newRow("headers that never end") << endlessHeaders << 0 << 3000 << warning << 4 << 3000;

    Response cut = Response::ok(QByteArray(100, ' ') + record);
    cut.delivery = Delivery::CloseMidBody;
    // The first 50 of the 100 spaces are sent, so the record never arrives and the body stays
    // shorter than announced.
    cut.cutAt = 50;
    QTest::newRow("closes mid-body") << cut << 0 << realDeadline << warning << 1 << 0;

    // The first two redirects are followed, the third is the answer.
    QTest::newRow("redirect loop")
        << Response::redirect(listPath.toLatin1()) << 0 << realDeadline << warning << 3 << 0;

    // What came before the silence is dropped: a list without records.
    Response stall = Response::ok(record);
    stall.delivery = Delivery::Stall;
    // Ten bytes are "APP-Tessal", the beginning of a record that never gets its end marker. The
    // stall interval of 500 ms ends the wait, and no box is expected.
    stall.cutAt = 10;
    QTest::newRow("stalls mid-body") << stall << 500 << realDeadline << QStringList() << 1 << 500;
}

void TestQuellmarkUpdater::hostileServer()
{
    QFETCH(Response, response);
    QFETCH(int, stallMilliseconds);
    QFETCH(int, deadline);
    QFETCH(QStringList, boxes);
    QFETCH(int, mostRequests);
    QFETCH(int, noSoonerThan);
    server->setResponse(listPath, response);
    QuellmarkUpdater::setListLimits(QuellmarkUpdater::MaxListBytes, deadline);
    QuellmarkUpdater::setStallInterval(stallMilliseconds);
    // Both settings are restored even when a check below returns early.
    const auto restore = qScopeGuard([] {
        QuellmarkUpdater::setListLimits();
        QuellmarkUpdater::setStallInterval();
    });

    ModalAnswerer answerer(QMessageBox::staticMetaObject, ModalAnswerer::answerQuestions({}));
    // Read before the check, as the base for the growth measured below; the peak is reset so that
    // it covers this run alone.
    const qint64 before = memoryKiB("VmRSS");
    resetPeakMemory();
    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(!runCheck(server->url(QString()), "Tessaldrin", "1.0.2"));
    const qint64 took = elapsed.elapsed();
    const qint64 peak = memoryKiB("VmHWM");
    // Before the comparisons, so that a failure shows how the check ended.
    qInfo("ended after %lld ms with %lld request(s), peak memory %lld KiB over %lld KiB", took,
          qint64(server->requests().size()), peak - before, before);

    QCOMPARE(describeBoxes(answerer), boxes);
    QVERIFY(platform->urls().isEmpty());
    QVERIFY(!server->requests().isEmpty());
    // An upper bound and not an exact number, because how often Qt repeats a broken request may
    // differ from run to run.
    QVERIFY(server->requests().size() <= mostRequests);
    // Loose: only a check that outlives its deadline must show. Closing
    // the fetch client waits up to 5 s for Qt's network thread.
    QVERIFY2(took < deadline + 30000, QByteArray::number(took).constData());
    QVERIFY2(took >= noSoonerThan, QByteArray::number(took).constData());
    // Nothing grew with what the server sent: the list is cut at 1 MiB.
    if (peak >= 0 && before >= 0)
        QVERIFY2(peak - before < 64 * 1024, QByteArray::number(peak - before).constData());
    // Qt's network thread reads a header block for as long as it keeps
    // coming, past the abort and the end of the client; only the server's
    // closing (here in cleanup()) stops it.
    if (response.delivery != Delivery::EndlessHeaders) {
        // The client gave the connection up rather than leave it running.
        QTRY_COMPARE_WITH_TIMEOUT(server->openConnections(), 0, 30000);
    }
}

// Covers the address used when the caller names none: first the built-in one, then an override
// with a path, then the built-in one again.
void TestQuellmarkUpdater::serverUrl()
{
    QCOMPARE(QuellmarkUpdater::serverUrl(), QUrl(QStringLiteral(TESSALDRIN_UPDATE_URL)));

    // A base with a path of its own keeps it; the installer goes under it.
    server->setResponse("/mirror/quellware-archive/versions.dat",
                        Response::ok("APP-Tessaldrin VER-2.0 LNK-t>"));
    // The list is now asked for at "/mirror/quellware-archive/versions.dat", and the installer
    // opened must lie in that same folder.
    QuellmarkUpdater::setServerUrl(server->url("/mirror/"));
    const auto restore = qScopeGuard([] { QuellmarkUpdater::setServerUrl(QUrl()); });
    QCOMPARE(QuellmarkUpdater::serverUrl(), server->url("/mirror/"));

    ModalAnswerer answerer(QMessageBox::staticMetaObject, ModalAnswerer::answerQuestions({"yes"}));
    // This overload takes no server, so the address can only come from setServerUrl().
    const std::optional<int> exitCode = runInEventLoop([] {
        QuellmarkUpdater::checkForUpdates(QStringLiteral("Tessaldrin"), QStringLiteral("1.0.2"),
                                          &openThroughPlatform);
    });
    QCOMPARE(exitCode, std::optional<int>(0));
    QCOMPARE(describeBoxes(answerer), QStringList{questionBox("2.0")});
    QCOMPARE(platform->urls(), QList<QUrl>{server->url("/mirror/quellware-archive/t-install.exe")});

    // An empty address removes the override. It is done here as well as in the guard, so that the
    // return to the built-in address can be checked.
    QuellmarkUpdater::setServerUrl(QUrl());
    QCOMPARE(QuellmarkUpdater::serverUrl(), QUrl(QStringLiteral(TESSALDRIN_UPDATE_URL)));
}

// Message boxes are widgets, so this test needs a full QApplication.
QTEST_MAIN(TestQuellmarkUpdater)
#include "tst_quellmarkupdater.moc"
