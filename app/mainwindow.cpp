#include "app/mainwindow.h"

#include "app/config.h"
#include "app/desktopnotifier.h"
#include "app/launchertablemodel.h"
#include "app/oneclickruns.h"
#include "app/updatecheck.h"
#include "app/windowactivation.h"
#include "buildconfig.h"
#include "forms/adddialog.h"
#include "forms/settingsdialog.h"
#include "launch/launcher.h"
#include "launch/platform.h"
#include "launch/schedulerthread.h"
#include "ui_mainwindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {

LaunchItem freshItem(ItemType type)
{
    LaunchItem item;
    item.type = type;
    return item;
}

// The program's own manual. Installed, it sits in share/doc/tessaldrin
// beside the program's bin folder; in the build tree, in the same place
// below the build folder, which holds the built program and, further down,
// the tests. So it is looked for from the program's folder upwards.
QString userManualPath()
{
    const QString relative = QStringLiteral("share/doc/tessaldrin/manual.html");
    QDir dir(QCoreApplication::applicationDirPath());
    const QString installed = dir.filePath(QStringLiteral(TESSALDRIN_MANUAL_FROM_PROGRAM));
    if (QFileInfo(installed).isFile())
        return QDir::cleanPath(installed);
    do {
        const QString candidate = dir.filePath(relative);
        if (QFileInfo(candidate).isFile())
            return candidate;
    } while (dir.cdUp());
    return QString();
}

} // namespace

