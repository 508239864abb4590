// Round trip of a 100-byte message through a RabbitMQ node: the probe's put
// plus get (clsMQ, connection type 3) against the least a Qpid Proton client
// does for one round trip, on the same broker in the same run: receive credit
// granted beforehand, one pre-settled send, the message received and
// accepted, over Proton's bare connection driver on a blocking socket (no
// proactor, no thread, no second round trip for the broker's outcome). Both
// on loopback and across a link that delays each direction by 10 ms (vde hub
// and wirefilter), where a probe that spent a second round trip per point
// would take twice the baseline. Targets for the probe's median: at most 1.2
// times the baseline's across the link, where the network decides; at most
// 2 times on loopback, where the probe's hand-offs to and from the thread
// that runs its proactor (which the baseline does without) come to half a
// round trip (1.5 to 1.75 measured), and a second round trip would make it
// 2.5 or more.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <proton/condition.h>
#include <proton/connection.h>
#include <proton/connection_driver.h>
#include <proton/delivery.h>
#include <proton/event.h>
#include <proton/link.h>
#include <proton/message.h>
#include <proton/sasl.h>
#include <proton/session.h>
#include <proton/terminus.h>
#include <proton/transport.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <QTemporaryDir>

#include "bench/BenchSampling.h"
#include "mq/clsMQ.h"
#include "tests/amqp/AmqpLab.h"

namespace {

using Clock = std::chrono::steady_clock;
using kavelin::bench::Median;
using kavelin::bench::Sample;
constexpr int kCredit = 10;

struct Setting {
    const char* mode;  // of tests/amqp/amqp-lab.sh
    int delayMs;
    int rounds;
    int perRound;
    double target;  // the probe's median over the baseline's, at most
    const char* label;
};
constexpr Setting kSettings[] = {
    {"loopback", 0, 7, 300, 2.0, "on loopback"},
    {"delayed", 10, 5, 40, 1.2, "across a link delaying each direction by 10 ms"},
};

// Proton's connection driver over a blocking TCP socket: every byte the
// engine has to send is written before the caller waits, and the caller's
// thread reads the answer itself.
class BareClient {
  public:
    ~BareClient() {
        if (driverReady_)
            pn_connection_driver_destroy(&driver_);
        if (fd_ >= 0)
            ::close(fd_);
    }

    bool Open(const std::string& host, const std::string& port, const std::string& address) {
        if (!Connect(host, port))
            return false;
        if (pn_connection_driver_init(&driver_, pn_connection(), pn_transport()) != 0)
            return false;
        driverReady_ = true;
        pn_sasl_allowed_mechs(pn_sasl(driver_.transport), "ANONYMOUS");
        pn_connection_t* c = driver_.connection;
        pn_connection_set_container(c, "kavelin-bench-bare");
        pn_connection_set_hostname(c, host.c_str());
        pn_connection_open(c);
        pn_session_t* s = pn_session(c);
        pn_session_open(s);
        sender_ = pn_sender(s, "bare-put");
        pn_link_set_snd_settle_mode(sender_, PN_SND_SETTLED);
        pn_terminus_set_address(pn_link_target(sender_), address.c_str());
        pn_link_open(sender_);
        receiver_ = pn_receiver(s, "bare-get");
        pn_terminus_set_address(pn_link_source(receiver_), address.c_str());
        pn_link_open(receiver_);
        pn_link_flow(receiver_, kCredit);

        pn_message_t* message = pn_message();
        const std::string body(100, 'K');
        pn_data_put_binary(pn_message_body(message), pn_bytes(body.size(), body.data()));
        encoded_.resize(body.size() + 256);
        size_t size = encoded_.size();
        const int encoded = pn_message_encode(message, encoded_.data(), &size);
        pn_message_free(message);
        if (encoded != 0)
            return false;
        encoded_.resize(size);
        return Pump([this] { return (receiverOpen_ && pn_link_credit(sender_) > 0) || failed_; }) &&
               !failed_;
    }

