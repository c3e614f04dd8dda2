#pragma once

#include <QByteArray>

class QWidget;

// Raises window and asks for the focus on behalf of a later start of the
// program that handed its request over: the desktop gave that start the
// right to be activated (X11's startup-notification id, Wayland's
// activation token), and this passes the right on. window must have been
// shown. Without a token it asks for the focus on its own account.
void activateWithToken(QWidget *window, const QByteArray &token);
