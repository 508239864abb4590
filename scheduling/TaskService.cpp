/*
 * Keeps tasks as files in one folder and mirrors their triggers into the user's crontab.
 * TaskService finds, creates and deletes tasks and hands out TaskObjects, which hold their own
 * copy of the definition until Save. Save, Delete and SyncCrontab check the folder, take the
 * folder lock and then call WriteTaskBlock, which takes the crontab lock inside it; keep that
 * order. Status, Terminate and the run times go back to the task file at each call, because the
 * started program writes the run state there, not into the object.
 */
#include "scheduling/TaskService.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QSysInfo>

#include "scheduling/CronSchedule.h"
#include "scheduling/CronTable.h"
#include "scheduling/CrontabLock.h"
#include "scheduling/CrontabTaskLines.h"
#include "scheduling/ProcessIdentity.h"
#include "scheduling/SchedulerError.h"
#include "scheduling/TaskCommand.h"
#include "scheduling/TaskFile.h"
#include "scheduling/TaskFileTrust.h"
#include "scheduling/TaskFolder.h"
#include "scheduling/TriggerCalendar.h"
#include "scheduling/TriggerText.h"

namespace {

const QString kSuffix = QStringLiteral(".job");
// Counted in UTF-8 bytes, not characters: ".job" takes 4, which leaves 251 for the name, and a
// letter such as "é" uses two of them.
constexpr int kMaxFileNameBytes = 255;

// Takes a task name or a work item: "Nightly" and "Nightly.job" both give "Nightly". One suffix is
// removed at most, and its letter case must match.
QString NameOf(const QString& workItem) {
    return workItem.endsWith(kSuffix) ? workItem.left(workItem.size() - kSuffix.size()) : workItem;
}

// Unset, empty and relative values all come back empty, so callers have one case to handle.
QString AbsoluteVariable(const char* name) {
    const QString value = qEnvironmentVariable(name);
    return QDir::isAbsolutePath(value) ? value : QString();
}

// Runs before a name is joined to the folder path. A slash or ".." could lead out of the folder,
// and a line break would split the task's lines in the crontab, where the markers carry the name.
void CheckName(const QString& name) {
    using namespace SchedulerErrors;
    if (name.isEmpty())
        throw SchedulerError(kInvalidArgument, QStringLiteral("A task needs a name"));
    if (name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('\r')))
        throw SchedulerError(kInvalidArgument,
                             QStringLiteral("A task name cannot hold a line break"));
    if (name.contains(QLatin1Char('/')) || name.contains(QChar(0)) || name == QLatin1String(".") ||
        name == QLatin1String(".."))
        throw SchedulerError(kInvalidArgument,
                             QStringLiteral("\"%1\" cannot be the name of a task file").arg(name));
    if ((name + kSuffix).toUtf8().size() > kMaxFileNameBytes)
        throw SchedulerError(kInvalidArgument, QStringLiteral("The task name is too long"));
}

}  // namespace

void WriteTaskBlock(const QString& folder, const QString& name, const QStringList& lines) {
    const CronTaskKey key{name, folder};
    // Held to the end of the function, so that reading, replacing, writing and reading back see no
    // change by another holder of this lock.
    CrontabLock lock;
    const QString table = ReadCrontab();
    const QString changed = ReplaceTaskCrontabBlock(table, key, lines);
    // An unchanged table is not written again, but the check below still runs on it.
    if (changed != table)
        WriteCrontab(changed);
    const QString written = ReadCrontab();
    if (lines.isEmpty()) {
        const QStringList left = TaskCrontabRows(written, key);
        if (!left.isEmpty())
            throw SchedulerError(SchedulerErrors::kFail,
                                 QStringLiteral("The crontab still holds a line of task %1: %2")
                                     .arg(name, left.first()));
        return;
    }
    // The whole block is compared, markers included, so the lines must stand together and in
    // order.
    const QString block = CronBeginMarker(name, folder) + QLatin1Char('\n') +
                          lines.join(QLatin1Char('\n')) + QLatin1Char('\n') +
                          CronEndMarker(name, folder) + QLatin1Char('\n');
    // The line break put before both texts makes the block match only at the start of a line, and
    // lets it match when it is the very first thing in the crontab.
    if (!(QLatin1Char('\n') + written).contains(QLatin1Char('\n') + block))
        throw SchedulerError(SchedulerErrors::kFail,
                             QStringLiteral("The crontab does not hold the lines of task %1 "
                                            "after writing them")
                                 .arg(name));
}

