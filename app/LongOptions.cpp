#include "app/LongOptions.h"

#include <cstdio>

#include <QString>

namespace {

void print(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, bytes.size(), stream);
}

}  // namespace

std::optional<int> HandleLongOptions(const QStringList& args) {
    for (const QString& arg : args) {
        if (arg == QLatin1String("--version")) {
            print(stdout, QStringLiteral("kavelin %1.%2.%3\n")
                              .arg(KAVELIN_VERSION_MAJOR)
                              .arg(KAVELIN_VERSION_MINOR)
                              .arg(KAVELIN_VERSION_PATCH));
            return 0;
        }
    }
    return std::nullopt;
}
