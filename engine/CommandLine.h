#pragma once

#include <functional>
#include <optional>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "settings/AppSettings.h"
#include "settings/ProfileSettings.h"

inline constexpr int kMaxCommandLineArgs = 10;

// Splits a command-line text into at most 10 arguments. A double quote
// toggles quoting and is never copied; blanks and tabs outside quotes
// separate arguments; two quotes standing alone make an empty argument.
QStringList GetCommandLineArgs(const QString& commandLine);
// The first 10 of already split arguments (argv); the rest are dropped.
QStringList LimitCommandLineArgs(const QStringList& args);

// The usage text; lines end with CR LF except the last.
QString UsageText(const QString& programName);

// What the command line may change, and what applying it needs.
struct CommandLineTarget {
    AppSettings& settings;
    ProfileSettings& profile;
    QString& resultsFileName;
    bool& scheduledRun;
    // Folder of the scheduled run's results file.
    QString dataFolder;
    // Date and time in the scheduled run's results file name.
    QDateTime now;
    std::function<std::optional<ProfileSettings>(const QString&)> loadProfile;
};

// Applies the arguments in pairs. False when the usage text is due: too few
// or an odd number of arguments (unless the first is -schedultask), a value
// that is not a number or does not fit its field (-n, -w, -k, -u, numeric
// -m), a negative -n, a name with a CR or LF (-p, -q, -s, -r, -schedultask),
// a known key without a value, or an incomplete result.
bool ParseCommandLine(const QStringList& args, CommandLineTarget& target);

bool CommandLineComplete(const AppSettings& settings, const ProfileSettings& profile,
                         const QString& resultsFileName, bool scheduledRun);

// A decimal integer with an optional sign and nothing else.
bool IsNumericArgument(const QString& value);
