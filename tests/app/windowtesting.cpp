/*
 * Gives the window tests their fixture and helpers: stored lists to start from, a reader for what
 * was saved, and an event loop that ends with the program's exit. Three watchers work while a test
 * is busy elsewhere: one notes the stored titles at each list update, one answers modal dialogs,
 * and one is a local web server with a fixed answer. All three depend on a running event loop.
 */
#include "windowtesting.h"

#include "app/mainwindow.h"
#include "support/testsupport.h"
#include "web/quellmarkupdater.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDataStream>
#include <QDialog>
#include <QFile>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace WindowTesting {

// manual("first") gives an item titled "first" at /opt/first.
LaunchItem manual(const QString &name, ItemType type)
{
    return LaunchItem(name, QStringLiteral("/opt/") + name, type, LaunchMethod::Manual, QString(),
                      QTime());
}

void storeConfiguration(const QList<LaunchItem> &items, BrowserType browser,
                        const QString &browserPath, qint32 pauseSec)
{
    // Fields not set here keep the defaults of Configuration.
    Configuration config;
    config.launchList = items;
    config.browserType = browser;
    config.browserPath = browserPath;
    config.oneClickPauseSec = pauseSec;
    saveConfigTo(configFilePath(), config);
}

QByteArray configurationBytes()
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // Covers the configuration in memory; storedConfiguration() reads the one in the file.
    writeConfig(stream, AppConfig);
    return bytes;
}

Configuration storedConfiguration()
{
    QFile file(configFilePath());
    file.open(QIODevice::ReadOnly);
    QDataStream stream(&file);
    Configuration stored;
    readConfig(stream, stored);
    return stored;
}

QStringList titlesOf(const QList<LaunchItem> &items)
{
    QStringList titles;
    for (const LaunchItem &item : items)
        titles.append(item.title);
    return titles;
}

int execUntilExit(const std::function<void()> &action, int timeoutMs)
{
    // QCoreApplication::exit() marks the thread as quitting until exec()
    // returns, so a window that exits must do it inside exec(), or every
    // later event loop of the test would end at once.
    QTimer guard;
    guard.setSingleShot(true);
    // -2 sets a timeout apart from an ordinary exit with 0.
    QObject::connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(-2); });
    guard.start(timeoutMs);
    // A zero timer fires only once exec() is running, so the action's exit() ends that loop.
    QTimer::singleShot(0, qApp, action);
    return QCoreApplication::exec();
}

} // namespace WindowTesting

WindowTestCase::WindowTestCase() = default;
// Defined here, where MainWindow is a complete type, as deleting the window requires.
WindowTestCase::~WindowTestCase() = default;

void WindowTestCase::initTestCase()
{
    TestSupport::initResources();
}

void WindowTestCase::init()
{
    workDir = std::make_unique<ScopedWorkingDirectory>();
}

void WindowTestCase::cleanup()
{
    // The window goes first, while the configuration and working directory it was opened with
    // still exist.
    window.reset();
    QuellmarkUpdater::setServerUrl(QUrl());
    resetConfig();
    workDir.reset();
}

ListUpdateWatch::ListUpdateWatch(MainWindow *window)
{
    // Looked up once, so the window must have its tray icon before the watch is made.
    auto *tray = window->findChild<QSystemTrayIcon *>();
    connect(window, &MainWindow::notifyItemListUpdate, this, [this, tray] {
        storedTitles.append(
            WindowTesting::titlesOf(WindowTesting::storedConfiguration().launchList));
        toolTips.append(tray->toolTip());
    });
}

ModalWatcher::ModalWatcher(Handler handler)
    : handler(std::move(handler))
{
    connect(&timer, &QTimer::timeout, this, &ModalWatcher::poll);
    // Timers also fire in the loop a dialog's exec() runs, so a test blocked there still gets its
    // dialog answered.
    timer.start(10);
}

QStringList ModalWatcher::classNames() const
{
    QStringList names;
    for (const Seen &s : seen)
        names.append(s.className);
    return names;
}

void ModalWatcher::dismiss(QWidget *modal)
{
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        // OK is clicked so that the caller of the box gets that answer; other dialogs are
        // rejected.
        if (QAbstractButton *ok = box->button(QMessageBox::Ok)) {
            ok->click();
            return;
        }
    }
    if (auto *dialog = qobject_cast<QDialog *>(modal))
        dialog->reject();
    else
        modal->close();
}

void ModalWatcher::poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal)
        return;
    if (modal == current) {
        // The handler left it open (a dialog refusing its input, say).
        dismiss(modal);
        return;
    }
    // Set before the handler runs, so the next poll knows this dialog as already handled.
    current = modal;

    Seen s{
        QString::fromLatin1(modal->metaObject()->className()), modal->windowTitle(), {}, {}, false};
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        s.text = box->text();
        for (QAbstractButton *button : box->buttons())
            s.buttons.append(button->text());
    }
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (qobject_cast<MainWindow *>(top) && top->isVisible())
            s.mainWindowVisible = true;
    }
    // Noted before the handler, which may close the dialog.
    seen.append(s);

    if (handler)
        handler(modal);
    else
        dismiss(modal);
}

CannedHttpServer::CannedHttpServer(QByteArray response)
    : server(new QTcpServer(this))
    , response(std::move(response))
{
    // Port 0 lets the system pick a free one; url() tells which.
    server->listen(QHostAddress::LocalHost, 0);
    connect(server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = server->nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                if (!socket->property("head").toByteArray().isEmpty())
                    return;
                // peek() leaves the bytes in place, so a head arriving in two parts is seen whole
                // the second time.
                QByteArray head = socket->peek(64 * 1024);
                if (!head.contains("\r\n\r\n"))
                    return;
                socket->setProperty("head", head);
                const QString line = QString::fromLatin1(head.left(head.indexOf("\r\n")));
                requestLines.append(line);
                // Called before the answer is sent, so a test can act while the request is
                // pending.
                if (onRequest)
                    onRequest(line);
                socket->write(this->response);
                // Closes only after the pending bytes are written.
                socket->disconnectFromHost();
            });
        }
    });
}

CannedHttpServer::~CannedHttpServer() = default;

QUrl CannedHttpServer::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server->serverPort()));
}
