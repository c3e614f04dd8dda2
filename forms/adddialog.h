#pragma once

#include "app/config.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QSpinBox;

namespace Ui {
class AddDialog;
}

// Lets the user fill in one new launch item. Edits the caller's item in
// place; the item's type decides the dialog's shape.
class AddDialog : public QDialog
{
    Q_OBJECT

public:
    // What stands against the entries as the user made them; empty when
    // nothing does.
    using Check = std::function<QString(const LaunchItem &entered)>;

    AddDialog(LaunchItem *item, QWidget *parent = nullptr);
    ~AddDialog() override;

    // Makes it the dialog that changes an existing item: titled "Edit Item",
    // with a choice of the item's kind and the item's options, and closing
    // with OK only once check finds nothing against the entries; until then
    // they stay in the dialog.
    void setEditing(const Check &check);

public slots:
    void accept() override;

private slots:
    void on_btnSelect_clicked();
    void on_buttonBox_accepted();
    void on_radioManualLaunch_clicked();
    void on_radioScheduledLaunch_clicked();

private:
    void setStartTimeEnabled(bool enabled);
    void showKind(ItemType type);
    void addOptionsSection();
    // Options that mean nothing for the item as entered are shown, unchanged,
    // but cannot be changed.
    void updateOptionsEnabled();
    ItemType enteredType() const;
    // The item as the entries stand now.
    LaunchItem entered() const;

    LaunchItem *item;
    QComboBox *kindBox = nullptr; // only when editing
    // The options, only when editing.
    struct Options
    {
        QGroupBox *group = nullptr;
        QCheckBox *enabled = nullptr;
        QLabel *daysLabel = nullptr;
        QListWidget *days = nullptr;
        QCheckBox *catchUp = nullptr;
        QLabel *pauseLabel = nullptr;
        QSpinBox *pauseAfter = nullptr;
        QCheckBox *skipIfRunning = nullptr;
        QLabel *waitForLabel = nullptr;
        QComboBox *waitFor = nullptr;
        QLabel *waitLimitLabel = nullptr;
        QSpinBox *waitLimit = nullptr;
    } options;
    Check check;
    Ui::AddDialog *ui;
};
