#pragma once

#include <QObject>

class QTimer;

// Whether something on this desktop shows tray icons: a StatusNotifier host
// registered with the session bus's org.kde.StatusNotifierWatcher, or an
// X11 tray holding the _NET_SYSTEM_TRAY_S<screen> selection.
//
// Qt asks the bus once, when the first tray icon is made, and keeps the
// answer for good; a program started at login before the panel would never
// show its icon. So the window makes its icon only once this says a host is
// there, and drops it when the host goes.
//
// Nothing here blocks on the bus: the watcher's answer comes when it comes.
class TrayHostWatch : public QObject
{
    Q_OBJECT

public:
    explicit TrayHostWatch(QObject *parent = nullptr);

    // Begins watching the session bus and the X11 tray. Connecting to the
    // bus takes a moment; called once the window is up.
    void start();
    bool present() const;

signals:
    void presenceChanged(bool present);

private slots:
    void askWatcher();
    void hostRegistered();

private:
    void setStatusNotifierHost(bool present, quint64 question);
    void checkX11Tray();
    void report();

    bool statusNotifierHost = false;
    bool x11Tray = false;
    bool reported = false;
    // Answers to older questions are dropped: the watcher may have gone or
    // come back since.
    quint64 questions = 0;
    QTimer *x11Check = nullptr;
    // The tray selection's atom once the X server knows it (an xcb_atom_t).
    quint32 x11TrayAtom = 0;
};
