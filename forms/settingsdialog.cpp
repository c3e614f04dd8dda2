#include "forms/settingsdialog.h"
#include "forms/filepicker.h"
#include "ui_settingsdialog.h"

#include "launch/platform.h"

#include <QDir>
#include <QMessageBox>
#include <QRadioButton>

namespace {
QString customSearchRoot;
}

SettingsDialog::SettingsDialog(const LaunchSettings &settings, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::SettingsDialog)
    , edited(settings)
{
    ui->setupUi(this);
    // The same button and stored code: where there is no Internet Explorer,
    // web sites open in the desktop's default browser instead.
    if (!systemFacilities().internetExplorer)
        ui->radioIE->setText(tr("&Default browser"));

    // Only the user's click on a browser kind runs the detection; checking
    // a radio button here emits no clicked().
    ui->txtInternetBrowser->setText(settings.browserPath);
    const bool firefox = settings.browserType == BrowserType::Firefox;
    ui->radioFirefox->setChecked(firefox);
    ui->radioIE->setChecked(!firefox);
    updatePathEnabled();
    // Also when the choice changes by keyboard (arrow keys move the check
    // without a click).
    connect(ui->radioFirefox, &QRadioButton::toggled, this, &SettingsDialog::updatePathEnabled);
    // The spin box clamps a stored pause outside 0 to 99.
    ui->numOneClickPauseSec->setValue(settings.oneClickPauseSec);
}

SettingsDialog::~SettingsDialog()
{
    delete ui;
}

void SettingsDialog::setSearchRoot(const QString &root)
{
    customSearchRoot = root;
}

QString SettingsDialog::searchRoot()
{
    return customSearchRoot.isEmpty() ? QDir::rootPath() : customSearchRoot;
}

void SettingsDialog::detectBrowser(const QStringList &candidates, const QStringList &executables,
                                   const QString &notFoundNotice)
{
    QString found = findFirstExisting(searchRoot(), candidates);
    if (found.isEmpty() && !executables.isEmpty()) {
        found = findOnPath(searchRoot(), qEnvironmentVariable("PATH"), executables);
    }
    ui->txtInternetBrowser->setText(found);
    if (found.isEmpty())
        QMessageBox::information(this, tr("Notice"), notFoundNotice, QMessageBox::Ok);
}

void SettingsDialog::updatePathEnabled()
{
    // The default browser is the desktop's own: there is no path to give.
    const bool needsPath = ui->radioFirefox->isChecked() || systemFacilities().internetExplorer;
    ui->txtInternetBrowser->setEnabled(needsPath);
    ui->btnSelectInternetBrowser->setEnabled(needsPath);
}

void SettingsDialog::on_radioFirefox_clicked()
{
    detectBrowser(
        systemFacilities().firefoxCandidates, systemFacilities().firefoxExecutables,
        tr("Mozilla Firefox could not be detected, please select it's install location."));
}

void SettingsDialog::on_radioIE_clicked()
{
    // The default browser is always there and needs no path.
    if (!systemFacilities().internetExplorer) {
        ui->txtInternetBrowser->clear();
        return;
    }
    detectBrowser(
        systemFacilities().internetExplorerCandidates, QStringList(),
        tr("Internet Explorer could not be detected, please select it's install location."));
}

void SettingsDialog::on_buttonBox_accepted()
{
    edited.browserPath = ui->txtInternetBrowser->text();
    edited.browserType =
        ui->radioFirefox->isChecked() ? BrowserType::Firefox : BrowserType::InternetExplorer;
    edited.oneClickPauseSec = ui->numOneClickPauseSec->value();
}

void SettingsDialog::on_btnSelectInternetBrowser_clicked()
{
    const SystemFacilities &facilities = systemFacilities();
    pickExistingFileInto(this, ui->txtInternetBrowser,
                         ui->radioFirefox->isChecked() ? facilities.firefoxFilter
                                                       : facilities.internetExplorerFilter);
}
