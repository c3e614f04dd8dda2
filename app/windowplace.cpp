#include "app/windowplace.h"

#include "app/filewriting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QScreen>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcWindow, "tessaldrin.window", QtInfoMsg)

namespace {

// A hand-edited or foreign value outside these is ignored, not obeyed:
// a column or window too small to see could not be found again.
constexpr int MinColumnWidth = 8;
constexpr int MaxColumnWidth = 20000;
constexpr int MinWindowSide = 50;
constexpr int MaxWindowSide = 100000;
constexpr int MaxFrame = 500;

const QString GeometryKey = QStringLiteral("window/geometry");
const QString FrameKey = QStringLiteral("window/frame");
const QString ScreenKey = QStringLiteral("window/screen");
const QString MaximizedKey = QStringLiteral("window/maximized");
const QString ColumnsKey = QStringLiteral("table/columnWidths");

// A window's place is never worth more than this; a larger file is not one
// of ours.
constexpr qint64 MaxPlaceFileBytes = 1 << 20;

// Where QSettings keeps the window's place for this user: beside the list,
// never inside it, so the list file's format stays as it is, and every user
// keeps a place of their own. Asked of QSettings itself (a format of no
// file of ours, so that nothing is opened to learn it), so that the
// configuration folder it would choose is chosen here too.
QString placeFilePath()
{
    static const QSettings::Format probe = QSettings::registerFormat(
        QStringLiteral("tessaldrin-place-probe"),
        [](QIODevice &, QSettings::SettingsMap &) { return false; },
        [](QIODevice &, const QSettings::SettingsMap &) { return false; });
    const QSettings probing(probe, QSettings::UserScope, QCoreApplication::applicationName(),
                            QStringLiteral("window"));
    QString path = probing.fileName();
    path.chop(qsizetype(std::strlen("tessaldrin-place-probe")));
    return path + QStringLiteral("conf");
}

enum class PlaceFile { Absent, Plain, NotPlain, Unreadable };

// What stands at path: nothing, a plain file (its bytes in *bytes), or
// something else: a named pipe would keep reading waiting for good, before
// the window could even appear. Opened without waiting, and read from what
// was opened, so that nothing can be put in its place in between.
PlaceFile readPlaceFile(const QString &path, QByteArray *bytes)
{
    bytes->clear();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? PlaceFile::Absent : PlaceFile::Unreadable;
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > MaxPlaceFileBytes) {
        ::close(fd);
        return PlaceFile::NotPlain;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return PlaceFile::Unreadable;
    *bytes = file.read(MaxPlaceFileBytes);
    return PlaceFile::Plain;
}

// QSettings takes its lock file beside the settings by its path, and
// waits on whatever it finds there: nothing but a plain file (or nothing)
// may be there.
bool lockPlaceIsPlain(const QString &path)
{
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(path + QStringLiteral(".lock")).constData(), &info) != 0 ||
           S_ISREG(info.st_mode);
}

void sayUnusable(const QString &path)
{
    qCWarning(lcWindow).noquote()
        << path
        << "is not a plain file (or too large to be one of ours), so the window's place is neither "
           "read nor saved; it is left "
           "alone, and the window opens at its usual place. Move it away to have the place "
           "remembered again:"
        << QStringLiteral("mv '%1' '%1.moved'").arg(path);
}

QList<int> intsOf(const QVariant &value)
{
    // Ini files give a list of numbers back as a list of texts.
    QList<int> result;
    for (const QVariant &item : value.toList()) {
        bool ok = false;
        const int number = item.toInt(&ok);
        result.append(ok ? number : 0);
    }
    return result;
}

QVariantList variantsOf(const QList<int> &numbers)
{
    QVariantList result;
    for (int number : numbers)
        result.append(number);
    return result;
}

bool sane(const QRect &geometry)
{
    return geometry.width() >= MinWindowSide && geometry.height() >= MinWindowSide &&
           geometry.width() <= MaxWindowSide && geometry.height() <= MaxWindowSide &&
           qAbs(geometry.x()) <= MaxWindowSide && qAbs(geometry.y()) <= MaxWindowSide;
}

