/*
 * Fills a form from a LaunchItem held by pointer and writes the entries back after OK; the item
 * must not be null and must outlive the dialog. setEditing() adds a kind box and an options
 * section, and the other methods test kindBox and options.group to see whether these exist. On OK,
 * accept() judges a copy built by entered() and closes the dialog, then on_buttonBox_accepted()
 * builds the copy again and assigns it to the item. The two launch method buttons write to the
 * item directly.
 */
#include "forms/adddialog.h"
#include "forms/filepicker.h"
#include "ui_adddialog.h"

#include "app/config.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QSpinBox>

namespace {

// Long enough for any pause or wait a user means; a longer one read from the
// options file is kept as it is.
constexpr int LongestSeconds = 24 * 60 * 60;

} // namespace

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

    // Any method but Manual shows as scheduled. Checking a radio button from code emits toggled()
    // but not clicked(), so the on_radio slots stay silent here and the start time field has to be
    // set explicitly.
    const bool manual = item->method == LaunchMethod::Manual;
    ui->radioManualLaunch->setChecked(manual);
    ui->radioScheduledLaunch->setChecked(!manual);
    setStartTimeEnabled(!manual);

    showKind(item->type);
}

// Switches everything off first, so nothing stays enabled from the kind shown before. A type
// outside the four cases leaves the arguments and the button disabled and the label as it was.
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
    // Frees the struct of pointers; the widgets themselves are children of the dialog and go with
    // it.
    delete ui;
}

// May be called again: the check is replaced each time, while kindBox, once made, keeps the
// widgets from being built twice.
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
    // The cast is unchecked, so the form's top-level layout has to remain a box layout. Index 0
    // puts the row above the rest.
    static_cast<QBoxLayout *>(layout())->insertLayout(0, row);
    setTabOrder(kindBox, ui->txtLocation);
    // Connected after the item's kind is selected, so the set-up triggers nothing; the constructor
    // has already called showKind() for it. The options follow the kind too, because of
    // skipIfRunning.
    connect(kindBox, &QComboBox::currentIndexChanged, this, [this] {
        showKind(ItemType(kindBox->currentData().toInt()));
        updateOptionsEnabled();
    });
    addOptionsSection();
}

