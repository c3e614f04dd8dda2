#include "app/launchertableview.h"

#include <QDropEvent>

LauncherTableView::LauncherTableView(QWidget *parent)
    : QTableView(parent)
{}

void LauncherTableView::dropEvent(QDropEvent *event)
{
    QTableView::dropEvent(event);
    // The model has moved the rows already. Told it was a move, the drag
    // would go on to remove the dragged rows at their old place, which by
    // now holds the moved items themselves. The drop stays taken; only the
    // drag hears that it has nothing left to do. (Rows are only ever moved,
    // so no other action could be named here.)
    if (event->isAccepted() && event->dropAction() == Qt::MoveAction)
        event->setDropAction(Qt::IgnoreAction);
}