bool sane(const QMargins &frame)
{
    for (int side : {frame.left(), frame.top(), frame.right(), frame.bottom()}) {
        if (side < 0 || side > MaxFrame)
            return false;
    }
    return true;
}

// The one column that takes the window's spare width, whose width is the
// window's business, not the user's.
bool stretches(const QHeaderView &header, int column)
{
    return header.sectionResizeMode(column) == QHeaderView::Stretch ||
           (header.stretchLastSection() && column == header.count() - 1);
}

// Wayland lets no program place its own windows or learn where they are:
// the compositor does both.
bool placedByCompositor()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

WindowPlace WindowPlace::load()
{
    WindowPlace place;
    const QString path = placeFilePath();
    QByteArray stored;
    const PlaceFile found = readPlaceFile(path, &stored);
    if (found == PlaceFile::NotPlain)
        sayUnusable(path);
    if (stored.isEmpty())
        return place;
    // Read from a private copy of what was read: QSettings reads by path.
    const QTemporaryDir copyFolder;
    const QString copy = copyFolder.filePath(QStringLiteral("window.conf"));
    QFile copied(copy);
    if (!copyFolder.isValid() || !copied.open(QIODevice::WriteOnly) ||
        copied.write(stored) != stored.size() || !copied.flush())
        return place;
    copied.close();
    const QSettings settings(copy, QSettings::IniFormat);
    const QRect geometry = settings.value(GeometryKey).toRect();
    if (sane(geometry))
        place.geometry = geometry;
    const QList<int> frame = intsOf(settings.value(FrameKey));
    if (frame.size() == 4) {
        const QMargins margins(frame.at(0), frame.at(1), frame.at(2), frame.at(3));
        if (sane(margins))
            place.frame = margins;
    }
    place.screenName = settings.value(ScreenKey).toString();
    place.maximized = place.geometry.isValid() && settings.value(MaximizedKey).toBool();
    for (int width : intsOf(settings.value(ColumnsKey)))
        place.columnWidths.append(width >= MinColumnWidth && width <= MaxColumnWidth ? width : 0);
    return place;
}

bool WindowPlace::save() const
{
    const QString path = placeFilePath();
    QByteArray stored;
    switch (readPlaceFile(path, &stored)) {
    case PlaceFile::Absent:
    case PlaceFile::Plain:
        break;
    case PlaceFile::NotPlain:
        sayUnusable(path);
        return false;
    case PlaceFile::Unreadable:
        // What could not be read is not written over.
        return false;
    }
    if (!lockPlaceIsPlain(path)) {
        sayUnusable(path + QStringLiteral(".lock"));
        return false;
    }
    // Written into a private copy of what is there, so that keys this
    // version does not know are kept, and put in place whole, over whatever
    // is at the path by then.
    const QTemporaryDir copyFolder;
    if (!copyFolder.isValid())
        return false;
    const QString copy = copyFolder.filePath(QStringLiteral("window.conf"));
    {
        QFile copied(copy);
        if (!copied.open(QIODevice::WriteOnly) || copied.write(stored) != stored.size() ||
            !copied.flush())
            return false;
    }
    QSettings settings(copy, QSettings::IniFormat);
    settings.setValue(GeometryKey, geometry);
    settings.setValue(FrameKey,
                      variantsOf({frame.left(), frame.top(), frame.right(), frame.bottom()}));
    settings.setValue(ScreenKey, screenName);
    settings.setValue(MaximizedKey, maximized);
    settings.setValue(ColumnsKey, variantsOf(columnWidths));
    settings.sync();
    if (settings.status() != QSettings::NoError)
        return false;
    const QByteArray bytes = [&copy] {
        QFile written(copy);
        return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
    }();
    if (bytes.isEmpty() || !QDir().mkpath(QFileInfo(path).path()))
        return false;
    FileWriting::Options options;
    options.keepMode = true;
    return FileWriting::replace(path, bytes, options).written;
}

