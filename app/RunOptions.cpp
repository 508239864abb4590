/*
 * Takes the telemetry options out of a command line, wherever they stand among a run's arguments,
 * and stores their values as overrides. TakeRunOptions walks the words once and copies what is not
 * its own into a new list, which replaces args at the end. RunOptionWords and IsProgramOption,
 * which it uses to tell the words apart, also serve HandleLongOptions.
 */
#include "app/RunOptions.h"

#include "app/LongOptions.h"

namespace {

const QLatin1String kJsonLines("--jsonl");
const QLatin1String kMetrics("--metrics");
const QLatin1String kPushgateway("--pushgateway");
const QLatin1String kPushInstance("--push-instance");

QString OptionName(const QString& argument) {
    const qsizetype equals = argument.indexOf(QLatin1Char('='));
    return equals < 0 ? argument : argument.left(equals);
}

bool IsRunOptionName(const QString& name) {
    return name == kJsonLines || name == kMetrics || name == kPushgateway || name == kPushInstance;
}

void Print(FILE* stream, const QString& text) {
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

// The last branch takes whatever is left, so a name added to IsRunOptionName needs a branch here
// too, or its value would end up as the Pushgateway URL.
void Set(TelemetryOverrides* overrides, const QString& name, const QString& value) {
    if (name == kJsonLines)
        overrides->jsonLinesFile = value;
    else if (name == kMetrics)
        overrides->metricsAddress = value;
    else if (name == kPushInstance)
        overrides->pushInstance = value;
    else
        overrides->pushgatewayUrl = value;
}

}  // namespace

// The count is how far TakeRunOptions moves on: 1 for "--jsonl=FILE", 2 for "--jsonl FILE", and 0
// for a word that is no run option.
int RunOptionWords(const QString& argument) {
    if (!IsRunOptionName(OptionName(argument)))
        return 0;
    return argument.contains(QLatin1Char('=')) ? 1 : 2;
}

// True for run options as well, so callers have to ask RunOptionWords too.
bool IsProgramOption(const QString& argument) {
    return argument.startsWith(QLatin1String("--")) || argument == QLatin1String("-h");
}

// From "--jsonl f -schedultask Loop --metrics=:9464" args keeps "-schedultask Loop". A status of 2
// leaves args unchanged, though overrides may already hold earlier options.
std::optional<int> TakeRunOptions(QStringList& args, TelemetryOverrides* overrides, FILE* err) {
    QStringList rest;
    bool inRun = false;
    qsizetype i = 0;
    while (i < args.size()) {
        const QString& word = args[i];
        if (const int words = RunOptionWords(word)) {
            const QString name = OptionName(word);
            if (words == 2 && i + 1 == args.size()) {
                Print(err, QStringLiteral("kavelin: %1 needs a value\n").arg(name));
                return 2;
            }
            // The following word is taken as the value whatever it looks like. An option given
            // twice keeps its last value.
            Set(overrides, name, words == 1 ? word.mid(name.size() + 1) : args[i + 1]);
            i += words;
            continue;
        }
        if (!inRun && IsProgramOption(word)) {
            // The program option takes everything after it as its own.
            rest << args.mid(i);
            break;
        }
        if (inRun && word.startsWith(QLatin1String("--"))) {
            // A run's keys are single-dash words: this one can only be meant
            // as an option, and a run without it is not what was asked for.
            if (OptionName(word) == QLatin1String("--help")) {
                // The rest of the run is dropped, so that asking for help does not start a
                // measurement. word refers into the old list and must not be used after this.
                args = QStringList{QStringLiteral("--help")};
                return std::nullopt;
            }
            Print(err, QStringLiteral("kavelin: %1 cannot stand among the arguments of a run; "
                                      "only --jsonl, --metrics, --pushgateway and --push-instance can\n")
                               .arg(OptionName(word)) +
                           LongHelpText() + QLatin1Char('\n'));
            return 2;
        }
        // A key of the run and its value, which may look like anything.
        inRun = true;
        rest << word;
        // A last key without a value is passed on alone.
        if (i + 1 < args.size())
            rest << args[i + 1];
        i += 2;
    }
    args = rest;
    return std::nullopt;
}

QString RunOptionsHelp() {
    return QStringLiteral(
        "Options for a run (before its arguments or among them, also as --option=VALUE; with\r\n"
        "nothing else the window opens with them). They take the place of the application\r\n"
        "settings:\r\n"
        "\t --jsonl FILE              Append one JSON object per event to FILE; - (standard\r\n"
        "\t                           output), a pipe or a character device get a stream\r\n"
        "\t --metrics ADDRESS:PORT    Serve GET /metrics for Prometheus (127.0.0.1:9464)\r\n"
        "\t --pushgateway URL         Push the figures to a Pushgateway at the start of the run,\r\n"
        "\t                           every PushgatewayInterval seconds and at its end\r\n"
        "\t                           (http://HOST:9091)\r\n"
        "\t --push-instance NAME      The instance of the pushed group (default: the host name)");
}
