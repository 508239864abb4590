#pragma once

#include "settings/ProfileSettings.h"

// Save of the profile editor: a saved profile that differs from the active
// profile record in its queue manager, connection type, queues, message data
// description or visible columns (texts at full width, letter case counting)
// needs a new session and new result columns. Otherwise the flag stays as it
// is.
void ApplyReconnectDecision(ProfileSettings& saved, const ProfileSettings& active);
