#pragma once

#include <QByteArray>

class QWidget;

// Lets window take the focus on behalf of a later start of the program that
// handed its request over: the desktop gave that start the right to be
// activated (X11's startup-notification id, Wayland's activation token), and
// this passes the right on. Call before raising and activating window; it
// must have been shown. Does nothing for an empty token.
void passOnActivationToken(QWidget *window, const QByteArray &token);
