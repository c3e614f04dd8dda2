#include "app/mainwindow.h"

#include "app/autostart.h"
#include "app/config.h"
#include "app/cuttexttooltips.h"
#include "app/desktopnotifier.h"
#include "app/launchertablemodel.h"
#include "app/launchertableview.h"
#include "app/launchlist.h"
#include "app/oneclickruns.h"
#include "app/sleepwatch.h"
#include "app/trayhost.h"
#include "app/updatecheck.h"
#include "app/windowactivation.h"
#include "app/windowplace.h"
#include "buildconfig.h"
#include "forms/adddialog.h"
#include "forms/settingsdialog.h"
#include "launch/launcher.h"
#include "launch/platform.h"
#include "launch/schedulerthread.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QStyleHints>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

namespace {

// The table's column of the item's location (program, file, command or
// address).
constexpr int ItemColumn = 1;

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

// The folder an item's program or file sits in, as the item would be
// started; empty where there is none to name.
QString containingFolder(const LaunchItem &item)
{
    QString path;
    if (item.type == ItemType::Program) {
        path = programItemPath(item.location);
        // A bare name is the program the search path would start.
        if (!path.isEmpty() && !path.contains(u'/'))
            path = QStandardPaths::findExecutable(path);
    } else if (item.type == ItemType::File && !item.location.isEmpty()) {
        path = fileItemUrl(item.location).toLocalFile();
    }
    if (path.isEmpty())
        return QString();
    // "docs/" names the folder docs, which sits in the folder above.
    return QFileInfo(QDir::cleanPath(path)).absolutePath();
}

// The platform's keys for a standard command, and the usual one of this
// desktop when the platform has none for it (or another).
QList<QKeySequence> standardKeys(QKeySequence::StandardKey key, const QKeySequence &usual)
{
    QList<QKeySequence> keys = QKeySequence::keyBindings(key);
    if (!keys.contains(usual))
        keys.append(usual);
    return keys;
}

// The text a command shows while a run is in progress, given the access key
// of its idle text, so that one key both starts a run and stops it. Without
// an access key in the idle text, the text stays as it is.
QString withAccessKeyOf(const QString &idle, const QString &text)
{
    for (qsizetype i = 0; i + 1 < idle.size(); ++i) {
        if (idle.at(i) != u'&')
            continue;
        const QChar key = idle.at(i + 1);
        if (key == u'&') {
            ++i;
            continue;
        }
        const qsizetype at = text.indexOf(key, 0, Qt::CaseInsensitive);
        if (at < 0)
            break;
        QString marked = text;
        return marked.insert(at, u'&');
    }
    return text;
}

// What tells one state of the file at path from another without reading it:
// which file it is, its size, times, owner and mode.
QByteArray fileStamp(const QString &path)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QByteArray();
    return QByteArray::number(qulonglong(info.st_ino)) + ' ' + QByteArray::number(info.st_size) +
           ' ' + QByteArray::number(info.st_mtim.tv_sec) + '.' +
           QByteArray::number(info.st_mtim.tv_nsec) + ' ' +
           QByteArray::number(info.st_ctim.tv_sec) + '.' +
           QByteArray::number(info.st_ctim.tv_nsec) + ' ' + QByteArray::number(info.st_uid) + ' ' +
           QByteArray::number(info.st_mode);
}

} // namespace

MainWindow::MainWindow(LaunchList &list, bool oneClickMode, QWidget *parent)
    : MainWindow(list, oneClickMode, Dialogs::Shown, parent)
{}

MainWindow::MainWindow(LaunchList &list, bool oneClickMode, Dialogs dialogsShown, QWidget *parent)
    : QMainWindow(parent)
    , launchList(list)
    , ui(new Ui::MainWindow)
{
    dialogs = dialogsShown;
    ui->setupUi(this);
    oneClickRuns = new OneClickRuns([this] { return runOneClickOnce(); }, this);
    connect(oneClickRuns, &OneClickRuns::ending, this, &MainWindow::oneClickStartEnding);

    // Told only once the tray icon exists to carry the notification.
    SaveOutcome creation;
    creation.saved = true;
    Configuration loaded;
    listFile = loadConfigFrom(configFilePath(), loaded, &creation);
    // A list that cannot be used is told as every later save would be.
    if (listFile.state == ListFile::State::Unreadable || listFile.state == ListFile::State::Refused)
        creation = saveConfigTo(listFile, loaded);
    // Before the scheduler takes its copies of the items.
    if (listFile.state == ListFile::State::Sound || listFile.state == ListFile::State::Damaged) {
        // Items a damaged list lost are in its backup; so are their options.
        optionsFile = loadItemOptions(listFile.path, loaded.launchList,
                                      listFile.state == ListFile::State::Damaged);
        launchList.reset(loaded);
        rememberGoodItemOptions();
    } else {
        launchList.reset(loaded);
        optionsFile.path = itemOptionsPathFor(listFile.path);
        optionsFile.state = ItemOptionsFile::State::Unused;
    }

    setUpTable();
    setUpKeyboard();
    restorePlace();
    startScheduler();
    createTrayMenu();
    watchTrayHost();
    createLoginActions();
    oneClickButtonText = ui->btnOneClickLaunch->text();
    oneClickTrayText = trayOneClickAction->text();
    reportSave(creation);
    // What is wrong with the list itself matters more.
    optionsFailure = optionsFile.message();
    if (ui->statusBar->currentMessage().isEmpty())
        ui->statusBar->showMessage(optionsFailure);
    if (!optionsFailure.isEmpty())
        tellItemOptionsProblem(optionsFailure);
    watchItemOptions();
    updateTitle();
    showFirstRunNotice();
    if (oneClickMode)
        oneClickRuns->startOneClickStart();
}

