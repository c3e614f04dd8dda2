#pragma once

#include "launch/platform.h"
#include "support/testsupport.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// Where every test case runs: a fresh temporary working directory made the
// current one, the configuration reset and every process-wide hook of the
// program in its default state. verifyAndReset() (from cleanup()) fails the
// test that left a hook set or the working directory changed, naming what
// it found, and puts everything back regardless, so one careless test cannot
// leak into the next.
class Sandbox
{
public:
    Sandbox();
    virtual ~Sandbox();
    Sandbox(const Sandbox &) = delete;
    Sandbox &operator=(const Sandbox &) = delete;

    QString path() const { return workingDirectory.path(); }
    QString filePath(const QString &name) const { return workingDirectory.filePath(name); }

    // Fails the running test, naming each hook still set and a working
    // directory other than the sandbox, then resets all of them and the
    // configuration. True when there was nothing to report.
    bool verifyAndReset();

protected:
    // A hook whose state outlives the test that set it: isSet tells whether
    // it differs from the default, reset restores the default. Resets it
    // at once, so the test starts from the default.
    void addHook(const QString &name, std::function<bool()> isSet, std::function<void()> reset);

private:
    struct Hook
    {
        QString name;
        std::function<bool()> isSet;
        std::function<void()> reset;
    };

    ScopedWorkingDirectory workingDirectory;
    QList<Hook> hooks;
};

// Puts facilities (not owned; nullptr: none) in place of the running
// system's table for as long as it lives.
class ScopedFacilities
{
public:
    explicit ScopedFacilities(const SystemFacilities *facilities)
    {
        overrideSystemFacilities(facilities);
    }
    ~ScopedFacilities() { overrideSystemFacilities(nullptr); }
    ScopedFacilities(const ScopedFacilities &) = delete;
    ScopedFacilities &operator=(const ScopedFacilities &) = delete;
};

// Installs platform (not owned) as the instance for as long as it lives, so
// that a test reaches the real desktop only where it says so; the one that
// refuses everything comes back afterwards.
class InstalledPlatform
{
public:
    explicit InstalledPlatform(Platform &platform) { Platform::install(&platform); }
    ~InstalledPlatform() { Platform::install(nullptr); }
    InstalledPlatform(const InstalledPlatform &) = delete;
    InstalledPlatform &operator=(const InstalledPlatform &) = delete;
};

// Base of test classes whose every test function runs in a Sandbox. A class
// with an init() or cleanup() of its own calls these from it: init() first,
// cleanup() last, after it has dropped what it owns (a platform installed, a
// window that set a hook).
class SandboxTestCase : public QObject
{
    Q_OBJECT

public:
    SandboxTestCase();
    ~SandboxTestCase() override;

protected slots:
    void init();
    void cleanup();

protected:
    virtual std::unique_ptr<Sandbox> makeSandbox() const;

    std::unique_ptr<Sandbox> sandbox;
};
