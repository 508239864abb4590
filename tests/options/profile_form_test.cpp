// The profile editor's mapping of controls to fields, its checks and rules,
// without a window.
#include <gtest/gtest.h>

#include "options/ColorPreview.h"
#include "options/EchoSizeRules.h"
#include "options/LeaveChecks.h"
#include "options/ProfileForm.h"
#include "options/Recipients.h"
#include "options/ReconnectDecision.h"
#include "options/ResultColumnList.h"
#include "options/SizeLists.h"
#include "settings/ProfileFields.h"
#include "tests/options/FullProfile.h"

namespace {

// Checks the profile editor's rules on plain data. FillProfileForm turns a ProfileSettings record
// into a ProfileForm, and ReadProfileForm writes the form into a record or returns the problem
// that prevents it. ReadBack wraps the second step for forms that must be accepted: it takes the
// starting record by value, reports a failure if a problem comes back, and returns the filled
// copy. Around this round trip stand tests of the rules it relies on, such as the size lists,
// column bits and recipients, and of the checks on leaving a box, the reconnect decision and the
// preview drawing.
ProfileSettings ReadBack(const ProfileForm& form, ProfileSettings start = NewProfile()) {
    EXPECT_FALSE(ReadProfileForm(form, start).has_value());
    return start;
}

TEST(SizeLists, CaptionsAndBytesAndTheShiftBetweenTheTwoLists) {
    const auto m = MessageSizes();
    ASSERT_EQ(m.size(), 15u);
    // The order matters as much as the values, because forms store positions in this list. The
    // larger captions count in thousands of 1024 bytes: "1 MByte" at index 12 is 1000 * 1024 =
    // 1024000.
    const int32_t bytes[] = {100,   500,   1024,   2048,   5120,    10240,   20480,  30720,
                             40960, 51200, 102400, 512000, 1024000, 2048000, 4096000};
    for (size_t i = 0; i < m.size(); ++i)
        EXPECT_EQ(m[i].bytes, bytes[i]) << m[i].caption;
    EXPECT_EQ(Caption(m, 12), "1 MByte");
    EXPECT_EQ(Caption(m, kDefaultMessageSizeIndex), "500 Byte");
    const auto b = BufferSizes();
    ASSERT_EQ(b.size(), 12u);
    EXPECT_EQ(Caption(b, 0), "32 Byte");
    EXPECT_EQ(Caption(b, 1), "64 Byte");
    // The buffer list begins with two sizes of its own, 32 and 64 bytes, so a message size at n
    // sits at n + 2 there. Index 9 (51200 bytes) maps to 11, the last buffer entry, and larger
    // message sizes have no counterpart.
    for (int n = 0; n <= 9; ++n) {
        EXPECT_EQ(m[size_t(n)].bytes, b[size_t(n + 2)].bytes);
        EXPECT_EQ(Caption(m, n), Caption(b, n + 2));
    }
    // The border lies between 512000 bytes at index 11 and 1024000 at index 12.
    EXPECT_FALSE(IsBigMessage(11));
    EXPECT_TRUE(IsBigMessage(12));
    EXPECT_TRUE(IsBigMessage(14));
}

TEST(ProfileForm, EveryFieldFillsItsControlAndReadsBackUnchanged) {
    const ProfileSettings p = EveryFieldSet();
    // The second argument is the buffer index shown so far. With -1 here, the 6 expected below can
    // only come from the message size: index 4 plus the shift of 2.
    const ProfileForm f = FillProfileForm(p, -1);
    EXPECT_EQ(f.profileName, "Night run");
    EXPECT_EQ(f.queueManager, "QM1");
    EXPECT_EQ(f.connection, ConnectionChoice::Client);
    EXPECT_EQ(f.messageSizeIndex, 4);
    EXPECT_FALSE(f.dataFromFile);
    EXPECT_EQ(f.waitInterval, "7");
    // Entry i stands for bit i, so the checks at 0, 2 and 9 mean 1 + 4 + 512 = 517.
    EXPECT_EQ(f.visibleColumns,
              (QList<bool>{true, false, true, false, false, false, false, false, false, true}));
    EXPECT_EQ(f.recipients.List(), (QStringList{"a@x", "b@x"}));
    EXPECT_EQ(f.bufferSizeIndex, 6);  // "5 kByte", following the message size
    // Every one of the 37 fields but ReconnectRequired comes from the form:
    // the record read into differs from it in every one of them.
    ProfileSettings start = NewProfile();
    // A leftover path makes the comparison fail if saving dummy data of a chosen size does not
    // clear the file field.
    start.MessageDataFile = "/stale";
    EXPECT_EQ(ReadBack(f, start), p);
}

TEST(ProfileForm, ConnectionTypeOpensAsClientUnlessServerOrBrokerAndSavesItsNumber) {
    struct Case {
        // What is stored, shown and saved can differ: opening and saving an unknown number such as
        // 7 shows Client and rewrites it as 2.
        int16_t stored;
        ConnectionChoice shown;
        int16_t saved;
    };
    for (const Case& c :
         {Case{0, ConnectionChoice::Client, 2}, Case{1, ConnectionChoice::Server, 1},
          Case{2, ConnectionChoice::Client, 2}, Case{7, ConnectionChoice::Client, 2},
          Case{-1, ConnectionChoice::Client, 2}, Case{3, ConnectionChoice::Amqp, 3}}) {
        SCOPED_TRACE(c.stored);
        ProfileSettings p = NewProfile();
        p.Connectiontype = c.stored;
        const ProfileForm f = FillProfileForm(p, 0);
        EXPECT_EQ(f.connection, c.shown);
        EXPECT_EQ(ReadBack(f).Connectiontype, c.saved);
    }
    ProfileForm none = FillProfileForm(NewProfile(), 0);
    // None has to be set by hand, since a stored 0 opens as Client. It is still saved as 0, so
    // this choice does not survive a second opening.
    none.connection = ConnectionChoice::None;
    EXPECT_EQ(ReadBack(none).Connectiontype, 0);
}

TEST(ProfileForm, MessageDataFromASizeOrAFile) {
    struct Case {
        int32_t size;
        const char* file;
        bool fromFile;
        int index;
        const char* path;
    };
    // The sign of the size decides: any negative number tried here means a file and shows its
    // trimmed path, while zero or more ignores the stored path. A size outside the list, such as 0
    // or 33, leaves nothing selected, and 2048000 is found at index 13.
    for (const Case& c :
         {Case{-1, "  /data/msg.txt ", true, -1, "/data/msg.txt"}, Case{-7, "/x", true, -1, "/x"},
          Case{0, "/ignored", false, -1, ""}, Case{100, "/ignored", false, 0, ""},
          Case{2048000, "", false, 13, ""}, Case{33, "", false, -1, ""}}) {
        SCOPED_TRACE(c.size);
        ProfileSettings p = NewProfile();
        p.MessageDataSize = c.size;
        p.MessageDataFile = c.file;
        const ProfileForm f = FillProfileForm(p, 0);
        EXPECT_EQ(f.dataFromFile, c.fromFile);
        EXPECT_EQ(f.messageSizeIndex, c.index);
        EXPECT_EQ(f.messageDataFile, c.path);
    }

    ProfileForm f = FillProfileForm(NewProfile(), 0);
    f.dataFromFile = true;
    f.messageDataFile = "/data/msg.txt";
    ProfileSettings fromFile = ReadBack(f);
    EXPECT_EQ(fromFile.MessageDataSize, -1);
    // Text fields are compared trimmed, so these checks hold whether or not the record pads them
    // with blanks.
    EXPECT_EQ(fromFile.MessageDataFile.trimmed(), "/data/msg.txt");
    EXPECT_EQ(fromFile.MessageDataDescr.trimmed(), "Data From File : /data/msg.txt");

    f.dataFromFile = false;
    f.messageSizeIndex = 14;
    // Starting from the record just saved with a file shows that switching back to a size replaces
    // the -1 and the description and also clears the path.
    ProfileSettings dummy = ReadBack(f, fromFile);
    EXPECT_EQ(dummy.MessageDataSize, 4096000);
    EXPECT_EQ(dummy.MessageDataDescr.trimmed(), "4 MByte");
    EXPECT_EQ(dummy.MessageDataFile.trimmed(), "");
}

TEST(ProfileForm, VisibleColumnsCheckAnEntryOnlyWhenAllItsBitsAreSet) {
    EXPECT_EQ(ResultColumnCaptions().size(), 10);
    EXPECT_EQ(ResultColumnCaptions()[3], "Ping Adress");
    // The nine lowest bits add up to 511, and the tenth entry is worth 512, so 511 checks all but
    // the last and 1023 checks all ten.
    const QList<bool> allButLast = {true, true, true, true, true, true, true, true, true, false};
    EXPECT_EQ(ColumnChecks(511), allButLast);
    EXPECT_EQ(ColumnValue(allButLast), 511);
    EXPECT_EQ(ColumnValue(ColumnChecks(1023)), 1023);
    EXPECT_EQ(ColumnValue(ColumnChecks(0)), 0);
    EXPECT_EQ(ColumnValue(ColumnChecks(1024 | 8)), 8);  // bits beyond the list drop out
    // A stored -1 has every bit set, so it opens with all ten entries checked and is saved as
    // 1023.
    EXPECT_EQ(ColumnValue(ColumnChecks(-1)), 1023);
}

TEST(Recipients, TheTextIsTheListJoinedUnlessTheDefaultStandsIn) {
    // The outer blanks are dropped and the text is split at a comma followed by a blank. A comma
    // alone does not separate, so "a,b" below stays one recipient.
    Recipients r = Recipients::FromText("  a, b, c ");
    EXPECT_EQ(r.List(), (QStringList{"a", "b", "c"}));
    r.Remove(1);
    EXPECT_EQ(r.List(), (QStringList{"a", "c"}));
    EXPECT_EQ(r.Text(), "a, c");
    // A position past the end is ignored and leaves the list as it was.
    r.Remove(5);
    EXPECT_EQ(r.Text(), "a, c");
    EXPECT_FALSE(r.Add("   "));
    EXPECT_TRUE(r.Add(" d "));  // kept as typed
    EXPECT_EQ(r.Text(), "a, c,  d ");

    EXPECT_TRUE(Recipients::FromText("   ").List().isEmpty());
    EXPECT_EQ(Recipients::FromText("a,b").List(), QStringList{"a,b"});

    Recipients empty = Recipients::FromText("");
    // The default only stands in for the text: List() stays empty, and a second default does not
    // replace the first. The first recipient added takes its place instead of being joined to it.
    empty.TakeDefaultWhenEmpty("  ops@x ");
    EXPECT_EQ(empty.Text(), "ops@x");
    EXPECT_TRUE(empty.List().isEmpty());
    empty.TakeDefaultWhenEmpty("other@x");
    EXPECT_EQ(empty.Text(), "ops@x");
    empty.Remove(-1);  // nothing selected: the default stays
    EXPECT_EQ(empty.Text(), "ops@x");
    empty.Add("x");
    EXPECT_EQ(empty.Text(), "x");
}

TEST(InputChecks, TheThreeGuiBoxesOnLeaving) {
    struct Case {
        CheckedBox box;
        const char* text;
        const char* message;  // nullptr: accepted
    };
    const char* numeric = "Value must be numeric.";
    // The boxes differ in what they accept. Only NoOfConnects may be empty, and it also takes zero
    // and negative numbers, while the other two need a whole number above zero. Blanks around a
    // number and a leading plus sign do no harm, but "1.5" counts as not numeric.
    const Case cases[] = {
        {CheckedBox::NoOfConnects, "", nullptr},
        {CheckedBox::NoOfConnects, "abc", numeric},
        {CheckedBox::NoOfConnects, "0", nullptr},
        {CheckedBox::NoOfConnects, "-5", nullptr},
        {CheckedBox::NoOfConnects, " 12 ", nullptr},
        {CheckedBox::NoShownIntervals, "", numeric},
        {CheckedBox::NoShownIntervals, "x1", numeric},
        {CheckedBox::NoShownIntervals, "0", "Value must be numeric and > 0."},
        {CheckedBox::NoShownIntervals, "-3", "Value must be numeric and > 0."},
        {CheckedBox::NoShownIntervals, "25", nullptr},
        {CheckedBox::Interval, "", numeric},
        {CheckedBox::Interval, "1.5", numeric},
        {CheckedBox::Interval, "0", "You must enter a numeric value > 0."},
        {CheckedBox::Interval, "+100", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in box " + std::to_string(int(c.box)));
        const auto message = CheckOnLeave(c.box, QString::fromLatin1(c.text));
        if (c.message) {
            // An unexpected acceptance shows up as "<accepted>" in the failure text, without
            // reading a message that is not there.
            EXPECT_EQ(message.value_or("<accepted>"), QString::fromLatin1(c.message));
        } else {
            EXPECT_FALSE(message.has_value()) << message->toStdString();
        }
    }
}

TEST(InputChecks, SaveRefusesNumberBoxesThatDoNotFitTheirFieldAndNamesThem) {
    struct Case {
        QString ProfileForm::*box;
        const char* text;
        ProfilePage page;
        const char* control;
        const char* message;  // nullptr: accepted
    };
    const Case cases[] = {
        {&ProfileForm::waitInterval, "", ProfilePage::MessageData, "txtWaitInterval",
         "\"Wait interval (s)\" on the Message Data page must be a whole number from 0 to 999."},
        {&ProfileForm::expiryInterval, "1.5", ProfilePage::MessageData, "txtExpiryInterval", ""},
        {&ProfileForm::expiryInterval, "-5", ProfilePage::MessageData, "txtExpiryInterval",
         "\"Expiry interval (s)\" on the Message Data page must be a whole number from 0 to "
         "999."},
        {&ProfileForm::ttl, "0", ProfilePage::Network, "txtTTL",
         "\"TTL\" on the Network page must be a whole number from 1 to 255."},
        {&ProfileForm::ttl, "256", ProfilePage::Network, "txtTTL", ""},
        {&ProfileForm::waitInterval, "-5", ProfilePage::MessageData, "txtWaitInterval", ""},
        {&ProfileForm::noOfConnects, "40000", ProfilePage::Gui, "txtNoOfConnects",
         "\"# Measurement points\" on the GUI page must be empty or a whole number from -32768 to "
         "32767."},
        {&ProfileForm::noShownIntervals, "0", ProfilePage::Gui, "txtNoShownIntervals", ""},
        {&ProfileForm::interval, "-1", ProfilePage::Gui, "txtInterval", ""},
        {&ProfileForm::interval, "2147483648", ProfilePage::Gui, "txtInterval", ""},
        {&ProfileForm::autoSaveNo, "ten", ProfilePage::Gui, "txtAutoSaveNo", ""},
        {&ProfileForm::responseLimit, "", ProfilePage::Notification, "txtResponseLimit", ""},
        {&ProfileForm::timeout, "", ProfilePage::Network, "txtTimeout", ""},
        {&ProfileForm::ttl, "1e3", ProfilePage::Network, "txtTTL", ""},
        {&ProfileForm::noOfConnects, "", ProfilePage::Gui, "", nullptr},
        {&ProfileForm::interval, "2147483647", ProfilePage::Gui, "", nullptr},
        {&ProfileForm::waitInterval, " 5 ", ProfilePage::Gui, "", nullptr},
        {&ProfileForm::expiryInterval, "0", ProfilePage::Gui, "", nullptr},
        {&ProfileForm::expiryInterval, "999", ProfilePage::Gui, "", nullptr},
        {&ProfileForm::ttl, "255", ProfilePage::Gui, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ProfileForm f = FillProfileForm(EveryFieldSet(), 0);
        f.*c.box = QString::fromLatin1(c.text);
        const ProfileSettings before = EveryFieldSet();
        ProfileSettings record = before;
        const auto problem = ReadProfileForm(f, record);
        if (!c.message) {
            EXPECT_FALSE(problem.has_value());
            continue;
        }
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(problem->page, c.page);
        EXPECT_EQ(problem->control, c.control);
        if (*c.message) {
            EXPECT_EQ(problem->message, c.message);
        }
        EXPECT_EQ(record, before);  // nothing taken over
    }
    ProfileForm empty = FillProfileForm(EveryFieldSet(), 0);
    empty.noOfConnects = "  ";
    EXPECT_EQ(ReadBack(empty).NoOfPUT_GET, 0);
}

TEST(InputChecks, SaveRefusesMissingChoices) {
    ProfileForm noSize = FillProfileForm(NewProfile(), 0);
    noSize.messageSizeIndex = -1;
    ProfileSettings r = NewProfile();
    auto problem = ReadProfileForm(noSize, r);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->control, "cbMessageSize");

    // The message size stays valid here, so the missing buffer size is what gets reported.
    ProfileForm noBuffer = FillProfileForm(NewProfile(), -1);
    noBuffer.bufferSizeIndex = -1;
    problem = ReadProfileForm(noBuffer, r);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->control, "cbPingDataSize");
    EXPECT_EQ(problem->page, ProfilePage::Network);

    // The echo follows a message size that is not chosen.
    ProfileForm noEcho = FillProfileForm(NewProfile(), 0);
    noEcho.useMessageData = true;
    noEcho.dataFromFile = true;
    noEcho.messageDataFile = "/data/f";
    // With data from a file the missing size is no error in itself. The echo option still takes
    // its size from that list, so the option's check box is named and not cbMessageSize.
    noEcho.messageSizeIndex = -1;
    problem = ReadProfileForm(noEcho, r);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->control, "ckUseMessageData");
    // The same record went through all three refused saves, so this shows that none of them wrote
    // to it.
    EXPECT_EQ(r, NewProfile());
}

