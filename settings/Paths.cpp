#include "settings/Paths.h"

#include <array>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The XDG base folder from `variable`, or HOME + fallback when the variable
// is unset or not an absolute path (relative values are to be ignored).
QString BaseFolder(const char* variable, const char* fallback) {
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + QLatin1String(fallback);
}

// Creates every missing folder of `path` with owner-only rights; folders that
// exist already are left as they are.
QString Ensure(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    qsizetype pos = 0;
    while (pos >= 0) {
        pos = clean.indexOf(QLatin1Char('/'), pos + 1);
        const QString part = pos < 0 ? clean : clean.left(pos);
        if (!part.isEmpty())
            ::mkdir(QFile::encodeName(part).constData(), 0700);
    }
    return clean;
}

}  // namespace

QString ConfigFolder() {
    return Ensure(BaseFolder("XDG_CONFIG_HOME", "/.config") + "/Brondel/KAVELIN");
}

QString DataFolder() {
    return Ensure(BaseFolder("XDG_DATA_HOME", "/.local/share") + "/Brondel/KAVELIN");
}

namespace {

const QString kPrivateFolder = QStringLiteral("/lib/kavelin");

QString ExecutablePath() {
    std::array<char, 4096> buf{};
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    return n <= 0 ? QString() : QString::fromLocal8Bit(buf.data(), static_cast<qsizetype>(n));
}

QString ExecutableFolder() {
    const QString exe = ExecutablePath();
    return exe.isEmpty() ? QDir::currentPath() : QFileInfo(exe).absolutePath();
}

// The program itself, as opposed to a test or a benchmark linked from the same code.
bool InPrivateFolder(const QString& folder) {
    return folder.endsWith(kPrivateFolder);
}

}  // namespace

QString PrivateLibraryFolder() {
    const QString folder = ExecutableFolder();
    return InPrivateFolder(folder) ? folder : QDir::cleanPath(folder + "/.." + kPrivateFolder);
}

QString CommandFolder() {
    const QString folder = ExecutableFolder();
    return InPrivateFolder(folder) ? QDir::cleanPath(folder + "/../../bin") : folder;
}

QString CommandPath() {
    const QString folder = ExecutableFolder();
    if (InPrivateFolder(folder))
        return CommandFolder() + QStringLiteral("/kavelin");
    const QString exe = ExecutablePath();
    return exe.isEmpty() ? QDir::currentPath() : exe;
}
