/*
 * Runs a modal file dialog and hands the accepted path to the caller's line edit.
 */
#include "forms/filepicker.h"

#include <QFileDialog>
#include <QLineEdit>

void pickExistingFileInto(QWidget *parent, QLineEdit *field, const QString &nameFilter)
{
    QFileDialog dialog(parent, QString(), QString(), QString());
    // The default mode, AnyFile, would also accept a typed name that does not exist.
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!nameFilter.isEmpty())
        dialog.setNameFilter(nameFilter);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QStringList files = dialog.selectedFiles();
    if (!files.isEmpty())
        field->setText(files.first());
}
