#include "forms/adddialog.h"
#include "forms/filepicker.h"
#include "ui_adddialog.h"

#include "app/config.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>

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

    showKind(item->type);
}

void AddDialog::showKind(ItemType type)
{
    ui->btnSelect->setEnabled(false);
    ui->lblArgs->setEnabled(false);
    ui->txtArgs->setEnabled(false);
    switch (type) {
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

void AddDialog::setEditing(const Check &itemCheck)
{
    check = itemCheck;
    setWindowTitle(tr("Edit Item"));
    if (kindBox)
        return;

    auto *row = new QHBoxLayout;
    auto *label = new QLabel(tr("&Kind:"), this);
    kindBox = new QComboBox(this);
    kindBox->setObjectName(QStringLiteral("comboKind"));
    label->setBuddy(kindBox);
    kindBox->addItem(tr("Program"), int(ItemType::Program));
    kindBox->addItem(tr("File"), int(ItemType::File));
    kindBox->addItem(tr("Command"), int(ItemType::Command));
    kindBox->addItem(tr("Website"), int(ItemType::Website));
    // A code this program does not know stays what it was until the user
    // picks a kind.
    kindBox->setCurrentIndex(kindBox->findData(int(item->type)));
    row->addWidget(label);
    row->addWidget(kindBox, 1);
    static_cast<QBoxLayout *>(layout())->insertLayout(0, row);
    setTabOrder(kindBox, ui->txtLocation);
    connect(kindBox, &QComboBox::currentIndexChanged, this,
            [this] { showKind(ItemType(kindBox->currentData().toInt())); });
}

LaunchItem AddDialog::entered() const
{
    LaunchItem result = *item;
    result.args = ui->txtArgs->text();
    result.method =
        ui->radioManualLaunch->isChecked() ? LaunchMethod::Manual : LaunchMethod::Scheduled;
    result.location = ui->txtLocation->text();
    result.startTime = ui->timeStartScheduled->time();
    result.title = ui->txtTitle->text();
    if (kindBox && kindBox->currentIndex() >= 0)
        result.type = ItemType(kindBox->currentData().toInt());
    // Only programs take arguments: one changed into another kind would keep
    // arguments the field no longer lets the user see or clear.
    if (result.type != item->type && result.type != ItemType::Program)
        result.args.clear();
    return result;
}

void AddDialog::accept()
{
    if (check) {
        const QString objection = check(entered());
        if (!objection.isEmpty()) {
            QMessageBox::warning(this, windowTitle(), objection);
            return;
        }
    }
    QDialog::accept();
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
    // Refused by the check: the entries stay in the open dialog.
    if (result() != QDialog::Accepted)
        return;
    *item = entered();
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
