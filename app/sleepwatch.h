#pragma once

#include <QObject>

// Tells when the machine has resumed from sleep, as logind announces it on
// the system bus. The bus is reached from a thread of its own: connecting
// waits for the bus to answer, and the window must not.
class SleepWatch : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~SleepWatch() override;

    // Connects in the background; resumed() follows each resume from then
    // on. Without a system bus or logind, nothing is ever told.
    void start();

signals:
    void resumed();
    // The watch is in place (or could not be put in place): what a test
    // waits for before it makes the machine sleep.
    void ready(bool watching);

private slots:
    void prepareForSleep(bool sleeping);

private:
    class QThread *connecting = nullptr;
};
