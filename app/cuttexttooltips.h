#pragma once

#include <QModelIndex>
#include <QObject>

class QAbstractItemView;

// Shows a cell's whole text as its tool tip while the cell cuts it, and no
// tool tip while the whole text is in sight. A tool tip the model gives
// itself is left alone.
class CutTextToolTips : public QObject
{
public:
    // Watches view's viewport for as long as view lives.
    explicit CutTextToolTips(QAbstractItemView *view);

    // Whether the cell at index shows less than its whole text.
    static bool isCut(const QAbstractItemView &view, const QModelIndex &index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAbstractItemView *view;
};
