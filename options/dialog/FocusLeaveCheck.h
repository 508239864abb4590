#pragma once

#include <functional>

#include <QObject>

class QLineEdit;

// Runs `check` whenever the box has lost the focus to another control of the
// dialog (not when the window itself loses it, as to a message box), once
// the focus change is over.
void OnFocusLeave(QLineEdit* box, std::function<void()> check);
