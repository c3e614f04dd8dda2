/*
 * Answers dialogs while the code under test is blocked in their exec(). An event filter on the
 * application records a window when it is shown, and a timer, which also fires in nested event
 * loops, hands the active modal widget to the answer. Both go by the same type, and record() fills
 * the list that tests read. shown keeps the timer from recording a window again that the filter
 * has already seen, and last keeps it from answering the same window twice.
 */
#include "support/ui/modalanswerer.h"

#include "app/mainwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPushButton>

#include <memory>

// Every widget inherits QWidget, so this type lets any modal widget through.
ModalAnswerer::ModalAnswerer(Answer answerWith)
    : ModalAnswerer(QWidget::staticMetaObject, std::move(answerWith))
{}

// Only a reference to dialogType is kept, so it must outlive the answerer, as a class's
// staticMetaObject does.
ModalAnswerer::ModalAnswerer(const QMetaObject &dialogType, Answer answerWith)
    : type(dialogType)
    , answer(std::move(answerWith))
{
    qApp->installEventFilter(this);
    connect(&timer, &QTimer::timeout, this, &ModalAnswerer::poll);
    timer.start(5);
}

ModalAnswerer::~ModalAnswerer()
{
    qApp->removeEventFilter(this);
}

QStringList ModalAnswerer::classNames() const
{
    QStringList names;
    for (const Seen &s : seen)
        names.append(s.className);
    return names;
}

// Clicking OK gives the box's caller the result of a real click; reject() would report a cancelled
// box.
void ModalAnswerer::dismiss(QWidget *modal)
{
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        if (QAbstractButton *ok = box->button(QMessageBox::Ok)) {
            ok->click();
            return;
        }
    }
    if (auto *dialog = qobject_cast<QDialog *>(modal))
        dialog->reject();
    else
        modal->close();
}

ModalAnswerer::Answer ModalAnswerer::chooseFile(const QString &path)
{
    return [path](QWidget *modal) {
        auto *fileDialog = qobject_cast<QFileDialog *>(modal);
        if (!fileDialog || path.isEmpty()) {
            dismiss(modal);
            return;
        }
        fileDialog->selectFile(path);
        // QFileDialog::accept() is protected; it checks the choice first.
        static_cast<QDialog *>(fileDialog)->accept();
    };
}

// The answers left are held by a shared pointer because a std::function may be copied, and all
// copies must draw on the same list. With {"yes"} and two questions, the first gets Yes and the
// second is closed.
ModalAnswerer::Answer ModalAnswerer::answerQuestions(const QStringList &answers)
{
    auto left = std::make_shared<QStringList>(answers);
    return [left](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        // A box without a Yes button uses up no answer.
        if (!box || !box->standardButtons().testFlag(QMessageBox::Yes)) {
            dismiss(modal);
            return;
        }
        const QString answer = left->isEmpty() ? QStringLiteral("close") : left->takeFirst();
        if (answer == QLatin1String("yes"))
            box->button(QMessageBox::Yes)->click();
        else if (answer == QLatin1String("no"))
            box->button(QMessageBox::No)->click();
        else
            box->close();
    };
}

// Sees the events of every object in the application, so the type is checked before the cast.
// Returning false lets each event go on to its receiver.
bool ModalAnswerer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Show || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (widget->isWindow() && widget->metaObject()->inherits(&type) &&
        (widget->isModal() || qobject_cast<QDialog *>(widget)))
        record(widget);
    return false;
}

void ModalAnswerer::record(QWidget *modal)
{
    // Noted here so that poll() does not record a widget the event filter has already recorded.
    shown.append(modal);

    Seen s;
    s.className = QString::fromLatin1(modal->metaObject()->className());
    s.title = modal->windowTitle();
    s.parent = modal->parentWidget();
    s.modality = modal->windowModality();
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (qobject_cast<MainWindow *>(top) && top->isVisible())
            s.mainWindowVisible = true;
    }
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        s.text = box->text();
        for (QAbstractButton *button : box->buttons())
            s.buttons.append(button->text());
        s.icon = box->icon();
        s.standardButtons = box->standardButtons();
        s.defaultButton = box->standardButton(box->defaultButton());
    }
    if (auto *fileDialog = qobject_cast<QFileDialog *>(modal)) {
        s.fileMode = fileDialog->fileMode();
        s.nameFilters = fileDialog->nameFilters();
    }
    seen.append(s);
}

void ModalAnswerer::poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || modal == last || !modal->isVisible() || !modal->metaObject()->inherits(&type))
        return;
    // Set before the answer runs: the answer may start a nested event loop, in which this timer
    // fires again and must not answer the same widget a second time.
    last = modal;
    // Already up when the answerer was made.
    if (!shown.contains(modal))
        record(modal);

    answer(modal);
    // last turns null when its widget is deleted, so a dialog that its answer destroyed is not
    // touched again.
    if (!last || !last->isVisible())
        return;
    // A dialog the answer failed to end would keep the test waiting for
    // ever; end it with a result no test expects instead.
    if (auto *dialog = qobject_cast<QDialog *>(modal))
        dialog->done(-1);
    else
        modal->close();
}
