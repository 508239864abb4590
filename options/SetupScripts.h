#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

// The two MQSC scripts that define a round trip between a local and a remote
// queue manager, and the rules of the page that generates them. No windows.

// What goes into the scripts, each exactly as typed.
struct SetupScriptInput {
    QString localQueueManager;
    QString remoteQueueManager;
    QString localHost;
    QString remoteHost;
    QString localShortName;  // channel names use these
    QString remoteShortName;
};

struct SetupScriptTexts {
    QString local;
    QString remote;
};

inline constexpr int kShortNameLength = 7;

// CR LF line ends, one empty line between commands, none after the last.
// A single quote inside a quoted string is written twice, as MQSC escapes it.
SetupScriptTexts GenerateSetupScripts(const SetupScriptInput& input);

// The default short name: the first 7 characters of the queue manager name.
QString ShortName(const QString& queueManager);

// Input with the default short names.
SetupScriptInput DefaultSetupScriptInput(const QString& localQueueManager,
                                         const QString& remoteQueueManager,
                                         const QString& localHost, const QString& remoteHost);

enum class ScriptSide { Local, Remote };

// "Local Script" / "Remote Script" before the name was ever set.
QString InitialScriptTabCaption(ScriptSide side);
// "Local Script ( QM1 )": the caption once the queue manager name has changed.
QString ScriptTabCaption(ScriptSide side, const QString& queueManager);

// The Generate Scripts rule: every box holds at least one character (a blank counts).
bool GenerateAllowed(const QString& localQueueManager, const QString& remoteQueueManager,
                     const QString& localHost, const QString& remoteHost);

// A value that could add MQSC of its own (a line break, a quote, a parenthesis): a queue
// manager name that is not 1 to 48 of A-Z a-z 0-9 . _ / %, or a host that is neither a host
// name nor an IPv4 or IPv6 address. Surrounding blanks are not held against a value. The
// problem names the setting and the box it is typed in.
struct SetupScriptProblem {
    QString control;  // object name of the box
    QString message;
};
// Generating needs every value; saving the settings leaves an empty one for later.
enum class EmptyValue { Refused, Allowed };
std::optional<SetupScriptProblem> SetupScriptValuesProblem(const QString& localQueueManager,
                                                           const QString& remoteQueueManager,
                                                           const QString& localHost,
                                                           const QString& remoteHost,
                                                           EmptyValue empty);

// The name a script is saved under: the queue manager name and ".def".
QString SetupScriptFileName(const QString& queueManager);

// A script as saved: its text with CR LF line ends (a box may hold LF only),
// in UTF-8, followed by one more CR LF.
QByteArray SetupScriptFileBytes(const QString& scriptText);
