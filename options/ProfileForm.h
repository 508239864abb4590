#pragma once

#include <cstdint>
#include <optional>

#include <QList>
#include <QString>

#include "options/Recipients.h"
#include "options/SizeLists.h"
#include "settings/ProfileSettings.h"

// The five pages of the profile panel, in tab order.
enum class ProfilePage { QueueSettings = 0, MessageData, Gui, Notification, Network };
QString PageCaption(ProfilePage page);

// Amqp: an AMQP 1.0 broker, Connectiontype 3.
enum class ConnectionChoice { None, Client, Server, Amqp };

// What the controls of the profile panel show: one member per control, as
// plain values. Filling maps a record onto it, reading maps it back; the
// pages of the dialog only copy it to and from their widgets.
struct ProfileForm {
    QString profileName;

    // Queue Settings
    QString queueManager;
    QString connectionName;
    QString channelName;
    QString senderQueue;
    QString recieverQueue;
    ConnectionChoice connection = ConnectionChoice::Client;
    bool keepConnection = false;
    bool haltExecution = false;

    // Message Data
    bool dataFromFile = false;
    int messageSizeIndex = kDefaultMessageSizeIndex;  // -1: no size chosen
    QString messageDataFile;
    bool generateNewData = false;
    bool persistent = false;
    QString waitInterval;
    QString expiryInterval;

    // GUI
    QString noOfConnects;
    QString noShownIntervals;
    QString interval;
    QList<bool> visibleColumns;
    bool autoSave = false;
    QString autoSaveNo;
    int32_t foreColor = 0;
    int32_t gridColor = 0;
    int32_t backColor = 0;
    int32_t scaleColor = 0;

    // Notification
    bool enableNotification = false;
    Recipients recipients;
    QString responseLimit;
    QString subject;

    // Network
    bool showPing = false;
    bool useMessageData = false;
    int bufferSizeIndex = -1;  // -1: no entry chosen
    QString pingAddress;
    QString timeout;
    QString ttl;
};

// The panel filled from a record. The Buffer Size list keeps the entry it
// shows now (`shownBufferIndex`) when none matches the record.
ProfileForm FillProfileForm(const ProfileSettings& record, int shownBufferIndex);

// Why Save refused the form: the page and control to show, and the message.
struct FormProblem {
    ProfilePage page = ProfilePage::QueueSettings;
    QString control;  // object name of the control
    QString message;
};

// Reads every control into `record` (all fields but ReconnectRequired).
// Refused, with `record` untouched: a number box whose text is not a whole
// number of its field's range (an empty "# Measurement points" is 0), "Use
// dummy data" with no size chosen, no echo size to take.
std::optional<FormProblem> ReadProfileForm(const ProfileForm& form, ProfileSettings& record);
