// Adding an item: the whole add command on a list of 10,000 items, against
// saveConfig alone. The command is driven as a user drives it: the "Program"
// button, the dialog filled in and accepted. It is timed from the moment the
// dialog has closed and the window has redrawn itself to the return of the
// button's click, which takes in the duplicate check, the insertion, the
// save, the schedule rebuild, the title and the dialog's destruction. Closing
// the dialog and the redraw are Qt's fixed cost, whatever the list holds;
// they are shown on a row of their own.
#include "benchmarks.h"

#include "app/launchlist.h"
#include "app/mainwindow.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QTimer>

namespace {

constexpr int ItemCount = 10000;

struct Moments
{
    double okPressed = 0;
    double dialogClosed = 0;
};

// Fills in the add dialog once it is up with a new scheduled program and
// presses OK, noting when, and when the dialog is done.
void answerAddDialog(int number, Moments *moments)
{
    auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    if (!dialog) {
        QTimer::singleShot(0, [=] { answerAddDialog(number, moments); });
        return;
    }
    QObject::connect(dialog, &QDialog::finished, dialog, [moments] {
        // The window redraws itself once the dialog is gone, whatever the
        // list holds; done here, that is not counted as the command's.
        QApplication::processEvents();
        moments->dialogClosed = Bench::nowMs();
    });
    const QString name = QStringLiteral("added-%1").arg(number);
    dialog->findChild<QLineEdit *>(QStringLiteral("txtTitle"))->setText(name);
    dialog->findChild<QLineEdit *>(QStringLiteral("txtLocation"))
        ->setText(QStringLiteral("/opt/tools/bin/") + name);
    dialog->findChild<QRadioButton *>(QStringLiteral("radioScheduledLaunch"))->click();
    dialog->findChild<QTimeEdit *>(QStringLiteral("timeStartScheduled"))
        ->setTime(Bench::farFromNow(number));
    QPushButton *ok = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))
                          ->button(QDialogButtonBox::Ok);
    moments->okPressed = Bench::nowMs();
    ok->click();
}

} // namespace

namespace Bench {

void addingAnItem(Table &table, const Options &options)
{
    // Each save ends in a flush to disk whose time varies a lot from one to
    // the next; more samples steady the medians.
    const int runs = 3 * options.runs;
    progress(QStringLiteral("adding an item: %1 runs on %2 items").arg(runs).arg(ItemCount));
    const Sandbox scratch;
    Configuration stored;
    stored.launchList = makeItems(ItemCount, LaunchMethod::Scheduled);
    stored.browserType = BrowserType::Firefox;
    saveConfig(stored);

    {
        LaunchList list;
        MainWindow window(list, false);
        window.show();
        QApplication::processEvents();
        auto *addProgram = window.findChild<QPushButton *>(QStringLiteral("btnAddProgram"));

        int added = 0;
        QList<double> closing;
        const Pair add = interleave(
            runs,
            [&] {
                Moments moments;
                const int number = ++added;
                QTimer::singleShot(0, [&moments, number] { answerAddDialog(number, &moments); });
                addProgram->click();
                const double done = nowMs();
                closing.append(moments.dialogClosed - moments.okPressed);
                // Let the window repaint between samples, as it would
                // between two commands.
                QApplication::processEvents();
                return done - moments.dialogClosed;
            },
            [&list] { return timeMs([&list] { saveConfig(list.configuration()); }); });
        if (list.size() != ItemCount + added)
            progress(QStringLiteral("adding an item: not every add reached the list"));

        const QString count = formatCount(ItemCount);
        table.addPair(
            QStringLiteral("add command, %1 items (after the dialog has closed)").arg(count), add,
            QStringLiteral("≤ 1.5× saveConfig"));
        // The warm-up run's closing is not a sample.
        closing.removeFirst();
        table.add({QStringLiteral("closing the add dialog and redrawing the window"),
                   formatMs(median(closing)), QString(), QString(), QStringLiteral("—"),
                   QString::number(closing.size())});
    }
}

} // namespace Bench
