#pragma once

#include <QWidget>

class QDialog;

// The frame of the program's modal dialogs: a title and a close button,
// nothing to minimise or maximise.
inline constexpr Qt::WindowFlags kDialogFlags = Qt::Dialog | Qt::CustomizeWindowHint |
                                                Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

// Some window managers (openbox) draw a minimise button on every window
// whatever its hints ask, and minimise a dialog's owner along with it,
// which leaves nothing on the screen. A dialog minimised that way comes
// back at once, with its owner.
void KeepDialogOnScreen(QDialog& dialog);
