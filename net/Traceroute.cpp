/*
 * Runs a route tracing program as a child process and passes its output on while it arrives.
 * Start() blocks until the program runs or has failed to start; after that the event loop delivers
 * text through outputArrived() and the end through finished().
 */
#include "net/Traceroute.h"

#include <QDir>
#include <QStandardPaths>
#include <QTimer>

#include "settings/FixedText.h"

namespace {
constexpr int kKillAfterMs = 1000;
}

Traceroute::Traceroute(QObject* parent) : QObject(parent) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setStandardInputFile(QProcess::nullDevice());
    connect(&process_, &QProcess::readyReadStandardOutput, this, &Traceroute::ReadOutput);
    connect(&process_, &QProcess::finished, this,
            [this](int exitCode, QProcess::ExitStatus status) {
                // Takes what is still in the pipe, so the last text goes out before finished().
                ReadOutput();
                Q_EMIT finished(status == QProcess::NormalExit ? exitCode : -1);
            });
}

Traceroute::~Traceroute() {
    if (process_.state() != QProcess::NotRunning) {
        // Cut first: waitForFinished() would otherwise emit finished() from an object that is
        // being destroyed.
        process_.disconnect(this);
        process_.kill();
        process_.waitForFinished(kKillAfterMs);
    }
}

QStringList Traceroute::DefaultFolders() {
    QStringList folders = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& system : {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
        if (!folders.contains(system))
            folders << system;
    return folders;
}

QString Traceroute::FindProgram(const QStringList& folders) {
    // The name counts before the folder: tracepath is looked for only when no folder holds
    // traceroute.
    for (const QString& name : {QStringLiteral("traceroute"), QStringLiteral("tracepath")}) {
        const QString path = QStandardPaths::findExecutable(name, folders);
        if (!path.isEmpty())
            return path;
    }
    return QString();
}

QStringList Traceroute::Arguments(const QString& hostText) {
    return {QStringLiteral("--"), TrimBlanks(hostText)};
}

bool Traceroute::Start(const QString& hostText, const QStringList& folders) {
    if (IsRunning()) {
        error_ = QStringLiteral("A trace is already running.");
        return false;
    }
    program_ = FindProgram(folders);
    if (program_.isEmpty()) {
        error_ = QStringLiteral(
            "Neither traceroute nor tracepath is installed. Install one of them to trace the "
            "route.");
        return false;
    }
    output_.clear();
    // A new decoder forgets half a character that an earlier trace may have left behind.
    decoder_ = QStringDecoder(QStringDecoder::System);
    cancelled_ = false;
    process_.start(program_, Arguments(hostText), QIODevice::ReadOnly);
    if (!process_.waitForStarted()) {
        error_ =
            QStringLiteral("%1 could not be started: %2").arg(program_, process_.errorString());
        return false;
    }
    return true;
}

void Traceroute::Cancel() {
    if (process_.state() == QProcess::NotRunning)
        return;
    // Set before the stop signal, so a handler of finished() can already ask WasCancelled(). The
    // next Start() clears it.
    cancelled_ = true;
    process_.terminate();
    QTimer::singleShot(kKillAfterMs, this, [this] {
        if (process_.state() != QProcess::NotRunning)
            process_.kill();
    });
}

bool Traceroute::IsRunning() const {
    return process_.state() != QProcess::NotRunning;
}

void Traceroute::ReadOutput() {
    const QByteArray chunk = process_.readAllStandardOutput();
    if (chunk.isEmpty())
        return;
    output_ += chunk;
    Q_EMIT outputArrived(decoder_.decode(chunk));
}
