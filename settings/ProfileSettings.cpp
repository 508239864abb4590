/*
 * Puts the four non-empty text defaults on top of the initializers in ProfileSettings.
 */
#include "settings/ProfileSettings.h"

ProfileSettings NewProfile() {
    ProfileSettings p;
    p.ChannelName = "SYSTEM.DEF.SVRCONN";
    p.SenderQueue = "SYSTEM.DEFAULT.LOCAL.QUEUE";
    p.RecieverQueue = "SYSTEM.DEFAULT.LOCAL.QUEUE";
    p.MessageDataDescr = "100 Byte";
    return p;
}