void MainWindow::setUpTable()
{
    model = new LauncherTableModel(launchList, this);
    ui->launcherTable->setModel(model);
    ui->launcherTable->setColumnWidth(0, 175);
    ui->launcherTable->setColumnWidth(1, 225);
    ui->launcherTable->setColumnWidth(3, 115);
    // The item's location is the longest text and the one most worth
    // reading: it takes whatever width the window has to spare.
    QHeaderView *header = ui->launcherTable->horizontalHeader();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(ItemColumn, QHeaderView::Stretch);
    // One line per row; what does not fit is cut, and shown whole as the
    // cell's tool tip.
    ui->launcherTable->setWordWrap(false);
    QHeaderView *rows = ui->launcherTable->verticalHeader();
    const int textMargin = ui->launcherTable->style()->pixelMetric(QStyle::PM_FocusFrameVMargin,
                                                                   nullptr, ui->launcherTable) +
                           1;
    const int rowHeight = ui->launcherTable->fontMetrics().height() + 2 * textMargin;
    rows->setMinimumSectionSize(rowHeight);
    rows->setDefaultSectionSize(rowHeight);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    new CutTextToolTips(ui->launcherTable);
    model->setStartFailureIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
    // A title edited in the table would otherwise reach the file only with
    // the next save, and a one-click start or an accepted update ends the
    // program without one.
    connect(model, &LauncherTableModel::titleEdited, this, [this] {
        lastRemoved.reset();
        saveList();
        // The scheduler keeps copies of the items: its reports name them.
        emit notifyItemListUpdate();
        updateItemActions();
    });
    connect(model, &LauncherTableModel::titleRefused, this, &MainWindow::showStatusMessage);

    // Rows dragged to another place, or moved by the Item menu, give the
    // list its new order, the order one-click launch follows.
    QTableView *table = ui->launcherTable;
    table->setDragEnabled(true);
    table->setAcceptDrops(true);
    table->setDragDropMode(QAbstractItemView::DragDrop);
    table->setDefaultDropAction(Qt::MoveAction);
    table->setDragDropOverwriteMode(false);
    table->setDropIndicatorShown(true);
    connect(&launchList, &LaunchList::moved, this, [this](int, int to) {
        listChanged();
        selectRow(to);
    });

    // Only the title is edited in its cell; any other cell opens the item.
    connect(table, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid() && index.column() != 0)
            editItem(index.row());
    });
    connect(ui->launcherTable, &LauncherTableView::rowMenuRequested, this,
            &MainWindow::showItemContextMenu);
    createItemActions();
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainWindow::updateItemActions);
    connect(model, &QAbstractItemModel::modelReset, this, &MainWindow::updateItemActions);
    updateItemActions();
}

QAction *MainWindow::addItemAction(const QString &text, const QList<QKeySequence> &shortcuts,
                                   void (MainWindow::*slot)())
{
    auto *action = new QAction(text, this);
    action->setShortcuts(shortcuts);
    // Keys such as Return and Delete belong to whatever has the focus; they
    // act on the list only while the list has it.
    action->setShortcutContext(Qt::WidgetShortcut);
    ui->launcherTable->addAction(action);
    itemMenu->addAction(action);
    connect(action, &QAction::triggered, this, slot);
    return action;
}

