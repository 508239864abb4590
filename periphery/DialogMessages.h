#pragma once

#include <functional>
#include <memory>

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
// The button pressed; the program's title.
QMessageBox::StandardButton Ask(QWidget* parent, const QString& text,
                                QMessageBox::StandardButtons buttons);

// An empty answerer restores the real message boxes.
void SetAnswerer(Answerer answerer);

// The message box that Show runs: as wide as its longest line (up to most
// of the screen), so that a line breaks where the text breaks it and not
// in the middle of a sentence.
std::unique_ptr<QMessageBox> MakeBox(const Box& box);

}  // namespace DialogMessages
