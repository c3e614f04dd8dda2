#pragma once

#include <QAbstractTableModel>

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

signals:
    // A title was edited in place (setData), after dataChanged: the one
    // change of the list that does not come from the window's own commands.
    void titleEdited(int row);
};