void MainWindow::createItemActions()
{
    auto *editMenu = new QMenu(tr("&Edit"), this);
    editMenu->setObjectName(QStringLiteral("menuEdit"));
    actionUndo = editMenu->addAction(tr("&Undo"), this, &MainWindow::undoRemove);
    actionUndo->setObjectName(QStringLiteral("actionUndo"));
    actionUndo->setShortcut(QKeySequence::Undo);

    itemMenu = new QMenu(tr("&Item"), this);
    itemMenu->setObjectName(QStringLiteral("menuItem"));
    actionRunNow = addItemAction(
        tr("&Run Now"),
        {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)},
        &MainWindow::runSelectedItem);
    actionEditItem = addItemAction(tr("&Edit Item..."),
                                   {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)},
                                   &MainWindow::editSelectedItem);
    actionRename =
        addItemAction(tr("Re&name"), {QKeySequence(Qt::Key_F2)}, &MainWindow::renameSelectedItem);
    actionOpenFolder =
        addItemAction(tr("Open Containing &Folder"), {}, &MainWindow::openSelectedItemFolder);
    actionCopyLocation =
        addItemAction(tr("&Copy Location"), {}, &MainWindow::copySelectedItemLocation);
    itemMenu->addSeparator();
    actionMoveUp = addItemAction(tr("Move &Up"), {QKeySequence(Qt::CTRL | Qt::Key_Up)},
                                 &MainWindow::moveSelectedItemUp);
    actionMoveDown = addItemAction(tr("Move &Down"), {QKeySequence(Qt::CTRL | Qt::Key_Down)},
                                   &MainWindow::moveSelectedItemDown);
    itemMenu->addSeparator();
    actionRemoveItem = addItemAction(tr("Remo&ve"), QKeySequence::keyBindings(QKeySequence::Delete),
                                     &MainWindow::removeSelectedItem);

    actionRunNow->setObjectName(QStringLiteral("actionRunNow"));
    actionEditItem->setObjectName(QStringLiteral("actionEditItem"));
    actionRename->setObjectName(QStringLiteral("actionRename"));
    actionOpenFolder->setObjectName(QStringLiteral("actionOpenContainingFolder"));
    actionCopyLocation->setObjectName(QStringLiteral("actionCopyLocation"));
    actionMoveUp->setObjectName(QStringLiteral("actionMoveUp"));
    actionMoveDown->setObjectName(QStringLiteral("actionMoveDown"));
    actionRemoveItem->setObjectName(QStringLiteral("actionRemove"));

    // Between File and Help.
    QAction *help = ui->menuHelp->menuAction();
    menuBar()->insertMenu(help, editMenu);
    menuBar()->insertMenu(help, itemMenu);
}

int MainWindow::selectedRow() const
{
    const QModelIndexList rows = ui->launcherTable->selectionModel()->selectedRows();
    if (rows.isEmpty() || rows.first().row() >= model->rowCount())
        return -1;
    return rows.first().row();
}

void MainWindow::updateItemActions()
{
    const int row = selectedRow();
    const bool selected = row >= 0;
    for (QAction *action :
         {actionRunNow, actionEditItem, actionRename, actionCopyLocation, actionRemoveItem})
        action->setEnabled(selected);
    actionMoveUp->setEnabled(selected && row > 0);
    actionMoveDown->setEnabled(selected && row < model->rowCount() - 1);
    const ItemType type = selected ? launchList.at(row).type : ItemType::Command;
    actionOpenFolder->setEnabled(type == ItemType::Program || type == ItemType::File);
    ui->btnRemove->setEnabled(selected);
    actionUndo->setEnabled(lastRemoved.has_value());
}

void MainWindow::showItemContextMenu(int row, const QPoint &globalPosition)
{
    selectRow(row);
    itemMenu->popup(globalPosition);
}

void MainWindow::selectRow(int row)
{
    if (row < 0 || row >= model->rowCount())
        return;
    // The current cell goes with the selection, so that keys act on it.
    const QModelIndex current = ui->launcherTable->currentIndex();
    ui->launcherTable->setCurrentIndex(model->index(row, current.isValid() ? current.column() : 0));
    ui->launcherTable->selectRow(row);
}

void MainWindow::runSelectedItem()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    const LaunchItem item = launchList.at(row);
    // A web site goes to the browser chosen in the settings, as it would in
    // a one-click launch.
    const LaunchOutcome outcome =
        item.type == ItemType::Website
            ? openWebsites({item.location}, launchList.settings()).value(0)
            : launchItem(item, LaunchContext::Manual);
    // Its row shows how its last start went, whichever command started it.
    markStartOutcome(item.identity, outcome.started, outcome.reason);
    const QString name = itemDisplayName(item);
    if (outcome.started)
        ui->statusBar->showMessage(tr("Started '%1'").arg(name));
    else
        ui->statusBar->showMessage(tr("Could not start '%1': %2").arg(name, outcome.reason));
}

void MainWindow::editSelectedItem()
{
    editItem(selectedRow());
}

void MainWindow::renameSelectedItem()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    const QModelIndex title = model->index(row, 0);
    ui->launcherTable->setCurrentIndex(title);
    ui->launcherTable->edit(title);
}

void MainWindow::openSelectedItemFolder()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    const LaunchItem item = launchList.at(row);
    if (item.type != ItemType::Program && item.type != ItemType::File)
        return;
    // The folder, never the item itself: opening that would start it.
    const QString folder = containingFolder(item);
    const StartResult opened = Platform::instance().openFolder(folder);
    if (opened.error == StartError::NotFound) {
        ui->statusBar->showMessage(
            tr("The folder of '%1' was not found").arg(itemDisplayName(item)));
    } else if (!opened.started()) {
        ui->statusBar->showMessage(
            tr("No application to open the folder %1").arg(QDir::toNativeSeparators(folder)));
    }
}

void MainWindow::copySelectedItemLocation()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    QGuiApplication::clipboard()->setText(launchList.at(row).location);
}

void MainWindow::moveSelectedItemUp()
{
    moveSelectedItem(-1);
}

void MainWindow::moveSelectedItemDown()
{
    moveSelectedItem(1);
}

void MainWindow::moveSelectedItem(int by)
{
    const int row = selectedRow();
    const int to = row + by;
    if (row < 0 || to < 0 || to >= model->rowCount())
        return;
    // The list's moved() saves and selects it.
    launchList.move(row, to);
}