TaskObject::TaskObject(QString folder, QString name, TaskDefinition definition,
                       std::shared_ptr<ISchedulingClock> clock)
    : folder_(std::move(folder)),
      name_(std::move(name)),
      definition_(std::move(definition)),
      clock_(clock ? std::move(clock) : SystemSchedulingClock()) {}

QString TaskObject::FilePath() const {
    return folder_ + QLatin1Char('/') + name_ + kSuffix;
}

void TaskObject::CheckIndex(int index) const {
    if (index < 0 || index >= TriggerCount())
        throw SchedulerError(SchedulerErrors::kInvalidArgument,
                             QStringLiteral("The task has no trigger with index %1").arg(index));
}

int TaskObject::CreateTrigger() {
    definition_.Triggers.append(NewTriggerRecord(Now()));
    return TriggerCount() - 1;
}

// Later triggers move down by one: after deleting index 0 of three, the former 1 and 2 are 0 and
// 1. Indexes held elsewhere must be adjusted.
void TaskObject::DeleteTrigger(int index) {
    CheckIndex(index);
    definition_.Triggers.removeAt(index);
}

TaskTriggerRecord TaskObject::GetTrigger(int index) const {
    CheckIndex(index);
    return definition_.Triggers[index];
}

void TaskObject::SetTrigger(int index, const TaskTriggerRecord& record) {
    CheckIndex(index);
    // Checked before anything is stored, so a refused record leaves the old trigger as it was.
    CheckTriggerForCron(record);
    TaskTriggerRecord stored = record;
    // The size is set here whatever the caller passed, which keeps it from making otherwise equal
    // records differ.
    stored.cbTriggerSize = sizeof(TaskTriggerRecord);
    definition_.Triggers[index] = stored;
}

QString TaskObject::TriggerString(int index) const {
    return TriggerText(GetTrigger(index));
}

void TaskObject::Save(const QString& fileName) {
    if (!fileName.isEmpty()) {
        // A copy carries an empty run state, since the runs belong to the task's own file. No lock
        // is taken and the crontab is not touched.
        WriteTaskFile(fileName, definition_, TaskRunState());
        return;
    }
    // Comes before the lock, because taking the lock may already create a file in the folder.
    CheckTasksFolderTrusted(folder_);
    TaskFolderLock lock(folder_);
    // Worked out before the task file is written: a definition that gives no valid lines throws
    // here and leaves file and crontab alone.
    const QStringList lines = TaskCrontabLines(name_, definition_, Now());
    const QString path = FilePath();
    // The exact old bytes serve twice: the run state is parsed from them, and they are put back if
    // the crontab step fails.
    QByteArray oldBytes;
    const bool existed = ReadTaskFileBytes(path, &oldBytes);
    // Read before the check, but used only after it.
    if (existed)
        CheckTaskFileTrusted(path);
    // The run state belongs to the started program: keep what it wrote.
    TaskRunState run;
    ParseTaskFile(oldBytes, nullptr, &run);
    WriteTaskFile(path, definition_, run);
    try {
        // The folder lock is still held during the rollback below, so no other holder sees the new
        // file without its crontab lines.
        WriteTaskBlock(folder_, name_, lines);
    } catch (const SchedulerError&) {
        // Leave things as they were: the old file, or none.
        if (existed)
            WriteFileAtomically(path, oldBytes);
        else
            QFile::remove(path);
        throw;
    }
}

bool TaskObject::CronLinesMissing(const QString& crontab) const {
    if (definition_.Flags & kTaskDisabled)
        return false;
    QStringList needed;
    try {
        needed = TaskCrontabLines(name_, definition_, Now());
    } catch (const SchedulerError&) {
        return true;  // no line can be written for it
    }
    // Only missing lines count: each needed line must equal some row once blanks around the row
    // are trimmed. Additional rows of the task do not make the result true.
    const QStringList present = TaskCrontabRows(crontab, {name_, folder_});
    for (const QString& line : needed) {
        bool found = false;
        for (const QString& row : present)
            found = found || row.trimmed() == line;
        if (!found)
            return true;
    }
    return false;
}

