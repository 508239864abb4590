#pragma once

#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

// Named controls of the options dialog's pages: the object name is the
// control's name, so that tests and the dialog find them.
QLineEdit* NewTextBox(QWidget* parent, const char* name, int maxLength);
// A number box takes at most maxLength typed characters, but shows a longer
// value that is filled in whole (ShowNumber), so that it is saved unchanged.
QLineEdit* NewNumberBox(QWidget* parent, const char* name, int maxLength);
void ShowNumber(QLineEdit* box, const QString& text);
QCheckBox* NewCheckBox(QWidget* parent, const char* name, const QString& text);
QRadioButton* NewOptionButton(QWidget* parent, const char* name, const QString& text);
// Never the dialog's default button: Enter confirms the dialog.
QPushButton* NewButton(QWidget* parent, const char* name, const QString& text);
// A label that gives the focus to `buddy` (for its access key, if any).
QLabel* NewLabel(QWidget* parent, const QString& text, QWidget* buddy = nullptr);
