#include "support/testsupport.h"

#include <QFile>
#include <QtTest>

#include <memory>

// The compiled-in version text is the project's version on one line, byte
// for byte: the window's title shows it, and it is what the update check
// compares with what the server offers.
class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void versionIsTheProjectsOnOneLine();

private:
    std::unique_ptr<ScopedWorkingDirectory> workingDirectory;
};

void TestResources::initTestCase()
{
    TestSupport::initResources();
}

void TestResources::init()
{
    workingDirectory = std::make_unique<ScopedWorkingDirectory>();
}

void TestResources::cleanup()
{
    workingDirectory.reset();
}

void TestResources::versionIsTheProjectsOnOneLine()
{
    QFile file(QStringLiteral(":/files/version"));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
    QCOMPARE(file.readAll(), QByteArray(TESSALDRIN_VERSION "\n"));
}

QTEST_GUILESS_MAIN(TestResources)
#include "tst_resources.moc"
