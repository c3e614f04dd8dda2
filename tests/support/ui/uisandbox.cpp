/*
 * Extends the sandbox with the hooks that tests of the user interface may change. The constructor
 * first sets the per-user settings path and the update check's entry. It then registers each hook
 * with three things: the name to report, a test of whether it is still set, and a function that
 * puts it back. UiTestCase hands this sandbox to the test class base through makeSandbox().
 */
#include "support/ui/uisandbox.h"

#include "app/updatecheck.h"
#include "forms/settingsdialog.h"
#include "web/quellmarkupdater.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

UiSandbox::UiSandbox()
{
    // What the window keeps per user (its place) goes to the sandbox, never
    // to the configuration of whoever runs the tests.
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, filePath(QStringLiteral("config")));
    // The update check runs in the test's own process, where the hooks
    // below set its server and limits, unless a test asks for the module.
    UpdateCheck::setEntry(&tessaldrin_check_for_updates_v1);
    // The normal state here is the entry set just above, not an empty one, so that is what it is
    // compared with and put back to.
    addHook(
        QStringLiteral("UpdateCheck::setEntry()"),
        [] { return UpdateCheck::registeredEntry() != &tessaldrin_check_for_updates_v1; },
        [] { UpdateCheck::setEntry(&tessaldrin_check_for_updates_v1); });
    addHook(
        QStringLiteral("UpdateCheck::setModuleFolder()"),
        [] { return UpdateCheck::moduleFolder() != QCoreApplication::applicationDirPath(); },
        [] { UpdateCheck::setModuleFolder(QString()); });
    addHook(
        QStringLiteral("QuellmarkUpdater::setServerUrl()"),
        [] {
            // serverUrl() does not tell an override from the built-in address. So the override is
            // cleared for a moment, the two addresses are compared, and a differing one is put
            // back; an override equal to the built-in address counts as not set.
            const QUrl current = QuellmarkUpdater::serverUrl();
            QuellmarkUpdater::setServerUrl(QUrl());
            const bool set = current != QuellmarkUpdater::serverUrl();
            QuellmarkUpdater::setServerUrl(set ? current : QUrl());
            return set;
        },
        [] { QuellmarkUpdater::setServerUrl(QUrl()); });
    addHook(
        QStringLiteral("QuellmarkUpdater::setListLimits()"),
        [] {
            // One changed limit is enough, as setListLimits() sets both and its reset restores
            // both.
            return QuellmarkUpdater::listLimitBytes() != QuellmarkUpdater::MaxListBytes ||
                   QuellmarkUpdater::listLimitMilliseconds() !=
                       QuellmarkUpdater::MaxCheckMilliseconds;
        },
        [] { QuellmarkUpdater::setListLimits(); });
    addHook(
        QStringLiteral("QuellmarkUpdater::setStallInterval()"),
        [] { return QuellmarkUpdater::stallInterval() != 0; },
        [] { QuellmarkUpdater::setStallInterval(); });
    addHook(
        QStringLiteral("SettingsDialog::setSearchRoot()"),
        [] { return SettingsDialog::searchRoot() != QDir::rootPath(); },
        [] { SettingsDialog::setSearchRoot(QString()); });
}

void UiTestCase::initTestCase()
{
    TestSupport::initResources();
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
}

// The caller owns the sandbox.
std::unique_ptr<Sandbox> UiTestCase::makeSandbox() const
{
    return std::make_unique<UiSandbox>();
}
