#include "app/mainwindow.h"

#include "app/config.h"

#include <QCloseEvent>

// Placeholder until the main window lands.
MainWindow::MainWindow(bool, QWidget *parent)
    : QMainWindow(parent)
{}
MainWindow::~MainWindow() = default;
void MainWindow::updateTitle() {}
QString MainWindow::appVersion() const
{
    return {};
}
void MainWindow::manageSysTray() {}
void MainWindow::runOneClick() {}
void MainWindow::on_actionIndex_triggered() {}
void MainWindow::on_actionCheck_for_updates_triggered() {}
void MainWindow::on_btnOneClickLaunch_clicked() {}
void MainWindow::on_btnHideMyLauncher_clicked() {}
void MainWindow::on_actionSettings_triggered() {}
void MainWindow::on_actionAbout_triggered() {}
void MainWindow::on_actionExit_triggered() {}
void MainWindow::on_btnRemove_clicked() {}
void MainWindow::on_btnAddWebsite_clicked() {}
void MainWindow::on_btnAddCommand_clicked() {}
void MainWindow::on_btnAddFile_clicked() {}
void MainWindow::on_btnAddProgram_clicked() {}
void MainWindow::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
}
void MainWindow::addItemWithDialog(LaunchItem *) {}
void MainWindow::addItem(LaunchItem) {}
