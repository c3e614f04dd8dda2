// The full program on a list that other users can change: it says why and
// how to fix it, and ends without starting anything or touching the list.
#include "support/sandbox.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <sys/stat.h>

class TestListRefusal : public SandboxTestCase
{
    Q_OBJECT

private slots:
    void refusedListStartsNothing_data();
    void refusedListStartsNothing();
};

void TestListRefusal::refusedListStartsNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("acl"); // as setfacl -m takes it; empty: none
    QTest::addColumn<QString>("reason");
    QTest::newRow("one-click start, world-writable list")
        << QStringList{QStringLiteral("-oneclick")} << 0666 << QString()
        << QStringLiteral("it can be changed by other users (mode 0666). If you trust it, run: "
                          "chmod go-w %1");
    QTest::newRow("plain start, list others may write")
        << QStringList() << 0646 << QString()
        << QStringLiteral("it can be changed by other users (mode 0646). If you trust it, run: "
                          "chmod go-w %1");
    // The mode shows the mask as the group's bits, with the user's own group.
    QTest::newRow("one-click start, another user may write through an ACL")
        << QStringList{QStringLiteral("-oneclick")} << 0600 << QStringLiteral("u:daemon:rw")
        << QStringLiteral("it can be changed by other users (ACL entry user:daemon:rw-). If you "
                          "trust it, run: setfacl -x user:daemon %1");
}

// Without a display the reason goes to standard error; one manual command
// would leave a mark, were anything started.
void TestListRefusal::refusedListStartsNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, mode);
    QFETCH(QString, acl);
    QFETCH(QString, reason);

    const QString list = configFilePath();
    const QString mark = sandbox->filePath(QStringLiteral("started"));
    TestSupport::storeConfiguration(
        {LaunchItem(QStringLiteral("mark"), QStringLiteral("touch ") + mark, ItemType::Command,
                    LaunchMethod::Manual, QString(), QTime())});
    QCOMPARE(::chmod(QFile::encodeName(list).constData(), mode_t(mode)), 0);
    if (!acl.isEmpty()) {
        QProcess setfacl;
        setfacl.setProcessChannelMode(QProcess::MergedChannels);
        setfacl.start(QStringLiteral("setfacl"), {QStringLiteral("-m"), acl, list});
        QVERIFY2(setfacl.waitForFinished(30000), qPrintable(setfacl.errorString()));
        const QString setfaclSaid = QString::fromLocal8Bit(setfacl.readAll()).trimmed();
        if (setfacl.exitStatus() != QProcess::NormalExit || setfacl.exitCode() != 0) {
            if (setfaclSaid.contains(QLatin1String("not supported")))
                QSKIP(qPrintable(QStringLiteral("no ACLs here: ") + setfaclSaid));
            QFAIL(qPrintable(setfaclSaid));
        }
    }
    const QByteArray stored = TestSupport::readFile(list);
    const QString runtime = sandbox->filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkdir(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner));
    const QStringList before =
        QDir(sandbox->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(sandbox->path());
    program.start(QStringLiteral(TESSALDRIN_GUI_PATH), arguments);
    QVERIFY2(program.waitForFinished(30000), qPrintable(program.errorString()));
    const QString said = QString::fromLocal8Bit(program.readAllStandardError());

    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() != 0, qPrintable(said));
    QVERIFY2(
        said.contains(QStringLiteral("Tessaldrin will not use %1: ").arg(list) + reason.arg(list)),
        qPrintable(said));
    QCOMPARE(TestSupport::readFile(list).toHex(), stored.toHex());
    QVERIFY(!QFile::exists(mark));
    QCOMPARE(
        QDir(sandbox->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        before);
}

QTEST_GUILESS_MAIN(TestListRefusal)
#include "tst_listrefusal.moc"
