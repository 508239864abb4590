#pragma once

#include <cstdint>

#include "settings/FixedText.h"

// Every setting of one measurement profile, in stored order. Each field name
// is also the name of the stored value that holds it.
struct ProfileSettings {
    FixedText<50> ProfileName;
    FixedText<48> QueueManager;
    FixedText<264> ConnectionName;
    FixedText<20> ChannelName;
    FixedText<48> SenderQueue;
    FixedText<48> RecieverQueue;
    int16_t Connectiontype = 0;
    bool KeepConnection = true;
    bool HaltOnError = false;
    int32_t MessageDataSize = 100;
    FixedText<255> MessageDataFile;
    FixedText<255> MessageDataDescr;
    bool GenerateNewData = false;
    bool PersistentData = false;
    int16_t WaitInterval = 60;
    int16_t ExpiryInterval = 60;
    int16_t NoOfPUT_GET = 0;
    int16_t ShownIntervals = 25;
    int32_t MeasureWaitInterval = 1000;
    bool ReconnectRequired = false;
    int16_t VisibleResultColumns = 1023;
    bool AutoSaveResult = false;
    int16_t AutoSaveNo = 10;
    int32_t ForeColor = 65280;
    int32_t BackColor = 0;
    int32_t GridColor = 32768;
    int32_t ScaleColor = 65535;
    bool EnableEMailNotification = false;
    FixedText<255> EMail;
    int16_t ResponseLimit = 0;
    FixedText<255> EMailSubject;
    bool ShowPingStatistics = false;
    bool UseMessageData = false;
    int32_t PingDataSize = 32;
    FixedText<255> PingAddress;
    int32_t PingTTL = 128;
    int32_t PingTimeout = 1;
    // ADDRESS:PORT of this profile's GET /metrics, in place of the
    // application's (so that concurrent runs can all be scraped).
    FixedText<64> MetricsAddress;

    bool operator==(const ProfileSettings&) const = default;
};

// Bits of VisibleResultColumns.
enum ResultColumnBit : int {
    // Saved profiles hold the sum of these bits, for example 5 for ColDate and ColResponseTime, so
    // renumbering would change which columns they show.
    ColDate = 1,
    ColTime = 2,
    ColResponseTime = 4,
    ColPingAdress = 8,
    ColPingBytes = 16,
    ColPingTime = 32,
    ColPingTTL = 64,
    ColMessageData = 128,
    ColPersistent = 256,
    ColProgramMessages = 512,
};

// A record with the new-record defaults.
ProfileSettings NewProfile();