TEST(UseMessageData, RefusedForFileDataAndSizesAbove50k) {
    struct Case {
        bool fromFile;
        int index;
        // An empty message goes with an allowed answer, as the loop checks.
        const char* message;
    };
    // Index 9 is 51200 bytes, the last size allowed, and index 10 is 102400. A missing selection
    // (-1) passes this check and is only refused on saving.
    for (const Case& c :
         {Case{true, 1, "Message data from file not available..."},
          Case{false, 14, "Max buffersize is 50k"}, Case{false, 10, "Max buffersize is 50k"},
          Case{false, 9, ""}, Case{false, 0, ""}, Case{false, -1, ""}}) {
        SCOPED_TRACE(c.index);
        const UseMessageDataAnswer a = CheckUseMessageData(c.fromFile, c.index);
        EXPECT_EQ(a.allowed, *c.message == 0);
        EXPECT_EQ(a.message, c.message);
    }
    // The shift of 2 gives 3 + 2 = 5 and 9 + 2 = 11. Index 10 would land past the end of the
    // buffer list, so the answer is -1, as it is for no selection.
    EXPECT_EQ(BufferIndexForMessageSize(3), 5);  // "2 kByte" in both lists
    EXPECT_EQ(BufferIndexForMessageSize(9), 11);
    EXPECT_EQ(BufferIndexForMessageSize(10), -1);
    EXPECT_EQ(BufferIndexForMessageSize(-1), -1);
}

