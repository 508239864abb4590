// Round trip of a 100-byte message through a RabbitMQ node on loopback: the
// probe's put plus get (clsMQ, connection type 3) against a bare Qpid Proton
// loop on the same broker in the same run, which sends the message and
// waits for it on a receiver that already has credit. Target: the probe's
// median at most 1.2 times the bare loop's.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <proton/condition.h>
#include <proton/connection.h>
#include <proton/delivery.h>
#include <proton/event.h>
#include <proton/link.h>
#include <proton/message.h>
#include <proton/proactor.h>
#include <proton/sasl.h>
#include <proton/session.h>
#include <proton/terminus.h>
#include <proton/transport.h>
#include <string>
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
// 7 rounds of 300 calls give 2100 samples for each side.
constexpr int kRounds = 7;
constexpr int kPerRound = 300;
constexpr double kTarget = 1.2;

// The least a client does for one round trip: one connection, a receiver
// with credit, an unsettled send, and the wait for the message to come back.
class BareLoop {
  public:
    // Builds the connection, session and both links first and connects last, because
    // pn_proactor_connect2 takes over the connection and transport. Sender and receiver use the
    // same address, so each message comes back to this client. Returns once the broker has opened
    // the receiver.
    bool Open(const std::string& host, const std::string& port, const std::string& address) {
        proactor_ = pn_proactor();
        message_ = pn_message();
        pn_connection_t* c = pn_connection();
        pn_connection_set_container(c, "kavelin-bench-bare");
        pn_connection_set_hostname(c, host.c_str());
        pn_connection_open(c);
        pn_session_t* s = pn_session(c);
        pn_session_open(s);
        sender_ = pn_sender(s, "bare-put");
        pn_terminus_set_address(pn_link_target(sender_), address.c_str());
        pn_link_open(sender_);
        receiver_ = pn_receiver(s, "bare-get");
        pn_terminus_set_address(pn_link_source(receiver_), address.c_str());
        pn_link_open(receiver_);
        // Credit is granted ahead, so the broker can push a message at once and no round trip is
        // spent asking for it.
        pn_link_flow(receiver_, 10);
        pn_transport_t* t = pn_transport();
        pn_sasl_allowed_mechs(pn_sasl(t), "ANONYMOUS");
        char addr[PN_MAX_ADDR];
        pn_proactor_addr(addr, sizeof addr, host.c_str(), port.c_str());
        pn_proactor_connect2(proactor_, c, t, addr);
        connection_ = c;
        return Run([this] { return ready_ || failed_; }) && !failed_;
    }

    // Freeing the proactor also frees the connection and transport it took over, links included.
    // The message was made separately and needs its own call. Both pointers are null if Open was
    // not called.
    ~BareLoop() {
        if (proactor_)
            pn_proactor_free(proactor_);
        if (message_)
            pn_message_free(message_);
    }

    // Encodes the message here but leaves the sending to Handle: once connected, the connection
    // may only be used while its events are handled. The wake call is the exception and brings
    // such an event about. Encoding is part of the measured time.
    bool RoundTrip(const std::string& body) {
        pn_message_clear(message_);
        pn_atom_t id{};
        id.type = PN_ULONG;
        // The number identifies the message on its return. The third call sends 3 and waits for 3,
        // so a late message numbered 2 does not end the wait.
        id.u.as_ulong = ++sent_;
        pn_message_set_id(message_, id);
        // Makes the binary body travel as a plain data section instead of a typed AMQP value.
        pn_message_set_inferred(message_, true);
        pn_data_put_binary(pn_message_body(message_), pn_bytes(body.size(), body.data()));
        // 256 bytes are spare for the header and other sections, so a 100-byte body gets a buffer
        // of 356. The encoder lowers `size` to the bytes used, and the second resize cuts the
        // buffer to that, since its whole length is sent.
        encoded_.resize(body.size() + 256);
        size_t size = encoded_.size();
        if (pn_message_encode(message_, encoded_.data(), &size) != 0)
            return false;
        encoded_.resize(size);
        // Must be set before the wake, because Handle sends only when it finds this flag.
        pending_ = true;
        pn_connection_wake(connection_);
        return Run([this] { return received_ == sent_ || failed_; }) && !failed_;
    }

