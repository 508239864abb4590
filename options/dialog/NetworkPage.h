#pragma once

#include <cstdint>
#include <functional>

#include <QString>
#include <QWidget>

#include "options/ProfileForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Page "Network" of the profile panel: the echo settings.
class NetworkPage : public QWidget {
    Q_OBJECT
  public:
    // The Message Data page's choice, which "Use Message Data" follows.
    struct MessageChoice {
        bool dataFromFile = false;
        int sizeIndex = -1;
        int32_t sizeBytes = -1;
    };

    explicit NetworkPage(QWidget* parent = nullptr);
    void SetMessageChoiceSource(std::function<MessageChoice()> source) {
        messageChoice_ = std::move(source);
    }

    void Fill(const ProfileForm& form);
    void Read(ProfileForm& form) const;
    int BufferSizeIndex() const;

    // Another message size was chosen on the Message Data page: while "Use
    // Message Data" is checked, the Buffer Size list shows that size.
    void MessageSizeChosen(int messageSizeIndex);

  Q_SIGNALS:
    // "Test Ping" with the page's texts as typed and the echo size (-1 when
    // the list it comes from has no entry chosen).
    void testPingRequested(QString hostText, QString ttlText, QString timeoutText, int32_t size);
    void tracerouteRequested(QString hostText);

  private:
    void ShowEnabled();
    void UseMessageDataToggled(bool checked);
    int32_t EchoSize() const;

    std::function<MessageChoice()> messageChoice_;
    QCheckBox* ckShowPing;
    QLabel* lblBufferSize;
    QComboBox* cbPingDataSize;
    QCheckBox* ckUseMessageData;
    QLabel* lblPingAddress;
    QLineEdit* txtPingAddress;
    QLabel* lblTimeout;
    QLineEdit* txtTimeout;
    QLabel* lblTTL;
    QLineEdit* txtTTL;
    QPushButton* cmdPing;
    QPushButton* cmdTraceroute;
};
