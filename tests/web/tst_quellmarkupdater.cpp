#include "support/httptestserver.h"
#include "support/recordingplatform.h"
#include "support/testsupport.h"
#include "web/quellmarkupdater.h"

#include "buildconfig.h"

#include <QPushButton>

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QMetaEnum>
#include <QPointer>
#include <QTimer>
#include <QtTest>
#include <algorithm>

#include <functional>
#include <memory>
#include <optional>

using Response = HttpTestServer::Response;
using Delivery = HttpTestServer::Response::Delivery;

namespace {
const QString listPath = QStringLiteral("/quellware-archive/versions.dat");

QString buttonName(QMessageBox::StandardButton button)
{
    const QMetaObject &meta = QMessageBox::staticMetaObject;
    const QMetaEnum buttons = meta.enumerator(meta.indexOfEnumerator("StandardButton"));
    return button == QMessageBox::NoButton ? QStringLiteral("none")
                                           : QString::fromLatin1(buttons.valueToKey(button));
}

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
    return QStringLiteral("[%1] %2, %3, default %4, %5: %6")
        .arg(title, QString::fromLatin1(icons.valueToKey(icon)), buttonNames.join('|'),
             buttonName(defaultButton),
             modality == Qt::ApplicationModal ? QStringLiteral("application modal")
                                              : QStringLiteral("not application modal"),
             text);
}

QString describeBox(QMessageBox *box)
{
    QList<QMessageBox::StandardButton> buttons;
    for (QAbstractButton *button : box->buttons())
        buttons.append(box->standardButton(button));
    std::sort(buttons.begin(), buttons.end());
    return describeBox(box->windowTitle(), box->icon(), buttons,
                       box->standardButton(box->defaultButton()), box->windowModality(),
                       box->text());
}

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

QString questionBox(const QString &version)
{
    return describeBox(QString(), QMessageBox::NoIcon, {QMessageBox::Yes, QMessageBox::No},
                       QMessageBox::Yes, Qt::ApplicationModal,
                       "An update has been found for Tessaldrin.\nWould you like to download it "
                       "now?\nThe application will be updated to v" +
                           version + ".");
}

// Watches every message box the application shows, records what it shows
// and answers it once its own event loop runs: questions with the scripted
// answers in turn ("yes", "no", "close"), other boxes with OK. Armed before
// the call that shows the boxes, since a box may come only after a fetch.
class MessageBoxAnswerer : public QObject
{
public:
    explicit MessageBoxAnswerer(const QStringList &answers)
        : answers(answers)
    {
        qApp->installEventFilter(this);
    }
    ~MessageBoxAnswerer() override { qApp->removeEventFilter(this); }

    QStringList seen;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *box = qobject_cast<QMessageBox *>(watched);
        if (box && event->type() == QEvent::Show) {
            seen.append(describeBox(box));
            QTimer::singleShot(0, box, [this, box] { answer(box); });
        }
        return false;
    }

private:
    void answer(QMessageBox *box)
    {
        if (QApplication::activeModalWidget() != box)
            seen.append(QStringLiteral("(the box above is not the active modal widget)"));
        if (!box->standardButtons().testFlag(QMessageBox::Yes)) {
            box->button(QMessageBox::Ok)->click();
            return;
        }
        const QString answer = answers.isEmpty() ? QStringLiteral("close") : answers.takeFirst();
        if (answer == QLatin1String("yes"))
            box->button(QMessageBox::Yes)->click();
        else if (answer == QLatin1String("no"))
            box->button(QMessageBox::No)->click();
        else
            box->close();
    }

    QStringList answers;
};

