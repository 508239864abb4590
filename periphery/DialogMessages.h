#pragma once

#include <functional>

#include <QMessageBox>
#include <QString>

class QWidget;

// Every message box of the dialogs goes through here: one OK button and the
// program's title unless a title is given. Tests install an answerer so that
// no box waits for a click; it sees each box and returns the button pressed.
namespace DialogMessages {

struct Box {
    QWidget* parent = nullptr;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
};

using Answerer = std::function<QMessageBox::StandardButton(const Box& box)>;

// "KAVELIN": the caption of every message box.
QString ProgramTitle();

void Inform(QWidget* parent, const QString& text, const QString& title = QString());
// True for OK.
bool AskOkCancel(QWidget* parent, const QString& title, const QString& text);
// True for Yes.
bool AskYesNo(QWidget* parent, const QString& title, const QString& text);

// An empty answerer restores the real message boxes.
void SetAnswerer(Answerer answerer);

}  // namespace DialogMessages
