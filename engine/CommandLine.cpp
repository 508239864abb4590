/*
 * Turns command-line arguments into settings for a measurement run. ParseCommandLine walks them as
 * key and value pairs, and ApplyPair writes each value straight into the objects that
 * CommandLineTarget refers to. Pairs apply from left to right and choosing a profile replaces the
 * whole profile, so options that should override it must come after it. A refused value stops the
 * walk, but the pairs before it stay applied. CommandLineComplete finally judges the result as a
 * whole.
 */
#include "engine/CommandLine.h"

#include <cstdint>
#include <limits>

namespace {

const QLatin1Char kBlank(' ');
const QLatin1Char kTab('\t');
const QLatin1Char kQuote('"');

// The digit check comes first because toLongLong alone would also accept surrounding blanks. Text
// too long for 64 bits clears ok. With a maximum of 32767, "+7" gives 7 and "32768" gives nothing.
std::optional<int64_t> ParseInteger(const QString& value, int64_t min, int64_t max) {
    if (!IsNumericArgument(value))
        return std::nullopt;
    bool ok = false;
    const qlonglong v = value.toLongLong(&ok);
    if (!ok || v < min || v > max)
        return std::nullopt;
    return v;
}

std::optional<bool> ParseFlag(const QString& value) {
    if (value == QLatin1String("1"))
        return true;
    if (value == QLatin1String("0"))
        return false;
    return std::nullopt;
}

// Starts from a new profile and replaces it only when loadProfile finds one, so an unknown name is
// no error here. The name is trimmed for the lookup but stored as given.
void UseProfile(const QString& name, CommandLineTarget& t) {
    t.settings.ActiveProfile = name;
    t.profile = NewProfile();
    const QString active = t.settings.ActiveProfile.trimmed();
    if (!active.isEmpty() && t.loadProfile) {
        if (auto loaded = t.loadProfile(active))
            t.profile = *loaded;
    }
    // Set after the load, which would otherwise overwrite it.
    t.profile.ReconnectRequired = true;
}

// Names that the results file repeats in its header lines.
bool IsNameKey(const QString& key) {
    static const QStringList keys = {QStringLiteral("-p"), QStringLiteral("-q"),
                                     QStringLiteral("-s"), QStringLiteral("-r"),
                                     QStringLiteral("-schedultask")};
    return keys.contains(key);
}

bool HasLineBreak(const QString& value) {
    return value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'));
}

// Applies one pair; false when its value is not acceptable.
bool ApplyPair(const QString& key, const QString& value, CommandLineTarget& t) {
    // Stays valid across UseProfile, which assigns into the same object rather than replacing it.
    ProfileSettings& p = t.profile;
    // A line break would split a line of the CR LF results file.
    if (IsNameKey(key) && HasLineBreak(value))
        return false;
    if (key == QLatin1String("-p")) {
        UseProfile(value, t);
    } else if (key == QLatin1String("-n")) {
        // The upper limit, 32767, is what the 16-bit field holds. Zero passes here, but
        // CommandLineComplete refuses it unless the run is scheduled.
        const auto n = ParseInteger(value, 0, std::numeric_limits<int16_t>::max());
        if (!n)
            return false;
        p.NoOfPUT_GET = static_cast<int16_t>(*n);
    } else if (key == QLatin1String("-f")) {
        t.resultsFileName = value;
    } else if (key == QLatin1String("-q")) {
        p.QueueManager = value;
    } else if (key == QLatin1String("-s")) {
        p.SenderQueue = value;
    } else if (key == QLatin1String("-r")) {
        p.RecieverQueue = value;
    } else if (key == QLatin1String("-m")) {
        // Size and file exclude each other, so setting one resets the other: "500" stores 500 and
        // clears the file name, while "data.txt" stores the name and sets the size to -1. A number
        // too large for 32 bits is refused, not taken as a file name.
        if (IsNumericArgument(value)) {
            const auto size = ParseInteger(value, std::numeric_limits<int32_t>::min(),
                                           std::numeric_limits<int32_t>::max());
            if (!size)
                return false;
            p.MessageDataSize = static_cast<int32_t>(*size);
            p.MessageDataFile = QString();
        } else {
            p.MessageDataFile = value;
            p.MessageDataSize = -1;
        }
    } else if (key == QLatin1String("-w")) {
        const auto w = ParseInteger(value, std::numeric_limits<int32_t>::min(),
                                    std::numeric_limits<int32_t>::max());
        if (!w)
            return false;
        p.MeasureWaitInterval = static_cast<int32_t>(*w);
    } else if (key == QLatin1String("-k")) {
        const auto k = ParseFlag(value);
        if (!k)
            return false;
        p.KeepConnection = *k;
    } else if (key == QLatin1String("-u")) {
        const auto u = ParseFlag(value);
        if (!u)
            return false;
        p.PersistentData = *u;
    } else if (key == QLatin1String("-schedultask")) {
        t.scheduledRun = true;
        UseProfile(value, t);
        // Must follow UseProfile, whose profile brings its own count. Zero is accepted later
        // because scheduledRun is set; a later -n can still change it.
        p.NoOfPUT_GET = 0;
        // Replaces the name from an earlier -f, while a later -f wins. The time has no separators,
        // so 14:07:09 becomes 140709.
        t.resultsFileName = t.dataFolder + QStringLiteral("/KAVELIN Results ") +
                            t.now.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
                            t.now.time().toString(QStringLiteral("hhmmss")) +
                            QStringLiteral(".txt");
    }
    // Any other key is ignored together with its value.
    return true;
}

// Repeats the keys ApplyPair handles, so a new key belongs in both places. It matters only for a
// last key that has no value.
bool IsKnownKey(const QString& key) {
    static const QStringList keys = {
        QStringLiteral("-p"), QStringLiteral("-n"),          QStringLiteral("-f"),
        QStringLiteral("-q"), QStringLiteral("-s"),          QStringLiteral("-r"),
        QStringLiteral("-m"), QStringLiteral("-w"),          QStringLiteral("-k"),
        QStringLiteral("-u"), QStringLiteral("-schedultask")};
    return keys.contains(key);
}

}  // namespace

