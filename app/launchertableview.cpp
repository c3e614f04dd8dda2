#include "app/launchertableview.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>

LauncherTableView::LauncherTableView(QWidget *parent)
    : QTableView(parent)
{}

void LauncherTableView::commitOpenEditor()
{
    if (state() != EditingState)
        return;
    if (QWidget *editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void LauncherTableView::contextMenuEvent(QContextMenuEvent *event)
{
    QModelIndex index;
    QPoint at = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // From the keyboard the event's position is only somewhere in the
        // table: the menu is the selected row's, shown beside it.
        const QModelIndexList rows =
            selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
        index = rows.isEmpty() ? currentIndex() : rows.first();
        if (index.isValid())
            at = viewport()->mapToGlobal(visualRect(index).center());
    } else {
        index = indexAt(event->pos());
    }
    if (!index.isValid()) {
        event->ignore();
        return;
    }
    event->accept();
    emit rowMenuRequested(index.row(), at);
}

void LauncherTableView::keyPressEvent(QKeyEvent *event)
{
    // Shift+F10 is the context menu key of keyboards without a Menu key, on
    // every desktop; Qt itself only knows the Menu key.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        const QPoint inside = viewport()->rect().center();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, inside,
                               viewport()->mapToGlobal(inside));
        contextMenuEvent(&menu);
        if (menu.isAccepted())
            return;
    }
    QTableView::keyPressEvent(event);
}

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
