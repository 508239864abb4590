/*
 * Flags a saved profile whose session-related fields differ from the active one.
 */
#include "options/ReconnectDecision.h"

void ApplyReconnectDecision(ProfileSettings& saved, const ProfileSettings& active) {
    if (saved.QueueManager != active.QueueManager ||
        saved.Connectiontype != active.Connectiontype || saved.SenderQueue != active.SenderQueue ||
        saved.RecieverQueue != active.RecieverQueue ||
        saved.MessageDataDescr != active.MessageDataDescr ||
        saved.VisibleResultColumns != active.VisibleResultColumns) {
        // Equal records leave an earlier true in place, so ProfileEditor::Edit clears the flag
        // after loading.
        saved.ReconnectRequired = true;
    }
}
