// Test functions that each leave one hook of the program set, or the working
// directory elsewhere, for tst_sandbox to run and read: the sandbox must fail
// each of them by name and hand the next one a clean state.
#include "buildconfig.h"
#include "forms/settingsdialog.h"
#include "launch/platform.h"
#include "support/recordingplatform.h"
#include "support/ui/uisandbox.h"
#include "web/quellmarkupdater.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <functional>
#include <memory>

namespace {
// Outlives the test that installs it, as a leaked platform would.
std::unique_ptr<RecordingPlatform> leftPlatform;

bool isDefault()
{
    Platform *current = &Platform::instance();
    Platform::install(nullptr);
    const bool refusing = current == &Platform::instance();
    if (!refusing)
        Platform::install(current);
    const SystemFacilities *facilities = &systemFacilities();
    overrideSystemFacilities(nullptr);
    const bool ownFacilities = facilities == &systemFacilities();
    if (!ownFacilities)
        overrideSystemFacilities(facilities);
    return refusing && ownFacilities &&
           QuellmarkUpdater::serverUrl() == QUrl(QStringLiteral(TESSALDRIN_UPDATE_URL)) &&
           QuellmarkUpdater::listLimitBytes() == QuellmarkUpdater::MaxListBytes &&
           QuellmarkUpdater::listLimitMilliseconds() == QuellmarkUpdater::MaxCheckMilliseconds &&
           QuellmarkUpdater::stallInterval() == 0 &&
           SettingsDialog::searchRoot() == QDir::rootPath();
}
} // namespace

using Leave = std::function<void()>;
Q_DECLARE_METATYPE(Leave)

class SandboxProbe : public UiTestCase
{
    Q_OBJECT

private slots:
    void leaves_data()
    {
        QTest::addColumn<Leave>("leave");
        QTest::newRow("platform") << Leave(
            [] { leftPlatform = std::make_unique<RecordingPlatform>(); });
        QTest::newRow("facilities")
            << Leave([] { overrideSystemFacilities(&windowsFacilities()); });
        QTest::newRow("server") << Leave(
            [] { QuellmarkUpdater::setServerUrl(QUrl(QStringLiteral("http://127.0.0.1:9/"))); });
        QTest::newRow("list limits") << Leave([] { QuellmarkUpdater::setListLimits(10, 10); });
        QTest::newRow("stall interval") << Leave([] { QuellmarkUpdater::setStallInterval(10); });
        QTest::newRow("search root") << Leave([] { SettingsDialog::setSearchRoot("/nowhere/"); });
        QTest::newRow("working directory") << Leave([] { QDir::setCurrent(QDir::rootPath()); });
        QTest::newRow("nothing") << Leave([] {});
    }

    // Fails for every row but "nothing", in cleanup().
    void leaves()
    {
        QFETCH(Leave, leave);
        QVERIFY2(isDefault(), "an earlier test's hook is still set");
        QCOMPARE(QDir::currentPath(), QFileInfo(sandbox->path()).canonicalFilePath());
        leave();
    }

    void cleanupTestCase()
    {
        // Before the statics of the platform go, at exit.
        leftPlatform.reset();
    }

    void startsClean()
    {
        QVERIFY2(isDefault(), "an earlier test's hook is still set");
        QCOMPARE(QDir::currentPath(), QFileInfo(sandbox->path()).canonicalFilePath());
    }
};

QTEST_MAIN(SandboxProbe)
#include "sandboxprobe.moc"
