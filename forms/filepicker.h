#pragma once

#include <QString>

class QLineEdit;
class QWidget;

// Lets the user pick one existing file and puts its path, exactly as the file
// dialog returns it, into field. Cancelling leaves the field as it was.
void pickExistingFileInto(QWidget *parent, QLineEdit *field, const QString &nameFilter = QString());