bool IsNumericArgument(const QString& value) {
    qsizetype i = 0;
    if (i < value.size() && (value[i] == QLatin1Char('+') || value[i] == QLatin1Char('-')))
        ++i;
    // Refuses an empty text as well as a sign with no digits after it.
    if (i == value.size())
        return false;
    for (; i < value.size(); ++i) {
        if (value[i] < QLatin1Char('0') || value[i] > QLatin1Char('9'))
            return false;
    }
    return true;
}

QStringList GetCommandLineArgs(const QString& commandLine) {
    QStringList args;
    bool inQuotes = false;
    bool open = false;
    for (const QChar c : commandLine) {
        if (c == kQuote)
            inQuotes = !inQuotes;
        // A quote never separates, so it opens an argument even when nothing follows it; that is
        // how two quotes make an empty one. Quotes inside a word only toggle: a"b c"d becomes the
        // single argument ab cd.
        const bool separator = !inQuotes && c != kQuote && (c == kBlank || c == kTab);
        if (separator) {
            open = false;
            continue;
        }
        if (!open) {
            // The first character of an eleventh argument ends the scan, leaving room for five
            // pairs.
            if (args.size() == kMaxCommandLineArgs)
                break;
            args << QString();
            open = true;
        }
        if (c != kQuote)
            args.last().append(c);
    }
    return args;
}

QStringList LimitCommandLineArgs(const QStringList& args) {
    return args.mid(0, kMaxCommandLineArgs);
}

QString UsageText(const QString& programName) {
    const QString tab = QStringLiteral("\t");
    const QStringList lines = {
        QStringLiteral("Usage: ") + programName,
        QString(),
        QStringLiteral("Required parameters"),
        tab + QStringLiteral(" -p ProfileName"),
        tab + QStringLiteral(" -n NumberOfMeasurements"),
        tab + QStringLiteral(" -f Results File"),
        QString(),
        QStringLiteral("Optional parameters"),
        tab + QStringLiteral(" -q QueueManager"),
        tab + QStringLiteral(" -s SenderQueue"),
        tab + QStringLiteral(" -r RecieverQueue"),
        tab + QStringLiteral(" -m MessageData. (File or size in bytes)"),
        tab + QStringLiteral(" -w WaitInterval in milliseconds"),
        tab + QStringLiteral(" -k KeepConnection. (1 or 0)"),
        tab + QStringLiteral(" -u UsePersistentData. (1 or 0)"),
        QString(),
        QString(),
        QStringLiteral("Examples: "),
        tab + programName + QLatin1Char(' ') +
            QStringLiteral("-p TestProfile -n 25 -f c:\\temp\\myresults.txt"),
    };
    return lines.join(QStringLiteral("\r\n"));
}

bool ParseCommandLine(const QStringList& args, CommandLineTarget& target) {
    const bool scheduled =
        !args.isEmpty() && args.first().toLower() == QLatin1String("-schedultask");
    // Six arguments are the three required pairs. A scheduled run may have fewer, since
    // -schedultask supplies both the profile and the results file.
    if (!scheduled && (args.size() % 2 != 0 || args.size() < 6))
        return false;
    for (qsizetype i = 0; i < args.size(); i += 2) {
        // Only keys are lowered; values such as queue names keep their case.
        const QString key = args[i].toLower();
        // Reached only by a scheduled run, as an odd count was refused above for others. A lone
        // -schedultask therefore ends here with false.
        if (i + 1 >= args.size()) {
            // A lone last key: a known one lacks its value; others are ignored.
            if (IsKnownKey(key))
                return false;
            break;
        }
        if (!ApplyPair(key, args[i + 1], target))
            return false;
    }
    return CommandLineComplete(target.settings, target.profile, target.resultsFileName,
                               target.scheduledRun);
}

bool CommandLineComplete(const AppSettings& settings, const ProfileSettings& profile,
                         const QString& resultsFileName, bool scheduledRun) {
    // A name of blanks alone counts as missing, for the profile and likewise for the results file
    // below.
    if (settings.ActiveProfile.trimmed().isEmpty())
        return false;
    if (profile.NoOfPUT_GET == 0 && !scheduledRun)
        return false;
    return !TrimBlanks(resultsFileName).isEmpty();
}
