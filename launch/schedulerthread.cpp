#include "launch/schedulerthread.h"

// Placeholder until the scheduler lands.
SchedulerThread::SchedulerThread(QObject *parent)
    : QThread(parent)
{}
SchedulerThread::~SchedulerThread()
{
    requestStop();
    wait();
}
void SchedulerThread::setClock(Clock c)
{
    clock = std::move(c);
}
void SchedulerThread::setPassInterval(int ms)
{
    passIntervalMs = ms;
}
void SchedulerThread::setLauncher(Launcher l)
{
    launcher = std::move(l);
}
void SchedulerThread::requestStop() {}
void SchedulerThread::runOneClick() {}
void SchedulerThread::updateSchedule() {}
void SchedulerThread::run() {}
bool SchedulerThread::matchesNow(const LaunchItem &) const
{
    return false;
}
