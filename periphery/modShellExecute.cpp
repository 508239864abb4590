/*
 * Opens a document with the desktop's opener or runs it as a program, and reports the outcome in
 * the style of a shell result code. LaunchDocument picks OpenDocument or RunProgram by whether
 * parameters or a folder are given. Both check the path first and return a code in which values up
 * to 32 mean failure. LaunchDocument then has ShellErrorFor turn a failure into an error number
 * and message.
 */
#include "periphery/modShellExecute.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Codes of the shell's failure table that the Linux launch can produce.
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kAccessDenied = 5;
constexpr int kBadFormat = 11;
constexpr int kNoAssociation = 27;
constexpr int kNoApplication = 31;
// Has to stay above 32, the limit LaunchDocument tests, so that it cannot be taken for a failure
// code.
constexpr int kSuccess = 42;

// xdg-open answers 1 (bad arguments), 2 (no such file), 3 (no tool found)
// and 4 (the action failed).
int FromOpenerExit(int exitCode) {
    switch (exitCode) {
        case 0:
            return kSuccess;
        case 2:
            return kFileNotFound;
        case 3:
            return kNoApplication;
        case 4:
            return kNoAssociation;
        default:
            // Codes above 32 must not pass through, since they would read as success: an exit code
            // of 127 becomes 1, while 1 stays 1.
            return exitCode > 0 && exitCode <= 32 ? exitCode : 1;
    }
}

int CheckPath(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return info.absoluteDir().exists() ? kFileNotFound : kPathNotFound;
    if (!info.isReadable())
        return kAccessDenied;
    return kSuccess;
}

int OpenDocument(const QString& document, const QString& opener) {
    // Text with "://" skips the path check; anything else must exist on disk and be readable.
    const bool isUrl = document.contains(QLatin1String("://"));
    if (!isUrl) {
        const int check = CheckPath(document);
        if (check != kSuccess)
            return check;
    }
    const QString program =
        opener.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("xdg-open")) : opener;
    if (program.isEmpty())
        return kNoApplication;

    // Owned by the application: a handler that stays in front of the opener
    // keeps running after this returns.
    auto* process = new QProcess();
    process->setProgram(program);
    // The document travels as one argument, so spaces in it need no quoting.
    process->setArguments({document});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // Connected before the start, so that an early finish is not missed. The signal may fire
    // inside waitForFinished below; deleteLater only schedules the deletion, so the exit code can
    // still be read.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->start();
    // Waits up to 3 seconds for the start and then up to 3 for the end, so a caller is held for
    // about 6 seconds at worst.
    if (!process->waitForStarted(3000)) {
        // A program that exists but fails to start is reported as access denied, a missing one as
        // no application.
        const bool denied =
            process->error() == QProcess::FailedToStart && QFileInfo(program).exists();
        // A process that failed to start emits no finished signal, so the connection above would
        // not free it.
        delete process;
        return denied ? kAccessDenied : kNoApplication;
    }
    // An opener still running after the wait counts as success; its object remains and deletes
    // itself when the process ends.
    if (!process->waitForFinished(3000))
        return kSuccess;
    // A crash has no useful exit code and is counted as 1, a general failure.
    const int code = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : 1;
    // Scheduling a deletion twice is allowed in Qt; the object is deleted once.
    process->deleteLater();
    return FromOpenerExit(code);
}

int RunProgram(const QString& document, const QString& parameters, const QString& directory) {
    const int check = CheckPath(document);
    if (check != kSuccess)
        return check;
    // A readable file without execute permission gets the code for a missing association, not
    // access denied.
    if (!QFileInfo(document).isExecutable())
        return kNoAssociation;
    // An empty directory is accepted and leaves the program in the current one.
    if (!directory.isEmpty() && !QFileInfo(directory).isDir())
        return kPathNotFound;
    // The parameters are split into arguments; no shell ever sees them.
    const QStringList args = QProcess::splitCommand(parameters);
    qint64 pid = 0;
    // Path, permission and folder have been checked by now, so a start that still fails is put
    // down to the file's format.
    if (!QProcess::startDetached(document, args, directory, &pid))
        return kBadFormat;
    return kSuccess;
}

}  // namespace

ShellError ShellErrorFor(int code) {
    // Covers more codes than the launch functions here return. Codes without a number of their own
    // are added to kShellErrorBase: 27 gives 0x80040418 + 0x1B = 0x80040433, negative as an
    // int32_t.
    switch (code) {
        case 0:
        case 8:
            return {7, QStringLiteral("Out of memory")};
        case 2:
            return {53, QStringLiteral("File not found")};
        case 3:
            return {76, QStringLiteral("Path not found")};
        case 5:
            return {75, QStringLiteral("Path/file access error")};
        case 11:
            return {kShellErrorBase + 11,
                    QStringLiteral("The executable file is invalid or corrupt")};
        case 26:
            return {75, QStringLiteral("A sharing violation occurred.")};
        case 27:
            return {kShellErrorBase + 27,
                    QStringLiteral("This file type does not have a valid file association.")};
        case 28:
            return {286, QStringLiteral("The file could not be opened due to time out.  Please "
                                        "try again in a moment.")};
        case 29:
            return {285, QStringLiteral("The file could not be opened because the DDE "
                                        "transaction failed.  Please try again in a moment.")};
        case 30:
            return {285, QStringLiteral("The file could not be opened because the target "
                                        "application is busy.  Please try again in a moment.")};
        case 31:
            return {kShellErrorBase + 31,
                    QStringLiteral("No application is associated with this file type.")};
        case 32:
            return {48, QStringLiteral("The specified dynamic-link library was not found.")};
        default:
            return {kShellErrorBase + code,
                    QStringLiteral("An error occurred occurred whilst trying to open or print "
                                   "the selected file.")};
    }
}

LaunchResult LaunchDocument(const QString& document, ShowMode show, const QString& parameters,
                            const QString& directory, const QString& verb, QWidget* owner,
                            const QString& opener) {
    Q_UNUSED(owner);
    Q_UNUSED(verb);  // "open" is the only action the desktop offers here
    LaunchResult r;
    if (!parameters.isEmpty() || !directory.isEmpty()) {
        // Matches ".EXE" in any case and anywhere in the path. The mode is only reported back;
        // neither launch function receives it.
        r.shownAs = document.toUpper().contains(QLatin1String(".EXE")) ? ShowMode::Hidden : show;
        r.shellResult = RunProgram(document, parameters, directory);
    } else {
        r.shownAs = ShowMode::Normal;
        r.shellResult = OpenDocument(document, opener);
    }
    // The launch functions return positive values: 42 passes, and 1 to 32 are failures whose error
    // fields are filled below.
    r.ok = r.shellResult > 32 || r.shellResult < 0;
    if (!r.ok) {
        const ShellError e = ShellErrorFor(r.shellResult);
        r.errorNumber = e.number;
        r.errorSource = QStringLiteral("kavelin.GShell");
        r.message = e.message;
    }
    return r;
}