TaskRunState TaskObject::RunState() const {
    TaskRunState run;
    try {
        ReadTrustedTaskFile(folder_, FilePath(), nullptr, &run);
    } catch (const SchedulerError&) {
        return TaskRunState();
    }
    return run;
}

QDateTime TaskObject::MostRecentRunTime() const {
    return RunState().LastRunTime;
}

// The earliest valid time over the triggers: with one due at 09:00 and another at 07:30 the same
// day, 07:30 is returned. Works on the definition in memory, including edits not yet saved.
QDateTime TaskObject::NextRunTime(const QDateTime& now) const {
    if (definition_.Flags & kTaskDisabled)
        return {};
    QDateTime next;
    for (const TaskTriggerRecord& t : definition_.Triggers) {
        const QDateTime at = NextTriggerTime(t, now);
        if (at.isValid() && (!next.isValid() || at < next))
            next = at;
    }
    return next;
}

int32_t TaskObject::ExitCode() const {
    return RunState().ExitCode;
}

// The order of the tests is the order of precedence: a task disabled during its run still reports
// running, and one without triggers reports that before "has not run".
uint32_t TaskObject::Status() const {
    const TaskRunState run = RunState();
    // The recorded start goes along with the process id because the system reuses ids: the number
    // alone could belong to a later, unrelated process.
    if (run.Pid > 0 && ProcessAlive(run.Pid, run.PidStart))
        return kStatusRunning;
    if (definition_.Flags & kTaskDisabled)
        return kStatusDisabled;
    if (definition_.Triggers.isEmpty())
        return kStatusNoValidTriggers;
    if (!run.LastRunTime.isValid())
        return kStatusHasNotRun;
    return kStatusReady;
}

void TaskObject::Run() {
    const TaskCommand c = BuildTaskCommand(name_, definition_, 0);
    if (c.program.isEmpty())
        throw SchedulerError(SchedulerErrors::kInvalidArgument,
                             QStringLiteral("The task has no application"));
    QProcess p;
    p.setProgram(c.program);
    p.setArguments(c.arguments);
    if (!c.workingDirectory.isEmpty())
        p.setWorkingDirectory(c.workingDirectory);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An inherited value would describe how this process was started, not the new run. Removing it
    // comes first, so that the command's own variables, inserted next, win over inherited ones.
    env.remove(QLatin1String(kTriggerVariable));
    for (const auto& [name, value] : c.environment)
        env.insert(name, value);
    p.setProcessEnvironment(env);
    // The run outlives this process, so it gets the null device instead of sharing this process's
    // terminal or pipes.
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    // Returns once the program is started, without waiting for it; its outcome is seen later
    // through the run state.
    if (!p.startDetached())
        throw SchedulerError(SchedulerErrors::kFail,
                             QStringLiteral("Cannot start %1: %2").arg(c.program, p.errorString()));
}

void TaskObject::Terminate() {
    const TaskRunState run = RunState();
    // The test for a positive id also protects kill: 0 would signal this process's own group, and
    // a negative number other groups of processes.
    if (run.Pid <= 0 || !ProcessAlive(run.Pid, run.PidStart))
        throw SchedulerError(SchedulerErrors::kTaskNotRunning,
                             QStringLiteral("The task %1 is not running").arg(name_));
    // Only sends the signal. The run may still be alive on return, which is why EndTaskRun goes on
    // polling.
    if (::kill(static_cast<pid_t>(run.Pid), SIGTERM) != 0)
        throw SchedulerError(SchedulerErrors::kAccessDenied,
                             QStringLiteral("Cannot stop process %1: %2")
                                 .arg(run.Pid)
                                 .arg(QString::fromLocal8Bit(std::strerror(errno))));
}

// The folder stays empty when the default one cannot be made; Connected reports that instead of
// the constructor throwing.
TaskService::TaskService(QString folder, std::shared_ptr<ISchedulingClock> clock)
    : folder_(folder.isEmpty() ? DefaultTasksFolder() : std::move(folder)),
      clock_(clock ? std::move(clock) : SystemSchedulingClock()) {}

