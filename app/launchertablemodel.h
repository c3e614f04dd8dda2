#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>

class LaunchList;

// Shows a launch list as a table of six columns; row N is element N of the
// list. It follows the list through the list's signals, whoever changes it;
// what it is asked to change (a title typed in place, rows dragged or
// inserted) it hands to the list. Only titles can be edited in place; rows
// can be dragged to another place in the list.
class LauncherTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // list must outlive the model.
    explicit LauncherTableModel(LaunchList &list, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool moveRows(const QModelIndex &sourceParent, int sourceRow, int count,
                  const QModelIndex &destinationParent, int destinationChild) override;

    // Dragging rows within the list. The dragged rows travel as the
    // identities of their items together with this process's id, so a drop
    // moves the items that were dragged even when the list changed during
    // the drag, and a drop from anywhere else moves nothing.
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;

    // Tells the view that every cell of row may have changed.
    void refreshRow(int row);

    // A failed start shown on its item's row until the item next starts
    // well: the title cell carries the icon, with the reason as its tool
    // tip. Kept by the item's identity, not its row, so a mark goes wherever
    // its item moves and leaves with it. Window state only, never saved.
    void markStartFailed(quint64 identity, const QString &reason);
    void clearStartFailure(quint64 identity);
    // The icon of a failed start; the core has no style to take it from.
    void setStartFailureIcon(const QIcon &icon);

signals:
    // A title was edited in place (setData), after dataChanged: the one
    // change of the list that does not come from the window's own commands.
    void titleEdited(int row);
    // A title typed in place was not taken, and why, in the user's words.
    void titleRefused(const QString &reason);

private:
    void watchList();
    void refreshTitleOf(quint64 identity);

    LaunchList &list;
    // While the model changes a block of rows through the list: the list's
    // signals for each row are not passed on.
    bool changingRows = false;

    QHash<quint64, QString> startFailures;
    QIcon startFailureIcon;
};
