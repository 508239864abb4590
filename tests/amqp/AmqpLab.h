#pragma once

// A RabbitMQ node of a test program's own, set up by tests/amqp/amqp-lab.sh
// in network namespaces of its own. The script keeps everything for as long
// as its standard input is open, so the node and the namespaces go away with
// this process however it ends.

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

class AmqpLab {
  public:
    AmqpLab() = default;
    AmqpLab(const AmqpLab&) = delete;
    AmqpLab& operator=(const AmqpLab&) = delete;

    ~AmqpLab() {
        if (pid_ <= 0)
            return;
        ::close(toLab_);  // the script removes everything and ends
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ::close(fromLab_);
    }

    // mode "loopback" or "delayed" (with the one-way delay in ms). Waits up to
    // two minutes for the broker.
    bool Start(const std::string& mode, int delayMs, std::string& error) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            error = std::strerror(errno);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const std::string script = std::string(KAVELIN_SOURCE_DIR) + "/tests/amqp/amqp-lab.sh";
        const std::string delay = std::to_string(delayMs);
        char* argv[] = {const_cast<char*>("/bin/bash"), const_cast<char*>(script.c_str()),
                        const_cast<char*>(mode.c_str()), const_cast<char*>(delay.c_str()), nullptr};
        const int rc = posix_spawn(&pid_, "/bin/bash", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        toLab_ = in[1];
        fromLab_ = out[0];
        if (rc != 0) {
            pid_ = -1;
            error = std::strerror(rc);
            return false;
        }
        for (;;) {
            const std::string line = ReadLine(120000);
            if (line == "ready")
                return true;
            const auto eq = line.find('=');
            if (eq == std::string::npos || line.rfind("failed", 0) == 0) {
                error = line.empty() ? "the lab script ended" : line;
                return false;
            }
            values_[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }

    // client_ns, broker_ns, address, port, tls_port, ca
    std::string operator[](const std::string& key) const {
        const auto it = values_.find(key);
        return it == values_.end() ? std::string() : it->second;
    }

    // Moves the process into the namespace the client belongs in. Only the
    // calling thread moves, so it must run before any other thread exists;
    // threads and processes started later are in it as well.
    bool EnterClientNamespace(std::string& error) const {
        const std::string path = "/run/netns/" + (*this)["client_ns"];
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) {
            error = path + ": " + std::strerror(errno);
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        ::close(fd);
        return true;
    }

    // One command of the script (stop, start, cut, mend, ctl ...) and its
    // answer; empty when none came within the time.
    std::string Command(const std::string& command, int timeoutMs = 120000) {
        const std::string line = command + "\n";
        if (::write(toLab_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return std::string();
        return ReadLine(timeoutMs);
    }

  private:
    std::string ReadLine(int timeoutMs) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            pollfd p{fromLab_, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0)
                return std::string();
            char chunk[512];
            const ssize_t n = ::read(fromLab_, chunk, sizeof chunk);
            if (n <= 0)
                return std::string();
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

    pid_t pid_ = -1;
    int toLab_ = -1;
    int fromLab_ = -1;
    std::string buffer_;
    std::map<std::string, std::string> values_;
};