bool TaskService::Connected() const {
    return !folder_.isEmpty() && QFileInfo(folder_).isDir() &&
           !QStandardPaths::findExecutable(QStringLiteral("crontab")).isEmpty();
}

QStringList TaskService::Enum() const {
    if (!Connected())
        throw SchedulerError(SchedulerErrors::kFail, QStringLiteral("No scheduler"));
    CheckTasksFolderTrusted(folder_);
    // Hidden files are included because a task name may begin with a dot.
    QStringList items = QDir(folder_).entryList({QStringLiteral("*") + kSuffix},
                                                QDir::Files | QDir::Hidden, QDir::Name);
    // A file called just ".job" matches the pattern but has an empty name, which CheckName
    // refuses.
    items.removeIf([](const QString& n) { return n == kSuffix; });
    return items;
}

std::shared_ptr<TaskObject> TaskService::Activate(const QString& workItem) const {
    const QString name = NameOf(workItem);
    CheckName(name);
    TaskDefinition definition;
    ReadTrustedTaskFile(folder_, folder_ + QLatin1Char('/') + name + kSuffix, &definition, nullptr);
    return std::make_shared<TaskObject>(folder_, name, definition, clock_);
}

std::shared_ptr<TaskObject> TaskService::NewWorkItem(const QString& name) const {
    CheckName(name);
    for (const QString& item : Enum()) {
        // "nightly" is refused while "Nightly.job" exists, although the file system may keep the
        // two apart.
        if (NameOf(item).compare(name, Qt::CaseInsensitive) == 0)
            throw SchedulerError(
                SchedulerErrors::kFileExists,
                QStringLiteral("A task named %1 exists already").arg(NameOf(item)));
    }
    TaskDefinition definition;
    // Recorded at creation because cron does not pass on the environment of the user's session.
    definition.ConfigHome = AbsoluteVariable("XDG_CONFIG_HOME");
    definition.DataHome = AbsoluteVariable("XDG_DATA_HOME");
    return std::make_shared<TaskObject>(folder_, name, definition, clock_);
}

void TaskService::Delete(const QString& workItem) const {
    const QString name = NameOf(workItem);
    CheckName(name);
    CheckTasksFolderTrusted(folder_);
    TaskFolderLock lock(folder_);
    const QString path = folder_ + QLatin1Char('/') + name + kSuffix;
    // The crontab is read here only when the file is missing.
    if (!QFileInfo::exists(path) && TaskCrontabRows(ReadCrontab(), {name, folder_}).isEmpty())
        throw SchedulerError(SchedulerErrors::kFileNotFound,
                             QStringLiteral("There is no task %1").arg(name));
    // Lines go first: if this throws, the file is still there and the deletion can be tried again,
    // and cron is not left with lines for a removed file.
    WriteTaskBlock(folder_, name, {});
    QFile f(path);
    if (f.exists() && !f.remove())
        throw SchedulerError(SchedulerErrors::kAccessDenied,
                             QStringLiteral("Cannot remove %1: %2").arg(path, f.errorString()));
}

void TaskService::SyncCrontab(const QString& name) const {
    CheckTasksFolderTrusted(folder_);
    TaskFolderLock lock(folder_);
    TaskDefinition definition;
    // Uses the stored definition, so edits held in some TaskObject but not saved do not reach the
    // crontab.
    ReadTrustedTaskFile(folder_, folder_ + QLatin1Char('/') + name + kSuffix, &definition, nullptr);
    WriteTaskBlock(folder_, name, TaskCrontabLines(name, definition, clock_->Now()));
}

QString TaskService::TargetComputer() const {
    return QStringLiteral("\\\\") + QSysInfo::machineHostName();
}

void TaskService::SetTargetComputer(const QString& computer) {
    QString name = computer;
    // Strips the leading backslashes that TargetComputer adds, so its result can be passed back
    // in. An empty name means this computer too.
    while (name.startsWith(QLatin1Char('\\')))
        name.remove(0, 1);
    if (name.isEmpty() || name.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0)
        return;
    throw SchedulerError(
        SchedulerErrors::kNotSupported,
        QStringLiteral("Only the cron of this computer can be used, not %1").arg(computer));
}
