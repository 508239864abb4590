/*
 * Converts a profile record into the texts and choices of the edit panel, and back. Filling a form
 * reports no problems, while reading one stops at the first bad entry and returns a problem that
 * names the page and the control. Reading works on a copy and hands it over at the end, so a
 * refused form leaves the caller's record untouched. For sizes the form holds positions in the
 * size lists and the record holds bytes, so both directions must use the same lists. Number boxes
 * share one reader, driven by a description of each box's range.
 */
#include "options/ProfileForm.h"

#include <limits>

#include "options/BrokerUrlRule.h"
#include "options/EchoSizeRules.h"
#include "options/ResultColumnList.h"
#include "options/WholeNumber.h"

namespace {

// Put before the file name to build the description: "a.txt" gives "Data From File : a.txt".
const QString kFromFilePrefix = QStringLiteral("Data From File : ");

// A number box of the panel: where it is, what its label says, and the
// values its field takes.
struct NumberBox {
    ProfilePage page;
    // Only the pointers are kept, so the texts must outlive the box, as string literals do. They
    // are read as Latin-1.
    const char* control;
    const char* label;
    // Both ends are allowed values. They are 64 bits wide so that a number is compared before it
    // is narrowed to its field.
    int64_t min;
    int64_t max;
    // When set, a box with nothing but blanks reads as 0 instead of being refused.
    bool emptyIsZero = false;
};

// Starts with the full range of T, which should be the type of the field; for int16_t that is
// -32768 to 32767. Callers then narrow min and max where the field allows less.
template <class T>
NumberBox BoxFor(ProfilePage page, const char* control, const char* label) {
    return {page, control, label, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()};
}

QString Number(int64_t n) {
    return QString::number(n);
}

// The field's value, or the problem that names the box.
template <class T>
std::optional<FormProblem> ReadNumber(const NumberBox& box, const QString& text, T& out) {
    if (box.emptyIsZero && TrimBlanks(text).isEmpty()) {
        out = 0;
        return std::nullopt;
    }
    const auto value = ParseWholeNumber(text);
    if (value && *value >= box.min && *value <= box.max) {
        // The range test comes first, so the cast keeps the value as long as the box's range fits
        // T. "1000" in a box that ends at 999 never gets here.
        out = T(*value);
        return std::nullopt;
    }
    const QString range =
        QStringLiteral("a whole number from %1 to %2").arg(Number(box.min), Number(box.max));
    // For the measurement points box this reads: "# Measurement points" on the GUI page must be
    // empty or a whole number from -32768 to 32767.
    return FormProblem{box.page, QLatin1String(box.control),
                       QStringLiteral("\"%1\" on the %2 page must be %3%4.")
                           .arg(QLatin1String(box.label), PageCaption(box.page),
                                box.emptyIsZero ? QStringLiteral("empty or ") : QString(), range)};
}

}  // namespace

QString PageCaption(ProfilePage page) {
    switch (page) {
        case ProfilePage::QueueSettings:
            return QStringLiteral("Queue Settings");
        case ProfilePage::MessageData:
            return QStringLiteral("Message Data");
        case ProfilePage::Gui:
            return QStringLiteral("GUI");
        case ProfilePage::Notification:
            return QStringLiteral("Notification");
        case ProfilePage::Network:
            return QStringLiteral("Network");
    }
    // Reached only by a value outside the enumeration. With no default label, a compiler can warn
    // when a new page lacks its case.
    return QString();
}

