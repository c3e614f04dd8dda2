#pragma once

#include "app/config.h"

// The lists the crash saver writes: list k holds k items, each one fully
// determined by its position, so a reader can tell exactly which list a file
// holds and whether it holds all of it.
inline QList<LaunchItem> savedList(int count)
{
    QList<LaunchItem> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        list.append(LaunchItem(QStringLiteral("Item %1 \u00e9\u2603").arg(i),
                               QStringLiteral("/opt/programs/tool-%1").arg(i),
                               static_cast<ItemType>(1 + i % 4),
                               static_cast<LaunchMethod>(1 + i % 2),
                               QStringLiteral("--run %1").arg(i).repeated(1 + i % 7),
                               QTime::fromMSecsSinceStartOfDay((i * 7919) % 86400000)));
    }
    return list;
}

inline Configuration savedConfig(int count)
{
    Configuration config;
    config.launchList = savedList(count);
    config.browserType = BrowserType::Firefox;
    config.browserPath = QStringLiteral("/usr/bin/firefox-%1").arg(count);
    config.oneClickPauseSec = count;
    return config;
}
