#pragma once

#include <QProcess>
#include <QString>

// Another program, the sqlite3 command-line shell, that takes the hive's
// write lock (BEGIN EXCLUSIVE) and holds it until it is destroyed.
class HiveLock {
  public:
    explicit HiveLock(const QString& file) {
        process_.start("sqlite3",
                       {"-bail", "-cmd", "BEGIN EXCLUSIVE;", "-cmd", ".print locked", file});
        locked_ = process_.waitForReadyRead(10000) && process_.readLine().trimmed() == "locked";
    }
    ~HiveLock() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished();
    }
    bool Locked() const { return locked_; }

  private:
    QProcess process_;
    bool locked_ = false;
};