WindowPlace WindowPlace::of(const QMainWindow &window, const QTableView &table)
{
    WindowPlace place;
    place.geometry = window.normalGeometry();
    // A window never shown, or one the platform places without telling,
    // has no normal geometry of its own yet.
    if (!place.geometry.isValid())
        place.geometry = window.geometry();
    if (window.isVisible() && !window.isMaximized() && !window.isFullScreen()) {
        const QRect outer = window.frameGeometry();
        const QRect inner = window.geometry();
        const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                             outer.right() - inner.right(), outer.bottom() - inner.bottom());
        if (sane(frame))
            place.frame = frame;
    }
    if (const QScreen *screen = window.screen())
        place.screenName = screen->name();
    if (placedByCompositor()) {
        // What Qt reports there is no position: the one remembered from
        // another session is kept for the next one that can use it.
        const WindowPlace stored = load();
        place.geometry.moveTopLeft(stored.geometry.isValid() ? stored.geometry.topLeft()
                                                             : QPoint());
        place.frame = stored.frame;
    }
    place.maximized = window.isMaximized();
    const QHeaderView &header = *table.horizontalHeader();
    for (int column = 0; column < header.count(); ++column)
        place.columnWidths.append(stretches(header, column) ? 0 : header.sectionSize(column));
    return place;
}

void WindowPlace::applyTo(QMainWindow &window, QTableView &table) const
{
    const QHeaderView &header = *table.horizontalHeader();
    for (int column = 0; column < columnWidths.size() && column < header.count(); ++column) {
        if (columnWidths.at(column) > 0 && !stretches(header, column))
            table.setColumnWidth(column, columnWidths.at(column));
    }

    if (!geometry.isValid()) {
        // Scaled up, the window's own size can be wider than the screen.
        const QScreen *screen = QGuiApplication::primaryScreen();
        if (screen)
            window.resize(window.size().boundedTo(screen->availableGeometry().size()));
        return;
    }
    const QScreen *screen = screenFor(screenName, geometry);
    const QRect target = screen ? fitted(geometry, frame, screen->availableGeometry()) : geometry;
    if (placedByCompositor()) {
        qCInfo(lcWindow) << "the window's remembered position is left to the compositor: on "
                            "Wayland it places windows itself; the size is restored";
        window.resize(target.size());
    } else {
        window.setGeometry(target);
    }
    if (maximized)
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

void WindowPlace::keepOnScreen(QWidget &window)
{
    if (!window.isVisible() ||
        (window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QScreen *screen = window.screen();
    if (!screen)
        return;
    const QRect outer = window.frameGeometry();
    const QRect inner = window.geometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    if (!sane(frame))
        return;
    const QRect fit = fitted(inner, frame, screen->availableGeometry());
    if (fit != inner)
        window.setGeometry(fit);
}

QRect WindowPlace::fitted(const QRect &geometry, const QMargins &frame, const QRect &area)
{
    const QRect inside = area.marginsRemoved(frame);
    if (inside.width() < MinWindowSide || inside.height() < MinWindowSide)
        return QRect(area.topLeft(), geometry.size().boundedTo(area.size()));
    QRect result(geometry.topLeft(), geometry.size().boundedTo(inside.size()));
    if (result.right() > inside.right())
        result.moveRight(inside.right());
    if (result.bottom() > inside.bottom())
        result.moveBottom(inside.bottom());
    if (result.left() < inside.left())
        result.moveLeft(inside.left());
    if (result.top() < inside.top())
        result.moveTop(inside.top());
    return result;
}

QScreen *WindowPlace::screenFor(const QString &screenName, const QRect &geometry)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (!screenName.isEmpty()) {
        for (QScreen *screen : screens) {
            if (screen->name() == screenName)
                return screen;
        }
    }
    for (QScreen *screen : screens) {
        if (screen->geometry().contains(geometry.center()))
            return screen;
    }
    return QGuiApplication::primaryScreen();
}