void MainWindow::removeSelectedItem()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    const LaunchItem item = launchList.remove(row);
    // Before the save, whose failure must not be covered up.
    ui->statusBar->showMessage(tr("Removed '%1'").arg(itemDisplayName(item)));
    listChanged();
    lastRemoved = RemovedItem{item, row};
    // The next item takes the place, so that Delete can go on removing.
    selectRow(qMin(row, model->rowCount() - 1));
    updateItemActions();
}

void MainWindow::undoRemove()
{
    if (!lastRemoved)
        return;
    const RemovedItem removed = *lastRemoved;
    const int row = qBound(0, removed.row, model->rowCount());
    launchList.insert(row, removed.item);
    ui->statusBar->showMessage(tr("Restored '%1'").arg(itemDisplayName(removed.item)));
    listChanged();
    selectRow(row);
}

void MainWindow::editItem(int row)
{
    if (row < 0 || row >= model->rowCount())
        return;
    // A title being typed in the table is taken first: the dialog starts
    // from the item as it stands, and would otherwise write the old title
    // back over it.
    ui->launcherTable->commitOpenEditor();
    LaunchItem edited = launchList.at(row);
    const LaunchItem before = edited;
    const quint64 identity = edited.identity;

    AddDialog dialog(&edited, this);
    dialog.setEditing([this, identity](const LaunchItem &entered) {
        if (entered.location.trimmed().isEmpty())
            return tr("The item needs a location.");
        if (launchList.contains(entered.title, entered.location, launchList.rowOf(identity))) {
            return tr("Another item already has the title '%1' and the location '%2'.")
                .arg(entered.title, entered.location);
        }
        return QString();
    });
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The dialog waited in an event loop of its own; the item is looked for
    // again rather than trusted to be where it was.
    const int at = launchList.rowOf(identity);
    if (at < 0)
        return;
    // OK without a change is no change: nothing saved, Undo kept. A manual
    // item's time is not shown, and the dialog reads a missing one as 00:00.
    const bool timeMatters = edited.method == LaunchMethod::Scheduled;
    if (edited.title == before.title && edited.type == before.type &&
        edited.method == before.method && edited.location == before.location &&
        edited.args == before.args && edited.options == before.options &&
        (!timeMatters || edited.startTime == before.startTime))
        return;
    launchList.replace(at, edited);
    ui->statusBar->showMessage(tr("Changed '%1'").arg(itemDisplayName(edited)));
    listChanged();
}

void MainWindow::setUpKeyboard()
{
    // Where the user's keys go first: the list is what the window is about.
    ui->launcherTable->setFocus(Qt::OtherFocusReason);
    ui->actionExit->setShortcuts(
        standardKeys(QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q)));
    ui->actionIndex->setShortcuts(
        standardKeys(QKeySequence::HelpContents, QKeySequence(Qt::Key_F1)));
    // Many desktops bind no key to Preferences; Ctrl+, is the usual one.
    ui->actionSettings->setShortcuts(
        standardKeys(QKeySequence::Preferences, QKeySequence(Qt::CTRL | Qt::Key_Comma)));
    // The button keeps its mnemonic as its own shortcut, so Insert comes
    // on its own.
    auto *insert = new QShortcut(QKeySequence(Qt::Key_Insert), this);
    insert->setObjectName(QStringLiteral("shortcutAddProgram"));
    connect(insert, &QShortcut::activated, ui->btnAddProgram, &QPushButton::click);
}

void MainWindow::restorePlace()
{
    WindowPlace::load().applyTo(*this, *ui->launcherTable);
}

void MainWindow::rememberPlace()
{
    // A hidden window's place was taken when it was hidden; a window never
    // shown has no place of the user's.
    if (!isVisible())
        return;
    if (!WindowPlace::of(*this, *ui->launcherTable).save())
        qWarning("Tessaldrin: the window's place could not be saved");
}

void MainWindow::startScheduler()
{
    scheduler = new SchedulerThread(launchList.items(), this);
    // The run reads the settings as they stand after every item: they may
    // be changed during its pauses.
    connect(this, &MainWindow::requestOneClickRun, scheduler, [this] {
        scheduler->runOneClick(launchList.items(), [this] { return launchList.settings(); });
    });
    connect(scheduler, &SchedulerThread::oneClickFinished, this, &MainWindow::reportOneClick);
    // Emitted on the scheduler thread; the tray belongs to this one.
    connect(
        scheduler, &SchedulerThread::scheduledStartFailed, this,
        [this](const QString &name, const QString &reason) {
            showWarningNotification(tr("Scheduled start failed: %1: %2").arg(name, reason));
        },
        Qt::QueuedConnection);
    connect(scheduler, &SchedulerThread::scheduledStartTried, this, &MainWindow::markScheduledStart,
            Qt::QueuedConnection);
    OneClickControl *control = scheduler->oneClickControl();
    connect(oneClickRuns, &OneClickRuns::stopRequested, control, &OneClickControl::requestStop);
    connect(control, &OneClickControl::starting, this, &MainWindow::showOneClickProgress);
    connect(control, &OneClickControl::itemTried, this, &MainWindow::showOneClickItemTried);
    connect(control, &OneClickControl::waiting, this,
            [this](const QString &text) { ui->statusBar->showMessage(text); });
    connect(this, &MainWindow::notifyItemListUpdate, scheduler,
            [this] { scheduler->updateSchedule(launchList.items()); });
    // Scheduled web sites and files reach the desktop on this thread, after
    // the scheduler has moved on; only here is it known that nothing opened
    // them. The platform that tells is the one installed now, before the
    // scheduler has started anything.
    connect(&Platform::instance(), &Platform::urlHandOverFailed, this, [this](const QUrl &url) {
        showWarningNotification(tr("Scheduled start failed: %1: no application to open it")
                                    .arg(url.toDisplayString(QUrl::PreferLocalFile)));
        unopenedUrls.insert(url, tr("no application to open it"));
    });
    scheduler->start(QThread::InheritPriority);
    watchSleepWhenCatchingUp();
    connect(this, &MainWindow::notifyItemListUpdate, this, &MainWindow::watchSleepWhenCatchingUp);
}

