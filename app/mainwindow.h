#pragma once

#include "app/config.h"
#include "app/itemoptionsfile.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMainWindow>
#include <QUrl>

#include <optional>

class QAction;
class QCloseEvent;
class QFileSystemWatcher;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class LaunchList;
class LauncherTableModel;
class OneClickRuns;
class SchedulerThread;
class SleepWatch;
class TrayHostWatch;
struct OneClickReport;

namespace Ui {
class MainWindow;
}

// The program's one window: the launch list, its commands and the tray icon.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Whether a notice may wait for the user in a box. Where nobody can
    // answer one (app/unattended.h), notices go to standard error and the
    // desktop's notification service instead.
    enum class Dialogs { Shown, NobodyToAnswer };

    // Loads list from settings.tsdat of the working directory and edits it
    // from then on; list must outlive the window.
    MainWindow(LaunchList &list, bool oneClickMode, QWidget *parent = nullptr);
    MainWindow(LaunchList &list, bool oneClickMode, Dialogs dialogs, QWidget *parent = nullptr);
    ~MainWindow() override;

    LaunchList &list() const { return launchList; }

    void updateTitle();
    // Something the user must know about the program as a whole, until
    // another message takes its place.
    void showStatusMessage(const QString &text);
    // This start runs without what keeps a second program off its list,
    // for reason. Never silent: the journal and the status bar say why.
    void tellUnguarded(const QString &reason);
    QString appVersion() const;

signals:
    void requestOneClickRun();
    void notifyItemListUpdate();
    // A one-click start is about to end: nothing handed to it from now on
    // would be carried out.
    void oneClickStartEnding();
    // Closing has begun: a request handed over from now on would not be
    // carried out.
    void closing();

public slots:
    void manageSysTray();
    // A one-click run: refused while one is in progress.
    void runOneClick();
    // A later start of the program asked for the window: shown as Show/Hide
    // shows a hidden one, out of a minimized state, raised and activated.
    void bringToFront(const QByteArray &activationToken = QByteArray());
    // A later "-oneclick" start handed its run over: the tray's "One-click
    // launch", or in a one-click start one more run before it ends.
    void handOverOneClick();
    // A start at login: the window stays hidden while a tray comes within
    // trayWaitMs, and is shown if none does.
    void startHidden(int trayWaitMs);

private slots:
    // The button's and the tray entry's command: a run, or while one is in
    // progress, its stop.
    void startOrStopOneClick();
    void on_actionIndex_triggered();
    void on_actionCheck_for_updates_triggered();
    void on_btnOneClickLaunch_clicked();
    void on_btnHideMyLauncher_clicked();
    void on_actionSettings_triggered();
    void on_actionAbout_triggered();
    void on_actionExit_triggered();
    void on_btnRemove_clicked();
    void on_btnAddWebsite_clicked();
    void on_btnAddCommand_clicked();
    void on_btnAddFile_clicked();
    void on_btnAddProgram_clicked();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Whether a hidden window can be brought back through the tray icon.
    // Without a tray, hiding is replaced by minimizing.
    virtual bool systemTrayAvailable() const;
    // A tray host has come or gone: the icon is made or dropped, and with
    // it what hiding the window does.
    void setTrayHostPresent(bool present);
    // Tells the user what must not go unnoticed (failed starts, failed
    // saves): through the desktop's notification service when there is one,
    // else the tray icon's balloon, else on standard error.
    virtual void showWarningNotification(const QString &text);

