#pragma once

#include <QDialog>

struct LaunchItem;

namespace Ui {
class AddDialog;
}

// Lets the user fill in one new launch item. Edits the caller's item in
// place; the item's type decides the dialog's shape.
class AddDialog : public QDialog
{
    Q_OBJECT

public:
    AddDialog(LaunchItem *item, QWidget *parent = nullptr);
    ~AddDialog() override;

private slots:
    void on_btnSelect_clicked();
    void on_buttonBox_accepted();
    void on_radioManualLaunch_clicked();
    void on_radioScheduledLaunch_clicked();

private:
    void setStartTimeEnabled(bool enabled);

    LaunchItem *item;
    Ui::AddDialog *ui;
};
