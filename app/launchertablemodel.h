#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>

// Shows AppConfig's launch list as a table of six columns; row N is element N
// of the list. Only titles can be edited in place.
class LauncherTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit LauncherTableModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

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

private:
    void refreshTitleOf(quint64 identity);

    QHash<quint64, QString> startFailures;
    QIcon startFailureIcon;
};
