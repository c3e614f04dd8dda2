// Configuration: loadConfig and saveConfig against a plain QDataStream loop
// that reads or writes the same fields into plain structs, at three sizes, to
// show both the overhead and that the cost per item stays flat.
#include "benchmarks.h"

#include <QDataStream>
#include <QFile>
#include <QSaveFile>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

constexpr int sizes[] = {1000, 10000, 100000};

struct PlainItem
{
    QString title;
    QString args;
    qint32 type = 0;
    qint32 method = 0;
    QString location;
    QTime startTime;
};

struct PlainConfig
{
    QList<PlainItem> items;
    qint32 browserType = 0;
    QString browserPath;
    qint32 pauseSec = 0;
};

void readPlain(const QString &path, PlainConfig &config)
{
    config.items.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QDataStream stream(&file);
    qint32 count = 0;
    stream >> count;
    for (qint32 i = 0; i < count; ++i) {
        PlainItem item;
        stream >> item.title >> item.args >> item.type >> item.method >> item.location >>
            item.startTime;
        config.items.append(std::move(item));
    }
    stream >> config.browserType >> config.browserPath >> config.pauseSec;
}

// Through QSaveFile as saveConfig is, so both pay the same for an atomic
// replacement (the flush to disk and the rename) and the ratio shows the
// encoding alone.
void writePlain(const QString &path, const PlainConfig &config)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    QDataStream stream(&file);
    stream << qint32(config.items.size());
    for (const PlainItem &item : config.items)
        stream << item.title << item.args << item.type << item.method << item.location
               << item.startTime;
    stream << config.browserType << config.browserPath << config.pauseSec;
    file.commit();
}

QString perItem(double ms, int count)
{
    return QString::number(ms * 1e6 / count, 'f', 0) + QStringLiteral(" ns/item");
}

} // namespace

namespace Bench {

void configuration(Table &table, const Options &options)
{
    const Sandbox scratch;
    const QString plainPath = scratch.filePath(QStringLiteral("plain.tsdat"));
    QList<double> loadMs;
    QList<double> saveMs;
    QList<double> plainLoadMs;
    QList<double> plainSaveMs;
    QList<Row> perItemRows;

    for (const int size : sizes) {
        progress(QStringLiteral("configuration: %1 items, %2 runs").arg(size).arg(options.runs));
        Configuration config;
        config.launchList = makeItems(size, LaunchMethod::Scheduled);
        config.browserType = BrowserType::Firefox;
        config.browserPath = QStringLiteral("/usr/bin/firefox");
        config.oneClickPauseSec = 2;
        saveConfig(config);

        // Each side then writes the list it has read itself, so both walk
        // memory laid out by the same kind of history.
        PlainConfig read;
        const Pair load = interleave(
            options.runs, [&] { return timeMs([&] { loadConfig(config); }); },
            [&] { return timeMs([&] { readPlain(configFilePath(), read); }); });
        const Pair save = interleave(
            options.runs, [&] { return timeMs([&] { saveConfig(config); }); },
            [&] { return timeMs([&] { writePlain(plainPath, read); }); });

        const QString count = formatCount(size);
        table.addPair(QStringLiteral("loadConfig, %1 items").arg(count), load,
                      QStringLiteral("≤ 1.3×"));
        table.addPair(QStringLiteral("saveConfig, %1 items").arg(count), save,
                      QStringLiteral("≤ 1.3×"));
        perItemRows.append({QStringLiteral("per item at %1: load / save").arg(count),
                            perItem(load.measuredMedian(), size) + QStringLiteral(" / ") +
                                perItem(save.measuredMedian(), size),
                            perItem(load.baselineMedian(), size) + QStringLiteral(" / ") +
                                perItem(save.baselineMedian(), size),
                            QString(), QStringLiteral("flat (linear)"), QString()});
        loadMs.append(load.measuredMedian());
        saveMs.append(save.measuredMedian());
        plainLoadMs.append(load.baselineMedian());
        plainSaveMs.append(save.baselineMedian());
    }
    for (const Row &row : perItemRows)
        table.add(row);
    // Linear means a flat time per item. Saving has a fixed cost besides
    // (opening, the flush to disk, the rename) that outweighs the items of a
    // small list, so its growth is taken from 10,000 items on.
    auto growth = [](const QList<double> &ms, int from) {
        return formatRatio((ms.at(2) / sizes[2]) / (ms.at(from) / sizes[from]));
    };
    table.add({QStringLiteral("time per item, 100,000 items against 1,000 (load) and 10,000 "
                              "(save): load / save"),
               growth(loadMs, 0) + QStringLiteral(" / ") + growth(saveMs, 1),
               growth(plainLoadMs, 0) + QStringLiteral(" / ") + growth(plainSaveMs, 1), QString(),
               QStringLiteral("≈ 1× (linear)"), QString()});
#ifdef __GLIBC__
    // Hands the large lists' memory back, so the figures after these are
    // taken in a process of ordinary size.
    malloc_trim(0);
#endif
}

} // namespace Bench