void MainWindow::watchSleepWhenCatchingUp()
{
    if (sleepWatch)
        return;
    // Only what catches up has any use for the word that the machine woke;
    // without such an item the system bus is not asked at all.
    const bool catchingUp = std::any_of(launchList.items().cbegin(), launchList.items().cend(),
                                        [](const LaunchItem &item) {
                                            return item.method == LaunchMethod::Scheduled &&
                                                   item.options.enabled && item.options.catchUp;
                                        });
    if (!catchingUp)
        return;
    // Starts missed while the machine slept are made up once it wakes.
    sleepWatch = new SleepWatch(this);
    connect(sleepWatch, &SleepWatch::resumed, scheduler, &SchedulerThread::catchUpNow);
    sleepWatch->start();
}

void MainWindow::createTrayMenu()
{
    trayMenu = new QMenu(tr("Tessaldrin Tray"), this);
    trayMenu->setObjectName(QStringLiteral("trayMenu"));
    trayOneClickAction = trayMenu->addAction(tr("&One-click launch"));
    connect(trayOneClickAction, &QAction::triggered, this, &MainWindow::startOrStopOneClick);
    trayMenu->addSeparator();
    connect(trayMenu->addAction(tr("&Show/Hide")), &QAction::triggered, this,
            &MainWindow::manageSysTray);
    trayMenu->addSeparator();
    // Through File > Exit itself, so that both end the program alike.
    QAction *exit = trayMenu->addAction(tr("E&xit"));
    exit->setObjectName(QStringLiteral("trayExit"));
    connect(exit, &QAction::triggered, ui->actionExit, &QAction::trigger);
}

void MainWindow::createLoginActions()
{
    actionStartAtLogin = new QAction(tr("Start at &Login"), this);
    actionStartAtLogin->setObjectName(QStringLiteral("actionStartAtLogin"));
    actionStartAtLogin->setCheckable(true);
    actionLoginOneClick = new QAction(tr("&Run One-Click Launch at Login"), this);
    actionLoginOneClick->setObjectName(QStringLiteral("actionLoginOneClick"));
    actionLoginOneClick->setCheckable(true);
    // Beside Settings, before the first separator.
    ui->menuFile->insertActions(ui->menuFile->actions().value(1),
                                {actionStartAtLogin, actionLoginOneClick});
    // The entry may have been changed or switched off in the desktop's
    // settings since: the file is what counts.
    connect(ui->menuFile, &QMenu::aboutToShow, this, &MainWindow::readLoginState);
    connect(actionStartAtLogin, &QAction::triggered, this,
            [this](bool on) { setStartAtLogin(on, actionLoginOneClick->isChecked()); });
    connect(actionLoginOneClick, &QAction::triggered, this,
            [this](bool on) { setStartAtLogin(true, on); });
    readLoginState();
}

void MainWindow::readLoginState()
{
    const Autostart::State state = Autostart::read(listFile.path);
    actionStartAtLogin->setChecked(state.atLogin);
    actionLoginOneClick->setChecked(state.oneClick);
    actionLoginOneClick->setEnabled(state.atLogin);
}

void MainWindow::setStartAtLogin(bool on, bool oneClick)
{
    QString error;
    const bool done = on ? Autostart::enable(listFile.path, oneClick, &error)
                         : Autostart::disable(listFile.path, &error);
    readLoginState();
    if (!done) {
        QMessageBox::warning(this, tr("Start at Login"),
                             (on ? tr("Tessaldrin could not be set to start at login: %1")
                                 : tr("Tessaldrin could not be kept from starting at login: %1"))
                                 .arg(error));
        return;
    }
    const QString folder = QDir::toNativeSeparators(QFileInfo(listFile.path).absolutePath());
    if (!on)
        ui->statusBar->showMessage(tr("Tessaldrin no longer starts at login with %1").arg(folder));
    else if (oneClick)
        ui->statusBar->showMessage(
            tr("Tessaldrin starts at login with %1 and runs its one-click launch").arg(folder));
    else
        ui->statusBar->showMessage(tr("Tessaldrin starts at login with %1").arg(folder));
}

