/*
 * Carries out the options that do one job and end the program, and builds the help text.
 * HandleLongOptions looks at the first word only: it brings "--option=VALUE" and "--option VALUE"
 * to one form, then goes down a chain of comparisons to the function for that option. The result
 * is an exit status, 0 for done, 1 for a failed job and 2 for a wrong command line, or
 * std::nullopt when the words belong to a measurement run. The functions called get the whole list
 * with the option still at index 0, so their size checks count it.
 */
#include "app/LongOptions.h"

#include <QString>

#include "app/Exporter.h"
#include "app/RunOptions.h"
#include "app/SetupScriptsOption.h"
#include "app/TaskOptions.h"
#include "engine/CommandLine.h"
#include "settings/AppSettings.h"
#include "settings/ProfileStore.h"
#include "settings/ForeignText.h"
#include "settings/RegFile.h"

namespace {

// Written by length, so a zero character inside the text does not cut it short, and flushed so
// that output to a pipe appears at once.
void Print(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

// Serves both directions; exporting picks the call and the wording. The test for an empty name
// catches "--export-settings=", which arrives here as two words with nothing in the second.
int SettingsFile(const QStringList& args, FILE* out, FILE* err, bool exporting) {
    if (args.size() != 2 || args[1].isEmpty()) {
        Print(err, QStringLiteral("kavelin: %1 needs exactly one file name\n").arg(args[0]));
        return 2;
    }
    QString error;
    const bool ok = exporting ? ExportSettings(args[1], &error) : ImportSettings(args[1], &error);
    if (!ok) {
        // When no error text was set, the file name stands in for it, so the line still says what
        // failed. Both values go into one arg call, which replaces them in a single pass: a "%1"
        // in a file name stays as it is.
        PrintProblemLine(err, QStringLiteral("%1 failed: %2")
                                  .arg(exporting ? QStringLiteral("export") : QStringLiteral("import"),
                                       error.isEmpty() ? args[1] : error));
        return 1;
    }
    Print(out, QStringLiteral("%1 %2\n").arg(exporting ? QStringLiteral("Settings exported to")
                                                       : QStringLiteral("Settings imported from"),
                                             args[1]));
    return 0;
}

// For shell completion: one stored profile name a line.
int ListProfileNames(const QStringList& args, FILE* out, FILE* err) {
    // The option itself is the one word expected. An inline value has been refused by
    // HandleLongOptions before this point.
    if (args.size() != 1) {
        Print(err, QStringLiteral("kavelin: --profile-list takes no arguments\n"));
        return 2;
    }
    CheckVersion();
    for (const QString& name : ListProfiles())
        Print(out, name + QLatin1Char('\n'));
    return 0;
}

// "--option=value" becomes "--option" "value". True when there was a value.
bool SplitInlineValue(QStringList& args) {
    // Cuts at the first equals sign only: "--export-settings=a=b.reg" gives the value "a=b.reg".
    // The list must not be empty, which HandleLongOptions has checked.
    const qsizetype equals = args.first().indexOf(QLatin1Char('='));
    if (!args.first().startsWith(QLatin1String("--")) || equals < 0)
        return false;
    // Copied out before truncate drops it from the word. Inserted at index 1, it comes before any
    // further words, so "--export-settings=a b" makes three words and is refused as more than one
    // file name.
    const QString value = args.first().mid(equals + 1);
    args.first().truncate(equals);
    args.insert(1, value);
    return true;
}

}  // namespace

// Put together from the usage text, the task options and the run options, each kept beside its own
// code. The text has no line break at its end; callers add one. Limits and exit statuses are typed
// in by hand here, for instance the 100 points of Exporter::kMaxPoints, and have to be changed
// together with the code.
QString LongHelpText() {
    return UsageText(QStringLiteral("kavelin")) +
           QStringLiteral(
               "\r\n\r\n"
               "Scheduled run\r\n"
               "\t -schedultask ProfileName  Measure with the profile until SIGTERM, SIGINT or\r\n"
               "\t                           SIGHUP, then write the results file \"KAVELIN Results\r\n"
               "\t                           YYYY-MM-DD hhmmss.txt\" in the data folder\r\n"
               "\t                           ($XDG_DATA_HOME/Brondel/KAVELIN)\r\n"
               "\r\n"
               "Program options (given first; a value may also follow as --option=VALUE)\r\n"
               "\t --version                 Print the version and the licence and end\r\n"
               "\t --help, -h                Print this text and end\r\n"
               "\t --export-settings FILE    Write all settings and profiles to a .reg file\r\n"
               "\t --import-settings FILE    Read settings and profiles from a .reg file\r\n"
               "\t --write-setup-scripts FOLDER\r\n"
               "\t                           Write the two MQSC setup scripts into FOLDER,\r\n"
               "\t                           from the stored names and hosts\r\n"
               "\t --profile-list            List the stored profiles, one name a line\r\n"
               "\t --exporter ADDRESS:PORT   Answer GET /probe?profile=NAME[&points=N] with the\r\n"
               "\t                           figures of N points (1 to 100) of that profile, for\r\n"
               "\t                           Prometheus; runs until SIGTERM\r\n") +
           TaskOptionsHelp() + QStringLiteral("\r\n") + RunOptionsHelp() +
           QStringLiteral(
               "\r\n"
               "Profiles of connection type 3 (AMQP 1.0 broker)\r\n"
               "\t ConnectionName             amqp://host[:port], or amqps://host[:port] for TLS\r\n"
               "\t SenderQueue, RecieverQueue AMQP addresses, e.g. /queue/kavelin.rt\r\n"
               "\t QueueManager               the virtual host, e.g. vhost:probes (may stay empty)\r\n"
               "\t Login and password come from ~/.netrc (mode 600), never from the URL.\r\n"
               "\r\n"
               "Without arguments the program opens its window.\r\n"
               "\r\n"
               "Exit status\r\n"
               "\t 0  the run completed and its results file was written (a scheduled run after\r\n"
               "\t    its stop signal, a run stopped before its first point), or an option was\r\n"
               "\t    carried out\r\n"
               "\t 1  no point of a counted run succeeded (the results file is still written),\r\n"
               "\t    no point was measured because the message data could not be built, the\r\n"
               "\t    results file could not be written, or an option could not be carried out;\r\n"
               "\t    standard error says why\r\n"
               "\t 2  the command line is incomplete or not valid: the usage text, or a line\r\n"
               "\t    that names what is wrong");
}

// The order of the tests matters: run options also begin with "--", so they have to be let through
// before the chain below, which would report them as unknown.
std::optional<int> HandleLongOptions(const QStringList& given, FILE* out, FILE* err) {
    if (given.isEmpty() || !IsProgramOption(given.first()))
        return std::nullopt;
    if (RunOptionWords(given.first()))
        return std::nullopt;  // for the run that follows: TakeRunOptions
    // A copy, because splitting changes the list while the caller's stays as it was given.
    QStringList args = given;
    const bool inlineValue = SplitInlineValue(args);
    // Only the name used for comparing is changed; args keeps "-h" as typed.
    const QString option = args.first() == QLatin1String("-h") ? QStringLiteral("--help")
                                                                : args.first();
    // Without this list "--version=3" would be split and its value silently dropped. "--task-list"
    // is named here as well, although HandleTaskOptions carries it out, because the split has
    // already hidden how the value was written.
    static const QStringList withoutValue = {QStringLiteral("--version"),
                                             QStringLiteral("--help"),
                                             QStringLiteral("--profile-list"),
                                             QStringLiteral("--task-list")};
    if (inlineValue && withoutValue.contains(option)) {
        Print(err, QStringLiteral("kavelin: %1 takes no value\n").arg(option));
        return 2;
    }
    if (option == QLatin1String("--version")) {
        Print(out, QStringLiteral("kavelin %1.%2.%3\n"
                                  "Copyright (C) the KAVELIN developers\n"
                                  "License %4: Apache License, Version 2.0 "
                                  "<https://www.apache.org/licenses/LICENSE-2.0>\n"
                                  "Provided as is, without warranty of any kind.\n")
                       .arg(KAVELIN_VERSION_MAJOR)
                       .arg(KAVELIN_VERSION_MINOR)
                       .arg(KAVELIN_VERSION_PATCH)
                       .arg(QLatin1String(KAVELIN_LICENSE)));
        return 0;
    }
    // Further words are ignored here and for --version, so "--help anything" still prints the text
    // and ends with 0.
    if (option == QLatin1String("--help")) {
        Print(out, LongHelpText() + QLatin1Char('\n'));
        return 0;
    }
    if (option == QLatin1String("--profile-list"))
        return ListProfileNames(args, out, err);
    if (option == QLatin1String("--export-settings"))
        return SettingsFile(args, out, err, true);
    if (option == QLatin1String("--import-settings"))
        return SettingsFile(args, out, err, false);
    if (option == QLatin1String("--write-setup-scripts"))
        return WriteSetupScriptsOption(args, out, err);
    // Does not return until the exporter is stopped, so its status is that of the whole program
    // run. It gets no out stream because it prints only problems and notices.
    if (option == QLatin1String("--exporter"))
        return RunExporterOption(args, err);
    // Asked last, as it covers a group of options; only when it yields no status is the option
    // unknown.
    if (const auto status = HandleTaskOptions(args, out, err))
        return status;
    // The option is filled into the first line before the help text is added, so that arg cannot
    // touch anything in the help. All of it goes to err, which keeps out clean for scripts that
    // read it.
    Print(err, QStringLiteral("kavelin: unknown option %1\n").arg(option) + LongHelpText() +
                   QLatin1Char('\n'));
    return 2;
}