    bool RoundTrip() {
        const uint64_t awaited = received_ + 1;
        ++tag_;
        pn_delivery_t* d =
            pn_delivery(sender_, pn_dtag(reinterpret_cast<const char*>(&tag_), sizeof tag_));
        pn_link_send(sender_, encoded_.data(), encoded_.size());
        pn_link_advance(sender_);
        pn_delivery_settle(d);
        return Pump([&] { return received_ >= awaited || failed_; }) && !failed_;
    }

  private:
    bool Connect(const std::string& host, const std::string& port) {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
            return false;
        fd_ = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool ok = fd_ >= 0 && ::connect(fd_, found->ai_addr, found->ai_addrlen) == 0;
        ::freeaddrinfo(found);
        const int on = 1;
        return ok && ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
    }

    // Handles what happened, writes what is due, and reads until done().
    template <typename Done>
    bool Pump(Done done) {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        for (;;) {
            while (pn_event_t* e = pn_connection_driver_next_event(&driver_))
                Handle(e);
            for (pn_bytes_t out = pn_connection_driver_write_buffer(&driver_); out.size > 0;
                 out = pn_connection_driver_write_buffer(&driver_)) {
                const ssize_t n = ::send(fd_, out.start, out.size, MSG_NOSIGNAL);
                if (n <= 0)
                    return false;
                pn_connection_driver_write_done(&driver_, static_cast<size_t>(n));
            }
            if (done())
                return true;
            if (pn_connection_driver_finished(&driver_) || Clock::now() > deadline)
                return false;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 1000) < 0 && errno != EINTR)
                return false;
            if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const pn_rwbytes_t in = pn_connection_driver_read_buffer(&driver_);
            const ssize_t n = ::recv(fd_, in.start, in.size, 0);
            if (n <= 0) {
                pn_connection_driver_read_close(&driver_);
                continue;
            }
            pn_connection_driver_read_done(&driver_, static_cast<size_t>(n));
        }
    }

    void Handle(pn_event_t* e) {
        switch (pn_event_type(e)) {
            case PN_LINK_REMOTE_OPEN:
                receiverOpen_ = receiverOpen_ || pn_event_link(e) == receiver_;
                break;
            case PN_DELIVERY: {
                pn_delivery_t* d = pn_event_delivery(e);
                if (pn_delivery_link(d) != receiver_ || !pn_delivery_readable(d) ||
                    pn_delivery_partial(d))
                    break;
                incoming_.resize(pn_delivery_pending(d));
                pn_link_recv(receiver_, incoming_.data(), incoming_.size());
                pn_link_advance(receiver_);
                pn_delivery_update(d, PN_ACCEPTED);
                pn_delivery_settle(d);
                ++received_;
                // Credit comes back in one flow frame when half of it is used.
                if (pn_link_credit(receiver_) <= kCredit / 2)
                    pn_link_flow(receiver_, kCredit - pn_link_credit(receiver_));
                break;
            }
            case PN_TRANSPORT_CLOSED:
                std::fprintf(
                    stderr, "bench_amqp: the bare client lost its connection: %s\n",
                    pn_condition_get_description(pn_transport_condition(pn_event_transport(e))));
                failed_ = true;
                break;
            default:
                break;
        }
    }

    int fd_ = -1;
    pn_connection_driver_t driver_{};
    bool driverReady_ = false;
    pn_link_t* sender_ = nullptr;
    pn_link_t* receiver_ = nullptr;
    std::string encoded_, incoming_;
    uint64_t tag_ = 0, received_ = 0;
    bool receiverOpen_ = false, failed_ = false;
};

