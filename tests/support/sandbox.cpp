#include "support/sandbox.h"

#include "app/config.h"
#include "launch/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {
QString canonical(const QString &path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? path : resolved;
}
} // namespace

Sandbox::Sandbox()
{
    // The scheduler keeps the last starts of a list in the user's state
    // folder; each test keeps its own, and never the user's.
    qputenv("XDG_STATE_HOME", QFile::encodeName(filePath(QStringLiteral(".state"))));
    addHook(
        QStringLiteral("a platform installed with Platform::install()"),
        [] {
            Platform *current = &Platform::instance();
            Platform::install(nullptr);
            const bool installed = current != &Platform::instance();
            Platform::install(current);
            return installed;
        },
        [] { Platform::install(nullptr); });
    addHook(
        QStringLiteral("overrideSystemFacilities()"),
        [] {
            const SystemFacilities *current = &systemFacilities();
            overrideSystemFacilities(nullptr);
            const bool overridden = current != &systemFacilities();
            overrideSystemFacilities(overridden ? current : nullptr);
            return overridden;
        },
        [] { overrideSystemFacilities(nullptr); });
}

Sandbox::~Sandbox() = default;

void Sandbox::addHook(const QString &name, std::function<bool()> isSet, std::function<void()> reset)
{
    reset();
    hooks.append({name, std::move(isSet), std::move(reset)});
}

bool Sandbox::verifyAndReset()
{
    QStringList problems;
    for (const Hook &hook : std::as_const(hooks)) {
        if (hook.isSet())
            problems.append(QStringLiteral("the test left %1 set").arg(hook.name));
        hook.reset();
    }
    const QString current = QDir::currentPath();
    if (canonical(current) != canonical(path())) {
        problems.append(QStringLiteral("the test left the working directory at %1 instead of "
                                       "the sandbox %2")
                            .arg(current, path()));
        QDir::setCurrent(path());
    }
    if (problems.isEmpty())
        return true;
    // One failure per test function is all QtTest reports.
    QTest::qFail(qPrintable(problems.join(QStringLiteral("; "))), __FILE__, __LINE__);
    return false;
}

SandboxTestCase::SandboxTestCase() = default;
SandboxTestCase::~SandboxTestCase() = default;

void SandboxTestCase::init()
{
    // A cleanup() that stopped early leaves its sandbox; it must give the
    // working directory back before the next one takes it.
    sandbox.reset();
    sandbox = makeSandbox();
}

void SandboxTestCase::cleanup()
{
    if (sandbox)
        sandbox->verifyAndReset();
    sandbox.reset();
}

std::unique_ptr<Sandbox> SandboxTestCase::makeSandbox() const
{
    return std::make_unique<Sandbox>();
}
