/*
 * Holds the session settings and status texts derived from a profile, together with the field
 * values they were built from. Refresh asks Same whether the profile still matches; if so it
 * leaves everything untouched and returns false, otherwise it renews both the remembered fields
 * and the derived values. The getters hold default values until Refresh has run once.
 */
#include "engine/PointTexts.h"

// Each profile field that Refresh reads must be compared here, or a change to it would leave old
// values in use. Names are compared at full width, so a difference in outer blanks alone also
// causes a rebuild.
bool PointTexts::Same(const ProfileSettings& p) const {
    const SessionSettings& s = session_;
    return built_ && s.Connectiontype == p.Connectiontype && s.WaitInterval == p.WaitInterval &&
           s.ExpiryInterval == p.ExpiryInterval && s.KeepConnection == p.KeepConnection &&
           s.Persistent == (p.PersistentData ? 1 : 0) && queueManager_ == p.QueueManager.full() &&
           connectionName_ == p.ConnectionName.full() && channelName_ == p.ChannelName.full() &&
           senderQueue_ == p.SenderQueue.full() && recieverQueue_ == p.RecieverQueue.full() &&
           messageDataDescr_ == p.MessageDataDescr.full() && pingAddress_ == p.PingAddress.full();
}

bool PointTexts::Refresh(const ProfileSettings& p) {
    if (Same(p))
        return false;
    built_ = true;
    // These copies are needed beside the session, which holds the queue manager and queue names
    // trimmed and could not show a change in blanks.
    queueManager_ = p.QueueManager.full();
    connectionName_ = p.ConnectionName.full();
    channelName_ = p.ChannelName.full();
    senderQueue_ = p.SenderQueue.full();
    recieverQueue_ = p.RecieverQueue.full();
    messageDataDescr_ = p.MessageDataDescr.full();
    pingAddress_ = p.PingAddress.full();

    SessionSettings& s = session_;
    s.Connectiontype = p.Connectiontype;
    s.QueueManager = p.QueueManager.trimmed();
    s.ConnectionName = p.ConnectionName.full();
    s.ChannelName = p.ChannelName.full();
    s.Queue = p.SenderQueue.trimmed();
    s.ReplyQueue = p.RecieverQueue.trimmed();
    s.WaitInterval = p.WaitInterval;
    s.ExpiryInterval = p.ExpiryInterval;
    s.KeepConnection = p.KeepConnection;
    s.Persistent = p.PersistentData ? 1 : 0;

    putStatus_ = QStringLiteral("Putting ") + p.MessageDataDescr.trimmed() +
                 QStringLiteral(" Data to Queue [") + p.SenderQueue.trimmed() + QLatin1Char(']');
    getStatus_ = QStringLiteral("Getting ") + p.MessageDataDescr.trimmed() +
                 QStringLiteral(" Data from Queue [") + p.RecieverQueue.trimmed() +
                 QLatin1Char(']');
    pingHost_ = p.PingAddress.trimmed();
    return true;
}