private:
    // The steps of building the window, in the order the constructor takes
    // them.
    void setUpTable();
    // Focus, shortcuts and the keys of the commands.
    void setUpKeyboard();
    // Where the user left the window and its columns.
    void restorePlace();
    void rememberPlace();
    // Connects the scheduler to the window and starts its thread.
    void startScheduler();
    void createTrayMenu();
    void watchTrayHost();
    void watchSleepWhenCatchingUp();
    // File menu's start at login, read from the autostart entry each time.
    void createLoginActions();
    void readLoginState();
    void setStartAtLogin(bool on, bool oneClick);
    void createTrayIcon();
    // Asks for a browser to be chosen while none is.
    void showFirstRunNotice();
    // For a notice that would be a box where nobody can answer one.
    void tellWithoutDialog(const QString &text);
    // After a one-click run: the status bar, and a notification of what
    // could not be started.
    void reportOneClick(const OneClickReport &report);
    // The Item menu, which is also the table's context menu, and the Edit
    // menu's undo.
    void createItemActions();
    QAction *addItemAction(const QString &text, const QList<QKeySequence> &shortcuts,
                           void (MainWindow::*slot)());
    // The row of the selected item; -1 with nothing selected.
    int selectedRow() const;
    void updateItemActions();
    void showItemContextMenu(int row, const QPoint &globalPosition);
    void runSelectedItem();
    void editSelectedItem();
    void renameSelectedItem();
    void openSelectedItemFolder();
    void copySelectedItemLocation();
    void moveSelectedItemUp();
    void moveSelectedItemDown();
    void moveSelectedItem(int by);
    void removeSelectedItem();
    void undoRemove();
    // Opens the item of row in the dialog of its kind and changes it in
    // place once the dialog is accepted.
    void editItem(int row);
    void selectRow(int row);
    void addItemWithDialog(LaunchItem *item);
    void addItem(LaunchItem item);
    // After every change of the list: file, schedule, tool tip, in that order.
    void listChanged();
    // Every save of the running program goes through here, so that none can
    // fail unnoticed.
    bool saveList();
    // The items' options go with every save of the list, beside it.
    void saveItemOptionsOfList();
    // The options file is edited by hand too (the manual says how): a change
    // on disk is taken in while the program runs, once editors are done
    // replacing the file.
    void watchItemOptions();
    void takeInItemOptionsEdits();
    // Keeps the options last read or written whole where a file gone wrong
    // cannot take them with it.
    void rememberGoodItemOptions();
    // Says once, on standard error and by notification, that the options
    // file is of no use and what the items go by instead.
    void tellItemOptionsProblem(const QString &text);
    void reportSave(const SaveOutcome &outcome);
    QString saveFailureText(const SaveOutcome &outcome) const;
    // Where the list goes when closing cannot save it to its own file.
    void rescueList(const QString &failure);
    // One one-click run, told as it ends; false when the program began to
    // exit during it.
    bool runOneClickOnce();
    void tellOneClickAlreadyRunning();
    // What a run in progress shows: its button and tray entry stop it.
    void showOneClickRunning(bool running);
    void showOneClickProgress(int first, int last, int total, const QStringList &names);
    void showOneClickItemTried(quint64 identity, const QString &name, bool started,
                               const QString &reason);
    // Marks or clears the row of an item whose start was tried.
    void markStartOutcome(quint64 identity, bool started, const QString &reason);
    // The same for a scheduled start, which counts as made for a web site or
    // file handed to this thread until nothing here could open it.
    void markScheduledStart(quint64 identity, bool started, const QString &reason);

    // Only while a tray host is there.
    QSystemTrayIcon *trayIcon = nullptr;
    TrayHostWatch *trayHost = nullptr;
    // Made once the list has an item that catches up.
    SleepWatch *sleepWatch = nullptr;
    QString trayToolTip;
    // Running while a hidden start waits for a tray.
    QTimer *hiddenStartWait = nullptr;
    QMenu *trayMenu = nullptr;
    QAction *trayOneClickAction = nullptr;
    // The one-click button's and tray entry's texts while no run is in
    // progress.
    QString oneClickButtonText;
    QString oneClickTrayText;
    LaunchList &launchList;
    LauncherTableModel *model = nullptr;
    SchedulerThread *scheduler = nullptr;
    Ui::MainWindow *ui = nullptr;

    // The list this window loaded and saves: its path is fixed at start, so
    // a later change of the working folder changes nothing.
    ListFile listFile;
    ItemOptionsFile optionsFile;
    // The status-bar text of the last options save that failed; empty once
    // one has succeeded again.
    QString optionsFailure;
    QFileSystemWatcher *optionsWatch = nullptr;
    // Lets an editor's save settle (write, rename, touch) before the file is
    // read again.
    QTimer *optionsSettle = nullptr;
    // How the options file looked at the folder's last change.
    QByteArray optionsStamp;
    // Warnings already written to standard error, until their notification
    // has its outcome: a notification that falls back does not write them
    // there again.
    QStringList toldOnStandardError;

    // The status-bar text of the last failed save while saves keep failing;
    // empty once one has succeeded again.
    QString saveFailure;
    // What the last one-click run left for the status bar once it is over.
    QString lastOneClickStatus;
    // Warnings on their way to the tray's balloon, shown together: each
    // balloon replaces the one before, which would go unread.
    QStringList balloonTexts;
    bool lastOneClickStopped = false;
    // Whether the window has been kept on its screen with its frame known.
    bool placeChecked = false;

    QAction *actionStartAtLogin = nullptr;
    QAction *actionLoginOneClick = nullptr;
    QMenu *itemMenu = nullptr;
    QAction *actionRunNow = nullptr;
    QAction *actionEditItem = nullptr;
    QAction *actionRename = nullptr;
    QAction *actionOpenFolder = nullptr;
    QAction *actionCopyLocation = nullptr;
    QAction *actionMoveUp = nullptr;
    QAction *actionMoveDown = nullptr;
    QAction *actionRemoveItem = nullptr;
    QAction *actionUndo = nullptr;
    // The item last removed and the row it had, until the list changes
    // otherwise: what Undo puts back.
    struct RemovedItem
    {
        LaunchItem item;
        int row = 0;
    };
    std::optional<RemovedItem> lastRemoved;
    // Whether the runs under way were asked for by the button, which shows
    // what they came to.
    bool oneClickFromButton = false;
    Dialogs dialogs = Dialogs::Shown;
    // Since the button last started a run: the second click of a double
    // click lands on the button that now stops it.
    QElapsedTimer oneClickButtonPressed;
    // What the run under way last told in the status bar.
    QString oneClickProgressText;
    OneClickRuns *oneClickRuns = nullptr;
    // Scheduled web sites and files nothing opened, with the reason, until
    // the scheduler's word on the start they belong to arrives. It always
    // comes after: the scheduler hands the address over to this thread
    // before it tells how the start went, and both wait in the same queue.
    QHash<QUrl, QString> unopenedUrls;
};
