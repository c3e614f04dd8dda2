#include "app/mainwindow.h"

#include "app/config.h"
#include "app/launchertablemodel.h"
#include "app/windowactivation.h"
#include "buildconfig.h"
#include "forms/adddialog.h"
#include "forms/settingsdialog.h"
#include "launch/launcher.h"
#include "launch/platform.h"
#include "launch/schedulerthread.h"
#include "ui_mainwindow.h"
#include "web/quellmarkupdater.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

namespace {

LaunchItem freshItem(ItemType type)
{
    LaunchItem item;
    item.type = type;
    return item;
}

} // namespace

MainWindow::MainWindow(bool oneClickMode, QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
{
    ui->setupUi(this);

    loadConfig();

    model = new LauncherTableModel(this);
    ui->launcherTable->setModel(model);
    ui->launcherTable->setColumnWidth(0, 175);
    ui->launcherTable->setColumnWidth(1, 225);
    ui->launcherTable->setColumnWidth(3, 115);
    // A title edited in the table would otherwise reach the file only with
    // the next save, and a one-click start or an accepted update ends the
    // program without one. Only an edit changes a single cell; whole-row
    // refreshes come from adding, which saves by itself.
    connect(model, &QAbstractItemModel::dataChanged, this,
            [](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                if (topLeft == bottomRight)
                    saveConfig();
            });

    scheduler = new SchedulerThread(this);
    connect(this, &MainWindow::requestOneClickRun, scheduler, &SchedulerThread::runOneClick);
    connect(this, &MainWindow::notifyItemListUpdate, scheduler, &SchedulerThread::updateSchedule);
    scheduler->start(QThread::InheritPriority);

    trayMenu = new QMenu(tr("Tessaldrin Tray"), this);
    trayMenu->setObjectName(QStringLiteral("trayMenu"));
    connect(trayMenu->addAction(tr("One-click launch")), &QAction::triggered, scheduler,
            &SchedulerThread::runOneClick);
    trayMenu->addSeparator();
    connect(trayMenu->addAction(tr("Show/Hide")), &QAction::triggered, this,
            &MainWindow::manageSysTray);

    trayIcon = new QSystemTrayIcon(QIcon(QStringLiteral(":/files/logo.ico")), this);
    trayIcon->setObjectName(QStringLiteral("trayIcon"));
    trayIcon->setContextMenu(trayMenu);
    trayIcon->show();

    updateTitle();

    if (AppConfig.browserType == BrowserType::NoBrowser) {
        QMessageBox::information(this, tr("Notice"),
                                 tr("Before adding any websites/URLs to Tessaldrin, click on "
                                    "'File'->'Settings' and select your preferred internet "
                                    "browser."),
                                 QMessageBox::Ok, QMessageBox::NoButton);
    }

    if (oneClickMode) {
        oneClickQuitTimer = new QTimer(this);
        oneClickQuitTimer->setSingleShot(true);
        oneClickQuitTimer->setInterval(250);
        // Not QCoreApplication::quit(): in Qt 6 that first closes every
        // window, and closing this one saves, which a one-click start must
        // not do.
        connect(oneClickQuitTimer, &QTimer::timeout, this, [this] {
            emit oneClickStartEnding();
            QCoreApplication::exit(0);
        });
        runOneClickStart();
        oneClickQuitTimer->start();
    }
}

MainWindow::~MainWindow()
{
    delete ui;
}

void MainWindow::updateTitle()
{
    const QString title = QStringLiteral("Tessaldrin v") + appVersion();
    setWindowTitle(title);

    const qsizetype count = AppConfig.launchList.size();
    trayIcon->setToolTip(title + QLatin1Char('\n') + QString::number(count) +
                         (count == 1 ? QStringLiteral(" item") : QStringLiteral(" items")));
}

QString MainWindow::appVersion() const
{
    QFile file(QStringLiteral(":/files/version"));
    file.open(QIODevice::ReadOnly);
    QByteArray bytes = file.readAll();
    file.close();

    const qsizetype end = bytes.indexOf('\0');
    if (end >= 0)
        bytes.truncate(end);
    return QString::fromLatin1(bytes).trimmed();
}

void MainWindow::manageSysTray()
{
    if (systemTrayAvailable()) {
        setVisible(!isVisible());
        return;
    }
    if (isVisible() && !isMinimized()) {
        showMinimized();
    } else {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
    }
}

void MainWindow::runOneClick()
{
    oneClickLaunch();
}

void MainWindow::bringToFront(const QByteArray &activationToken)
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    passOnActivationToken(this, activationToken);
    raise();
    activateWindow();
}

