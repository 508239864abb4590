#include "options/dialog/FocusLeaveCheck.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTimer>

namespace {

class FocusLeaveFilter : public QObject {
  public:
    FocusLeaveFilter(QLineEdit* box, std::function<void()> check)
        : QObject(box), check_(std::move(check)) {}

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // After the focus change: a message box and a focus taken back
            // must not run inside it.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                QTimer::singleShot(0, this, check_);
        }
        return false;
    }

  private:
    std::function<void()> check_;
};

}  // namespace

void OnFocusLeave(QLineEdit* box, std::function<void()> check) {
    box->installEventFilter(new FocusLeaveFilter(box, std::move(check)));
}
