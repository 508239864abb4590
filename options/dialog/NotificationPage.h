#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QWidget>

#include "options/ProfileForm.h"
#include "options/Recipients.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// Page "Notification" of the profile panel.
class NotificationPage : public QWidget {
    Q_OBJECT
  public:
    // What checking "Enable e-mail notification" takes from elsewhere: the
    // Mail page's default address as typed, whether the profile name becomes
    // the subject, and the name box.
    struct Sources {
        std::function<QString()> defaultAddress;
        std::function<bool()> useProfileNameAsSubject;
        std::function<QString()> profileName;
    };

    explicit NotificationPage(QWidget* parent = nullptr);
    void SetSources(Sources sources) { sources_ = std::move(sources); }

    void Fill(const ProfileForm& form);
    void Read(ProfileForm& form) const;

    // The recipients text (the hidden txtEMail).
    QString RecipientsText() const { return recipients_.Text(); }

    // "Add": the answer of the input box, nothing when cancelled. Tests
    // replace it.
    std::function<std::optional<QString>(QWidget* parent, const QString& prompt)> askText;

  private:
    void EnableToggled(bool checked);
    void ShowEnabled();
    void Add();
    void Remove();
    void ShowRecipients();

    Sources sources_;
    Recipients recipients_;
    QCheckBox* ckEnableNotification;
    QLabel* lblEMail;
    QListWidget* lstEMail;
    QPushButton* cmdAddEMail;
    QPushButton* cmdRemoveEMail;
    QLabel* lblResponseLimit;
    QLineEdit* txtResponseLimit;
    QLabel* lblMs;
    QLabel* lblSubject;
    QLineEdit* txtEMailSubject;
};
