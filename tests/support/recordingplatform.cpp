/*
 * Starts and opened URLs are recorded first and answered second, so a call is listed even when it
 * then fails. Starts are answered by the desktop member when passThrough is set and by a default
 * StartResult otherwise. Calls may arrive while a test reads, so the list is touched only under
 * the mutex and readers get copies.
 */
#include "support/recordingplatform.h"

#include <QThread>

RecordingPlatform::RecordingPlatform(bool passStartsThrough)
    : passThrough(passStartsThrough)
{
    // Started before the install, so a call that arrives through Platform finds a running clock.
    clock.start();
    Platform::install(this);
}

RecordingPlatform::~RecordingPlatform()
{
    Platform::install(nullptr);
}

StartResult RecordingPlatform::startDetached(const QString &program, const QStringList &arguments,
                                             const QString &workingDirectory)
{
    record({Call::Start, program, arguments, workingDirectory, QUrl(), 0});
    return passThrough ? desktop.startDetached(program, arguments, workingDirectory)
                       : StartResult();
}

StartResult RecordingPlatform::startDetachedNative(const QString &program,
                                                   const QString &nativeArguments)
{
    record({Call::StartNative, program, QStringList{nativeArguments}, QString(), QUrl(), 0});
    return passThrough ? desktop.startDetachedNative(program, nativeArguments) : StartResult();
}

StartResult RecordingPlatform::acceptsUrl(const QUrl &url)
{
    return passThrough ? Platform::acceptsUrl(url) : StartResult();
}

StartResult RecordingPlatform::openUrlOnGuiThread(const QUrl &url)
{
    record({Call::OpenUrl, QString(), QStringList(), QString(), url, 0});
    if (noUrlHandler)
        return StartResult::failed(StartError::NoHandler, url.toDisplayString());
    return {};
}

QList<RecordingPlatform::Call> RecordingPlatform::calls() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return recorded;
}

QList<QUrl> RecordingPlatform::urls() const
{
    QList<QUrl> result;
    // calls() locks and returns a copy; holding the mutex here as well would deadlock, as
    // std::mutex is not recursive.
    for (const Call &call : calls()) {
        if (call.kind == Call::OpenUrl)
            result.append(call.url);
    }
    return result;
}

void RecordingPlatform::clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    recorded.clear();
}

void RecordingPlatform::record(Call call)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Stamped under the lock, so the entries stand in the order of their times; this replaces the
    // 0 the callers pass.
    call.atMs = clock.elapsed();
    call.thread = QThread::currentThread();
    recorded.append(std::move(call));
}
