#pragma once

#include <QString>

// Holds the user's crontab lock while it lives. The crontab is one per user
// whatever the tasks folder, so every read-modify-write of it, from any
// process of the user with any XDG folders, happens under this one lock:
// /run/lock/kavelin-crontab-UID.lock, or in /tmp where /run/lock is missing.
// The file is opened without following a link and must be a regular file of
// this user that nobody else may write; another user cannot take its place.
class CrontabLock {
  public:
    // Throws SchedulerError naming the file when it cannot be used.
    CrontabLock();
    ~CrontabLock();
    CrontabLock(const CrontabLock&) = delete;
    CrontabLock& operator=(const CrontabLock&) = delete;

    static QString Path();

  private:
    int fd_ = -1;
};