// Needs kindBox to exist already, as the closing updateOptionsEnabled() asks for the entered kind.
// The group owns the widgets and the dialog owns the group, so the pointers in options are never
// deleted by hand.
void AddDialog::addOptionsSection()
{
    const ItemOptions &current = item->options;
    options.group = new QGroupBox(tr("Options"), this);
    options.group->setObjectName(QStringLiteral("groupOptions"));
    auto *form = new QFormLayout(options.group);

    options.enabled = new QCheckBox(tr("Ena&bled"), options.group);
    options.enabled->setObjectName(QStringLiteral("checkEnabled"));
    options.enabled->setToolTip(
        tr("A disabled item is passed over by one-click launch and the scheduler; Run Now "
           "still starts it."));
    options.enabled->setChecked(current.enabled);
    form->addRow(options.enabled);

    // Seven check boxes would need seven access keys; a list of checkable
    // days needs one, and Space ticks the day under the cursor.
    options.days = new QListWidget(options.group);
    options.days->setObjectName(QStringLiteral("listDays"));
    options.days->setFlow(QListView::LeftToRight);
    options.days->setWrapping(false);
    options.days->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    options.days->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QLocale locale;
    // Row 0 must be Monday, whatever day the locale's week starts on: entered() turns row i back
    // into bit i.
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day) {
        auto *entry = new QListWidgetItem(locale.dayName(day, QLocale::ShortFormat), options.days);
        entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        entry->setCheckState(current.runsOn(day) ? Qt::Checked : Qt::Unchecked);
        entry->setToolTip(locale.dayName(day, QLocale::LongFormat));
    }
    options.days->setCurrentRow(0);
    options.days->setFixedHeight(options.days->sizeHintForRow(0) + 2 * options.days->frameWidth() +
                                 4);
    // The whole week in view: a day cut off at the edge would look unset.
    int weekWidth = 2 * options.days->frameWidth() + 4;
    // Seven days of 40 pixels and a frame of 1 would give 2 + 4 + 280 = 286.
    for (int i = 0; i < options.days->count(); ++i)
        weekWidth += options.days->sizeHintForIndex(options.days->model()->index(i, 0)).width();
    options.days->setMinimumWidth(weekWidth);
    options.daysLabel = new QLabel(tr("Da&ys:"), options.group);
    options.daysLabel->setBuddy(options.days);
    form->addRow(options.daysLabel, options.days);

    options.catchUp = new QCheckBox(tr("Catch &up missed starts"), options.group);
    options.catchUp->setObjectName(QStringLiteral("checkCatchUp"));
    options.catchUp->setToolTip(
        tr("A start missed while the computer was off or asleep is made once, later."));
    options.catchUp->setChecked(current.catchUp);
    form->addRow(options.catchUp);

    options.pauseAfter = new QSpinBox(options.group);
    options.pauseAfter->setObjectName(QStringLiteral("numPauseAfter"));
    // The minimum, -1, stands for the global pause. The maximum is normally 86400 but grows to a
    // larger stored value: with 100000 in the item the range ends at 100000, where a fixed limit
    // would make setValue() clamp it and OK would save 86400. The range therefore has to be set
    // before the value.
    options.pauseAfter->setRange(-1, qMax(LongestSeconds, current.pauseAfterSec));
    // Shown in place of the number at the minimum, so -1 reads as this text while 0 reads as a
    // real pause of no length.
    options.pauseAfter->setSpecialValueText(tr("Global pause"));
    options.pauseAfter->setSuffix(tr(" s"));
    options.pauseAfter->setValue(current.hasGlobalPause() ? -1 : current.pauseAfterSec);
    options.pauseLabel = new QLabel(tr("Paus&e after:"), options.group);
    options.pauseLabel->setBuddy(options.pauseAfter);
    form->addRow(options.pauseLabel, options.pauseAfter);

    options.skipIfRunning = new QCheckBox(tr("Skip if already runnin&g"), options.group);
    options.skipIfRunning->setObjectName(QStringLiteral("checkSkipIfRunning"));
    options.skipIfRunning->setChecked(current.skipIfRunning);
    form->addRow(options.skipIfRunning);

    options.waitFor = new QComboBox(options.group);
    options.waitFor->setObjectName(QStringLiteral("comboWaitFor"));
    options.waitFor->addItem(tr("None"), int(ItemOptions::WaitFor::None));
    options.waitFor->addItem(tr("Window"), int(ItemOptions::WaitFor::Window));
    options.waitFor->addItem(tr("Network"), int(ItemOptions::WaitFor::Network));
    options.waitFor->setCurrentIndex(options.waitFor->findData(int(current.waitFor)));
    options.waitFor->setToolTip(
        tr("Window: one-click launch goes on once the program shows a window. Network: it waits "
           "for the network before starting the item."));
    options.waitForLabel = new QLabel(tr("Wait fo&r:"), options.group);
    options.waitForLabel->setBuddy(options.waitFor);
    form->addRow(options.waitForLabel, options.waitFor);

    options.waitLimit = new QSpinBox(options.group);
    options.waitLimit->setObjectName(QStringLiteral("numWaitLimit"));
    options.waitLimit->setRange(0, qMax(LongestSeconds, current.waitLimitSec));
    options.waitLimit->setSuffix(tr(" s"));
    options.waitLimit->setValue(current.waitLimitSec);
    options.waitLimitLabel = new QLabel(tr("Ma&x. wait:"), options.group);
    options.waitLimitLabel->setBuddy(options.waitLimit);
    form->addRow(options.waitLimitLabel, options.waitLimit);

    auto *box = static_cast<QBoxLayout *>(layout());
    // Puts the group directly before line_2 in the dialog's layout.
    box->insertWidget(box->indexOf(ui->line_2), options.group);
    // Widgets made after the form's would come last in the tab order. Each call places its second
    // widget right after its first, so the chain must run from top to bottom; a new field needs
    // its own link here.
    setTabOrder(ui->timeStartScheduled, options.enabled);
    setTabOrder(options.enabled, options.days);
    setTabOrder(options.days, options.catchUp);
    setTabOrder(options.catchUp, options.pauseAfter);
    setTabOrder(options.pauseAfter, options.skipIfRunning);
    setTabOrder(options.skipIfRunning, options.waitFor);
    setTabOrder(options.waitFor, options.waitLimit);

    // toggled() fires when the button is cleared as well as when it is set, so the manual button
    // needs no connection of its own.
    connect(ui->radioScheduledLaunch, &QRadioButton::toggled, this,
            &AddDialog::updateOptionsEnabled);
    connect(options.waitFor, &QComboBox::currentIndexChanged, this,
            &AddDialog::updateOptionsEnabled);
    updateOptionsEnabled();
}

