#pragma once

#include <QString>
#include <QStringList>

// Whether an operating-system service is installed and running, in words.
// On this system the one service there is to ask about is the task
// scheduler, which is the cron daemon: ask for it by its display name
// "Task Scheduler" or by its key name "cron" (letter case does not count).
class clsService {
  public:
    clsService() = default;

    // Sets the members that the query reaches; a name that is no service
    // sets ServiceExist to false and leaves the others as they were.
    void QueryService(const QString& name);

    bool ServiceExist() const { return serviceExist_; }
    bool IsRunning() const { return isRunning_; }
    QString Status() const { return status_; }
    QString StartType() const { return startType_; }
    QString DisplayName() const { return displayName_; }

    // "Automatic", "Manual" or "Disabled" for what `systemctl is-enabled`
    // prints; "Unknown" for anything else.
    static QString StartTypeFromSystemd(const QString& state);

  private:
    bool serviceExist_ = false;
    bool isRunning_ = false;
    QString status_;
    QString startType_;
    QString displayName_;
};

// The installed cron program, or empty: cron or crond in the system's
// program folders.
QString CronProgram();
// True when a cron daemon process runs (and is not a zombie).
bool CronDaemonRunning();