void MainWindow::handOverOneClick()
{
    if (!oneClickQuitTimer) {
        // Exactly what the tray menu's first entry does.
        trayMenu->actions().constFirst()->trigger();
        return;
    }
    if (oneClickStartRunning) {
        ++queuedOneClickRuns;
        return;
    }
    oneClickQuitTimer->stop();
    runOneClickStart();
    oneClickQuitTimer->start();
}

void MainWindow::runOneClickStart()
{
    oneClickStartRunning = true;
    oneClickLaunch();
    for (; queuedOneClickRuns > 0; --queuedOneClickRuns)
        oneClickLaunch();
    oneClickStartRunning = false;
}

void MainWindow::on_actionIndex_triggered()
{
    // absoluteFilePath, not currentPath() + "/...": started from "/" that
    // would give "//tessaldrin.chm", which a file URL reads as a host name.
    Platform::instance().openUrl(
        QUrl::fromLocalFile(QDir::current().absoluteFilePath(QStringLiteral("tessaldrin.chm"))));
}

void MainWindow::on_actionCheck_for_updates_triggered()
{
    ui->statusBar->showMessage(tr("Checking for updates..."));
    QuellmarkUpdater::checkForUpdates(QStringLiteral("Tessaldrin"), appVersion());
    ui->statusBar->showMessage(QString());
}

void MainWindow::on_btnOneClickLaunch_clicked()
{
    // The scheduler runs the whole one-click run, pauses included, inside
    // this emit, so the message comes when the run is over.
    emit requestOneClickRun();
    ui->statusBar->showMessage(tr("One-click launch activated!"));
}

void MainWindow::on_btnHideMyLauncher_clicked()
{
    if (systemTrayAvailable())
        setVisible(false);
    else
        showMinimized();
}

void MainWindow::on_actionSettings_triggered()
{
    SettingsDialog dialog(this);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.exec();
    saveConfig();
}

void MainWindow::on_actionAbout_triggered()
{
    QMessageBox::information(this, tr("About"),
                             QStringLiteral("Tessaldrin v") + appVersion() + QLatin1Char('\n') +
                                 QStringLiteral(TESSALDRIN_HOMEPAGE_URL),
                             QMessageBox::Ok, QMessageBox::NoButton);
}

void MainWindow::on_actionExit_triggered()
{
    close();
}

void MainWindow::on_btnRemove_clicked()
{
    const QModelIndexList selected = ui->launcherTable->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    // The table selects one whole row at a time.
    model->removeRows(selected.first().row(), 1);
    listChanged();
}

void MainWindow::on_btnAddWebsite_clicked()
{
    LaunchItem item = freshItem(ItemType::Website);
    addItemWithDialog(&item);
}

void MainWindow::on_btnAddCommand_clicked()
{
    LaunchItem item = freshItem(ItemType::Command);
    addItemWithDialog(&item);
}

void MainWindow::on_btnAddFile_clicked()
{
    LaunchItem item = freshItem(ItemType::File);
    addItemWithDialog(&item);
}

void MainWindow::on_btnAddProgram_clicked()
{
    LaunchItem item = freshItem(ItemType::Program);
    addItemWithDialog(&item);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    saveConfig();
    QCoreApplication::exit(0);
    event->accept();
}

bool MainWindow::systemTrayAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void MainWindow::addItemWithDialog(LaunchItem *item)
{
    AddDialog dialog(item, this);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() == QDialog::Accepted)
        addItem(*item);
}

void MainWindow::addItem(LaunchItem item)
{
    for (qsizetype i = AppConfig.launchList.size() - 1; i >= 0; --i) {
        if (AppConfig.launchList.at(i) == item)
            return;
    }
    if (item.location.isEmpty())
        return;

    model->insertRows(0, 1);
    AppConfig.launchList[0] = item;
    model->refreshRow(0);
    listChanged();
}

void MainWindow::listChanged()
{
    saveConfig();
    // The scheduler rebuilds its schedule before the emit returns.
    emit notifyItemListUpdate();
    updateTitle();
}
