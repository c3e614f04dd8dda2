#pragma once

#include "app/config.h"

#include <QDialog>
#include <QStringList>

namespace Ui {
class SettingsDialog;
}

// Edits a copy of the browser, its kind and the one-click pause. Once the
// dialog is accepted the caller takes settings() into its list and saves it.
class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SettingsDialog(const LaunchSettings &settings, QWidget *parent = nullptr);
    ~SettingsDialog() override;

    // The settings given, as the user changed them once OK was pressed.
    LaunchSettings settings() const { return edited; }

    // Where browser detection looks; QDir::rootPath() unless a test sets
    // another root (ending with '/'). An empty text restores the default.
    static void setSearchRoot(const QString &root);
    static QString searchRoot();

private slots:
    void on_radioFirefox_clicked();
    void on_radioIE_clicked();
    void on_buttonBox_accepted();
    void on_btnSelectInternetBrowser_clicked();

private:
    // Fills the path field with the first candidate found under
    // searchRoot(), or else the first of executables on PATH beneath it;
    // empties it and tells the user when there is none.
    void detectBrowser(const QStringList &candidates, const QStringList &executables,
                       const QString &notFoundNotice);
    void updatePathEnabled();

    Ui::SettingsDialog *ui;
    LaunchSettings edited;
};