MainWindow::MainWindow(bool oneClickMode, QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
{
    ui->setupUi(this);
    oneClickRuns = new OneClickRuns([this] { return runOneClickOnce(); }, this);
    connect(oneClickRuns, &OneClickRuns::ending, this, &MainWindow::oneClickStartEnding);

    // Told only once the tray icon exists to carry the notification.
    SaveOutcome creation;
    creation.saved = true;
    listFile = loadConfigFrom(configFilePath(), &creation);
    // A list that cannot be used is told as every later save would be.
    if (listFile.state == ListFile::State::Unreadable || listFile.state == ListFile::State::Refused)
        creation = saveConfigTo(listFile, AppConfig);

    setUpTable();
    startScheduler();
    createTrayMenu();
    createTrayIcon();
    reportSave(creation);
    updateTitle();
    showFirstRunNotice();
    if (oneClickMode)
        oneClickRuns->startOneClickStart();
}

void MainWindow::setUpTable()
{
    model = new LauncherTableModel(this);
    ui->launcherTable->setModel(model);
    ui->launcherTable->setColumnWidth(0, 175);
    ui->launcherTable->setColumnWidth(1, 225);
    ui->launcherTable->setColumnWidth(3, 115);
    // A title edited in the table would otherwise reach the file only with
    // the next save, and a one-click start or an accepted update ends the
    // program without one.
    connect(model, &LauncherTableModel::titleEdited, this, &MainWindow::saveList);
}

void MainWindow::startScheduler()
{
    scheduler = new SchedulerThread(this);
    connect(this, &MainWindow::requestOneClickRun, scheduler, &SchedulerThread::runOneClick);
    connect(scheduler, &SchedulerThread::oneClickFinished, this, &MainWindow::reportOneClick);
    // Emitted on the scheduler thread; the tray belongs to this one.
    connect(
        scheduler, &SchedulerThread::scheduledStartFailed, this,
        [this](const QString &name, const QString &reason) {
            showWarningNotification(tr("Scheduled start failed: %1: %2").arg(name, reason));
        },
        Qt::QueuedConnection);
    connect(this, &MainWindow::notifyItemListUpdate, scheduler, &SchedulerThread::updateSchedule);
    // Scheduled web sites and files reach the desktop on this thread, after
    // the scheduler has moved on; only here is it known that nothing opened
    // them. The platform that tells is the one installed now, before the
    // scheduler has started anything.
    connect(&Platform::instance(), &Platform::urlHandOverFailed, this, [this](const QUrl &url) {
        showWarningNotification(tr("Scheduled start failed: %1: no application to open it")
                                    .arg(url.toDisplayString(QUrl::PreferLocalFile)));
    });
    scheduler->start(QThread::InheritPriority);
}

void MainWindow::createTrayMenu()
{
    trayMenu = new QMenu(tr("Tessaldrin Tray"), this);
    trayMenu->setObjectName(QStringLiteral("trayMenu"));
    connect(trayMenu->addAction(tr("One-click launch")), &QAction::triggered, this,
            &MainWindow::runOneClick);
    trayMenu->addSeparator();
    connect(trayMenu->addAction(tr("Show/Hide")), &QAction::triggered, this,
            &MainWindow::manageSysTray);
}

void MainWindow::createTrayIcon()
{
    trayIcon = new QSystemTrayIcon(QIcon(QStringLiteral(":/files/logo.ico")), this);
    trayIcon->setObjectName(QStringLiteral("trayIcon"));
    trayIcon->setContextMenu(trayMenu);
    trayIcon->show();
}

void MainWindow::showFirstRunNotice()
{
    if (AppConfig.browserType != BrowserType::NoBrowser)
        return;
    QMessageBox::information(this, tr("Notice"),
                             tr("Before adding any websites/URLs to Tessaldrin, click on "
                                "'File'->'Settings' and select your preferred internet "
                                "browser."),
                             QMessageBox::Ok, QMessageBox::NoButton);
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

void MainWindow::showStatusMessage(const QString &text)
{
    ui->statusBar->showMessage(text);
}

void MainWindow::tellUnguarded(const QString &reason)
{
    const QString text =
        tr("Another start of Tessaldrin on this list cannot be noticed: %1").arg(reason);
    qWarning("%s", qPrintable(text));
    showStatusMessage(text);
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
        if (isVisible()) {
            // A minimized window counts as shown, and goes into the tray.
            hide();
        } else {
            // Shown again still minimized, a window minimized from its
            // title bar would never come back: it returns as it was before.
            setWindowState(windowState() & ~Qt::WindowMinimized);
            show();
        }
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
    if (!oneClickRuns->runNow())
        tellOneClickAlreadyRunning();
}

bool MainWindow::runOneClickOnce()
{
    lastOneClickStatus.clear();
    lastOneClickStopped = false;
    // The scheduler runs the whole one-click run, pauses included, inside
    // this emit, and reports it through reportOneClick() before it returns.
    emit requestOneClickRun();
    return !lastOneClickStopped;
}

void MainWindow::tellOneClickAlreadyRunning()
{
    ui->statusBar->showMessage(tr("One-click launch is already running"));
}

void MainWindow::reportOneClick(const OneClickReport &report)
{
    // The program is on its way out; nobody would read it.
    if (report.stoppedByExit) {
        lastOneClickStopped = true;
        return;
    }
    lastOneClickStatus = oneClickStatusText(report);
    const QString failures = oneClickFailureText(report);
    if (!failures.isEmpty())
        showWarningNotification(failures);
}

void MainWindow::showWarningNotification(const QString &text)
{
    const QString title = QStringLiteral("Tessaldrin");
    // Not waited for: the window goes on while the service answers. Each
    // text gets one outcome, so at most one balloon, however late the
    // service answers.
    DesktopNotifier::notify(
        title, text, this, [this, title, text](DesktopNotifier::Outcome outcome) {
            if (outcome == DesktopNotifier::Outcome::Shown)
                return;
            if (outcome == DesktopNotifier::Outcome::NotShown && trayIcon &&
                QSystemTrayIcon::isSystemTrayAvailable() && trayIcon->isVisible()) {
                // Those that fall back together, as a burst of failed
                // scheduled starts does, go into one balloon.
                balloonTexts.append(text);
                if (balloonTexts.size() == 1) {
                    QTimer::singleShot(100, this, [this, title] {
                        trayIcon->showMessage(title, balloonTexts.join(QLatin1Char('\n')),
                                              QSystemTrayIcon::Warning);
                        balloonTexts.clear();
                    });
                }
                return;
            }
            std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
        });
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
    if (!oneClickRuns->handOver())
        tellOneClickAlreadyRunning();
}

void MainWindow::on_actionIndex_triggered()
{
    // absoluteFilePath, not currentPath() + "/...": started from "/" that
    // would give "//tessaldrin.chm", which a file URL reads as a host name.
    QString helpFile = QDir::current().absoluteFilePath(QStringLiteral("tessaldrin.chm"));
    // Without the help file of the working directory, the manual that comes
    // with the program.
    if (!QFileInfo::exists(helpFile))
        helpFile = userManualPath();
    if (helpFile.isEmpty())
        ui->statusBar->showMessage(tr("Help file not found"));
    else if (!Platform::instance().openUrl(QUrl::fromLocalFile(helpFile)).started())
        ui->statusBar->showMessage(tr("No application to open the help file %1").arg(helpFile));
}

void MainWindow::on_actionCheck_for_updates_triggered()
{
    ui->statusBar->showMessage(tr("Checking for updates..."));
    QString problem;
    const bool checked = UpdateCheck::start(QStringLiteral("Tessaldrin"), appVersion(), &problem);
    ui->statusBar->showMessage(QString());
    if (!checked)
        QMessageBox::warning(this, tr("Check for updates"),
                             tr("The update check could not be loaded: %1").arg(problem));
}

void MainWindow::on_btnOneClickLaunch_clicked()
{
    if (!oneClickRuns->runNow()) {
        tellOneClickAlreadyRunning();
        return;
    }
    // The message comes when the run is over.
    if (!lastOneClickStatus.isEmpty())
        ui->statusBar->showMessage(lastOneClickStatus);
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
    saveList();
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
    emit closing();
    if (!saveList())
        rescueList(saveFailure);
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
    saveList();
    // The scheduler rebuilds its schedule before the emit returns.
    emit notifyItemListUpdate();
    updateTitle();
}

bool MainWindow::saveList()
{
    const SaveOutcome outcome = saveConfigTo(listFile, AppConfig);
    reportSave(outcome);
    return outcome.saved;
}

void MainWindow::reportSave(const SaveOutcome &outcome)
{
    if (!outcome.saved) {
        const bool firstFailure = saveFailure.isEmpty();
        saveFailure = saveFailureText(outcome);
        ui->statusBar->showMessage(saveFailure);
        // One notification for a run of failures: every later change would
        // otherwise raise another.
        if (firstFailure)
            showWarningNotification(saveFailure);
        return;
    }
    if (!saveFailure.isEmpty() && ui->statusBar->currentMessage() == saveFailure)
        ui->statusBar->clearMessage();
    saveFailure.clear();
    if (!outcome.backupPath.isEmpty()) {
        ui->statusBar->showMessage(
            tr("The list in %1 could not be read completely; the damaged list was kept in %2")
                .arg(QDir::toNativeSeparators(listFile.path),
                     QDir::toNativeSeparators(outcome.backupPath)));
    }
}

QString MainWindow::saveFailureText(const SaveOutcome &outcome) const
{
    switch (listFile.state) {
    case ListFile::State::Unreadable:
        return tr("Could not read the list %1: %2; changes are not saved there")
            .arg(QDir::toNativeSeparators(listFile.path), listFile.problem);
    case ListFile::State::Refused:
        return listFile.problem;
    case ListFile::State::Sound:
    case ListFile::State::Damaged:
        break;
    }
    return tr("Could not save the list to %1: %2")
        .arg(QDir::toNativeSeparators(listFile.path), outcome.error);
}

void MainWindow::rescueList(const QString &failure)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    QString path = folder + QStringLiteral("/settings-%1.tsdat").arg(stamp);
    SaveOutcome rescued;
    rescued.error = tr("every name for it is taken");
    if (QDir().mkpath(folder)) {
        // Never over an earlier rescue made within the same second, nor
        // through anything put in a rescue's place.
        for (int n = 1; n <= 100; ++n) {
            path = folder + (n == 1 ? QStringLiteral("/settings-%1.tsdat").arg(stamp)
                                    : QStringLiteral("/settings-%1-%2.tsdat").arg(stamp).arg(n));
            if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
                continue;
            rescued = saveConfigToNewFile(path, AppConfig);
            break;
        }
    } else {
        rescued.error = tr("the folder could not be made");
    }

    QString text = failure + QStringLiteral("\n\n");
    if (rescued.saved) {
        text += tr("The list was saved to %1 instead. To use it, copy it over %2.")
                    .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(listFile.path));
    } else {
        text += tr("It could not be saved to %1 either: %2")
                    .arg(QDir::toNativeSeparators(path), rescued.error);
    }
    QMessageBox::warning(this, tr("Warning"), text);
}