ProfileForm FillProfileForm(const ProfileSettings& r, int shownBufferIndex) {
    ProfileForm f;
    f.profileName = r.ProfileName.trimmed();

    f.queueManager = r.QueueManager.trimmed();
    f.connectionName = r.ConnectionName.trimmed();
    f.channelName = r.ChannelName.trimmed();
    f.senderQueue = r.SenderQueue.trimmed();
    f.recieverQueue = r.RecieverQueue.trimmed();
    // A number other than 1 or 3 shows as Client, so a stored 0 comes back as 2 once the form is
    // read.
    f.connection = r.Connectiontype == 1   ? ConnectionChoice::Server
                   : r.Connectiontype == 3 ? ConnectionChoice::Amqp
                                           : ConnectionChoice::Client;
    f.keepConnection = r.KeepConnection;
    f.haltExecution = r.HaltOnError;

    // A negative size marks data from a file; the reader writes -1 for it.
    f.dataFromFile = r.MessageDataSize < 0;
    if (f.dataFromFile) {
        f.messageSizeIndex = -1;
        f.messageDataFile = r.MessageDataFile.trimmed();
    } else {
        // Should this give a negative index, the reader refuses the form until a size is chosen.
        f.messageSizeIndex = IndexOfBytes(MessageSizes(), r.MessageDataSize);
    }
    f.generateNewData = r.GenerateNewData;
    f.persistent = r.PersistentData;
    f.waitInterval = Number(r.WaitInterval);
    f.expiryInterval = Number(r.ExpiryInterval);

    f.noOfConnects = Number(r.NoOfPUT_GET);
    f.noShownIntervals = Number(r.ShownIntervals);
    f.interval = Number(r.MeasureWaitInterval);
    f.visibleColumns = ColumnChecks(r.VisibleResultColumns);
    f.autoSave = r.AutoSaveResult;
    f.autoSaveNo = Number(r.AutoSaveNo);
    f.foreColor = r.ForeColor;
    f.gridColor = r.GridColor;
    f.backColor = r.BackColor;
    f.scaleColor = r.ScaleColor;

    f.enableNotification = r.EnableEMailNotification;
    f.recipients = Recipients::FromText(r.EMail.trimmed());
    f.responseLimit = Number(r.ResponseLimit);
    f.subject = r.EMailSubject.trimmed();

    f.showPing = r.ShowPingStatistics;
    f.useMessageData = r.UseMessageData;
    // Needs messageSizeIndex, so it has to follow the message data part above. While the echo
    // follows the message size, the stored PingDataSize is not looked at.
    const int matching = r.UseMessageData ? BufferIndexForMessageSize(f.messageSizeIndex)
                                          : IndexOfBytes(BufferSizes(), r.PingDataSize);
    // Without a matching entry the list stays where it was. With data from a file the message
    // index is -1, which matches nothing, so shownBufferIndex is kept.
    f.bufferSizeIndex = matching >= 0 ? matching : shownBufferIndex;
    f.pingAddress = r.PingAddress.trimmed();
    f.timeout = Number(r.PingTimeout);
    f.ttl = Number(r.PingTTL);
    return f;
}

