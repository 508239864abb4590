#pragma once

#include <QString>

#include "engine/MQWorker.h"
#include "settings/ProfileSettings.h"

// What every point derives from the active profile: the settings the facade
// is told and the status texts of the put and the get. Built again only when
// a field they come from has changed, so that an unchanged profile costs no
// text building per point.
class PointTexts {
  public:
    // True when anything changed since the last call (always the first time).
    bool Refresh(const ProfileSettings& profile);

    const SessionSettings& Session() const { return session_; }
    const QString& PutStatus() const { return putStatus_; }
    const QString& GetStatus() const { return getStatus_; }
    const QString& PingHost() const { return pingHost_; }

  private:
    bool Same(const ProfileSettings& p) const;

    bool built_ = false;
    // The fields as they were, at full width.
    QString queueManager_, connectionName_, channelName_, senderQueue_, recieverQueue_,
        messageDataDescr_, pingAddress_;
    SessionSettings session_;
    QString putStatus_, getStatus_, pingHost_;
};
