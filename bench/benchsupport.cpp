/*
 * Runs the measuring, test data and output shared by the benchmarks. A benchmark passes two
 * sampling functions to interleave, which collects their results in a Pair; Table turns that
 * pair's medians and ratio into one row of text, and markdown joins the rows at the end. Samples
 * come from timeMs for work inside this process or from runProcess for a separate program, both on
 * the clock of nowMs. The item lists are computed from the index alone, apart from start times,
 * which hang on the hour of the first request.
 */
#include "benchsupport.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

// Passed on to posix_spawn, so a variable set with qputenv before a run reaches the child.
extern char **environ;

namespace Bench {

double nowMs()
{
    using namespace std::chrono;
    // The clock's starting point is arbitrary, so only the difference between two readings means
    // anything.
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

double timeMs(const std::function<void()> &work)
{
    const double start = nowMs();
    work();
    return nowMs() - start;
}

// Taken by value, so sorting leaves the caller's samples in the order they were measured. For 4,
// 1, 3, 2 the middle index is 2 and the result is (2 + 3) / 2 = 2.5; no samples give 0.
double median(QList<double> samples)
{
    if (samples.isEmpty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const qsizetype middle = samples.size() / 2;
    if (samples.size() % 2)
        return samples.at(middle);
    return (samples.at(middle - 1) + samples.at(middle)) / 2;
}

double Pair::ratio() const
{
    const double base = baselineMedian();
    // The baseline can fall to zero or below when a fixed time has been subtracted from its
    // samples; the ratio is then 0 instead of a division.
    return base > 0 ? measuredMedian() / base : 0;
}

Pair interleave(int runs, const std::function<double()> &measured,
                const std::function<double()> &baseline)
{
    // These results are dropped, but the functions do run once more than runs says, so one that
    // keeps records of its own ends up with an extra first entry.
    measured();
    baseline();
    Pair pair;
    for (int i = 0; i < runs; ++i) {
        // Which goes first alternates, so whatever one run leaves behind
        // (processes still ending, memory to hand back) weighs on both.
        if (i % 2 == 0) {
            pair.measured.append(measured());
            pair.baseline.append(baseline());
        } else {
            pair.baseline.append(baseline());
            pair.measured.append(measured());
        }
    }
    return pair;
}

void Table::addPair(const QString &figure, const Pair &pair, const QString &goal)
{
    add({figure, formatMs(pair.measuredMedian()), formatMs(pair.baselineMedian()),
         formatRatio(pair.ratio()), goal, QString::number(pair.measured.size())});
}

QString Table::markdown() const
{
    // The order here must match the cells built from each row below.
    const QStringList header{QStringLiteral("figure"),
                             QStringLiteral("measured (median)"),
                             QStringLiteral("baseline (median)"),
                             QStringLiteral("ratio"),
                             QStringLiteral("goal"),
                             QStringLiteral("runs")};
    auto line = [](const QStringList &cells) {
        return QStringLiteral("| ") + cells.join(QStringLiteral(" | ")) + QStringLiteral(" |\n");
    };
    QString text = line(header);
    text += QStringLiteral("|---|---:|---:|---:|---|---:|\n");
    for (const Row &row : rows)
        text += line({row.figure, row.measured, row.baseline, row.ratio, row.goal, row.runs});
    return text;
}

QString formatMs(double ms)
{
    if (ms >= 100)
        return QString::number(ms, 'f', 0) + QStringLiteral(" ms");
    if (ms >= 10)
        return QString::number(ms, 'f', 1) + QStringLiteral(" ms");
    if (ms >= 1)
        return QString::number(ms, 'f', 2) + QStringLiteral(" ms");
    // Below 0.1 ms one decimal is kept: 0.25 becomes 250 µs, 0.0123 becomes 12.3 µs.
    return QString::number(ms * 1000, 'f', ms >= 0.1 ? 0 : 1) + QStringLiteral(" µs");
}

QString formatRatio(double ratio)
{
    return QString::number(ratio, 'f', 2) + QStringLiteral("×");
}

QString formatCount(int count)
{
    // A fixed locale keeps the separators the same on every machine: 10000 gives 10,000.
    QLocale english(QLocale::English);
    return english.toString(count);
}

void progress(const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::fflush(stderr);
}

QTime farFromNow(int index)
{
    // Read once: the clock is slow to read, and half a day away stays far
    // for the few minutes the benchmarks run.
    static const int farHour = (QTime::currentTime().hour() + 12) % 24;
    // Minutes repeat after sixty items, so index 61 shares minute 1 with index 1.
    return QTime(farHour, index % 60);
}

QList<LaunchItem> makeItems(int count, LaunchMethod method)
{
    static const ItemType types[] = {ItemType::Program, ItemType::File, ItemType::Command,
                                     ItemType::Website};
    QList<LaunchItem> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Padding keeps the texts equally long up to 999999: item 7 becomes 000007.
        const QString number = QString::number(i).rightJustified(6, u'0');
        const ItemType type = types[i % 4];
        QString location;
        QString args;
        switch (type) {
        case ItemType::Program:
            location = QStringLiteral("/opt/tools/bin/tool-") + number;
            args = QStringLiteral("--profile work --item ") + number;
            break;
        case ItemType::File:
            location =
                QStringLiteral("/home/user/Documents/report-") + number + QStringLiteral(".odt");
            break;
        case ItemType::Command:
            location = QStringLiteral("backup --quiet /srv/data/") + number;
            break;
        case ItemType::Website:
            location = QStringLiteral("https://www.example.org/pages/") + number;
            break;
        }
        // Other launch methods get a null time.
        const QTime start = method == LaunchMethod::Scheduled ? farFromNow(i) : QTime();
        items.append(
            LaunchItem(QStringLiteral("Entry ") + number, location, type, method, args, start));
    }
    return items;
}

ProcessRun runProcess(const QString &program, const QStringList &arguments, const QString &dir)
{
    const QByteArray path = QFile::encodeName(program);
    const QByteArray where = QFile::encodeName(dir);
    // Owns the bytes that argv points into, so it must stay alive and unchanged until the spawn.
    QList<QByteArray> encoded{path};
    for (const QString &argument : arguments)
        encoded.append(argument.toLocal8Bit());
    QList<char *> argv;
    for (QByteArray &argument : encoded)
        argv.append(argument.data());
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.append(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, where.constData());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    ProcessRun run;
    pid_t pid = 0;
    const double start = nowMs();
    // Returns an error number and does no PATH search. After a failure the caller gets the
    // untouched ProcessRun, with ok false and zero times.
    const int spawned =
        posix_spawn(&pid, path.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;

    int status = 0;
    rusage usage{};
    // A signal may interrupt the wait; it is then repeated, so the child is still reaped and its
    // usage filled in.
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.ms = nowMs() - start;
    // Linux reports the peak in KiB, so 51200 becomes 50 MiB.
    run.peakMiB = usage.ru_maxrss / 1024.0;
    run.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
                (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
    // A child killed by a signal has no exit code, hence the check of WIFEXITED first.
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

void writeScheduledList(const QString &path, int count)
{
    Configuration config;
    config.launchList = makeItems(count, LaunchMethod::Scheduled);
    config.browserType = BrowserType::Firefox;
    config.browserPath = QStringLiteral("/usr/bin/firefox");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        // Declared after file, the stream is destroyed first; the file's destructor then flushes
        // and closes it.
        QDataStream stream(&file);
        writeConfig(stream, config);
    }
}

} // namespace Bench
