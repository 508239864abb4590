#include "app/LongOptions.h"

#include <QString>

#include "app/RunOptions.h"
#include "app/SetupScriptsOption.h"
#include "app/TaskOptions.h"
#include "engine/CommandLine.h"
#include "settings/ForeignText.h"
#include "settings/RegFile.h"

namespace {

void Print(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

int SettingsFile(const QStringList& args, FILE* out, FILE* err, bool exporting) {
    if (args.size() != 2 || args[1].isEmpty()) {
        Print(err, QStringLiteral("kavelin: %1 needs exactly one file name\n").arg(args[0]));
        return 2;
    }
    QString error;
    const bool ok = exporting ? ExportSettings(args[1], &error) : ImportSettings(args[1], &error);
    if (!ok) {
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

}  // namespace

QString LongHelpText() {
    return UsageText(QStringLiteral("kavelin")) +
           QStringLiteral(
               "\r\n\r\n"
               "Program options (given first)\r\n"
               "\t --version                 Print the version and end\r\n"
               "\t --help                    Print this text and end\r\n"
               "\t --export-settings FILE    Write all settings and profiles to a .reg file\r\n"
               "\t --import-settings FILE    Read settings and profiles from a .reg file\r\n"
               "\t --write-setup-scripts FOLDER\r\n"
               "\t                           Write the two MQSC setup scripts into FOLDER,\r\n"
               "\t                           from the stored names and hosts\r\n") +
           TaskOptionsHelp() + QStringLiteral("\r\n") + RunOptionsHelp() +
           QStringLiteral(
               "\r\n"
               "Profiles of connection type 3 (AMQP 1.0 broker)\r\n"
               "\t ConnectionName             amqp://host[:port], or amqps://host[:port] for TLS\r\n"
               "\t SenderQueue, RecieverQueue AMQP addresses, e.g. /queue/kavelin.rt\r\n"
               "\t QueueManager               the virtual host, e.g. vhost:probes (may stay empty)\r\n"
               "\t Login and password come from ~/.netrc (mode 600), never from the URL.\r\n"
               "\r\n"
               "Without arguments the program opens its window.");
}

std::optional<int> HandleLongOptions(const QStringList& args, FILE* out, FILE* err) {
    if (args.isEmpty() || !args.first().startsWith(QLatin1String("--")))
        return std::nullopt;
    const QString& option = args.first();
    if (IsRunOption(option))
        return std::nullopt;  // for the run that follows: TakeRunOptions
    if (option == QLatin1String("--version")) {
        Print(out, QStringLiteral("kavelin %1.%2.%3\n")
                       .arg(KAVELIN_VERSION_MAJOR)
                       .arg(KAVELIN_VERSION_MINOR)
                       .arg(KAVELIN_VERSION_PATCH));
        return 0;
    }
    if (option == QLatin1String("--help")) {
        Print(out, LongHelpText() + QLatin1Char('\n'));
        return 0;
    }
    if (option == QLatin1String("--export-settings"))
        return SettingsFile(args, out, err, true);
    if (option == QLatin1String("--import-settings"))
        return SettingsFile(args, out, err, false);
    if (option == QLatin1String("--write-setup-scripts"))
        return WriteSetupScriptsOption(args, out, err);
    if (const auto status = HandleTaskOptions(args, out, err))
        return status;
    Print(err, QStringLiteral("kavelin: unknown option %1\n").arg(option) + LongHelpText() +
                   QLatin1Char('\n'));
    return 2;
}
