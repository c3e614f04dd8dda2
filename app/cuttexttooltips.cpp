/*
 * Filters the viewport's tool tip events: the text of the cell under the pointer is measured
 * against the cell's width, then either shown whole or any tip still on screen is hidden. Other
 * events, empty places and cells with a tip from the model go on to the view's usual handling.
 */
#include "app/cuttexttooltips.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>

CutTextToolTips::CutTextToolTips(QAbstractItemView *itemView)
    : QObject(itemView)
    , view(itemView)
{
    view->viewport()->installEventFilter(this);
}

bool CutTextToolTips::isCut(const QAbstractItemView &view, const QModelIndex &index)
{
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return false;
    // A cell shows one line: what follows a line break is never seen.
    if (text.contains(QLatin1Char('\n')))
        return true;
    // The room the style leaves around a cell's text, on either side.
    const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    QFont font = view.font();
    const QVariant cellFont = index.data(Qt::FontRole);
    // A cell's font may set just one trait, such as bold; resolve takes the rest from the view's
    // font.
    if (cellFont.canConvert<QFont>())
        font = qvariant_cast<QFont>(cellFont).resolve(font);
    // With a margin of 3, a text 95 pixels wide needs 101 and counts as cut in a cell 100 wide.
    const int needed = QFontMetrics(font).horizontalAdvance(text) + 2 * margin;
    return needed > view.visualRect(index).width();
}

bool CutTextToolTips::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ToolTip || watched != view->viewport())
        return false;
    auto *help = static_cast<QHelpEvent *>(event);
    const QModelIndex index = view->indexAt(help->pos());
    if (!index.isValid() || index.data(Qt::ToolTipRole).isValid())
        return false;
    if (isCut(*view, index)) {
        QToolTip::showText(help->globalPos(), index.data(Qt::DisplayRole).toString(),
                           view->viewport(), view->visualRect(index));
    } else {
        QToolTip::hideText();
        event->ignore();
    }
    return true;
}