// Falls back to the item's own type when there is no kind box or nothing is selected in it, which
// keeps an unknown code intact.
ItemType AddDialog::enteredType() const
{
    if (kindBox && kindBox->currentIndex() >= 0)
        return ItemType(kindBox->currentData().toInt());
    return item->type;
}

// Greys fields out without changing them. entered() reads disabled fields too, so switching the
// method back and forth, or saving with the other one, loses no settings.
void AddDialog::updateOptionsEnabled()
{
    if (!options.group)
        return;
    // Days and catching up are the scheduler's; the pause and the waits
    // belong to one-click launch, which starts manual items only.
    const bool scheduled = ui->radioScheduledLaunch->isChecked();
    options.daysLabel->setEnabled(scheduled);
    options.days->setEnabled(scheduled);
    options.catchUp->setEnabled(scheduled);
    options.pauseLabel->setEnabled(!scheduled);
    options.pauseAfter->setEnabled(!scheduled);
    options.waitForLabel->setEnabled(!scheduled);
    options.waitFor->setEnabled(!scheduled);
    const bool waits = options.waitFor->currentData().toInt() != int(ItemOptions::WaitFor::None);
    options.waitLimitLabel->setEnabled(!scheduled && waits);
    options.waitLimit->setEnabled(!scheduled && waits);
    // Only a program is something that can be found running.
    options.skipIfRunning->setEnabled(enteredType() == ItemType::Program);
}

// Starts from a copy of the item, so whatever has no field here survives, including the options
// when their section was never built. The item itself is not touched, which lets accept() examine
// entries that may still be refused. An item whose kind is unchanged keeps its stored arguments,
// even if it is not a program.
LaunchItem AddDialog::entered() const
{
    LaunchItem result = *item;
    result.args = ui->txtArgs->text();
    result.method =
        ui->radioManualLaunch->isChecked() ? LaunchMethod::Manual : LaunchMethod::Scheduled;
    result.location = ui->txtLocation->text();
    result.startTime = ui->timeStartScheduled->time();
    result.title = ui->txtTitle->text();
    result.type = enteredType();
    if (options.group) {
        ItemOptions &o = result.options;
        o.enabled = options.enabled->isChecked();
        // Rebuilt from nothing, so cleared days drop out. Monday is bit 0: Monday and Wednesday
        // ticked give 1 + 4 = 5, the full week 127, and no day 0, which accept() refuses for
        // scheduled items.
        o.days = 0;
        for (int i = 0; i < options.days->count(); ++i) {
            if (options.days->item(i)->checkState() == Qt::Checked)
                o.days |= quint8(1u << i);
        }
        o.catchUp = options.catchUp->isChecked();
        o.pauseAfterSec = options.pauseAfter->value();
        o.skipIfRunning = options.skipIfRunning->isChecked();
        o.waitFor = ItemOptions::WaitFor(options.waitFor->currentData().toInt());
        o.waitLimitSec = options.waitLimit->value();
    }
    // Only programs take arguments: one changed into another kind would keep
    // arguments the field no longer lets the user see or clear.
    if (result.type != item->type && result.type != ItemType::Program)
        result.args.clear();
    return result;
}

// Returning early leaves the dialog open with its result unset, and on_buttonBox_accepted() then
// copies nothing. The test for days applies just where the options section exists, since without
// it the user could not tick one.
void AddDialog::accept()
{
    const LaunchItem now = entered();
    if (options.group && now.method == LaunchMethod::Scheduled && now.options.days == 0) {
        QMessageBox::warning(this, windowTitle(),
                             tr("A scheduled item needs at least one day. To keep it from "
                                "starting for a while, clear Enabled instead."));
        return;
    }
    // The check answers with the text to show the user; an empty answer lets the item through.
    if (check) {
        const QString objection = check(now);
        if (!objection.isEmpty()) {
            QMessageBox::warning(this, windowTitle(), objection);
            return;
        }
    }
    // Closes the dialog and sets the result that on_buttonBox_accepted() looks for.
    QDialog::accept();
}

// The editor keeps its time while disabled, and entered() stores it for manual items as well.
void AddDialog::setStartTimeEnabled(bool enabled)
{
    ui->lblStartTime->setEnabled(enabled);
    ui->timeStartScheduled->setEnabled(enabled);
}

// Connected by setupUi() through its name, like the other on_ slots: renaming the method or the
// widget still compiles, but the button then does nothing.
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

// Runs on a user's click, not when the constructor checks the button.
void AddDialog::on_radioScheduledLaunch_clicked()
{
    setStartTimeEnabled(true);
    item->method = LaunchMethod::Scheduled;
}
