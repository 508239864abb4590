/*
 * Turns a task definition into what a start needs, leaving out settings folders that are empty so
 * that they override nothing.
 */
#include "scheduling/TaskCommand.h"

#include "engine/CommandLine.h"

TaskCommand BuildTaskCommand(const QString& taskName, const TaskDefinition& d, int trigger) {
    TaskCommand c;
    c.program = d.ApplicationName;
    c.arguments = GetCommandLineArgs(d.Parameters);
    c.workingDirectory = d.WorkingDirectory;
    c.environment.append({QLatin1String(kTaskVariable), taskName});
    // TaskObject::Run passes 0; without this variable RunAsTask skips its calendar check.
    if (trigger > 0)
        c.environment.append({QLatin1String(kTriggerVariable), QString::number(trigger)});
    if (!d.ConfigHome.isEmpty())
        c.environment.append({QStringLiteral("XDG_CONFIG_HOME"), d.ConfigHome});
    if (!d.DataHome.isEmpty())
        c.environment.append({QStringLiteral("XDG_DATA_HOME"), d.DataHome});
    return c;
}