TEST(UseMessageData, TheEchoSizeFillsAndSaves) {
    ProfileSettings p = NewProfile();
    p.PingDataSize = 1024;
    // 1024 bytes is the fifth buffer entry after 32, 64, 100 and 500, hence index 4 in place of
    // the 7 passed in.
    EXPECT_EQ(FillProfileForm(p, 7).bufferSizeIndex, 4);
    p.PingDataSize = 1000;  // no entry: the list keeps what it shows
    EXPECT_EQ(FillProfileForm(p, 7).bufferSizeIndex, 7);
    // Once the echo follows the message, the stored 1000 no longer counts: 2048 bytes is message
    // index 3 and so buffer index 5.
    p.UseMessageData = true;
    p.MessageDataSize = 2048;
    EXPECT_EQ(FillProfileForm(p, 7).bufferSizeIndex, 5);

    // Checked with "500 Byte", then "4 MByte" chosen: not refused.
    ProfileForm f = FillProfileForm(NewProfile(), 0);
    f.useMessageData = true;
    f.messageSizeIndex = 14;
    EXPECT_EQ(ReadBack(f).PingDataSize, 4096000);
    f.messageSizeIndex = 3;
    // The buffer choice of 32 bytes is passed over while the option is on and counts again as soon
    // as it is off.
    f.bufferSizeIndex = 0;
    EXPECT_EQ(ReadBack(f).PingDataSize, 2048);
    f.useMessageData = false;
    EXPECT_EQ(ReadBack(f).PingDataSize, 32);
    // Data from a file chosen after the option: the list's size still counts.
    f.useMessageData = true;
    f.dataFromFile = true;
    f.messageDataFile = "/f";
    EXPECT_EQ(ReadBack(f).PingDataSize, 2048);
}