  private:
    // Handles events until done() holds or ten seconds have passed. The condition is tested
    // between batches, so a batch is finished even if its first event fulfils it.
    template <typename Done>
    bool Run(Done done) {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (Clock::now() > deadline)
                return false;
            // Makes the wait return after at most a second on a silent connection. Without it the
            // wait could block for good and the deadline would not be looked at.
            pn_proactor_set_timeout(proactor_, 1000);
            pn_event_batch_t* batch = pn_proactor_wait(proactor_);
            while (pn_event_t* e = pn_event_batch_next(batch))
                Handle(e);
            // Each batch must be given back before the proactor can deliver further events for
            // that connection.
            pn_proactor_done(proactor_, batch);
        }
        return true;
    }

    void Handle(pn_event_t* e) {
        switch (pn_event_type(e)) {
            case PN_LINK_REMOTE_OPEN:
                // Only the receiver counts, and the flag stays set once it is open. The sender may
                // still lack credit then, which the send step below copes with.
                ready_ = ready_ || pn_event_link(e) == receiver_;
                break;
            // Both events lead to the same attempt. If the wake comes before the broker has
            // granted credit, the message stays pending and the flow event that brings the credit
            // sends it.
            case PN_CONNECTION_WAKE:
            case PN_LINK_FLOW:
                if (pending_ && pn_link_credit(sender_) > 0) {
                    // Unsettled deliveries on a link need distinct tags, so the bytes of a running
                    // counter serve as the tag.
                    ++tag_;
                    pn_delivery(sender_,
                                pn_dtag(reinterpret_cast<const char*>(&tag_), sizeof tag_));
                    pn_link_send(sender_, encoded_.data(), encoded_.size());
                    // Marks the delivery as complete; until then the bytes sent count as part of a
                    // longer message.
                    pn_link_advance(sender_);
                    pending_ = false;
                }
                break;
            case PN_DELIVERY: {
                pn_delivery_t* d = pn_event_delivery(e);
                if (pn_delivery_link(d) == sender_) {
                    // The sender's own delivery is settled once the broker has reported an
                    // outcome. The round trip does not wait for this, only for the message to
                    // arrive.
                    if (pn_delivery_remote_state(d) != 0 || pn_delivery_settled(d))
                        pn_delivery_settle(d);
                } else if (pn_delivery_readable(d) && !pn_delivery_partial(d)) {
                    incoming_.resize(pn_delivery_pending(d));
                    pn_link_recv(receiver_, incoming_.data(), incoming_.size());
                    pn_link_advance(receiver_);
                    // Decoding into the same message object is possible because the outgoing bytes
                    // are already in `encoded_`.
                    if (pn_message_decode(message_, incoming_.data(), incoming_.size()) == 0) {
                        const pn_atom_t id = pn_message_get_id(message_);
                        if (id.type == PN_ULONG)
                            received_ = id.u.as_ulong;
                    }
                    // Accepting lets the broker drop the message from the queue, and settling ends
                    // the delivery on this side.
                    pn_delivery_update(d, PN_ACCEPTED);
                    pn_delivery_settle(d);
                    // Tops the credit up to 10 again: after one message 9 are left, so 1 is added.
                    pn_link_flow(receiver_, 10 - pn_link_credit(receiver_));
                }
                break;
            }
            case PN_TRANSPORT_CLOSED:
                std::fprintf(
                    stderr, "bench_amqp: bare loop lost its connection: %s\n",
                    pn_condition_get_description(pn_transport_condition(pn_event_transport(e))));
                // Not reset anywhere, so the current wait and later round trips end as failed.
                failed_ = true;
                break;
            default:
                break;
        }
    }

    pn_proactor_t* proactor_ = nullptr;
    pn_message_t* message_ = nullptr;
    pn_connection_t* connection_ = nullptr;
    pn_link_t* sender_ = nullptr;
    pn_link_t* receiver_ = nullptr;
    std::string encoded_, incoming_;
    uint64_t tag_ = 0, sent_ = 0, received_ = 0;
    bool ready_ = false, pending_ = false, failed_ = false;
};

}  // namespace

