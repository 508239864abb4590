#pragma once

#include <QDialog>

// Stands in for the options dialog until it is built: OK and Cancel only.
// The main window reloads the active profile after it closes either way.
class OptionsPlaceholderDialog : public QDialog {
    Q_OBJECT
  public:
    explicit OptionsPlaceholderDialog(QWidget* parent = nullptr);
};
