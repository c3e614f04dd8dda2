#include "forms/adddialog.h"

// Placeholder until the dialog lands.
AddDialog::AddDialog(LaunchItem *item, QWidget *parent)
    : QDialog(parent)
    , item(item)
    , ui(nullptr)
{}
AddDialog::~AddDialog() = default;
void AddDialog::on_btnSelect_clicked() {}
void AddDialog::on_buttonBox_accepted() {}
void AddDialog::on_radioManualLaunch_clicked() {}
void AddDialog::on_radioScheduledLaunch_clicked() {}
