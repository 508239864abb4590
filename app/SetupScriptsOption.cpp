/*
 * Makes its checks before it touches a file, then generates both script texts together and writes
 * them one after the other. The stored settings are trimmed first, and a check that fails returns
 * with a message on err, so a bad value leaves the folder as it was. Only the writing loop can end
 * half done, with one script written and the other not.
 */
#include "app/SetupScriptsOption.h"

#include <QDir>
#include <QString>

#include "options/SetupScripts.h"
#include "settings/AppSettings.h"
#include "settings/WholeFile.h"

namespace {

void Say(FILE* stream, const QString& line) {
    std::fputs(line.toUtf8().append('\n').constData(), stream);
    std::fflush(stream);
}

}  // namespace

int WriteSetupScriptsOption(const QStringList& args, FILE* out, FILE* err) {
    // args[0] is the option word itself, so one folder makes a size of 2. The message reads
    // args[0] whatever the size, so the caller must pass a list that is not empty.
    if (args.size() != 2 || args[1].isEmpty()) {
        Say(err, QStringLiteral("kavelin: %1 needs exactly one folder").arg(args[0]));
        return 2;
    }
    // As at the program's start: settings that do not load leave the defaults.
    const AppSettings settings = LoadSettings().value_or(NewSettings());
    const QString localQM = settings.LocalQueueManager.trimmed();
    const QString remoteQM = settings.RemoteQueueManager.trimmed();
    const QString localIP = settings.LocalIP.trimmed();
    const QString remoteIP = settings.RemoteIP.trimmed();

    bool complete = true;
    // Goes on after an empty value, so that one run names every missing setting. A value of blanks
    // counts as empty, since it was trimmed above.
    for (const auto& [name, value] :
         {std::pair{"LocalQueueManager", localQM}, std::pair{"RemoteQueueManager", remoteQM},
          std::pair{"LocalIP", localIP}, std::pair{"RemoteIP", remoteIP}}) {
        if (value.isEmpty()) {
            Say(err, QStringLiteral("kavelin: the setting %1 is empty").arg(name));
            complete = false;
        }
    }
    if (!complete) {
        Say(err, QStringLiteral("kavelin: no setup script written; set the values on the Generate "
                                "Setup Files page of the options dialog or import them with "
                                "--import-settings"));
        return 1;
    }
    if (const auto problem =
            SetupScriptValuesProblem(localQM, remoteQM, localIP, remoteIP, EmptyValue::Refused)) {
        Say(err, QStringLiteral("kavelin: no setup script written: ") + problem->message);
        return 1;
    }
    for (const QString& name : {localQM, remoteQM}) {
        if (name.contains(QLatin1Char('/'))) {
            Say(err, QStringLiteral("kavelin: no setup script written: the queue manager name "
                                    "%1 contains '/' and cannot be a file name")
                         .arg(name));
            return 1;
        }
    }
    // The comparison heeds case: QM1 and qm1 pass as two names.
    if (localQM == remoteQM) {
        Say(err, QStringLiteral("kavelin: no setup script written: both queue managers are "
                                "named %1, so both scripts would be the file %2")
                     .arg(localQM, SetupScriptFileName(localQM)));
        return 1;
    }

    const SetupScriptTexts texts =
        GenerateSetupScripts(DefaultSetupScriptInput(localQM, remoteQM, localIP, remoteIP));
    const QDir folder(args[1]);
    int status = 0;
    for (const auto& [queueManager, text] :
         {std::pair{localQM, texts.local}, std::pair{remoteQM, texts.remote}}) {
        const QString path = folder.filePath(SetupScriptFileName(queueManager));
        // An empty string means success. A failure of the local script does not keep the remote
        // one from being tried, and status stays 1 even if that one succeeds.
        const QString error = WriteWholeFile(path, SetupScriptFileBytes(text));
        if (error.isEmpty()) {
            Say(out, QStringLiteral("Setup script written to %1").arg(path));
        } else {
            Say(err, QStringLiteral("kavelin: %1").arg(error));
            status = 1;
        }
    }
    return status;
}
