/*
 * Forwards the module's exported entry point to QuellmarkUpdater, resolving an empty server base
 * first because the overload called here uses its base as given.
 */
#include "web/updatesentry.h"

#include "web/quellmarkupdater.h"

void tessaldrin_check_for_updates_v1(const QUrl &serverBase, const QString &appName,
                                     const QString &currentVersion, UpdatesUrlOpener openUrl)
{
    QuellmarkUpdater::checkForUpdates(serverBase.isEmpty() ? QuellmarkUpdater::serverUrl()
                                                           : serverBase,
                                      appName, currentVersion, openUrl);
}
