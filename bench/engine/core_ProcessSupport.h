#pragma once

// The program itself, started as a process from a benchmark: its wall time,
// its CPU time, its exit status, and what it wrote.
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTcpServer>

extern char** environ;

struct ProcessRun {
    bool ok = false;  // started, ended by itself with status 0
    int status = -1;
    double wallUs = 0;
    double cpuUs = 0;  // user + system of all its threads
};

class ProgramProcess {
  public:
    explicit ProgramProcess(const QStringList& args) {
        std::vector<std::string> words{KAVELIN_PROGRAM};
        for (const QString& a : args)
            words.push_back(a.toStdString());
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        start_ = std::chrono::steady_clock::now();
        if (posix_spawn(&pid_, KAVELIN_PROGRAM, &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    pid_t Pid() const { return pid_; }
    // CPU time of the running process so far, in µs (-1 when it cannot be read).
    double CpuUs() const {
        clockid_t clock;
        timespec t{};
        if (pid_ <= 0 || clock_getcpuclockid(pid_, &clock) != 0 || clock_gettime(clock, &t) != 0)
            return -1;
        return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
    }
    void Signal(int signal) const {
        if (pid_ > 0)
            kill(pid_, signal);
    }
    ProcessRun Wait() {
        ProcessRun r;
        if (pid_ <= 0)
            return r;
        int status = 0;
        rusage usage{};
        if (wait4(pid_, &status, 0, &usage) != pid_)
            return r;
        r.wallUs = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() -
                                                             start_)
                       .count();
        r.cpuUs = usage.ru_utime.tv_sec * 1e6 + usage.ru_utime.tv_usec + usage.ru_stime.tv_sec * 1e6 +
                  usage.ru_stime.tv_usec;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.ok = r.status == 0;
        pid_ = -1;
        return r;
    }
    ~ProgramProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Wait();
        }
    }

  private:
    pid_t pid_ = -1;
    std::chrono::steady_clock::time_point start_;
};

// The rows of a results file written with every column visible; how many of
// them are successful points (a response time, no program message).
struct FileRows {
    int rows = 0;
    int measured = 0;
};

inline FileRows CountRows(const QString& path) {
    FileRows f;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return f;
    const QList<QByteArray> lines = file.readAll().split('\n');
    bool body = false;
    for (const QByteArray& line : lines) {
        if (!body) {
            body = line.startsWith("Date, Time, Response Time,");
            continue;
        }
        if (line.isEmpty())
            continue;
        ++f.rows;
        const QList<QByteArray> cells = line.split(',');
        // "date, time, N ms, NA, NA, NA, NA, data, No, \r"
        if (cells.size() == 10 && cells[2].endsWith(" ms") && cells[9].trimmed().isEmpty())
            ++f.measured;
    }
    return f;
}

inline quint16 FreeLoopbackPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}