std::optional<FormProblem> ReadProfileForm(const ProfileForm& f, ProfileSettings& record) {
    // Starting from the given record keeps the fields that have no control here, such as
    // ReconnectRequired.
    ProfileSettings r = record;
    r.ProfileName = f.profileName;

    r.QueueManager = f.queueManager;
    r.ConnectionName = f.connectionName;
    r.ChannelName = f.channelName;
    r.SenderQueue = f.senderQueue;
    r.RecieverQueue = f.recieverQueue;
    // Reverses the mapping of FillProfileForm; 0 is left for a value that is none of the three.
    r.Connectiontype = f.connection == ConnectionChoice::Server   ? 1
                       : f.connection == ConnectionChoice::Client ? 2
                       : f.connection == ConnectionChoice::Amqp   ? 3
                                                                  : 0;
    r.KeepConnection = f.keepConnection;
    r.HaltOnError = f.haltExecution;
    // Comes before the size and number checks, so with several bad entries this one is reported
    // first.
    if (auto problem = ConnectionNamePasswordProblem(f.connectionName))
        return problem;

    using P = ProfilePage;
    if (f.dataFromFile) {
        r.MessageDataSize = -1;
        r.MessageDataFile = f.messageDataFile;
        r.MessageDataDescr = kFromFilePrefix + f.messageDataFile;
    } else {
        if (f.messageSizeIndex < 0) {
            return FormProblem{P::MessageData, QStringLiteral("cbMessageSize"),
                               QStringLiteral("Choose a message size for \"Use dummy data\" on "
                                              "the Message Data page.")};
        }
        // The index must be a position in MessageSizes(); a negative one, meaning no choice, has
        // been turned away above.
        const SizeEntry& size = MessageSizes()[size_t(f.messageSizeIndex)];
        r.MessageDataSize = size.bytes;
        r.MessageDataDescr = QLatin1String(size.caption);
        // Cleared so that a file name from before does not stay with a profile that now uses dummy
        // data.
        r.MessageDataFile = QString();
    }
    r.GenerateNewData = f.generateNewData;
    r.PersistentData = f.persistent;

    NumberBox noOfConnects = BoxFor<int16_t>(P::Gui, "txtNoOfConnects", "# Measurement points");
    noOfConnects.emptyIsZero = true;
    NumberBox shown = BoxFor<int16_t>(P::Gui, "txtNoShownIntervals", "Visible measure points");
    // Raises the int16_t minimum, so 0 and negative counts are refused and the message says 1 to
    // 32767.
    shown.min = 1;
    NumberBox interval = BoxFor<int32_t>(P::Gui, "txtInterval", "Wait interval (ms)");
    interval.min = 1;
    // The three-character boxes take what three digits can say, and what
    // their field means: no negative seconds, a TTL an IP header can carry.
    NumberBox wait = BoxFor<int16_t>(P::MessageData, "txtWaitInterval", "Wait interval (s)");
    wait.min = 0;
    wait.max = 999;
    NumberBox expiry = BoxFor<int16_t>(P::MessageData, "txtExpiryInterval", "Expiry interval (s)");
    expiry.min = 0;
    expiry.max = 999;
    const auto autoSaveNo = BoxFor<int16_t>(P::Gui, "txtAutoSaveNo", "Autosave resultlist every");
    const auto limit = BoxFor<int16_t>(P::Notification, "txtResponseLimit",
                                       "Send notification when roundtrip-time exceeds");
    const auto timeout = BoxFor<int32_t>(P::Network, "txtTimeout", "Timeout (s)");
    NumberBox ttl = BoxFor<int32_t>(P::Network, "txtTTL", "TTL");
    ttl.min = 1;
    ttl.max = 255;
    std::optional<FormProblem> problem;
    // Each || goes on only while no problem was found, so the order here decides which bad box is
    // reported. With "5" and then "x" in the first two, WaitInterval becomes 5 in the copy, the
    // expiry box is reported and the rest are not read.
    if ((problem = ReadNumber(wait, f.waitInterval, r.WaitInterval)) ||
        (problem = ReadNumber(expiry, f.expiryInterval, r.ExpiryInterval)) ||
        (problem = ReadNumber(noOfConnects, f.noOfConnects, r.NoOfPUT_GET)) ||
        (problem = ReadNumber(shown, f.noShownIntervals, r.ShownIntervals)) ||
        (problem = ReadNumber(interval, f.interval, r.MeasureWaitInterval)) ||
        (problem = ReadNumber(autoSaveNo, f.autoSaveNo, r.AutoSaveNo)) ||
        (problem = ReadNumber(limit, f.responseLimit, r.ResponseLimit)) ||
        (problem = ReadNumber(timeout, f.timeout, r.PingTimeout)) ||
        (problem = ReadNumber(ttl, f.ttl, r.PingTTL))) {
        return problem;
    }

    r.VisibleResultColumns = ColumnValue(f.visibleColumns);
    r.AutoSaveResult = f.autoSave;
    r.ForeColor = f.foreColor;
    r.GridColor = f.gridColor;
    r.BackColor = f.backColor;
    r.ScaleColor = f.scaleColor;

    r.EnableEMailNotification = f.enableNotification;
    r.EMail = f.recipients.Text();
    r.EMailSubject = f.subject;

    r.ShowPingStatistics = f.showPing;
    r.UseMessageData = f.useMessageData;
    if (f.useMessageData) {
        // Dummy data without a size was refused earlier, so this is met only with data from a
        // file.
        if (f.messageSizeIndex < 0) {
            return FormProblem{P::Network, QStringLiteral("ckUseMessageData"),
                               QStringLiteral("\"Use Message Data\" on the Network page needs a "
                                              "message size chosen on the Message Data page.")};
        }
        // The size comes straight from the message list; bufferSizeIndex is ignored here, even if
        // it shows another entry.
        r.PingDataSize = MessageSizes()[size_t(f.messageSizeIndex)].bytes;
    } else {
        if (f.bufferSizeIndex < 0) {
            return FormProblem{P::Network, QStringLiteral("cbPingDataSize"),
                               QStringLiteral("Choose a \"Buffer Size\" on the Network page.")};
        }
        r.PingDataSize = BufferSizes()[size_t(f.bufferSizeIndex)].bytes;
    }
    r.PingAddress = f.pingAddress;
    record = r;
    return std::nullopt;
}
