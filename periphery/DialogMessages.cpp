/*
 * Sends the program's message boxes through one function, which either asks the installed answerer
 * or builds and runs a real box. The question helpers reduce the pressed button to a bool or pass
 * it on.
 */
#include "periphery/DialogMessages.h"

#include <algorithm>
#include <utility>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>

namespace DialogMessages {
namespace {

// The one answerer shared by all callers, created empty on first use.
Answerer& CurrentAnswerer() {
    static Answerer answerer;
    return answerer;
}

QMessageBox::StandardButton Show(const Box& box) {
    if (CurrentAnswerer())
        return CurrentAnswerer()(box);
    return static_cast<QMessageBox::StandardButton>(MakeBox(box)->exec());
}

}  // namespace

std::unique_ptr<QMessageBox> MakeBox(const Box& box) {
    auto message = std::make_unique<QMessageBox>(QMessageBox::NoIcon, box.title, box.text,
                                                 box.buttons, box.parent);
    // QMessageBox wraps at a width of its own, about 500 pixels.
    if (auto* label = message->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        const QFontMetrics metrics(label->font());
        int widest = 0;
        for (const QString& line : box.text.split(QLatin1Char('\n')))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        const QScreen* screen = box.parent ? box.parent->screen() : QGuiApplication::primaryScreen();
        const int room = screen ? screen->availableGeometry().width() * 3 / 4 : 640;
        label->setMinimumWidth(std::min(widest + 2, room));
    }
    return message;
}

QString ProgramTitle() { return QStringLiteral("KAVELIN"); }

void Inform(QWidget* parent, const QString& text, const QString& title) {
    Show({parent, title.isEmpty() ? ProgramTitle() : title, text, QMessageBox::Ok});
}

// Any answer other than OK counts as no, closing the box included.
bool AskOkCancel(QWidget* parent, const QString& title, const QString& text) {
    return Show({parent, title, text, QMessageBox::Ok | QMessageBox::Cancel}) == QMessageBox::Ok;
}

bool AskYesNo(QWidget* parent, const QString& title, const QString& text) {
    return Show({parent, title, text, QMessageBox::Yes | QMessageBox::No}) == QMessageBox::Yes;
}

QMessageBox::StandardButton Ask(QWidget* parent, const QString& text,
                                QMessageBox::StandardButtons buttons) {
    return Show({parent, ProgramTitle(), text, buttons});
}

// An empty answerer brings the real boxes back.
void SetAnswerer(Answerer answerer) { CurrentAnswerer() = std::move(answerer); }

}  // namespace DialogMessages
