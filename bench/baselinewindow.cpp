// What Qt alone costs to start a main window with a table view, show it and
// quit 250 ms later, the way the program's one-click start ends: the floor
// for the program's start-up figures. The window has the size of the
// program's own, so both paint as many pixels.
//
// With "--rows N" the table shows N rows shaped like the program's list (six
// columns of text, numbered rows), so the floor also pays for laying out and
// drawing what the program's window shows.
#include <QApplication>
#include <QMainWindow>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>

namespace {

QStandardItemModel *listLikeModel(int rows, QObject *parent)
{
    auto *model = new QStandardItemModel(rows, 6, parent);
    model->setHorizontalHeaderLabels({QStringLiteral("Title"), QStringLiteral("Item"),
                                      QStringLiteral("Type"), QStringLiteral("Launch Method"),
                                      QStringLiteral("Args"), QStringLiteral("Start Time")});
    for (int row = 0; row < rows; ++row) {
        const QString number = QString::number(row).rightJustified(6, u'0');
        const QStringList texts = {QStringLiteral("Item ") + number,
                                   QStringLiteral("/opt/tools/bin/tool-") + number,
                                   QStringLiteral("Program"),
                                   QStringLiteral("Scheduled"),
                                   QStringLiteral("--profile work --item ") + number,
                                   QStringLiteral("08:15:00")};
        for (int column = 0; column < texts.size(); ++column)
            model->setItem(row, column, new QStandardItem(texts.at(column)));
    }
    return model;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    auto *table = new QTableView(&window);
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype rowsAt = arguments.indexOf(QStringLiteral("--rows"));
    if (rowsAt > 0 && rowsAt + 1 < arguments.size())
        table->setModel(listLikeModel(arguments.at(rowsAt + 1).toInt(), table));
    window.setCentralWidget(table);
    window.resize(843, 427);
    // Armed before the window is shown, as the program arms its own.
    QTimer::singleShot(250, qApp, [] { QCoreApplication::exit(0); });
    window.show();
    return app.exec();
}
