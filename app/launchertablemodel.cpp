#include "app/launchertablemodel.h"

#include "app/config.h"
#include "app/launchlist.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QGuiApplication>
#include <QIODevice>
#include <QMimeData>
#include <QPalette>
#include <QRandomGenerator>

#include <algorithm>

namespace {

enum Column { TitleColumn, ItemColumn, TypeColumn, MethodColumn, ArgsColumn, StartTimeColumn };
constexpr int ColumnCount = 6;

const QString RowsMimeType = QStringLiteral("application/x-tessaldrin-list-rows");

// Marks the rows this process drags. A process id would not do: any X client
// reads ours from _NET_WM_PID and could forge a drop that reorders the list.
// The token never leaves the process except in the drag's own data.
QByteArray dragToken()
{
    static const QByteArray token = [] {
        QByteArray bytes(16, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()),
                                              bytes.size() / int(sizeof(quint32)));
        return bytes;
    }();
    return token;
}

// The identities of the dropped items, or nothing when the data did not come
// from this process: identities count from 1 in every process, so another
// one's would name unrelated items here.
QList<quint64> droppedIdentities(const QMimeData *data)
{
    if (!data || !data->hasFormat(RowsMimeType))
        return {};
    QDataStream stream(data->data(RowsMimeType));
    QByteArray token;
    QList<quint64> identities;
    stream >> token >> identities;
    if (stream.status() != QDataStream::Ok || token != dragToken())
        return {};
    return identities;
}

QVariant typeText(ItemType type)
{
    switch (type) {
    case ItemType::Program:
        return QCoreApplication::translate("LauncherTableModel", "Program");
    case ItemType::File:
        return QCoreApplication::translate("LauncherTableModel", "File");
    case ItemType::Command:
        return QCoreApplication::translate("LauncherTableModel", "Command");
    case ItemType::Website:
        return QCoreApplication::translate("LauncherTableModel", "Website");
    }
    // A code from a newer or hand-edited file: shown as an empty cell.
    return QVariant();
}

QVariant methodText(LaunchMethod method)
{
    switch (method) {
    case LaunchMethod::Manual:
        return QCoreApplication::translate("LauncherTableModel", "Manual");
    case LaunchMethod::Scheduled:
        return QCoreApplication::translate("LauncherTableModel", "Scheduled");
    }
    return QVariant();
}

QString dayText(int day)
{
    // English short names whatever the locale, as the rest of the table's
    // texts: a translation gives its own.
    static const char *const names[] = {QT_TRANSLATE_NOOP("LauncherTableModel", "Mon"),
                                        QT_TRANSLATE_NOOP("LauncherTableModel", "Tue"),
                                        QT_TRANSLATE_NOOP("LauncherTableModel", "Wed"),
                                        QT_TRANSLATE_NOOP("LauncherTableModel", "Thu"),
                                        QT_TRANSLATE_NOOP("LauncherTableModel", "Fri"),
                                        QT_TRANSLATE_NOOP("LauncherTableModel", "Sat"),
                                        QT_TRANSLATE_NOOP("LauncherTableModel", "Sun")};
    return QCoreApplication::translate("LauncherTableModel", names[day]);
}

// The days of a week's mask as the Launch Method cell shows them: three or
// more days in a row as a range ("Mon-Fri"), the others one by one.
QString daysText(quint8 days)
{
    QStringList parts;
    for (int day = 0; day < 7;) {
        if (!(days & (1u << day))) {
            ++day;
            continue;
        }
        int last = day;
        while (last + 1 < 7 && (days & (1u << (last + 1))))
            ++last;
        if (last - day >= 2) {
            parts.append(QCoreApplication::translate("LauncherTableModel", "%1-%2")
                             .arg(dayText(day), dayText(last)));
        } else {
            for (int d = day; d <= last; ++d)
                parts.append(dayText(d));
        }
        day = last + 1;
    }
    if (parts.isEmpty())
        return QCoreApplication::translate("LauncherTableModel", "no days");
    return parts.join(QCoreApplication::translate("LauncherTableModel", ", "));
}