int main() {
    // A skipped run ends with 0 so that it does not count as a failure.
    if (::geteuid() != 0) {
        std::puts("bench_amqp: skipped, needs root for the broker's network namespace");
        return 0;
    }
    AmqpLab lab;
    std::string error;
    if (!lab.Start("loopback", 0, error) || !lab.EnterClientNamespace(error)) {
        std::fprintf(stderr, "bench_amqp: no RabbitMQ node: %s\n", error.c_str());
        return 1;
    }
    // No ~/.netrc of the user's: both sides log in anonymously.
    QTemporaryDir home;
    ::setenv("HOME", home.path().toLocal8Bit().constData(), 1);

    const std::string host = lab["address"], port = lab["port"];
    const std::string data(100, 'K');
    // The bare loop and the probe use different queues, so neither can take the other's messages.
    BareLoop bare;
    if (!bare.Open(host, port, "/queue/kv.bench.bare")) {
        std::fputs("bench_amqp: the bare loop could not connect\n", stderr);
        return 1;
    }
    clsMQ mq;
    mq.setConnectiontype(3);
    mq.setConnectionName(QString::fromStdString("amqp://" + host + ":" + port));
    mq.setQueue(QStringLiteral("/queue/kv.bench.probe"));
    // Queue and reply queue are the same address, so the get fetches what the put has just sent.
    mq.setReplyQueue(QStringLiteral("/queue/kv.bench.probe"));
    mq.setWaitInterval(10);
    mq.setExpiryInterval(60);
    mq.setKeepConnection(true);
    mq.setPersistent(0);
    std::string buffer;
    const auto probe = [&] {
        if (mq.PutMsg(data) != 0)
            return false;
        // Gives the buffer the message's length again before each get, whatever the previous one
        // left in it.
        buffer.assign(data.size(), '\0');
        return mq.GetMsg(buffer) == 0;
    };
    // Done once outside the samples, so that connecting is not timed, just as Open is not timed
    // for the bare loop.
    if (!probe()) {  // connects
        std::fprintf(stderr, "bench_amqp: the probe failed: reason %d %s\n", mq.GetReason(),
                     mq.LastFault().toStdString().c_str());
        return 1;
    }

    std::vector<double> bareTimes, probeTimes;
    // Rounds alternate so that drift of the machine and the broker hits both alike.
    for (int round = 0; round < kRounds; ++round) {
        if (!Sample(bareTimes, kPerRound, [&] { return bare.RoundTrip(data); }) ||
            !Sample(probeTimes, kPerRound, probe)) {
            std::fprintf(stderr, "bench_amqp: a round trip failed (reason %d %s)\n", mq.GetReason(),
                         mq.LastFault().toStdString().c_str());
            return 1;
        }
    }
    const double base = Median(bareTimes);
    // Both medians come from the same run, so the result is relative to this machine and broker:
    // 230 us against 200 us gives 1.15 and meets the target, 250 us gives 1.25 and misses it.
    const double ratio = Median(probeTimes) / base;
    const bool met = ratio <= kTarget;
    char report[512];
    std::snprintf(
        report, sizeof report,
        "100-byte round trip through RabbitMQ on loopback, median of %zu each\n"
        "  bare Qpid Proton send and receive : %8.1f us (baseline)\n"
        "  clsMQ PutMsg + GetMsg (type 3)    : %8.1f us  ratio %.3f (target <= %.1f: %s)\n",
        probeTimes.size(), base, Median(probeTimes), ratio, kTarget, met ? "met" : "MISSED");
    std::fputs(report, stdout);
    if (const char* dir = std::getenv("KAVELIN_BENCH_DIR"); dir && *dir)
        std::ofstream(std::string(dir) + "/bench_amqp.txt") << report;
    // A missed target also ends with 1, so a calling script can notice it without reading the
    // report.
    return met ? 0 : 1;
}
