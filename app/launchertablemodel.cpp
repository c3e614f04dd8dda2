#include "app/launchertablemodel.h"

// Placeholder until the model lands.
LauncherTableModel::LauncherTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{}
int LauncherTableModel::rowCount(const QModelIndex &) const
{
    return 0;
}
int LauncherTableModel::columnCount(const QModelIndex &) const
{
    return 6;
}
QVariant LauncherTableModel::data(const QModelIndex &, int) const
{
    return {};
}
bool LauncherTableModel::setData(const QModelIndex &, const QVariant &, int)
{
    return false;
}
QVariant LauncherTableModel::headerData(int, Qt::Orientation, int) const
{
    return {};
}
bool LauncherTableModel::insertRows(int, int, const QModelIndex &)
{
    return false;
}
bool LauncherTableModel::removeRows(int, int, const QModelIndex &)
{
    return false;
}
Qt::ItemFlags LauncherTableModel::flags(const QModelIndex &) const
{
    return Qt::NoItemFlags;
}
void LauncherTableModel::refreshRow(int) {}
