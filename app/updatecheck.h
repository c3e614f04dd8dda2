#pragma once

#include "web/updatesentry.h"

#include <QString>

// The way from "Check for updates" to the update check. The check needs Qt
// Network, which the program does not link: loading it (and the proxy and
// Kerberos libraries it pulls in) would cost every start for a check that
// few ever ask for. So the check is a module beside the program
// (tessaldrin-updates.so), loaded the first time it is asked for.
namespace UpdateCheck {

using Entry = UpdateCheckEntry;

// Runs this check instead of loading the module: tests link the web code
// and register its entry. nullptr goes back to the module.
void setEntry(Entry entry);
Entry registeredEntry();

// Where the module must be: in the program's own folder, never found along
// a search path.
QString modulePath();
// Looks for the module in folder instead of the program's, for tests; empty
// restores the program's folder.
void setModuleFolder(const QString &folder);
QString moduleFolder();

// Runs the whole check (it shows its own message boxes) and returns true
// when it is over; false, with why in *problem, when it could not be loaded.
bool start(const QString &appName, const QString &currentVersion, QString *problem);

} // namespace UpdateCheck
