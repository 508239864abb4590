// Answers of a broker that RabbitMQ 3.10 never gives (a rejected or released
// message, a link's size limit, no credit, no outcome at all, a close whose
// description forges result rows), from a small AMQP peer made with Qpid
// Proton on an ephemeral loopback port. The peer picks its answer by the
// address the probe sends to.
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <proton/condition.h>
#include <proton/connection.h>
#include <proton/delivery.h>
#include <proton/disposition.h>
#include <proton/event.h>
#include <proton/link.h>
#include <proton/listener.h>
#include <proton/netaddr.h>
#include <proton/proactor.h>
#include <proton/sasl.h>
#include <proton/session.h>
#include <proton/terminus.h>
#include <proton/transport.h>
#include <string>
#include <thread>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include "mq/clsMQ.h"
#include "settings/AppSettings.h"
#include "settings/ProfileStore.h"
#include "tests/ResultsFileRows.h"

namespace {

using Clock = std::chrono::steady_clock;

// Plays the broker for these tests: a background thread runs Proton's event loop, and the address
// of a link decides what the client gets back. The test thread builds a peer, points a client at
// Port(), then judges the answers. One test drives clsMQ directly and checks reasons, durations
// and Connections(); the other runs the kavelin program on a stored profile and reads its results
// file. Port and connection count are atomics, because the event thread writes them while the test
// thread reads. Each case gets a peer of its own, so its count starts at zero.
class ProtonPeer {
  public:
    // Returns once the listener is bound. The event thread stores the real port on
    // PN_LISTENER_OPEN and port_ stays 0 until then, so a caller can use Port() straight away.
    ProtonPeer() {
        proactor_ = pn_proactor();
        listener_ = pn_listener();
        pn_proactor_listen(proactor_, listener_, "127.0.0.1:0", 16);
        thread_ = std::thread([this] { Run(); });
        while (port_.load() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The order matters: the interrupt makes Run() return, the join waits for that, and the
    // proactor is freed last because the thread waits inside it. The listener and open connections
    // go with the proactor.
    ~ProtonPeer() {
        pn_proactor_interrupt(proactor_);
        thread_.join();
        pn_proactor_free(proactor_);
    }
    int Port() const { return port_; }
    int Connections() const { return connections_; }

  private:
    void Run() {
        for (;;) {
            pn_event_batch_t* batch = pn_proactor_wait(proactor_);
            bool stop = false;
            // The batch is drained even after an interrupt was seen. Handle(e) stands left of the
            // || so that it runs for each event; with stop first, the events after an interrupt
            // would be skipped.
            while (pn_event_t* e = pn_event_batch_next(batch))
                stop = Handle(e) || stop;
            // Proton wants a batch handed back before the next wait, so this comes before the
            // decision to leave as well.
            pn_proactor_done(proactor_, batch);
            if (stop)
                return;
        }
    }

    // A close description made to look like three measured rows.
    static std::string ForgedRows() {
        std::string rows;
        // With i = 0 this adds a line break and "2030-01-01, 00:00:00, 5 ms, ", which has the
        // shape that measuredRow looks for below.
        for (int i = 0; i < 3; ++i)
            rows += "\r\n2030-01-01, 00:00:0" + std::to_string(i) + ", 5 ms, ";
        return rows + "\r\n";
    }

    // The link on which the peer receives is the one the client sends on, so its address is the
    // client's target; for the other direction it is the client's source. A missing address
    // becomes an empty string, because std::string must not be built from null.
    static std::string Address(pn_link_t* link) {
        const char* a = pn_terminus_get_address(
            pn_link_is_receiver(link) ? pn_link_remote_target(link) : pn_link_remote_source(link));
        return a ? a : "";
    }

    // Runs on the event thread and returns true for the interrupt alone. Proton does not answer a
    // remote open or close by itself: each needs the matching local call, or the client would go
    // on waiting.
    bool Handle(pn_event_t* e) {
        switch (pn_event_type(e)) {
            case PN_PROACTOR_INTERRUPT:
                return true;
            case PN_LISTENER_OPEN: {
                char host[64], port[16];
                pn_netaddr_host_port(pn_listener_addr(pn_event_listener(e)), host, sizeof host,
                                     port, sizeof port);
                port_ = std::stoi(port);
                break;
            }
            case PN_LISTENER_ACCEPT: {
                // The transport gets its server role before the SASL layer is set up, since the
                // two ends play different parts in that exchange. pn_listener_accept2 takes over
                // transport and connection, so nothing is freed here.
                pn_transport_t* t = pn_transport();
                pn_transport_set_server(t);
                pn_sasl_allowed_mechs(pn_sasl(t), "ANONYMOUS");
                pn_listener_accept2(pn_event_listener(e), pn_connection(), t);
                ++connections_;
                break;
            }
            case PN_CONNECTION_REMOTE_OPEN:
                pn_connection_open(pn_event_connection(e));
                break;
            case PN_SESSION_REMOTE_OPEN:
                pn_session_open(pn_event_session(e));
                break;
            case PN_LINK_REMOTE_OPEN: {
                pn_link_t* link = pn_event_link(e);
                const std::string address = Address(link);
                // These two addresses end the connection instead of opening the link. The
                // temporary strings live until the call has returned, and Proton keeps its own
                // copy of the text.
                if (address == "forge" || address == "flood") {
                    pn_connection_t* connection = pn_event_connection(e);
                    pn_condition_t* condition = pn_connection_condition(connection);
                    pn_condition_set_name(condition, "amqp:internal-error");
                    pn_condition_set_description(
                        condition, address == "forge" ? ForgedRows().c_str()
                                                      : std::string(200000, '\n').c_str());
                    pn_connection_close(connection);
                    break;
                }
                if (pn_link_is_receiver(link)) {
                    pn_terminus_set_address(pn_link_target(link), address.c_str());
                    // The limit travels with the answer that opens the link, so it has to be set
                    // before pn_link_open. The test's 2000 byte message is over it.
                    if (address == "limit")
                        pn_link_set_max_message_size(link, 1000);
                    pn_link_open(link);
                    // Credit is the permission to send. The nocredit link is open like the others,
                    // but its sender never gets any.
                    if (address != "nocredit")
                        pn_link_flow(link, 10);
                } else {
                    pn_terminus_set_address(pn_link_source(link), address.c_str());
                    pn_link_open(link);
                }
                break;
            }
            case PN_DELIVERY: {
                pn_delivery_t* d = pn_event_delivery(e);
                pn_link_t* link = pn_delivery_link(d);
                // A delivery that is still partial raises another event when more of it arrives,
                // so the verdict waits for the whole message.
                if (!pn_link_is_receiver(link) || pn_delivery_partial(d))
                    break;
                char sink[4096];
                // The content is thrown away. pn_link_recv returns 0 when nothing is left to read
                // and a negative code at the end of the message; both end the loop.
                while (pn_link_recv(link, sink, sizeof sink) > 0) {
                }
                pn_link_advance(link);
                // Replaces the credit this message used up, so the sender's allowance does not
                // shrink from put to put.
                pn_link_flow(link, 1);
                const std::string address = Address(link);
                if (address == "silent")
                    break;  // never settled
                if (address == "reject" || address == "reject-size") {
                    // The condition has to be in place before the update that reports the outcome.
                    // Both rejections share that outcome and differ in this name alone, yet the
                    // test expects 2051 for one and 2030 for the other.
                    pn_condition_set_name(pn_disposition_condition(pn_delivery_local(d)),
                                          address == "reject" ? "amqp:internal-error"
                                                              : "amqp:link:message-size-exceeded");
                    pn_delivery_update(d, PN_REJECTED);
                } else if (address == "release") {
                    pn_delivery_update(d, PN_RELEASED);
                } else {
                    pn_delivery_update(d, PN_ACCEPTED);
                }
                // Comes after the update, because d must not be used once it is settled.
                pn_delivery_settle(d);
                break;
            }
            case PN_CONNECTION_REMOTE_CLOSE:
                pn_connection_close(pn_event_connection(e));
                break;
            default:
                break;
        }
        return false;
    }

    pn_proactor_t* proactor_ = nullptr;
    pn_listener_t* listener_ = nullptr;
    // Started in the constructor's body, when the atomics declared below it are already
    // initialised.
    std::thread thread_;
    std::atomic<int> port_{0};
    std::atomic<int> connections_{0};
};

// Each case puts twice: the first put is checked for its reason, fault text and duration, the
// second shows whether the connection was kept.
TEST(AmqpPeer, OutcomesOtherThanAcceptedMapToReasonsAndTakeNoLongerThanTheWait) {
    constexpr int kWaitSeconds = 1;  // a put waits at least 2 s for its outcome
    const struct {
        const char* address;
        size_t size;
        int32_t reason;
        const char* said;
        bool keepsConnection;
        // Bounds for the first put. For nocredit and silent the lower one equals the 2 s wait, so
        // giving up too early fails just as hanging does.
        double minMs, maxMs;
    } cases[] = {
        {"accept", 100, 0, "", true, 0, 1000},
        {"reject", 100, 2051, "rejected the message: amqp:internal-error", true, 0, 1000},
        {"reject-size", 100, 2030, "amqp:link:message-size-exceeded", true, 0, 1000},
        {"release", 100, 2051, "released", true, 0, 1000},
        {"limit", 2000, 2030, "limit of 1000 bytes", true, 0, 1000},
        {"nocredit", 100, 2051, "no credit", true, 2000, 2000 + 1000},
        {"silent", 100, 2009, "No answer from the broker", false, 2000, 2000 + 1000 + 1000},
    };
    for (const auto& c : cases) {
        ProtonPeer peer;
        clsMQ mq;
        mq.setConnectiontype(3);
        mq.setConnectionName("amqp://127.0.0.1:" + QString::number(peer.Port()));
        mq.setQueue(c.address);
        mq.setReplyQueue("back");
        mq.setWaitInterval(kWaitSeconds);
        mq.setKeepConnection(true);
        const auto t0 = Clock::now();
        EXPECT_EQ(mq.PutMsg(std::string(c.size, 'p')), c.reason) << c.address;
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        EXPECT_GE(ms, c.minMs) << c.address;
        EXPECT_LE(ms, c.maxMs) << c.address;
        EXPECT_TRUE(mq.LastFault().contains(c.said))
            << c.address << ": " << mq.LastFault().toStdString();
        // A refused message leaves the connection for the next put; a broker
        // that stopped answering is left, and the next put connects again.
        mq.PutMsg(std::string(c.size, 'p'));
        // For silent the first put makes one connection and the second put another, which gives 2;
        // in the other cases both puts share one.
        EXPECT_EQ(peer.Connections(), c.keepsConnection ? 1 : 2) << c.address;
    }
}

// What a broker says reaches the results file as one program message per
// failure: its line breaks shown as \x0d\x0a, so it neither forges measured
// rows nor multiplies the file's lines.
TEST(AmqpPeer, ABrokersCloseDescriptionCannotForgeRowsOrLines) {
    // The address also names the profile and the results file, so the two runs share neither.
    for (const char* address : {"forge", "flood"}) {
        ProtonPeer peer;
        CheckVersion();
        ProfileSettings p = NewProfile();
        p.ProfileName = address;
        p.Connectiontype = 3;
        p.ConnectionName = "amqp://127.0.0.1:" + QString::number(peer.Port());
        p.SenderQueue = address;
        p.RecieverQueue = address;
        p.WaitInterval = 1;
        p.HaltOnError = false;
        p.VisibleResultColumns = 1 | 2 | 4 | 512;  // date, time, response time, program messages
        ASSERT_TRUE(SaveProfile(p, address));
        const QString file = qEnvironmentVariable("TMPDIR") + "/" + address + ".txt";
        QProcess run;
        run.start(qEnvironmentVariable("KAVELIN_BUILD_DIR") + "/bin/kavelin",
                  {"-p", address, "-n", "3", "-w", "0", "-f", file});
        ASSERT_TRUE(run.waitForFinished(60000));
        // Every point fails (the broker closes each connection): status 1,
        // with the results file written all the same.
        EXPECT_EQ(run.exitCode(), 1) << address;
        EXPECT_TRUE(QFile::exists(file)) << address << ": the results file was written";
        const QStringList rows = ResultRows(file);
        int measured = 0;
        int described = 0;
        // Matches date, time, a response time such as "5 ms" or "< 1 ms", and an empty message
        // column. A forged line would match if it got a row of its own.
        static const QRegularExpression measuredRow(R"(^[^,]+, [^,]+, (?:< )?\d+ ms, $)");
        for (const QString& row : rows) {
            measured += measuredRow.match(row).hasMatch();
            // Both descriptions begin with a line break, shown as \x0d for forge and \x0a for
            // flood; the common \x0 finds either.
            described += row.contains("amqp:internal-error: \\x0");
        }
        EXPECT_EQ(measured, 0) << address << ": " << rows.join("|").left(2000).toStdString();
        EXPECT_GE(described, 1) << address;
        EXPECT_LE(rows.size(), 3 * 4) << address << ": a few rows per failed point";
        QFile whole(file);
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        // The flood description alone has 200000 line breaks, so passing even one through
        // unescaped would go far beyond this limit.
        EXPECT_LT(whole.readAll().count('\n'), 40) << address;
        const QByteArray err = run.readAllStandardError();
        EXPECT_LT(err.count('\n'), 20) << address << ": " << err.left(2000).toStdString();
    }
}

}  // namespace