void MainWindow::watchTrayHost()
{
    trayHost = new TrayHostWatch(this);
    connect(trayHost, &TrayHostWatch::presenceChanged, this, &MainWindow::setTrayHostPresent);
    // Once the event loop runs: connecting to the session bus must not hold
    // up the window's first paint.
    QTimer::singleShot(0, trayHost, &TrayHostWatch::start);
}

void MainWindow::setTrayHostPresent(bool present)
{
    if (present == (trayIcon != nullptr))
        return;
    if (present) {
        createTrayIcon();
        // A hidden start has what it waited for.
        if (hiddenStartWait)
            hiddenStartWait->stop();
        return;
    }
    delete trayIcon;
    trayIcon = nullptr;
    balloonTexts.clear();
    // Hidden, the window could no longer be brought back: it comes back
    // now, unless a hidden start still gives the tray its time.
    if (!isVisible() && !(hiddenStartWait && hiddenStartWait->isActive())) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
    }
}

void MainWindow::startHidden(int trayWaitMs)
{
    if (trayIcon)
        return;
    hiddenStartWait = new QTimer(this);
    hiddenStartWait->setSingleShot(true);
    connect(hiddenStartWait, &QTimer::timeout, this, [this] {
        // No tray to go back to: a window nobody could reach would leave
        // the user with a program they cannot see.
        if (!trayIcon && !isVisible()) {
            qInfo("Tessaldrin: no tray appeared, the window is shown");
            show();
        }
    });
    hiddenStartWait->start(trayWaitMs);
}

void MainWindow::createTrayIcon()
{
    // Made only now that a host is there: Qt decides for good, as the first
    // icon is made, whether the desktop's tray is reached over the bus.
    trayIcon = new QSystemTrayIcon(QIcon(QStringLiteral(":/files/logo.ico")), this);
    trayIcon->setObjectName(QStringLiteral("trayIcon"));
    trayIcon->setContextMenu(trayMenu);
    trayIcon->setToolTip(trayToolTip);
    // A click on the icon does what the menu's Show/Hide does.
    connect(trayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger)
                    manageSysTray();
            });
    trayIcon->show();
}

void MainWindow::showFirstRunNotice()
{
    if (launchList.browserType() != BrowserType::NoBrowser)
        return;
    const QString text = tr("Before adding any websites/URLs to Tessaldrin, click on "
                            "'File'->'Settings' and select your preferred internet "
                            "browser.");
    if (dialogs == Dialogs::NobodyToAnswer) {
        tellWithoutDialog(text);
        return;
    }
    QMessageBox::information(this, tr("Notice"), text, QMessageBox::Ok, QMessageBox::NoButton);
}

void MainWindow::tellWithoutDialog(const QString &text)
{
    const QString title = QStringLiteral("Tessaldrin");
    std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
    // Standard error has it whatever the service says.
    DesktopNotifier::notify(title, text, this, [](DesktopNotifier::Outcome) {});
}

MainWindow::~MainWindow()
{
    delete ui;
}