// Runs check from the application's event loop, as the menu command does.
// Returns the exit code when check asked the application to leave that loop.
std::optional<int> runInEventLoop(const std::function<void()> &check)
{
    bool exitRequested = true;
    QTimer::singleShot(0, qApp, [&] {
        check();
        // Once exit() has been asked for, no event loop runs any more: the
        // probe then returns at once with -1 instead of its own code.
        QEventLoop probe;
        QTimer::singleShot(0, &probe, [&probe] { probe.exit(1); });
        if (probe.exec() == 1) {
            exitRequested = false;
            QCoreApplication::exit(0);
        }
    });
    const int code = QCoreApplication::exec();
    return exitRequested ? std::optional<int>(code) : std::nullopt;
}

std::optional<int> runCheck(const QUrl &serverBase, const QString &name, const QString &version)
{
    return runInEventLoop([&] { QuellmarkUpdater::checkForUpdates(serverBase, name, version); });
}

QByteArray padded(const QByteArray &record, qint64 size)
{
    return QByteArray(size - record.size(), ' ') + record;
}
} // namespace

class TestQuellmarkUpdater : public QObject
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
    void serverUrl();

private:
    std::unique_ptr<ScopedWorkingDirectory> workingDirectory;
    std::unique_ptr<HttpTestServer> server;
    std::unique_ptr<RecordingPlatform> platform;
};

void TestQuellmarkUpdater::initTestCase()
{
    // The message boxes are the only windows here; closing them must not
    // end the event loop the check runs in.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestQuellmarkUpdater::init()
{
    workingDirectory = std::make_unique<ScopedWorkingDirectory>();
    platform = std::make_unique<RecordingPlatform>();
    server = std::make_unique<HttpTestServer>();
    QVERIFY(server->listen());
}

void TestQuellmarkUpdater::cleanup()
{
    QuellmarkUpdater::setListLimits();
    QuellmarkUpdater::setServerUrl(QUrl());
    server.reset();
    platform.reset();
    workingDirectory.reset();
}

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
    QTest::newRow("not a number is 0") << "1.1beta"
                                       << "1.0.2" << false;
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
    QCOMPARE(QuellmarkUpdater::isNewerVersion(candidate, current), newer);
}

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

    QTest::newRow("404 with a record in its body")
        << 404 << QByteArray("APP-Tessaldrin VER-9.0 LNK-t>") << name << current << none
        << QStringList{warningBox()} << none << false;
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
    QTest::newRow("beta counts as 0")
        << 200 << QByteArray("APP-Tessaldrin VER-1.1beta LNK-t>") << name << current << none
        << QStringList{noticeBox()} << none << false;
    QTest::newRow("name and version trimmed")
        << 200 << QByteArray("APP-Tessaldrin VER-1.0.2 LNK-t>") << " Tessaldrin\n"
        << "\t1.0.2 " << none << QStringList{noticeBox()} << none << false;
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
    QTest::newRow("other applications around")
        << 200
        << QByteArray("APP-Other VER-9.0 LNK-other>\r\n"
                      "APP-Tessaldrin VER-1.1 LNK-ours>\r\n"
                      "APP-Third VER-0.1 LNK-third>\r\n")
        << name << current << QStringList{"yes"} << QStringList{questionBox("1.1")}
        << QStringList{"/quellware-archive/ours-install.exe"} << true;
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
    QTest::newRow("second record after yes, up to date")
        << 200 << QByteArray("APP-Tessaldrin VER-2.0 LNK-two> APP-Tessaldrin VER-1.0 LNK-one>")
        << name << current << QStringList{"yes"} << QStringList{questionBox("2.0"), noticeBox()}
        << QStringList{"/quellware-archive/two-install.exe"} << true;
    QTest::newRow("fields end at the first marker, across lines")
        << 200 << QByteArray("APP-Tessaldrin VER-2.0 LNK-new\nline> more> text>") << name << current
        << QStringList{"yes"} << QStringList{questionBox("2.0")}
        << QStringList{"/quellware-archive/new%0Aline-install.exe"} << true;
    QTest::newRow("link is one path segment")
        << 200 << QByteArray("APP-Tessaldrin VER-2.0 LNK-../../evil?x=1#y %41>") << name << current
        << QStringList{"yes"} << QStringList{questionBox("2.0")}
        << QStringList{"/quellware-archive/..%2F..%2Fevil%3Fx%3D1%23y%20%2541-install.exe"} << true;
    QTest::newRow("zero byte ends the list")
        << 200 << QByteArray("junk\0APP-Tessaldrin VER-9 LNK-t>", 32) << name << current << none
        << none << none << false;
    QTest::newRow("list of 1 MiB")
        << 200 << padded("APP-Tessaldrin VER-1.0.2 LNK-t>", QuellmarkUpdater::MaxListBytes) << name
        << current << none << QStringList{noticeBox()} << none << false;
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

    MessageBoxAnswerer answerer(answers);
    const std::optional<int> exitCode = runCheck(server->url(QString()), name, current);

    QCOMPARE(answerer.seen, boxes);
    QStringList opened;
    for (const QUrl &url : platform->urls())
        opened.append(url.toString(QUrl::FullyEncoded));
    QStringList expected;
    for (const QString &path : urls)
        expected.append(server->url(QString()).toString() + path);
    QCOMPARE(opened, expected);
    QCOMPARE(exitCode.has_value(), exits);
    if (exits)
        QCOMPARE(*exitCode, 0);

    QCOMPARE(server->requests().size(), 1);
    const HttpTestServer::Request request = server->requests().at(0);
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.target, listPath.toLatin1());
    QCOMPARE(request.header("User-Agent"), QByteArray("Quellmark-Updater"));
}

