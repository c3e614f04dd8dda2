#include "app/launchertablemodel.h"

#include "app/config.h"

namespace {

enum Column { TitleColumn, ItemColumn, TypeColumn, MethodColumn, ArgsColumn, StartTimeColumn };
constexpr int ColumnCount = 6;

QVariant typeText(ItemType type)
{
    switch (type) {
    case ItemType::Program:
        return QStringLiteral("Program");
    case ItemType::File:
        return QStringLiteral("File");
    case ItemType::Command:
        return QStringLiteral("Command");
    case ItemType::Website:
        return QStringLiteral("Website");
    }
    // A code from a newer or hand-edited file: shown as an empty cell.
    return QVariant();
}

QVariant methodText(LaunchMethod method)
{
    switch (method) {
    case LaunchMethod::Manual:
        return QStringLiteral("Manual");
    case LaunchMethod::Scheduled:
        return QStringLiteral("Scheduled");
    }
    return QVariant();
}

} // namespace

LauncherTableModel::LauncherTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{}

// Cells have no children: a table answers for the root only, or anything
// that walks the model as a tree would descend into every cell for ever.
int LauncherTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(AppConfig.launchList.size());
}

int LauncherTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant LauncherTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.model() != this || index.row() >= rowCount())
        return QVariant();
    const LaunchItem &item = AppConfig.launchList.at(index.row());
    if (role == Qt::DecorationRole || role == Qt::ToolTipRole) {
        if (index.column() != TitleColumn)
            return QVariant();
        const auto failure = startFailures.constFind(item.identity);
        if (failure == startFailures.cend())
            return QVariant();
        if (role == Qt::ToolTipRole)
            return failure.value();
        return startFailureIcon;
    }
    if (role != Qt::DisplayRole)
        return QVariant();

    switch (index.column()) {
    case TitleColumn:
        return item.title;
    case ItemColumn:
        return item.location;
    case TypeColumn:
        return typeText(item.type);
    case MethodColumn:
        return methodText(item.method);
    case ArgsColumn:
        return item.args;
    case StartTimeColumn:
        // A manual item's stored time is never used, so it is not shown.
        if (item.method == LaunchMethod::Manual)
            return QVariant();
        return item.startTime.toString(Qt::TextDate);
    }
    return QVariant();
}

bool LauncherTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.model() != this || index.row() >= rowCount())
        return false;
    if (role != Qt::EditRole || index.column() != TitleColumn)
        return false;

    AppConfig.launchList[index.row()].title = value.toString();
    emit dataChanged(index, index);
    emit titleEdited(index.row());
    return true;
}

QVariant LauncherTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();

    switch (section) {
    case TitleColumn:
        return QStringLiteral("Title");
    case ItemColumn:
        return QStringLiteral("Item");
    case TypeColumn:
        return QStringLiteral("Type");
    case MethodColumn:
        return QStringLiteral("Launch Method");
    case ArgsColumn:
        return QStringLiteral("Args");
    case StartTimeColumn:
        return QStringLiteral("Start Time");
    }
    return QVariant();
}

bool LauncherTableModel::insertRows(int row, int count, const QModelIndex &)
{
    // A table has no children, so whatever parent is passed the rows are
    // top-level rows.
    if (count < 1 || row < 0 || row > rowCount())
        return false;

    beginInsertRows(QModelIndex(), row, row + count - 1);
    for (int i = 0; i < count; ++i)
        AppConfig.launchList.insert(row, LaunchItem());
    endInsertRows();
    return true;
}

bool LauncherTableModel::removeRows(int row, int count, const QModelIndex &)
{
    if (count < 1 || row < 0 || count > rowCount() - row)
        return false;

    beginRemoveRows(QModelIndex(), row, row + count - 1);
    AppConfig.launchList.remove(row, count);
    endRemoveRows();
    return true;
}

Qt::ItemFlags LauncherTableModel::flags(const QModelIndex &index) const
{
    // The root is no cell and carries no flags.
    if (!index.isValid())
        return Qt::NoItemFlags;
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

void LauncherTableModel::refreshRow(int row)
{
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void LauncherTableModel::markStartFailed(quint64 identity, const QString &reason)
{
    startFailures.insert(identity, reason);
    refreshTitleOf(identity);
}

void LauncherTableModel::clearStartFailure(quint64 identity)
{
    if (startFailures.remove(identity) > 0)
        refreshTitleOf(identity);
}

void LauncherTableModel::setStartFailureIcon(const QIcon &icon)
{
    startFailureIcon = icon;
}

void LauncherTableModel::refreshTitleOf(quint64 identity)
{
    // An item removed meanwhile has no row left to show it.
    for (int row = 0; row < rowCount(); ++row) {
        if (AppConfig.launchList.at(row).identity == identity) {
            const QModelIndex title = index(row, TitleColumn);
            emit dataChanged(title, title, {Qt::DecorationRole, Qt::ToolTipRole});
        }
    }
}
