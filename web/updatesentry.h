#pragma once

#include <QString>
#include <QUrl>

// The one function of the update-check module, looked up by this name when
// the program loads it (app/updatecheck.h). The number changes with the
// arguments, so a module of another build is refused rather than called
// wrongly.
#define TESSALDRIN_UPDATES_ENTRY "tessaldrin_check_for_updates_v1"

// Opens url on the desktop, as the program does (its Platform, which the
// module does not have a copy of).
using UpdatesUrlOpener = void (*)(const QUrl &url);

using UpdateCheckEntry = void (*)(const QUrl &serverBase, const QString &appName,
                                  const QString &currentVersion, UpdatesUrlOpener openUrl);

// Runs the whole update check with its message boxes; returns when it is
// over. serverBase: the update server, or empty for the one the check is
// set to (the build's unless a test changed it).
extern "C" Q_DECL_EXPORT void tessaldrin_check_for_updates_v1(const QUrl &serverBase,
                                                              const QString &appName,
                                                              const QString &currentVersion,
                                                              UpdatesUrlOpener openUrl);
