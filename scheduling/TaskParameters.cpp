/*
 * Builds the parameters of a scheduled run from a profile name and gets the name back out of them.
 * The name is not escaped, so check it with ProfileNamePassable first.
 */
#include "scheduling/TaskParameters.h"

#include <QLocale>

#include "engine/CommandLine.h"

QString ScheduledRunParameters(const QString& profile) {
    // The name My Run gives -schedultask "My Run", while Daily stays unquoted.
    const bool blank = profile.contains(QLatin1Char(' ')) || profile.contains(QLatin1Char('\t'));
    return QStringLiteral(" -schedultask ") +
           (blank ? QLatin1Char('"') + profile + QLatin1Char('"') : profile);
}

bool ProfileNamePassable(const QString& profile) {
    return !profile.contains(QLatin1Char('"')) && !profile.contains(QLatin1Char('\n')) &&
           !profile.contains(QLatin1Char('\r'));
}

QString ProfileOfParameters(const QString& parameters) {
    const QStringList args = GetCommandLineArgs(parameters);
    // The switch matches in any letter case, as in RunAsTask.
    if (args.size() < 2 || args.first().toLower() != QLatin1String("-schedultask"))
        return QString();
    return args[1];
}

QString RunTimeText(const QDateTime& time) {
    return QLocale().toString(time, QStringLiteral("HH:mm:ss dd-MMM-yyyy"));
}
