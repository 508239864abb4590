#include "periphery/DialogMessages.h"

#include <utility>

namespace DialogMessages {
namespace {

Answerer& CurrentAnswerer() {
    static Answerer answerer;
    return answerer;
}

QMessageBox::StandardButton Show(const Box& box) {
    if (CurrentAnswerer())
        return CurrentAnswerer()(box);
    QMessageBox message(QMessageBox::NoIcon, box.title, box.text, box.buttons, box.parent);
    return static_cast<QMessageBox::StandardButton>(message.exec());
}

}  // namespace

QString ProgramTitle() { return QStringLiteral("KAVELIN"); }

void Inform(QWidget* parent, const QString& text, const QString& title) {
    Show({parent, title.isEmpty() ? ProgramTitle() : title, text, QMessageBox::Ok});
}

bool AskOkCancel(QWidget* parent, const QString& title, const QString& text) {
    return Show({parent, title, text, QMessageBox::Ok | QMessageBox::Cancel}) == QMessageBox::Ok;
}

bool AskYesNo(QWidget* parent, const QString& title, const QString& text) {
    return Show({parent, title, text, QMessageBox::Yes | QMessageBox::No}) == QMessageBox::Yes;
}

void SetAnswerer(Answerer answerer) { CurrentAnswerer() = std::move(answerer); }

}  // namespace DialogMessages
