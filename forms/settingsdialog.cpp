#include "forms/settingsdialog.h"

// Placeholder until the dialog lands.
SettingsDialog::SettingsDialog(QWidget *parent)
    : QDialog(parent)
    , ui(nullptr)
{}
SettingsDialog::~SettingsDialog() = default;
void SettingsDialog::setSearchRoot(const QString &) {}
QString SettingsDialog::searchRoot()
{
    return {};
}
void SettingsDialog::on_radioFirefox_clicked() {}
void SettingsDialog::on_radioIE_clicked() {}
void SettingsDialog::on_buttonBox_accepted() {}
void SettingsDialog::on_btnSelectInternetBrowser_clicked() {}
