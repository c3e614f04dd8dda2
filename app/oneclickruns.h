#pragma once

#include <QObject>

#include <functional>

class QTimer;

// Every one-click run of the program, and the life of a "-oneclick" start.
// A run waits in local event loops during its pauses, so a run asked for
// meanwhile (the button, the tray entry, a later start handing its run over)
// would otherwise run inside it and start every item twice. So only one run
// happens at a time: a run asked for while one is running is refused (the
// button and the tray entry stop it instead); in a one-click start a run
// handed over meanwhile comes after the current one, and the program ends
// once its runs are over.
//
// Stopping ends the run under way after its current item and drops every
// run queued behind it: whoever stops wants nothing more started. A run
// handed over after the stop is a new request and is carried out as one.
class OneClickRuns : public QObject
{
    Q_OBJECT

public:
    // run: one run of the list; false when the program began to exit during
    // it, which ends every run still to come.
    explicit OneClickRuns(std::function<bool()> run, QObject *parent = nullptr);

    bool isRunning() const { return running; }
    bool isOneClickStart() const { return quitTimer != nullptr; }

    // A run asked for in the window: refused (false) while a run is in
    // progress.
    bool runNow();
    // Makes this program a one-click start: runs its own run now and ends
    // the program a moment after its last run, a moment in which a later
    // one-click start can still hand its run over.
    void startOneClickStart();
    // A one-click run a later start handed over: in a one-click start one
    // more run after the current one; otherwise as runNow().
    bool handOver();
    // Drops the queued runs and asks the one under way to stop; false when
    // none is running. The run itself is stopped through stopRequested().
    bool stop();
    // Something a run was to start did not start: a one-click start then
    // ends with exit code 1, so a timer or script that ran it can tell.
    void noteFailure() { failed = true; }

signals:
    // A one-click start is about to end: nothing handed to it from now on
    // would be carried out.
    void ending();
    // The run under way should start nothing more.
    void stopRequested();

private:
    // Runs now, then those queued meanwhile.
    void runAll();

    std::function<bool()> run;
    // Only in a one-click start: ends it once its runs are over.
    QTimer *quitTimer = nullptr;
    bool running = false;
    bool failed = false;
    int queued = 0;
};