QVariant methodText(const LaunchItem &item)
{
    const QVariant method = methodText(item.method);
    if (item.method != LaunchMethod::Scheduled || item.options.days == ItemOptions::AllDays)
        return method;
    return QCoreApplication::translate("LauncherTableModel", "%1, %2")
        .arg(method.toString(), daysText(item.options.days));
}

} // namespace

LauncherTableModel::LauncherTableModel(LaunchList &launchList, QObject *parent)
    : QAbstractTableModel(parent)
    , list(launchList)
{
    watchList();
}

void LauncherTableModel::watchList()
{
    // Rows the model changes in a block itself it announces as one block.
    connect(&list, &LaunchList::aboutToInsert, this, [this](int row) {
        if (!changingRows)
            beginInsertRows(QModelIndex(), row, row);
    });
    connect(&list, &LaunchList::inserted, this, [this] {
        if (!changingRows)
            endInsertRows();
    });
    connect(&list, &LaunchList::aboutToRemove, this, [this](int row) {
        if (!changingRows)
            beginRemoveRows(QModelIndex(), row, row);
    });
    connect(&list, &LaunchList::removed, this, [this] {
        if (!changingRows)
            endRemoveRows();
    });
    // The list counts where the item ends up; the model, the row it goes
    // before while it is still in its old place.
    connect(&list, &LaunchList::aboutToMove, this, [this](int from, int to) {
        if (!changingRows)
            beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
    });
    connect(&list, &LaunchList::moved, this, [this] {
        if (!changingRows)
            endMoveRows();
    });
    connect(&list, &LaunchList::changed, this, &LauncherTableModel::refreshRow);
    connect(&list, &LaunchList::renamed, this, [this](int row) {
        const QModelIndex title = index(row, TitleColumn);
        emit dataChanged(title, title);
    });
    connect(&list, &LaunchList::aboutToReset, this, [this] { beginResetModel(); });
    connect(&list, &LaunchList::wasReset, this, [this] { endResetModel(); });
}

// Cells have no children: a table answers for the root only, or anything
// that walks the model as a tree would descend into every cell for ever.
int LauncherTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : list.size();
}

int LauncherTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant LauncherTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.model() != this || index.row() >= rowCount())
        return QVariant();
    const LaunchItem &item = list.at(index.row());
    // The editor opens with the title it changes; an empty one would be
    // saved by a mere click elsewhere.
    if (role == Qt::EditRole && index.column() == TitleColumn)
        return item.title;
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
    // A disabled item stays in the list, greyed, until it is enabled again.
    if (role == Qt::ForegroundRole) {
        if (item.options.enabled)
            return QVariant();
        return QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text);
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
        return methodText(item);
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

    const QString title = value.toString();
    const LaunchItem &item = list.at(index.row());
    if (title == item.title)
        return true;
    // Nobody means to name an item nothing: an editor emptied by accident,
    // or cleared by a view, leaves the title as it was.
    if (title.trimmed().isEmpty()) {
        emit titleRefused(tr("A title cannot be empty; '%1' keeps its title").arg(item.title));
        return false;
    }
    if (list.contains(title, item.location, index.row())) {
        emit titleRefused(
            tr("Another item already has the title '%1' and this location; '%2' keeps its "
               "title")
                .arg(title, item.title));
        return false;
    }
    list.rename(index.row(), title);
    emit titleEdited(index.row());
    return true;
}

QVariant LauncherTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();

    switch (section) {
    case TitleColumn:
        return tr("Title");
    case ItemColumn:
        return tr("Item");
    case TypeColumn:
        return tr("Type");
    case MethodColumn:
        return tr("Launch Method");
    case ArgsColumn:
        return tr("Args");
    case StartTimeColumn:
        return tr("Start Time");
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
    changingRows = true;
    for (int i = 0; i < count; ++i)
        list.insert(row, LaunchItem());
    changingRows = false;
    endInsertRows();
    return true;
}

bool LauncherTableModel::removeRows(int row, int count, const QModelIndex &)
{
    if (count < 1 || row < 0 || count > rowCount() - row)
        return false;

    beginRemoveRows(QModelIndex(), row, row + count - 1);
    changingRows = true;
    for (int i = 0; i < count; ++i)
        list.remove(row);
    changingRows = false;
    endRemoveRows();
    return true;
}