void MainWindow::updateTitle()
{
    const QString title = QStringLiteral("Tessaldrin v") + appVersion();
    setWindowTitle(title);

    const int count = launchList.size();
    trayToolTip =
        title + QLatin1Char('\n') + (count == 1 ? tr("1 item") : tr("%n items", nullptr, count));
    if (trayIcon)
        trayIcon->setToolTip(trayToolTip);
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
            rememberPlace();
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

void MainWindow::startOrStopOneClick()
{
    if (!oneClickRuns->stop())
        oneClickRuns->runNow();
}

bool MainWindow::runOneClickOnce()
{
    lastOneClickStatus.clear();
    lastOneClickStopped = false;
    showOneClickRunning(true);
    // The scheduler runs the whole one-click run, pauses included, inside
    // this emit, and reports it through reportOneClick() before it returns.
    emit requestOneClickRun();
    showOneClickRunning(false);
    // What the run came to takes the place of its progress after a run of
    // the button; other runs leave the status bar as they found it, as they
    // always did, unless something else has been told there meanwhile.
    if (oneClickFromButton && !lastOneClickStatus.isEmpty())
        ui->statusBar->showMessage(lastOneClickStatus);
    else if (!oneClickProgressText.isEmpty() &&
             ui->statusBar->currentMessage() == oneClickProgressText)
        ui->statusBar->clearMessage();
    oneClickProgressText.clear();
    return !lastOneClickStopped;
}

void MainWindow::showOneClickRunning(bool running)
{
    if (running) {
        ui->btnOneClickLaunch->setText(
            withAccessKeyOf(oneClickButtonText, tr("Stop One-Click Launch")));
        trayOneClickAction->setText(withAccessKeyOf(oneClickTrayText, tr("Stop one-click launch")));
    } else {
        ui->btnOneClickLaunch->setText(oneClickButtonText);
        trayOneClickAction->setText(oneClickTrayText);
    }
}

void MainWindow::showOneClickProgress(int first, int last, int total, const QStringList &names)
{
    // Numbers and names in one arg(): a title holding "%1" stays as it is.
    const QString listed = names.join(QStringLiteral(", "));
    if (first == last) {
        oneClickProgressText =
            tr("Starting %1 of %2: %3").arg(QString::number(first), QString::number(total), listed);
    } else {
        oneClickProgressText =
            tr("Starting %1-%2 of %3: %4")
                .arg(QString::number(first), QString::number(last), QString::number(total), listed);
    }
    ui->statusBar->showMessage(oneClickProgressText);
}

void MainWindow::showOneClickItemTried(quint64 identity, const QString &name, bool started,
                                       const QString &reason)
{
    markStartOutcome(identity, started, reason);
    if (started)
        return;
    oneClickProgressText = tr("Could not start %1: %2").arg(name, reason);
    ui->statusBar->showMessage(oneClickProgressText);
}

void MainWindow::markStartOutcome(quint64 identity, bool started, const QString &reason)
{
    if (started)
        model->clearStartFailure(identity);
    else
        model->markStartFailed(identity, reason);
}

void MainWindow::markScheduledStart(quint64 identity, bool started, const QString &reason)
{
    QString why = reason;
    const int row = launchList.rowOf(identity);
    if (started && !unopenedUrls.isEmpty() && row >= 0) {
        const LaunchItem &item = launchList.at(row);
        QUrl url;
        if (item.type == ItemType::Website)
            url = websiteItemUrl(item.location);
        else if (item.type == ItemType::File)
            url = fileItemUrl(item.location);
        const auto unopened = unopenedUrls.constFind(url);
        if (unopened != unopenedUrls.cend()) {
            started = false;
            why = unopened.value();
        }
    }
    // What is left there could only belong to this start, its item since
    // removed; the failures of later starts all come after this.
    unopenedUrls.clear();
    markStartOutcome(identity, started, why);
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
    if (!failures.isEmpty()) {
        oneClickRuns->noteFailure();
        showWarningNotification(failures);
    }
}

void MainWindow::showWarningNotification(const QString &text)
{
    const QString title = QStringLiteral("Tessaldrin");
    // Not waited for: the window goes on while the service answers. Each
    // text gets one outcome, so at most one balloon, however late the
    // service answers.
    DesktopNotifier::notify(
        title, text, this, [this, title, text](DesktopNotifier::Outcome outcome) {
            const bool onStandardError = toldOnStandardError.removeOne(text);
            if (outcome == DesktopNotifier::Outcome::Shown)
                return;
            if (outcome == DesktopNotifier::Outcome::NotShown && trayIcon &&
                trayIcon->isVisible()) {
                // Those that fall back together, as a burst of failed
                // scheduled starts does, go into one balloon.
                balloonTexts.append(text);
                if (balloonTexts.size() == 1) {
                    QTimer::singleShot(100, this, [this, title] {
                        // The tray may have gone meanwhile.
                        if (!trayIcon) {
                            for (const QString &unshown : std::as_const(balloonTexts))
                                std::fprintf(stderr, "%s: %s\n", qPrintable(title),
                                             qPrintable(unshown));
                            balloonTexts.clear();
                            return;
                        }
                        trayIcon->showMessage(title, balloonTexts.join(QLatin1Char('\n')),
                                              QSystemTrayIcon::Warning);
                        balloonTexts.clear();
                    });
                }
                return;
            }
            if (!onStandardError)
                std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
        });
}

void MainWindow::bringToFront(const QByteArray &activationToken)
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    activateWithToken(this, activationToken);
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
    if (oneClickButtonPressed.isValid() &&
        oneClickButtonPressed.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval())
        return;
    if (oneClickRuns->stop())
        return;
    oneClickButtonPressed.start();
    oneClickFromButton = true;
    oneClickRuns->runNow();
    oneClickFromButton = false;
}

void MainWindow::on_btnHideMyLauncher_clicked()
{
    if (systemTrayAvailable()) {
        rememberPlace();
        setVisible(false);
    } else {
        showMinimized();
    }
}

void MainWindow::on_actionSettings_triggered()
{
    SettingsDialog dialog(launchList.settings(), this);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() == QDialog::Accepted)
        launchList.setSettings(dialog.settings());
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
    removeSelectedItem();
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
    rememberPlace();
    if (!saveList())
        rescueList(saveFailure);
    QCoreApplication::exit(0);
    event->accept();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (placeChecked || event->spontaneous())
        return;
    placeChecked = true;
    // The frame is known only once the window is up.
    QTimer::singleShot(0, this, [this] { WindowPlace::keepOnScreen(*this); });
}

bool MainWindow::systemTrayAvailable() const
{
    // Asking Qt would fix its answer before a late panel comes.
    return trayIcon != nullptr;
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
    if (launchList.contains(item.title, item.location) || item.location.isEmpty())
        return;

    launchList.insert(0, item);
    listChanged();
    // The new item is the one the next command is meant for: Enter edits
    // it, Ctrl+Return runs it.
    selectRow(0);
}

void MainWindow::listChanged()
{
    // Undo puts back what the last change removed, and nothing older.
    lastRemoved.reset();
    updateItemActions();
    saveList();
    // The scheduler rebuilds its schedule before the emit returns.
    emit notifyItemListUpdate();
    updateTitle();
}

