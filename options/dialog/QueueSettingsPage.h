#pragma once

#include <QWidget>

#include "options/ProfileForm.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// Page "Queue Settings" of the profile panel.
class QueueSettingsPage : public QWidget {
    Q_OBJECT
  public:
    explicit QueueSettingsPage(QWidget* parent = nullptr);

    void Fill(const ProfileForm& form);
    void Read(ProfileForm& form) const;

  private:
    // Client connection enables the connection and channel names; an AMQP
    // broker only the connection name, which then holds the broker's URL.
    void ShowConnectionChoice();

    QLineEdit* txtQueueManager;
    QLabel* lblConnectionName;
    QLineEdit* txtConnectionName;
    QLabel* lblChannelName;
    QLineEdit* txtChannelName;
    QLineEdit* txtSenderQueue;
    QLineEdit* txtRecieverQueue;
    QGroupBox* frConnectionType;
    QRadioButton* opClientConnection;
    QRadioButton* opServerConnection;
    QRadioButton* opAmqpConnection;
    QCheckBox* ckKeepConnection;
    QCheckBox* ckHaltExecution;
};
