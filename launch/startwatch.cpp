/*
 * Keeps one process-wide pointer to the current watcher, set by install() and cleared by the
 * destructor; instance() falls back to a built-in watcher that observes nothing.
 */
#include "launch/startwatch.h"

#include <QCoreApplication>

#include <atomic>

namespace {

class BlindWatch final : public StartWatch
{
public:
    QString windowsUnobservable() override
    {
        return QCoreApplication::translate("StartWatch", "nothing here watches windows");
    }
    QHash<quint32, qint64> clientWindows() override { return {}; }
    Network network() override { return Network::Unobservable; }
    QString networkUnobservable() override
    {
        return QCoreApplication::translate("StartWatch", "nothing here watches the network");
    }
};

BlindWatch blind;
std::atomic<StartWatch *> installed{nullptr};

} // namespace

StartWatch::~StartWatch()
{
    StartWatch *self = this;
    // Clears the pointer only while it still names this object, so destroying a replaced watcher
    // leaves its successor installed.
    installed.compare_exchange_strong(self, nullptr);
}

StartWatch &StartWatch::instance()
{
    StartWatch *watch = installed.load();
    return watch ? *watch : blind;
}

void StartWatch::install(StartWatch *watch)
{
    installed.store(watch);
}
