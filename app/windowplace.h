#pragma once

#include <QList>
#include <QMargins>
#include <QRect>
#include <QString>

class QMainWindow;
class QScreen;
class QTableView;
class QWidget;

// Where the main window stood and how wide its table's columns were, kept
// per user in the user's configuration folder under the application's
// name. The list file never holds it: the same list may be opened by other
// users on other screens.
struct WindowPlace
{
    // The window's normal (not maximized) geometry, without its frame.
    QRect geometry;
    // What the frame added around it when it was saved.
    QMargins frame;
    QString screenName;
    bool maximized = false;
    // Per column; 0 where a width is not remembered.
    QList<int> columnWidths;

    // What the user's settings hold; an empty geometry when nothing usable.
    static WindowPlace load();
    // False when the settings could not be written; nothing else is lost.
    bool save() const;

    // What window and table show now; the column whose width follows the
    // window's (stretch) is not remembered.
    static WindowPlace of(const QMainWindow &window, const QTableView &table);
    // Puts window and table where this place says, on a screen that is
    // still there, within its available area. Without a remembered
    // geometry the window keeps its own size, cut to the primary screen.
    void applyTo(QMainWindow &window, QTableView &table) const;

    // Once the window is shown and its frame known: moved and cut so that
    // the frame, too, lies on its screen. Before, the frame's size was a
    // guess (or unknown, on the first start).
    static void keepOnScreen(QWidget &window);

    // geometry moved and cut so that it and the frame around it lie within
    // area; a geometry larger than area is made as large as area allows.
    static QRect fitted(const QRect &geometry, const QMargins &frame, const QRect &area);
    // The screen named screenName when it is still there, else the one that
    // holds the middle of geometry, else the primary one.
    static QScreen *screenFor(const QString &screenName, const QRect &geometry);
};
