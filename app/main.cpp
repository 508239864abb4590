#include <QCoreApplication>
#include <QStringList>

#include "app/LongOptions.h"

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    if (auto status = HandleLongOptions(args)) return *status;
    QCoreApplication app(argc, argv);
    return 0;
}
