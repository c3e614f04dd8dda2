#pragma once

#include <QTableView>

// The launch list's table. Rows dragged within it are moved by the model
// itself, when it takes the drop. Its context menu is the window's, for the
// row it was asked for.
class LauncherTableView : public QTableView
{
    Q_OBJECT

public:
    explicit LauncherTableView(QWidget *parent = nullptr);

    // Takes what an open cell editor holds into the model and closes it.
    void commitOpenEditor();

signals:
    // The context menu of row, to be shown at globalPosition.
    void rowMenuRequested(int row, const QPoint &globalPosition);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};
