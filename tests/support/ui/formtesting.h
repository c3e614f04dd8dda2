#pragma once

#include "support/ui/modalanswerer.h"

#include <QObject>
#include <QSize>
#include <QStringList>

class QDialog;
class QLayout;
class QWidget;

namespace FormTesting {

// The child of parent with this object name and class; a form without it
// cannot be tested at all, so the run stops there.
template <class T> T *child(const QObject &parent, const char *name)
{
    T *found = parent.findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("%s has no %s named %s", qPrintable(parent.objectName()),
               T::staticMetaObject.className(), name);
    return found;
}

// text as the user reads it: without the '&' that marks a mnemonic ("&&"
// stands for one '&').
QString plainText(const QString &text);
// The mnemonic letter of text, lower case; a null QChar when it has none.
QChar mnemonicOf(const QString &text);
// Every text of window that Alt+letter reaches, checked for a mnemonic of its
// own: within one scope (the window's buttons, labels and menu titles; each
// of its menus) no letter twice. One line per problem; none when sound.
QStringList mnemonicProblems(QWidget *window);

// One line per layout item, indented by nesting: "name Class", plus the text
// of labels and buttons, "wrap" for word-wrapping labels, the shape of lines
// and the size and policies of spacers. A widget whose parent is not the
// layout's widget is marked, so a wrong parent shows in the comparison.
QStringList describeLayout(const QLayout *layout);

// Name, title, initial size, window icon (":/files/logo") and the OK/Cancel
// button box that both dialogs share. Fails the running test on a mismatch.
void verifyDialogFrame(const QDialog &dialog, const QString &name, const QString &title,
                       const QSize &size);

// The ways a user ends a dialog: its OK and Cancel buttons, keys typed into
// one of its fields, and closing the window.
enum class Ending { Ok, Cancel, Return, Enter, Escape, Close };

void endDialog(QDialog *dialog, QWidget *field, Ending ending);

// Columns "ending" and "accepted" with one row per ending: OK, Return and
// keypad Enter accept; Cancel, Escape and closing reject.
void addEndingRows(const QString &fieldName);

} // namespace FormTesting

Q_DECLARE_METATYPE(FormTesting::Ending)
