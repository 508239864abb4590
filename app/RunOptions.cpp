#include "app/RunOptions.h"

bool IsRunOption(const QString& argument) {
    return argument == QLatin1String("--jsonl") || argument == QLatin1String("--metrics") ||
           argument == QLatin1String("--pushgateway") ||
           argument == QLatin1String("--push-instance");
}

std::optional<int> TakeRunOptions(QStringList& args, TelemetryOverrides* overrides, FILE* err) {
    while (!args.isEmpty() && IsRunOption(args.first())) {
        const QString option = args.takeFirst();
        if (args.isEmpty()) {
            std::fputs(
                QStringLiteral("kavelin: %1 needs a value\n").arg(option).toUtf8().constData(),
                err);
            std::fflush(err);
            return 2;
        }
        const QString value = args.takeFirst();
        if (option == QLatin1String("--jsonl"))
            overrides->jsonLinesFile = value;
        else if (option == QLatin1String("--metrics"))
            overrides->metricsAddress = value;
        else if (option == QLatin1String("--push-instance"))
            overrides->pushInstance = value;
        else
            overrides->pushgatewayUrl = value;
    }
    return std::nullopt;
}

QString RunOptionsHelp() {
    return QStringLiteral(
        "Options for the run that follows (given before it; with nothing after them the window\r\n"
        "opens with them). They take the place of the application settings:\r\n"
        "\t --jsonl FILE              Append one JSON object per event to FILE\r\n"
        "\t --metrics ADDRESS:PORT    Serve GET /metrics for Prometheus (127.0.0.1:9464)\r\n"
        "\t --pushgateway URL         Push the figures to a Pushgateway at the start of the run,\r\n"
        "\t                           every PushgatewayInterval seconds and at its end\r\n"
        "\t                           (http://HOST:9091)\r\n"
        "\t --push-instance NAME      The instance of the pushed group (default: the host name)");
}
