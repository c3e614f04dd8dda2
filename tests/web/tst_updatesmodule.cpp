#include "support/httptestserver.h"
#include "support/ui/modalanswerer.h"
#include "support/ui/uisandbox.h"
#include "web/updatesentry.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QLibrary>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <dlfcn.h>

#include <optional>

using Response = HttpTestServer::Response;

// The update check as the program gets it: the module built beside the full
// program, loaded with QLibrary and called through its one entry, against a
// real server on 127.0.0.1. The window's side (a module that is missing or
// refused) is in tests/app/tst_mainwindowcommands.cpp.
class TestUpdatesModule : public UiTestCase
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void moduleIsBuiltBesideTheProgram();
    void checksAgainstServer_data();
    void checksAgainstServer();

private:
    UpdateCheckEntry entry = nullptr;
    std::unique_ptr<HttpTestServer> server;
};

namespace {

QList<QUrl> opened;

void recordOpened(const QUrl &url)
{
    opened.append(url);
}

} // namespace

void TestUpdatesModule::initTestCase()
{
    UiTestCase::initTestCase();
    // The message boxes are the only windows; closing them must not end the
    // event loop the check runs in.
    QApplication::setQuitOnLastWindowClosed(false);
    QLibrary module(QStringLiteral(TESSALDRIN_UPDATES_MODULE));
    QVERIFY2(module.load(), qPrintable(module.errorString()));
    entry = reinterpret_cast<UpdateCheckEntry>(module.resolve(TESSALDRIN_UPDATES_ENTRY));
    QVERIFY(entry);
}

void TestUpdatesModule::init()
{
    UiTestCase::init();
    opened.clear();
    server = std::make_unique<HttpTestServer>();
    QVERIFY(server->listen());
}

void TestUpdatesModule::cleanup()
{
    server.reset();
    UiTestCase::cleanup();
}

void TestUpdatesModule::moduleIsBuiltBesideTheProgram()
{
    // The program looks in its own folder only.
    QCOMPARE(QFileInfo(QStringLiteral(TESSALDRIN_UPDATES_MODULE)).absolutePath(),
             QFileInfo(QStringLiteral(TESSALDRIN_GUI_PATH)).absolutePath());
    QCOMPARE(QFileInfo(QStringLiteral(TESSALDRIN_UPDATES_MODULE)).fileName(),
             QStringLiteral("tessaldrin-updates.so"));
    // What runs below is the module's code, not this test's copy of it.
    Dl_info where{};
    QVERIFY(::dladdr(reinterpret_cast<void *>(entry), &where) != 0);
    QCOMPARE(QFileInfo(QFile::decodeName(where.dli_fname)).canonicalFilePath(),
             QFileInfo(QStringLiteral(TESSALDRIN_UPDATES_MODULE)).canonicalFilePath());
}

void TestUpdatesModule::checksAgainstServer_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QStringList>("urls");

    const QString warning = QStringLiteral(
        "[Warning] Update information could not be found, make sure you are connected to the "
        "internet.");
    QTest::newRow("not found") << 404 << QByteArray() << QStringList() << QStringList{warning}
                               << QStringList();
    QTest::newRow("up to date") << 200 << QByteArray("APP-Tessaldrin VER-1.0.2 LNK-t>")
                                << QStringList()
                                << QStringList{"[Notice] Your Tessaldrin is up-to-date."}
                                << QStringList();
    QTest::newRow("newer, yes")
        << 200 << QByteArray("APP-Tessaldrin VER-1.1 LNK-tessaldrin-1.1>") << QStringList{"yes"}
        << QStringList{"[] An update has been found for Tessaldrin.\nWould you like to download it "
                       "now?\nThe application will be updated to v1.1."}
        << QStringList{"/quellware-archive/tessaldrin-1.1-install.exe"};
}

void TestUpdatesModule::checksAgainstServer()
{
    QFETCH(int, status);
    QFETCH(QByteArray, list);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, urls);
    Response response = Response::ok(list, "application/octet-stream");
    response.status = status;
    server->setResponse("/quellware-archive/versions.dat", response);

    ModalAnswerer answerer(QMessageBox::staticMetaObject, ModalAnswerer::answerQuestions(answers));
    // From the application's event loop, as the menu command runs it; after
    // "yes" the check asks that loop to end.
    bool returned = false;
    QTimer::singleShot(0, qApp, [&] {
        entry(server->url(QString()), QStringLiteral("Tessaldrin"), QStringLiteral("1.0.2"),
              &recordOpened);
        returned = true;
        QEventLoop probe;
        QTimer::singleShot(0, &probe, [&probe] { probe.exit(1); });
        if (probe.exec() == 1)
            QCoreApplication::exit(0);
    });
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(returned);

    QStringList seen;
    for (const ModalAnswerer::Seen &box : answerer.seen)
        seen.append(QStringLiteral("[%1] %2").arg(box.title, box.text));
    QCOMPARE(seen, boxes);
    QStringList expected;
    for (const QString &path : urls)
        expected.append(server->url(QString()).toString() + path);
    QStringList openedText;
    for (const QUrl &url : std::as_const(opened))
        openedText.append(url.toString(QUrl::FullyEncoded));
    QCOMPARE(openedText, expected);
    QCOMPARE(server->requests().size(), 1);
    QCOMPARE(server->requests().at(0).header("User-Agent"), QByteArray("Quellmark-Updater"));
}

QTEST_MAIN(TestUpdatesModule)
#include "tst_updatesmodule.moc"