Qt::ItemFlags LauncherTableModel::flags(const QModelIndex &index) const
{
    // The root is no cell and carries no flags.
    // Between rows, and past the last, is where rows are dropped.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    // Every other cell opens the whole item for editing instead.
    if (index.column() == TitleColumn)
        return QAbstractTableModel::flags(index) | Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
    return QAbstractTableModel::flags(index) | Qt::ItemIsDragEnabled;
}

bool LauncherTableModel::moveRows(const QModelIndex &sourceParent, int sourceRow, int count,
                                  const QModelIndex &destinationParent, int destinationChild)
{
    if (sourceParent.isValid() || destinationParent.isValid() || count < 1 || sourceRow < 0 ||
        count > rowCount() - sourceRow || destinationChild < 0 || destinationChild > rowCount())
        return false;
    // Onto itself: no move, and beginMoveRows would refuse it anyway.
    if (destinationChild >= sourceRow && destinationChild <= sourceRow + count)
        return false;
    if (count == 1) {
        // As any other move of the list's, which tells the model.
        return list.move(sourceRow,
                         destinationChild > sourceRow ? destinationChild - 1 : destinationChild);
    }
    if (!beginMoveRows(QModelIndex(), sourceRow, sourceRow + count - 1, QModelIndex(),
                       destinationChild))
        return false;
    // The list moves one item at a time: a block goes item by item, in the
    // order that keeps it together.
    changingRows = true;
    if (destinationChild < sourceRow) {
        for (int i = 0; i < count; ++i)
            list.move(sourceRow + i, destinationChild + i);
    } else {
        for (int i = 0; i < count; ++i)
            list.move(sourceRow, destinationChild - 1);
    }
    changingRows = false;
    endMoveRows();
    return true;
}

QStringList LauncherTableModel::mimeTypes() const
{
    return {RowsMimeType};
}

QMimeData *LauncherTableModel::mimeData(const QModelIndexList &indexes) const
{
    QList<int> rows;
    for (const QModelIndex &index : indexes) {
        if (index.isValid() && index.model() == this && index.row() < rowCount() &&
            !rows.contains(index.row()))
            rows.append(index.row());
    }
    if (rows.isEmpty())
        return nullptr;
    std::sort(rows.begin(), rows.end());
    QList<quint64> identities;
    for (int row : rows)
        identities.append(list.at(row).identity);

    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << dragToken() << identities;
    auto *data = new QMimeData;
    data->setData(RowsMimeType, bytes);
    return data;
}

bool LauncherTableModel::canDropMimeData(const QMimeData *data, Qt::DropAction action, int, int,
                                         const QModelIndex &) const
{
    if (action != Qt::MoveAction)
        return false;
    const QList<quint64> identities = droppedIdentities(data);
    return std::any_of(identities.begin(), identities.end(),
                       [this](quint64 identity) { return list.rowOf(identity) >= 0; });
}

bool LauncherTableModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int,
                                      const QModelIndex &parent)
{
    if (action != Qt::MoveAction)
        return false;
    const QList<quint64> identities = droppedIdentities(data);
    if (identities.isEmpty())
        return false;
    // Dropped onto a cell: before its row. Past the last row: at the end.
    int to = parent.isValid() ? parent.row() : row;
    if (to < 0 || to > rowCount())
        to = rowCount();

    bool moved = false;
    for (const quint64 identity : identities) {
        const int from = list.rowOf(identity);
        if (from < 0)
            continue;
        if (moveRows(QModelIndex(), from, 1, QModelIndex(), to))
            moved = true;
        // The next one goes after this one.
        const int now = list.rowOf(identity);
        to = now + 1;
    }
    return moved;
}

Qt::DropActions LauncherTableModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

Qt::DropActions LauncherTableModel::supportedDragActions() const
{
    return Qt::MoveAction;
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
    const int row = list.rowOf(identity);
    if (row >= 0) {
        const QModelIndex title = index(row, TitleColumn);
        emit dataChanged(title, title, {Qt::DecorationRole, Qt::ToolTipRole});
    }
}
