#pragma once

#include <QTableView>

// The launch list's table. Rows dragged within it are moved by the model
// itself, when it takes the drop.
class LauncherTableView : public QTableView
{
    Q_OBJECT

public:
    explicit LauncherTableView(QWidget *parent = nullptr);

protected:
    void dropEvent(QDropEvent *event) override;
};
