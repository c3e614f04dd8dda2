#pragma once

#include "support/sandbox.h"

// The Sandbox with the hooks of the user interface as well: the update
// check run in the test's process (not the module), its server, limits and
// stall interval, and where the settings dialog looks for browsers.
class UiSandbox : public Sandbox
{
public:
    UiSandbox();
};

// Base of test classes of the user interface; see SandboxTestCase. Loads
// the resources (the forms' icons) and keeps file dialogs Qt's own, so that
// tests can answer them.
class UiTestCase : public SandboxTestCase
{
    Q_OBJECT

protected slots:
    void initTestCase();

protected:
    std::unique_ptr<Sandbox> makeSandbox() const override;
};