bool MainWindow::saveList()
{
    const SaveOutcome outcome = saveConfigTo(listFile, launchList.configuration());
    reportSave(outcome);
    if (outcome.saved)
        saveItemOptionsOfList();
    return outcome.saved;
}

void MainWindow::saveItemOptionsOfList()
{
    // A hand edit not taken in yet would be written over.
    takeInItemOptionsEdits();
    const bool wasWritable = optionsFile.writable();
    const SaveOutcome outcome = saveItemOptions(optionsFile, launchList.items());
    if (outcome.saved || optionsFile.state == ItemOptionsFile::State::Unused) {
        if (outcome.saved)
            rememberGoodItemOptions();
        if (!optionsFailure.isEmpty() && ui->statusBar->currentMessage() == optionsFailure)
            ui->statusBar->clearMessage();
        optionsFailure.clear();
        return;
    }
    const QString text = optionsFile.writable()
                             ? tr("Could not save the items' options to %1: %2")
                                   .arg(QDir::toNativeSeparators(optionsFile.path), outcome.error)
                             : optionsFile.message();
    // Told again while options the user set cannot be kept; a file that was
    // of no use from the start was told of then.
    const bool optionsSet =
        std::any_of(launchList.items().cbegin(), launchList.items().cend(),
                    [](const LaunchItem &item) { return item.options != ItemOptions(); });
    if (text != optionsFailure || optionsSet || wasWritable)
        ui->statusBar->showMessage(text);
    optionsFailure = text;
}

void MainWindow::watchItemOptions()
{
    if (optionsFile.state == ItemOptionsFile::State::Unused)
        return;
    optionsSettle = new QTimer(this);
    optionsSettle->setSingleShot(true);
    optionsSettle->setInterval(150);
    connect(optionsSettle, &QTimer::timeout, this, &MainWindow::takeInItemOptionsEdits);
    optionsWatch = new QFileSystemWatcher(this);
    // The folder as well: an editor that saves by renaming a new file over
    // the old one leaves a watch on the file alone with the old one.
    optionsWatch->addPath(QFileInfo(optionsFile.path).absolutePath());
    if (QFileInfo::exists(optionsFile.path))
        optionsWatch->addPath(optionsFile.path);
    connect(optionsWatch, &QFileSystemWatcher::fileChanged, optionsSettle,
            qOverload<>(&QTimer::start));
    // The list's folder may be a busy one (a home folder): only a change of
    // the options file itself is waited out, or the wait would never end.
    optionsStamp = fileStamp(optionsFile.path);
    connect(optionsWatch, &QFileSystemWatcher::directoryChanged, this, [this] {
        const QByteArray stamp = fileStamp(optionsFile.path);
        if (stamp == optionsStamp)
            return;
        optionsStamp = stamp;
        optionsSettle->start();
    });
}

void MainWindow::takeInItemOptionsEdits()
{
    if (!optionsWatch)
        return;
    optionsSettle->stop();
    if (!optionsWatch->files().contains(optionsFile.path) && QFileInfo::exists(optionsFile.path))
        optionsWatch->addPath(optionsFile.path);
    const bool wasWritable = optionsFile.writable();
    QList<LaunchItem> items = launchList.items();
    switch (rereadItemOptions(optionsFile, items)) {
    case ItemOptionsReread::Unchanged:
        // A file of no use that was removed: the next save writes a new one.
        if (!wasWritable && optionsFile.writable()) {
            if (!optionsFailure.isEmpty() && ui->statusBar->currentMessage() == optionsFailure)
                ui->statusBar->clearMessage();
            optionsFailure.clear();
        }
        return;
    case ItemOptionsReread::TakenIn:
        rememberGoodItemOptions();
        for (int row = 0; row < items.size(); ++row)
            launchList.replace(row, items.at(row));
        optionsFailure.clear();
        ui->statusBar->showMessage(tr("The items' options were read again from %1")
                                       .arg(QDir::toNativeSeparators(optionsFile.path)));
        // The scheduler and the one-click runs go by their copies of the
        // items.
        emit notifyItemListUpdate();
        return;
    case ItemOptionsReread::NowUnusable:
        optionsFailure = optionsFile.message();
        ui->statusBar->showMessage(optionsFailure);
        tellItemOptionsProblem(optionsFailure);
        return;
    }
}

void MainWindow::rememberGoodItemOptions()
{
    QString problem;
    if (!keepItemOptionsCopy(optionsFile, &problem))
        qWarning("Tessaldrin: the items' options could not be copied: %s", qPrintable(problem));
}

void MainWindow::tellItemOptionsProblem(const QString &text)
{
    // Now: a one-click start may end soon, and what it starts is decided
    // by these options.
    std::fprintf(stderr, "Tessaldrin: %s\n", qPrintable(text));
    toldOnStandardError.append(text);
    // Once the event loop runs, so that the window is whole when told; a
    // one-click start waits for its notifications before it ends.
    QTimer::singleShot(0, this, [this, text] { showWarningNotification(text); });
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
            rescued = saveConfigToNewFile(path, launchList.configuration());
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
    if (dialogs == Dialogs::NobodyToAnswer)
        tellWithoutDialog(text);
    else
        QMessageBox::warning(this, tr("Warning"), text);
}
