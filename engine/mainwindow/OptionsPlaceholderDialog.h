#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;

// Stands in for the options dialog until it is built: the choice of the
// active profile (a new name makes a profile with the default settings), OK
// and Cancel. The main window reloads the active profile after it closes.
class OptionsPlaceholderDialog : public QDialog {
    Q_OBJECT
  public:
    OptionsPlaceholderDialog(const QString& activeProfile, const QStringList& profiles,
                             QWidget* parent = nullptr);

    QString ActiveProfileName() const;

  private:
    QComboBox* cbActiveProfile_;
};
