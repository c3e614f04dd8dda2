#pragma once

#include <QGuiApplication>
#include <QString>

// Whether anyone can answer a dialog: Qt's offscreen and minimal platforms
// draw into memory, so a modal box there would wait for good. A one-click
// start from a timer or a login script without a display runs on one of
// them, and must finish on its own.
inline bool nobodyCanAnswerDialogs()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}
