#pragma once

#include "settings/ProfileSettings.h"

// Calls f(name, field) for every field of a profile in stored order; the name
// is the stored value name. Works on const and non-const records.
template <class Record, class F>
void ForEachProfileField(Record& p, F&& f) {
    f("ProfileName", p.ProfileName);
    f("QueueManager", p.QueueManager);
    f("ConnectionName", p.ConnectionName);
    f("ChannelName", p.ChannelName);
    f("SenderQueue", p.SenderQueue);
    f("RecieverQueue", p.RecieverQueue);
    f("Connectiontype", p.Connectiontype);
    f("KeepConnection", p.KeepConnection);
    f("HaltOnError", p.HaltOnError);
    f("MessageDataSize", p.MessageDataSize);
    f("MessageDataFile", p.MessageDataFile);
    f("MessageDataDescr", p.MessageDataDescr);
    f("GenerateNewData", p.GenerateNewData);
    f("PersistentData", p.PersistentData);
    f("WaitInterval", p.WaitInterval);
    f("ExpiryInterval", p.ExpiryInterval);
    f("NoOfPUT_GET", p.NoOfPUT_GET);
    f("ShownIntervals", p.ShownIntervals);
    f("MeasureWaitInterval", p.MeasureWaitInterval);
    f("ReconnectRequired", p.ReconnectRequired);
    f("VisibleResultColumns", p.VisibleResultColumns);
    f("AutoSaveResult", p.AutoSaveResult);
    f("AutoSaveNo", p.AutoSaveNo);
    f("ForeColor", p.ForeColor);
    f("BackColor", p.BackColor);
    f("GridColor", p.GridColor);
    f("ScaleColor", p.ScaleColor);
    f("EnableEMailNotification", p.EnableEMailNotification);
    f("EMail", p.EMail);
    f("ResponseLimit", p.ResponseLimit);
    f("EMailSubject", p.EMailSubject);
    f("ShowPingStatistics", p.ShowPingStatistics);
    f("UseMessageData", p.UseMessageData);
    f("PingDataSize", p.PingDataSize);
    f("PingAddress", p.PingAddress);
    f("PingTTL", p.PingTTL);
    f("PingTimeout", p.PingTimeout);
    f("MetricsAddress", p.MetricsAddress);
}

// The values a stored profile gets for values it lacks. They differ from the
// new-record defaults in four fields.
inline ProfileSettings MissingValueProfile() {
    ProfileSettings p = NewProfile();
    p.HaltOnError = true;
    p.ReconnectRequired = true;
    p.VisibleResultColumns = 511;
    p.PingTimeout = 1000;
    return p;
}
