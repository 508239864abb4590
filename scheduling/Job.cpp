#include "scheduling/Job.h"

#include "scheduling/CronTable.h"
#include "scheduling/SchedulerError.h"
#include "scheduling/TaskService.h"

namespace {

// The static is built on first use, so an editor can be installed during static initialisation in
// any order. Until then it is empty, which OpenEditor tests for.
Job::PropertyEditor& Editor() {
    static Job::PropertyEditor editor;
    return editor;
}

QDateTime OrZero(const QDateTime& t) {
    return t.isValid() ? t : ZeroDate();
}

}  // namespace

// This is day zero of OLE Automation dates, the value 0.0 there.
QDateTime ZeroDate() {
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

void Job::SetPropertyEditor(PropertyEditor editor) {
    Editor() = std::move(editor);
}

Job::Job(std::shared_ptr<TaskObject> task) {
    Attach(std::move(task));
}

// The old Triggers object is destroyed here, so a reference from an earlier TriggerList() must not
// be used afterwards. The new one is built from the member because the parameter is empty after
// the move.
void Job::Attach(std::shared_ptr<TaskObject> task) {
    task_ = std::move(task);
    triggers_ = std::make_unique<Triggers>(task_);
}

// The const covers the pointer and not the task behind it, which lets getters and setters share
// this one access point.
TaskObject& Job::Task() const {
    if (!task_)
        throw SchedulerError(SchedulerErrors::kFail, QStringLiteral("The job has no task"));
    return *task_;
}

QString Job::ApplicationName() const {
    return Task().Definition().ApplicationName;
}
void Job::setApplicationName(const QString& v) {
    Task().Definition().ApplicationName = v;
}
QString Job::CommandLine() const {
    return Task().Definition().Parameters;
}
void Job::setCommandLine(const QString& v) {
    Task().Definition().Parameters = v;
}
QString Job::Comment() const {
    return Task().Definition().Comment;
}
void Job::setComment(const QString& v) {
    Task().Definition().Comment = v;
}
QString Job::Creator() const {
    return Task().Definition().Creator;
}
void Job::setCreator(const QString& v) {
    Task().Definition().Creator = v;
}
uint16_t Job::ErrorRetryCount() const {
    return Task().Definition().ErrorRetryCount;
}
void Job::setErrorRetryCount(uint16_t v) {
    Task().Definition().ErrorRetryCount = v;
}
uint16_t Job::ErrorRetryInterval() const {
    return Task().Definition().ErrorRetryInterval;
}
void Job::setErrorRetryInterval(uint16_t v) {
    Task().Definition().ErrorRetryInterval = v;
}
int32_t Job::ExitCode() const {
    return Task().ExitCode();
}
uint32_t Job::Flags() const {
    return Task().Definition().Flags;
}
void Job::setFlags(uint32_t v) {
    Task().Definition().Flags = v;
}
uint16_t Job::IdleWait() const {
    return Task().Definition().IdleWait;
}
void Job::setIdleWait(uint16_t v) {
    Task().Definition().IdleWait = v;
}
uint32_t Job::MaxRunTime() const {
    return Task().Definition().MaxRunTime;
}
void Job::setMaxRunTime(uint32_t v) {
    Task().Definition().MaxRunTime = v;
}
uint32_t Job::Priority() const {
    return Task().Definition().Priority;
}
void Job::setPriority(uint32_t v) {
    Task().Definition().Priority = v;
}
uint32_t Job::Status() const {
    return Task().Status();
}
QString Job::WorkingDirectory() const {
    return Task().Definition().WorkingDirectory;
}
void Job::setWorkingDirectory(const QString& v) {
    Task().Definition().WorkingDirectory = v;
}
QDateTime Job::LastRunTime() const {
    return OrZero(Task().MostRecentRunTime());
}
QDateTime Job::NextRunTime() const {
    return OrZero(Task().NextRunTime(Task().Now()));
}
QString Job::FileName() const {
    return Task().FilePath();
}
bool Job::CronLinesMissing() const {
    return Task().CronLinesMissing(ReadCrontab());
}

Triggers& Job::TriggerList() {
    // Called only for its exception: a job made without a task has no triggers_ to dereference.
    Task();
    return *triggers_;
}

void Job::Save(const QString& fileName) {
    // An Update that throws ends the save before the task is written.
    for (auto& t : TriggerList())
        t->Update();
    Task().Save(fileName);
}

bool Job::OpenEditor(uintptr_t parentWindow, QObject* parent) {
    // Makes a missing task show up before a missing editor, and keeps the editor from being handed
    // a job without one.
    Task();
    if (!Editor())
        throw SchedulerError(SchedulerErrors::kNotSupported,
                             QStringLiteral("No property editor is available without a window"));
    return Editor()(*this, parentWindow, parent);
}

// The editor's answer is dropped, so the caller does not learn whether the user saved; the same
// goes for Edit.
void Job::ShowProperties(uintptr_t parentWindow) {
    OpenEditor(parentWindow, nullptr);
}

void Job::Edit(QObject* parent) {
    // Window id 0 tells the editor that the parent, if there is one, comes as an object.
    OpenEditor(0, parent);
}

void Job::Run() {
    Task().Run();
}

void Job::Terminate() {
    Task().Terminate();
}
