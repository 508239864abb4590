/*
 * Watches a dialog for being minimised and shows it again, together with the window that owns it.
 */
#include "periphery/DialogFrame.h"

#include <QDialog>
#include <QEvent>
#include <QTimer>

namespace {

class RestoreWhenMinimised : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog && event->type() == QEvent::WindowStateChange && dialog->isMinimized()) {
            // Runs once the event loop is reached again, after the state change has been handled.
            // With the dialog as context, the call is dropped if the dialog is deleted first.
            QTimer::singleShot(0, dialog, [dialog] {
                if (QWidget* owner = dialog->parentWidget() ? dialog->parentWidget()->window()
                                                            : nullptr) {
                    if (owner->isMinimized())
                        owner->showNormal();
                }
                dialog->showNormal();
                dialog->raise();
                dialog->activateWindow();
            });
        }
        return false;
    }
};

}  // namespace

// The dialog owns the filter and deletes it.
void KeepDialogOnScreen(QDialog& dialog) {
    dialog.installEventFilter(new RestoreWhenMinimised(&dialog));
}
