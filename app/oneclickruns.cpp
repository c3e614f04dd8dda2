#include "app/oneclickruns.h"

#include <QCoreApplication>
#include <QTimer>

OneClickRuns::OneClickRuns(std::function<bool()> oneRun, QObject *parent)
    : QObject(parent)
    , run(std::move(oneRun))
{}

bool OneClickRuns::runNow()
{
    if (running)
        return false;
    runAll();
    return true;
}

void OneClickRuns::startOneClickStart()
{
    quitTimer = new QTimer(this);
    quitTimer->setSingleShot(true);
    quitTimer->setInterval(250);
    // A coarse timer may fire up to 5 % early or late, wherever it lines up
    // with others: the start would end anywhere from 237 to 263 ms after its
    // run, a spread near the start-up's own length, which hid what start-up
    // costs.
    quitTimer->setTimerType(Qt::PreciseTimer);
    // Not QCoreApplication::quit(): in Qt 6 that first closes every window,
    // and closing the window saves, which a one-click start must not do.
    connect(quitTimer, &QTimer::timeout, this, [this] {
        emit ending();
        QCoreApplication::exit(failed ? 1 : 0);
    });
    runAll();
}

bool OneClickRuns::handOver()
{
    if (!isOneClickStart())
        return runNow();
    if (running)
        ++queued;
    else
        runAll();
    return true;
}

bool OneClickRuns::stop()
{
    if (!running)
        return false;
    queued = 0;
    emit stopRequested();
    return true;
}

void OneClickRuns::runAll()
{
    running = true;
    // The program must not end in the middle of a run.
    if (quitTimer)
        quitTimer->stop();
    bool goOn = run();
    for (; queued > 0 && goOn; --queued)
        goOn = run();
    queued = 0;
    running = false;
    if (quitTimer && goOn)
        quitTimer->start();
}