// One setting in a process of its own: the lab moves it into the client's
// namespace. Appends its lines to `report`; 0 when the target is met.
int Measure(const Setting& setting, const std::string& report) {
    AmqpLab lab;
    std::string error;
    if (!lab.Start(setting.mode, setting.delayMs, error) || !lab.EnterClientNamespace(error)) {
        std::fprintf(stderr, "bench_amqp: no RabbitMQ node %s: %s\n", setting.label,
                     error.c_str());
        return 1;
    }
    // No ~/.netrc of the user's: both sides log in anonymously.
    QTemporaryDir home;
    ::setenv("HOME", home.path().toLocal8Bit().constData(), 1);

    const std::string host = lab["address"], port = lab["port"];
    const std::string data(100, 'K');
    BareClient bare;
    if (!bare.Open(host, port, "/queue/kv.bench.bare")) {
        std::fprintf(stderr, "bench_amqp: the bare client could not connect %s\n", setting.label);
        return 1;
    }
    clsMQ mq;
    mq.setConnectiontype(3);
    mq.setConnectionName(QString::fromStdString("amqp://" + host + ":" + port));
    mq.setQueue(QStringLiteral("/queue/kv.bench.probe"));
    mq.setReplyQueue(QStringLiteral("/queue/kv.bench.probe"));
    mq.setWaitInterval(10);
    mq.setExpiryInterval(60);
    mq.setKeepConnection(true);
    mq.setPersistent(0);
    std::string buffer;
    const auto probe = [&] {
        if (mq.PutMsg(data) != 0)
            return false;
        buffer.assign(data.size(), '\0');
        return mq.GetMsg(buffer) == 0;
    };
    if (!probe() || !bare.RoundTrip()) {  // both connected and warm
        std::fprintf(stderr, "bench_amqp: the probe failed: reason %d %s\n", mq.GetReason(),
                     mq.LastFault().toStdString().c_str());
        return 1;
    }

    std::vector<double> bareTimes, probeTimes;
    // Rounds alternate so that drift of the machine and the broker hits both alike.
    for (int round = 0; round < setting.rounds; ++round) {
        if (!Sample(bareTimes, setting.perRound, [&] { return bare.RoundTrip(); }) ||
            !Sample(probeTimes, setting.perRound, probe)) {
            std::fprintf(stderr, "bench_amqp: a round trip failed (reason %d %s)\n",
                         mq.GetReason(), mq.LastFault().toStdString().c_str());
            return 1;
        }
    }
    const double base = Median(bareTimes);
    const double ratio = Median(probeTimes) / base;
    const bool met = ratio <= setting.target;
    char text[768];
    std::snprintf(text, sizeof text,
                  "100-byte round trip through RabbitMQ %s, median of %zu each\n"
                  "  bare Proton driver: credit first, one send, one receive, accept : %9.1f us "
                  "(baseline)\n"
                  "  clsMQ PutMsg + GetMsg (type 3)                                  : %9.1f us  "
                  "ratio %.3f (target <= %.1f: %s)\n",
                  setting.label, probeTimes.size(), base, Median(probeTimes), ratio, setting.target,
                  met ? "met" : "MISSED");
    std::fputs(text, stdout);
    std::fflush(stdout);
    if (!report.empty())
        std::ofstream(report, std::ios::app) << text;
    return met ? 0 : 1;
}

}  // namespace

int main() {
    if (::geteuid() != 0) {
        std::puts("bench_amqp: skipped, needs root for the broker's network namespace");
        return 0;
    }
    std::string report;
    if (const char* dir = std::getenv("KAVELIN_BENCH_DIR"); dir && *dir) {
        report = std::string(dir) + "/bench_amqp.txt";
        std::ofstream(report, std::ios::trunc);
    }
    int status = 0;
    for (const Setting& setting : kSettings) {
        std::fflush(stdout);
        const pid_t child = ::fork();
        if (child < 0)
            return 1;
        if (child == 0) {
            const int rc = Measure(setting, report);
            std::fflush(nullptr);
            std::_Exit(rc);
        }
        int childStatus = 0;
        if (::waitpid(child, &childStatus, 0) != child || !WIFEXITED(childStatus) ||
            WEXITSTATUS(childStatus) != 0)
            status = 1;
    }
    return status;
}