TEST(ReconnectDecision, SixFieldsAtFullWidthNeedANewSession) {
    using Change = void (*)(ProfileSettings&);
    struct Case {
        const char* what;
        Change change;
        bool reconnect;
    };
    // The six fields are queue manager, connection type, both queues, data description and visible
    // columns. Text is compared exactly, so a change of case or a leading blank is enough. A new
    // message size counts only through its description, which is why changing MessageDataSize
    // alone asks for nothing.
    const Case cases[] = {
        {"nothing", [](ProfileSettings&) {}, false},
        {"queue manager", [](ProfileSettings& p) { p.QueueManager = "QM2"; }, true},
        {"queue manager case", [](ProfileSettings& p) { p.QueueManager = "qm1"; }, true},
        {"leading blank", [](ProfileSettings& p) { p.QueueManager = " QM1"; }, true},
        {"connection type", [](ProfileSettings& p) { p.Connectiontype = 1; }, true},
        {"sender queue", [](ProfileSettings& p) { p.SenderQueue = "OTHER"; }, true},
        {"receiver queue", [](ProfileSettings& p) { p.RecieverQueue = "OTHER"; }, true},
        {"data description", [](ProfileSettings& p) { p.MessageDataDescr = "1 kByte"; }, true},
        {"columns", [](ProfileSettings& p) { p.VisibleResultColumns = 7; }, true},
        {"channel", [](ProfileSettings& p) { p.ChannelName = "OTHER"; }, false},
        {"colour", [](ProfileSettings& p) { p.ForeColor = 1; }, false},
        {"message size only", [](ProfileSettings& p) { p.MessageDataSize = 500; }, false},
    };
    ProfileSettings active = NewProfile();
    active.QueueManager = "QM1";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts from a fresh copy of the active profile, so exactly one change is judged
        // at a time.
        ProfileSettings saved = active;
        c.change(saved);
        ApplyReconnectDecision(saved, active);
        EXPECT_EQ(saved.ReconnectRequired, c.reconnect);
        // A flag already set stays set.
        ProfileSettings flagged = active;
        flagged.ReconnectRequired = true;
        ApplyReconnectDecision(flagged, active);
        EXPECT_TRUE(flagged.ReconnectRequired);
    }
}

