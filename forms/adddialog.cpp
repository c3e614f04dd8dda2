#include "forms/adddialog.h"
#include "forms/filepicker.h"
#include "ui_adddialog.h"

#include "app/config.h"

AddDialog::AddDialog(LaunchItem *target, QWidget *parent)
    : QDialog(parent)
    , item(target)
    , ui(new Ui::AddDialog)
{
    ui->setupUi(this);

    ui->txtArgs->setText(item->args);
    ui->txtLocation->setText(item->location);
    ui->txtTitle->setText(item->title);
    // A fresh item has no start time; the editor then stays at midnight.
    if (item->startTime.isValid())
        ui->timeStartScheduled->setTime(item->startTime);

    const bool manual = item->method == LaunchMethod::Manual;
    ui->radioManualLaunch->setChecked(manual);
    ui->radioScheduledLaunch->setChecked(!manual);
    setStartTimeEnabled(!manual);

    ui->btnSelect->setEnabled(false);
    ui->lblArgs->setEnabled(false);
    ui->txtArgs->setEnabled(false);
    switch (item->type) {
    case ItemType::Program:
        ui->lblArgs->setEnabled(true);
        ui->txtArgs->setEnabled(true);
        ui->btnSelect->setEnabled(true);
        ui->lblLocation->setText(tr("&Program:"));
        break;
    case ItemType::File:
        ui->btnSelect->setEnabled(true);
        ui->lblLocation->setText(tr("&File:"));
        break;
    case ItemType::Command:
        ui->lblLocation->setText(tr("Comman&d:"));
        break;
    case ItemType::Website:
        ui->lblLocation->setText(tr("&Website/URL:"));
        break;
    }
}

AddDialog::~AddDialog()
{
    delete ui;
}

void AddDialog::setStartTimeEnabled(bool enabled)
{
    ui->lblStartTime->setEnabled(enabled);
    ui->timeStartScheduled->setEnabled(enabled);
}

void AddDialog::on_btnSelect_clicked()
{
    pickExistingFileInto(this, ui->txtLocation);
}

// The accept() connection made by the form runs first, so the dialog is
// already closed when the entries are copied.
void AddDialog::on_buttonBox_accepted()
{
    item->args = ui->txtArgs->text();
    item->method =
        ui->radioManualLaunch->isChecked() ? LaunchMethod::Manual : LaunchMethod::Scheduled;
    item->location = ui->txtLocation->text();
    item->startTime = ui->timeStartScheduled->time();
    item->title = ui->txtTitle->text();
}

// The method reaches the item at once, also when the dialog is cancelled
// afterwards; the caller drops a cancelled item anyway.
void AddDialog::on_radioManualLaunch_clicked()
{
    setStartTimeEnabled(false);
    item->method = LaunchMethod::Manual;
}

void AddDialog::on_radioScheduledLaunch_clicked()
{
    setStartTimeEnabled(true);
    item->method = LaunchMethod::Scheduled;
}
