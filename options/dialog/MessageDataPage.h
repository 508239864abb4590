#pragma once

#include <functional>

#include <QString>
#include <QWidget>

#include "options/ProfileForm.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Page "Message Data" of the profile panel.
class MessageDataPage : public QWidget {
    Q_OBJECT
  public:
    explicit MessageDataPage(QWidget* parent = nullptr);

    void Fill(const ProfileForm& form);
    void Read(ProfileForm& form) const;

    bool DataFromFile() const;
    // -1 when no size is chosen.
    int MessageSizeIndex() const;
    // The chosen entry's byte count; -1 when no size is chosen.
    int32_t MessageSizeBytes() const;

    // "Browse ...": the chosen path, empty when none. Tests replace it.
    std::function<QString(QWidget* parent, const QString& startFolder)> chooseFile;

  Q_SIGNALS:
    // The user chose another message size.
    void messageSizeChosen(int index);

  private:
    void ShowDataSource();
    void WarnWhenBig(int index);
    void Browse();

    QRadioButton* opMessageDataType0;
    QRadioButton* opMessageDataType1;
    QComboBox* cbMessageSize;
    QLineEdit* txtMessageDataFile;
    QPushButton* cmdBrowseFile;
    QCheckBox* ckGenerateNewData;
    QCheckBox* ckPresistent;
    QLineEdit* txtWaitInterval;
    QLineEdit* txtExpiryInterval;
};
