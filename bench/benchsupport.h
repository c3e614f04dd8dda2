#pragma once

#include "app/config.h"
#include "support/sandbox.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <functional>

// What every benchmark shares: a clock, medians of interleaved runs, the
// result table and the lists they run on. Each works in a Sandbox of the
// tests' support, so that none reads or writes a real settings.tsdat.
namespace Bench {

struct Options
{
    // Samples per figure; each figure and its baseline get as many.
    int runs = 9;
};

// Milliseconds on a monotonic clock.
double nowMs();
double timeMs(const std::function<void()> &work);

double median(QList<double> samples);

// A figure and its baseline, sampled alternately (A, B, B, A, A, B, ...) so
// that both see the same state of a noisy machine.
struct Pair
{
    QList<double> measured;
    QList<double> baseline;

    double measuredMedian() const { return median(measured); }
    double baselineMedian() const { return median(baseline); }
    double ratio() const;
};

// Runs one unmeasured pair first to warm caches, then as many pairs as
// asked for; each function returns its own sample.
Pair interleave(int runs, const std::function<double()> &measured,
                const std::function<double()> &baseline);

struct Row
{
    QString figure;
    QString measured;
    QString baseline;
    QString ratio;
    QString goal;
    QString runs;
};

// The printed result, a Markdown table.
class Table
{
public:
    void add(const Row &row) { rows.append(row); }
    // One row for a pair measured in milliseconds.
    void addPair(const QString &figure, const Pair &pair, const QString &goal);
    QString markdown() const;

private:
    QList<Row> rows;
};

QString formatMs(double ms);
QString formatRatio(double ratio);
QString formatCount(int count);

// Prints progress to stderr; the table alone goes to stdout.
void progress(const QString &text);

// A start time as far from the current time as a day allows, spread over the
// minutes of that hour, so that nothing in a benchmark becomes due.
QTime farFromNow(int index);

// A realistic list of count items with distinct titles and locations.
QList<LaunchItem> makeItems(int count, LaunchMethod method);

// The program started with "-oneclick" and the bare window both quit on a
// timer this long after start-up; it is taken off their times.
constexpr double QuitTimerMs = 250;

// One run of a program as a separate process.
struct ProcessRun
{
    double ms = 0;      // from the spawn to the end
    double peakMiB = 0; // the child's own peak, from wait4
    double cpuMs = 0;   // the child's user and system time, from wait4
    bool ok = false;    // ended with exit code 0
};

// Starts program in dir with its output discarded and waits for it.
ProcessRun runProcess(const QString &program, const QStringList &arguments, const QString &dir);

// Writes a list of count scheduled items, with a browser chosen so that no
// first-run notice waits for an answer, to path.
void writeScheduledList(const QString &path, int count);

} // namespace Bench