TEST(ColorPreview, TheGraphInMiniatureInTwips) {
    // Four different numbers stand in for the colours so that each can be traced to its use: 1 for
    // the curve, 2 for the grid, 3 for the background and 4 for the labels.
    const ColorPreviewPicture p = DrawColorPreview({1, 2, 3, 4});
    EXPECT_EQ(p.size, QSize(1215, 975));
    EXPECT_EQ(p.back, 3);
    // The list holds four vertical grid lines, then three horizontal ones, then four pieces of the
    // curve. The offsets 4 and 7 below depend on this order.
    ASSERT_EQ(p.lines.size(), 4 + 3 + 4);
    // The grid step is 240 twips, a twip being 1/1440 inch, so the vertical lines stand at 240,
    // 480, 720 and 960.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p.lines[i].twips, QLine(240 * (i + 1), 0, 240 * (i + 1), 960));
        EXPECT_EQ(p.lines[i].color, 2);
    }
    // The horizontal lines lie at heights 240, 480 and 720 and start at x = 240, leaving the strip
    // to the left for the labels.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p.lines[4 + i].twips, QLine(240, 240 * (i + 1), 1200, 240 * (i + 1)));
        EXPECT_EQ(p.lines[4 + i].color, 2);
    }
    // Five points give four joined pieces, each starting where the previous one ended: the first
    // runs from (240, 240) to (480, 600). Heights count downwards, so a larger y is a lower value
    // in the graph.
    const QPoint points[] = {{240, 240}, {480, 600}, {720, 480}, {960, 720}, {1200, 600}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p.lines[7 + i].twips, QLine(points[i], points[i + 1]));
        EXPECT_EQ(p.lines[7 + i].color, 1);
    }
    ASSERT_EQ(p.labels.size(), 2);
    EXPECT_EQ(p.labels[0].twips, QPoint(30, 120));
    EXPECT_EQ(p.labels[0].text, "20");
    EXPECT_EQ(p.labels[1].twips, QPoint(30, 600));
    EXPECT_EQ(p.labels[1].text, "10");
    EXPECT_EQ(p.labels[1].color, 4);
}

}  // namespace
