#pragma once

#include <QString>
#include <QWidget>

#include "options/SettingsEditor.h"

class QCheckBox;
class QLineEdit;

// Page "Mail" of the options dialog.
class MailPage : public QWidget {
    Q_OBJECT
  public:
    explicit MailPage(QWidget* parent = nullptr);

    void Fill(const MailForm& form);
    MailForm Read() const;
    // The default address as typed now.
    QString DefaultAddressText() const;

  private:
    QLineEdit* txtSMTPServer;
    QLineEdit* txtPortNumber;
    QLineEdit* txtDefaultEMail;
    QCheckBox* ckUseProfileNameAsSubject;
};
