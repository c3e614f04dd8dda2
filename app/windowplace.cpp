#include "app/windowplace.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QScreen>
#include <QSettings>
#include <QTableView>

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

QSettings userSettings()
{
    // Beside the list, never inside it: the list file's format stays as it
    // is, and every user keeps a place of their own.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope,
                     QCoreApplication::applicationName(), QStringLiteral("window"));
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
    const QSettings settings = userSettings();
    WindowPlace place;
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
    QSettings settings = userSettings();
    settings.setValue(GeometryKey, geometry);
    settings.setValue(FrameKey,
                      variantsOf({frame.left(), frame.top(), frame.right(), frame.bottom()}));
    settings.setValue(ScreenKey, screenName);
    settings.setValue(MaximizedKey, maximized);
    settings.setValue(ColumnsKey, variantsOf(columnWidths));
    settings.sync();
    return settings.status() == QSettings::NoError;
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
