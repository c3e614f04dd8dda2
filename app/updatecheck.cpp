#include "app/updatecheck.h"

#include "app/listtrust.h"
#include "launch/platform.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

namespace {

UpdateCheck::Entry registered = nullptr;
QString configuredFolder;
// Once loaded, the module stays for the rest of the run: the check's message
// boxes and objects come from it.
UpdateCheck::Entry loaded = nullptr;

void openOnDesktop(const QUrl &url)
{
    Platform::instance().openUrl(url);
}

UpdateCheck::Entry loadModule(QString *problem)
{
    const QString path = UpdateCheck::modulePath();
    if (!QFileInfo::exists(path)) {
        *problem = QCoreApplication::translate("UpdateCheck", "%1 is missing.").arg(path);
        return nullptr;
    }
    // Code that other users could have changed would run as this user.
    const TrustVerdict verdict = checkTrust(path);
    if (!verdict.trusted) {
        *problem = verdict.message();
        return nullptr;
    }
    QLibrary module(path);
    if (!module.load()) {
        *problem = module.errorString();
        return nullptr;
    }
    const auto entry =
        reinterpret_cast<UpdateCheck::Entry>(module.resolve(TESSALDRIN_UPDATES_ENTRY));
    if (!entry) {
        *problem =
            QCoreApplication::translate("UpdateCheck", "%1 is not this version's update check.")
                .arg(path);
        // Nothing of it has run: it may go again.
        module.unload();
        return nullptr;
    }
    return entry;
}

} // namespace

namespace UpdateCheck {

void setEntry(Entry entry)
{
    registered = entry;
}

Entry registeredEntry()
{
    return registered;
}

void setModuleFolder(const QString &folder)
{
    configuredFolder = folder;
}

QString moduleFolder()
{
    return configuredFolder.isEmpty() ? QCoreApplication::applicationDirPath() : configuredFolder;
}

QString modulePath()
{
    return moduleFolder() + QStringLiteral("/tessaldrin-updates.so");
}

bool start(const QString &appName, const QString &currentVersion, QString *problem)
{
    Entry entry = registered ? registered : loaded;
    if (!entry) {
        QString why;
        entry = loaded = loadModule(&why);
        if (!entry) {
            if (problem)
                *problem = why;
            return false;
        }
    }
    entry(QUrl(), appName, currentVersion, &openOnDesktop);
    return true;
}

} // namespace UpdateCheck
