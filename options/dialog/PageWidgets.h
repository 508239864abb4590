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
QCheckBox* NewCheckBox(QWidget* parent, const char* name, const QString& text);
QRadioButton* NewOptionButton(QWidget* parent, const char* name, const QString& text);
// Never the dialog's default button: Enter confirms the dialog.
QPushButton* NewButton(QWidget* parent, const char* name, const QString& text);
// A label that gives the focus to `buddy` (for its access key, if any).
QLabel* NewLabel(QWidget* parent, const QString& text, QWidget* buddy = nullptr);
