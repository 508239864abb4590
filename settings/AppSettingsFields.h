/*
 * Holds the one list that pairs each application setting with its stored name; loading, saving and
 * saving changes all walk it through a callback.
 */
#pragma once

#include "settings/AppSettings.h"

// Calls f(name, field) for every application setting in stored order.
template <class Record, class F>
void ForEachAppSetting(Record& s, F&& f) {
    // The callback gets the field by reference, so it can fill a record while loading; with a
    // const record it can only read.
    f("ActiveProfile", s.ActiveProfile);
    f("ForceNew", s.ForceNew);
    f("LocalQueueManager", s.LocalQueueManager);
    f("RemoteQueueManager", s.RemoteQueueManager);
    f("LocalIP", s.LocalIP);
    f("RemoteIP", s.RemoteIP);
    f("Top", s.Top);
    f("Left", s.Left);
    f("Height", s.Height);
    f("Width", s.Width);
    f("SMTPServer", s.SMTPServer);
    f("PortNumber", s.PortNumber);
    f("DefaultEMail", s.DefaultEMail);
    f("UseProfileNameAsSubject", s.UseProfileNameAsSubject);
    f("JsonLinesFolder", s.JsonLinesFolder);
    f("MetricsAddress", s.MetricsAddress);
    f("PushgatewayURL", s.PushgatewayURL);
    f("PushgatewayInstance", s.PushgatewayInstance);
    f("PushgatewayInterval", s.PushgatewayInterval);
    f("PushgatewayDeleteAtEnd", s.PushgatewayDeleteAtEnd);
    f("QuantileWindowSeconds", s.QuantileWindowSeconds);
}
