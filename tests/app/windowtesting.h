#pragma once

#include "app/config.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class MainWindow;
class QTcpServer;
class QWidget;
class ScopedWorkingDirectory;

// Helpers shared by the tests that drive the real main window.
namespace WindowTesting {

// A manual item titled name whose location is "/opt/" + name.
LaunchItem manual(const QString &name, ItemType type = ItemType::Program);

// Writes settings.tsdat of the working directory with these contents, then
// clears AppConfig so that whatever reads the file next starts from it.
void storeConfiguration(const QList<LaunchItem> &items, BrowserType browser = BrowserType::Firefox,
                        const QString &browserPath = QString(), qint32 pauseSec = 0);
// The bytes the configuration writer makes of the current AppConfig.
QByteArray configurationBytes();
// settings.tsdat as read back by the configuration reader, leaving AppConfig
// as it was.
Configuration storedConfiguration();
QStringList titlesOf(const QList<LaunchItem> &items);

// Runs the application's event loop, as main() does, with action called
// from inside it; returns the loop's exit code, or -2 when nothing ended the
// loop within timeoutMs.
int execUntilExit(const std::function<void()> &action, int timeoutMs = 30000);

} // namespace WindowTesting

// Base of the test classes that build the real main window: each test runs
// in a fresh working directory and leaves no window and no settings behind.
class WindowTestCase : public QObject
{
    Q_OBJECT

public:
    WindowTestCase();
    ~WindowTestCase() override;

protected slots:
    void initTestCase();
    void init();
    void cleanup();

protected:
    std::unique_ptr<ScopedWorkingDirectory> workDir;
    std::unique_ptr<MainWindow> window;
};

// Looks at the moment of every notifyItemListUpdate(): what settings.tsdat
// holds (titles) and what the tray tool tip says, to see the order of save,
// signal and title update.
class ListUpdateWatch : public QObject
{
    Q_OBJECT

public:
    explicit ListUpdateWatch(MainWindow *window);

    QList<QStringList> storedTitles;
    QStringList toolTips;
};

// Watches for modal widgets while it lives: records each one and hands it to
// the handler, or dismisses it (OK where there is one, else reject) when there
// is no handler or the handler leaves it open.
class ModalWatcher : public QObject
{
    Q_OBJECT

public:
    struct Seen
    {
        QString className;
        QString title;
        QString text;           // message boxes only
        QStringList buttons;    // message boxes only: the standard buttons' texts
        bool mainWindowVisible; // whether a main window was showing at the time
    };
    using Handler = std::function<void(QWidget *modal)>;

    explicit ModalWatcher(Handler handler = Handler());

    QList<Seen> seen;
    QStringList classNames() const;

    static void dismiss(QWidget *modal);

private:
    void poll();

    Handler handler;
    QPointer<QWidget> current;
    QTimer timer;
};

// Answers every request on 127.0.0.1 with one canned response and records
// the request lines.
class CannedHttpServer : public QObject
{
    Q_OBJECT

public:
    explicit CannedHttpServer(QByteArray response);
    ~CannedHttpServer() override;

    QUrl url() const;
    QStringList requestLines;
    // Called as each request arrives, before the response goes out.
    std::function<void(const QString &requestLine)> onRequest;

private:
    QTcpServer *server;
    QByteArray response;
};
