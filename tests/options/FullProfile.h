/*
 * Builds one profile record that the dialog test types into the editor, finds in the store and
 * reads back from the controls. It starts from NewProfile, so a field not assigned here keeps its
 * default.
 */
#pragma once

#include "settings/ProfileSettings.h"

// A record that differs from the defaults in every field the editor shows.
inline ProfileSettings EveryFieldSet() {
    ProfileSettings p = NewProfile();
    p.ProfileName = "Night run";
    p.QueueManager = "QM1";
    p.ConnectionName = "mqhost(1414)";
    p.ChannelName = "APP.SVRCONN";
    p.SenderQueue = "RQM1.KAVELIN";
    p.RecieverQueue = "LQQM1.KAVELIN";
    p.Connectiontype = 2;
    p.KeepConnection = false;
    p.HaltOnError = true;
    // Size and description name the same size entry: 5 kByte is 5 * 1024 = 5120.
    p.MessageDataSize = 5120;
    p.MessageDataDescr = "5 kByte";
    p.GenerateNewData = true;
    p.PersistentData = true;
    p.WaitInterval = 7;
    p.ExpiryInterval = 9;
    p.NoOfPUT_GET = 300;
    p.ShownIntervals = 40;
    p.MeasureWaitInterval = 250;
    p.VisibleResultColumns = 1 | 4 | 512;
    p.AutoSaveResult = true;
    p.AutoSaveNo = 20;
    p.ForeColor = 0x0000FF;
    p.BackColor = 0x202020;
    p.GridColor = 0x00FF00;
    p.ScaleColor = 0xFFFFFF;
    p.EnableEMailNotification = true;
    p.EMail = "a@x, b@x";
    p.ResponseLimit = 150;
    p.EMailSubject = "Nightly";
    p.ShowPingStatistics = true;
    p.UseMessageData = true;
    // Matches MessageDataSize, because UseMessageData makes the ping size follow the message size.
    p.PingDataSize = 5120;
    p.PingAddress = "mqhost";
    p.PingTTL = 64;
    p.PingTimeout = 3;
    return p;
}
