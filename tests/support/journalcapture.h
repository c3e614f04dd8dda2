#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <mutex>

// Collects what the launch journal writes while it lives.
class JournalCapture
{
public:
    struct Line
    {
        QtMsgType type;
        QString text;
    };

    JournalCapture()
    {
        current = this;
        previous = qInstallMessageHandler(&JournalCapture::handle);
    }
    ~JournalCapture()
    {
        qInstallMessageHandler(previous);
        current = nullptr;
    }

    QList<Line> lines() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return recorded;
    }

    // How many lines hold text.
    int linesWith(const QString &text) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        int count = 0;
        for (const Line &line : recorded)
            count += line.text.contains(text) ? 1 : 0;
        return count;
    }

private:
    // Lines come from other threads too; a standard mutex keeps
    // ThreadSanitizer able to see the ordering.
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        JournalCapture *capture = current.load();
        if (capture && context.category && qstrcmp(context.category, "tessaldrin.launch") == 0) {
            std::lock_guard<std::mutex> lock(capture->mutex);
            capture->recorded.append({type, text});
        } else if (capture && capture->previous) {
            capture->previous(type, context, text);
        }
    }

    static inline std::atomic<JournalCapture *> current{nullptr};
    QtMessageHandler previous = nullptr;
    mutable std::mutex mutex;
    QList<Line> recorded;
};
