#pragma once

#include "launch/desktopplatform.h"

#include <QElapsedTimer>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <mutex>

class QThread;

// Installs itself as the platform for its lifetime and records every start
// and every URL. Process starts can also be passed through to the desktop
// (passThrough), so tests can observe real processes; URLs are never opened
// for real, but passing through they are checked as the desktop's are (a
// missing file fails). A URL is recorded where the desktop would get it: on
// the GUI thread.
class RecordingPlatform : public Platform
{
public:
    struct Call
    {
        enum Kind { Start, StartNative, OpenUrl } kind;
        QString program;
        QStringList arguments;
        QString workingDirectory;
        QUrl url;
        qint64 atMs;               // since the recorder was made
        QThread *thread = nullptr; // the thread that made the call
    };

    explicit RecordingPlatform(bool passThrough = false);
    ~RecordingPlatform() override;

    StartResult startDetached(const QString &program, const QStringList &arguments,
                              const QString &workingDirectory) override;
    StartResult startDetachedNative(const QString &program,
                                    const QString &nativeArguments) override;

    // From now on the desktop has no application for any URL: each is still
    // recorded on the GUI thread, and then fails there as the desktop's
    // would.
    void setNoUrlHandler(bool none) { noUrlHandler = none; }

    QList<Call> calls() const;
    QList<QUrl> urls() const;
    void clear();

protected:
    StartResult acceptsUrl(const QUrl &url) override;
    StartResult openUrlOnGuiThread(const QUrl &url) override;

private:
    void record(Call call);

    bool passThrough;
    std::atomic<bool> noUrlHandler{false};
    DesktopPlatform desktop;
    QElapsedTimer clock;
    // Calls come from the scheduler thread too; a standard mutex keeps
    // ThreadSanitizer able to see the ordering (see SchedulerThread).
    mutable std::mutex mutex;
    QList<Call> recorded;
};