void TestQuellmarkUpdater::unreachableServer()
{
    const QUrl base = server->url(QString());
    server->close();

    MessageBoxAnswerer answerer({});
    QVERIFY(!runCheck(base, "Tessaldrin", "1.0.2"));
    QCOMPARE(answerer.seen, QStringList{warningBox()});
    QVERIFY(platform->urls().isEmpty());
}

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
    QTest::newRow("too slow") << trickle << QuellmarkUpdater::MaxListBytes << 600;
}

void TestQuellmarkUpdater::listThatNeverEnds()
{
    QFETCH(Response, response);
    QFETCH(qint64, maxBytes);
    QFETCH(int, maxMilliseconds);
    server->setResponse(listPath, response);
    QuellmarkUpdater::setListLimits(maxBytes, maxMilliseconds);

    MessageBoxAnswerer answerer({});
    QVERIFY(!runCheck(server->url(QString()), "Tessaldrin", "1.0.2"));
    QCOMPARE(answerer.seen, QStringList{warningBox()});
    QTRY_COMPARE(server->openConnections(), 0);
}

void TestQuellmarkUpdater::serverUrl()
{
    QCOMPARE(QuellmarkUpdater::serverUrl(), QUrl(QStringLiteral(TESSALDRIN_UPDATE_URL)));

    // A base with a path of its own keeps it; the installer goes under it.
    server->setResponse("/mirror/quellware-archive/versions.dat",
                        Response::ok("APP-Tessaldrin VER-2.0 LNK-t>"));
    QuellmarkUpdater::setServerUrl(server->url("/mirror/"));
    QCOMPARE(QuellmarkUpdater::serverUrl(), server->url("/mirror/"));

    MessageBoxAnswerer answerer({"yes"});
    const std::optional<int> exitCode = runInEventLoop([] {
        QuellmarkUpdater::checkForUpdates(QStringLiteral("Tessaldrin"), QStringLiteral("1.0.2"));
    });
    QCOMPARE(exitCode, std::optional<int>(0));
    QCOMPARE(answerer.seen, QStringList{questionBox("2.0")});
    QCOMPARE(platform->urls(), QList<QUrl>{server->url("/mirror/quellware-archive/t-install.exe")});

    QuellmarkUpdater::setServerUrl(QUrl());
    QCOMPARE(QuellmarkUpdater::serverUrl(), QUrl(QStringLiteral(TESSALDRIN_UPDATE_URL)));
}

QTEST_MAIN(TestQuellmarkUpdater)
#include "tst_quellmarkupdater.moc"
