#pragma once

#include <QFileDialog>
#include <QList>
#include <QMessageBox>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

class QWidget;

// Answers modal widgets as they come up, also inside the nested event loops
// of exec(): made before the call that opens them, it records each dialog
// or modal window as it is shown and hands it to the answer once it is the
// active modal widget, until it goes out of scope. A dialog shown but never
// active (one whose exec() returned at once) is recorded all the same. With
// a type, only widgets of that class (or derived from it) are recorded and
// answered; others are left to whatever else watches. The default answer
// dismisses: OK where a message box has one, else reject.
//
// The answer should only act and record: a failed check inside it cannot
// stop the test. A dialog it leaves open is ended with the result -1, one no
// test expects, so that the test goes on and fails instead of waiting for
// ever.
//
//     ModalAnswerer answer(QFileDialog::staticMetaObject, ModalAnswerer::chooseFile(path));
//     button->click();
//     QCOMPARE(answer.count(), 1);
class ModalAnswerer : public QObject
{
    Q_OBJECT

public:
    // What a modal widget showed when it came up.
    struct Seen
    {
        QString className;
        QString title;
        QWidget *parent = nullptr;
        Qt::WindowModality modality = Qt::NonModal;
        bool mainWindowVisible = false; // whether a main window was showing

        // Message boxes only.
        QString text;
        QStringList buttons; // the buttons' texts
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons standardButtons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;

        // File dialogs only.
        QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
        QStringList nameFilters;
    };
    using Answer = std::function<void(QWidget *modal)>;

    explicit ModalAnswerer(Answer answer = &dismiss);
    ModalAnswerer(const QMetaObject &type, Answer answer = &dismiss);
    ~ModalAnswerer() override;

    QList<Seen> seen;
    // How many have come up so far.
    int count() const { return int(seen.size()); }
    QStringList classNames() const;

    // OK where a message box has one, else reject (or close, for a widget
    // that is not a dialog).
    static void dismiss(QWidget *modal);
    // For file dialogs: chooses the file at path and accepts, or cancels
    // when path is empty.
    static Answer chooseFile(const QString &path);
    // Message boxes that ask (a Yes button) get the answers in turn: "yes",
    // "no", or "close" for the window's close button, which is also what
    // comes once the answers run out; other boxes get OK.
    static Answer answerQuestions(const QStringList &answers);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void record(QWidget *modal);
    void poll();

    const QMetaObject &type;
    Answer answer;
    QTimer timer;
    QList<QPointer<QWidget>> shown;
    QPointer<QWidget> last;
};
