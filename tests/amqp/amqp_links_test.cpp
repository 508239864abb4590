// The links of an AMQP connection against a peer made with Qpid Proton, over
// an in-memory connection: no socket and no thread, every frame moved by the
// test, so that answers a broker seldom gives come in a known order.
#include <cstring>
#include <gtest/gtest.h>
#include <proton/connection.h>
#include <proton/connection_driver.h>
#include <proton/delivery.h>
#include <proton/disposition.h>
#include <proton/event.h>
#include <proton/link.h>
#include <proton/sasl.h>
#include <proton/session.h>
#include <proton/terminus.h>
#include <proton/transport.h>
#include <string>
#include <vector>

#include "mq/amqp/AmqpConnectionSetup.h"
#include "mq/amqp/AmqpLinks.h"
#include "mq/amqp/AmqpMessageCodec.h"

namespace {

// The broker's end: attaches what is asked for, grants the probe credit,
// accepts what it is sent and sends back on the probe's receiver link.
struct Peer {
    pn_link_t* fromProbe = nullptr;  // the probe's sender link, seen from here
    pn_link_t* toProbe = nullptr;    // the probe's receiver link
    std::string hostname;
    std::string container;
    std::vector<std::string> received;
    int acceptedByProbe = 0;
    bool echo = false;  // sends back each message before it is accepted

    void Handle(pn_event_t* e) {
        switch (pn_event_type(e)) {
            case PN_CONNECTION_REMOTE_OPEN: {
                pn_connection_t* c = pn_event_connection(e);
                const char* h = pn_connection_remote_hostname(c);
                hostname = h ? h : "";
                const char* id = pn_connection_remote_container(c);
                container = id ? id : "";
                pn_connection_open(c);
                break;
            }
            case PN_SESSION_REMOTE_OPEN:
                pn_session_open(pn_event_session(e));
                break;
            case PN_LINK_REMOTE_OPEN: {
                pn_link_t* link = pn_event_link(e);
                if (pn_link_is_receiver(link)) {
                    pn_terminus_copy(pn_link_target(link), pn_link_remote_target(link));
                    fromProbe = link;
                    pn_link_open(link);
                    pn_link_flow(link, 10);
                } else {
                    pn_terminus_copy(pn_link_source(link), pn_link_remote_source(link));
                    toProbe = link;
                    pn_link_open(link);
                }
                break;
            }
            case PN_DELIVERY: {
                pn_delivery_t* d = pn_event_delivery(e);
                if (pn_delivery_link(d) == toProbe) {
                    if (pn_delivery_remote_state(d) == PN_ACCEPTED && pn_delivery_settled(d)) {
                        ++acceptedByProbe;
                        pn_delivery_settle(d);
                    }
                    break;
                }
                if (pn_delivery_partial(d))
                    break;
                std::string bytes(pn_delivery_pending(d), '\0');
                pn_link_recv(fromProbe, bytes.data(), bytes.size());
                pn_link_advance(fromProbe);
                pn_link_flow(fromProbe, 1);
                if (echo)
                    Send(bytes);
                received.push_back(bytes);
                pn_delivery_update(d, PN_ACCEPTED);
                pn_delivery_settle(d);
                break;
            }
            default:
                break;
        }
    }

    pn_delivery_t* Start() {
        static uint64_t tag = 0;
        ++tag;
        return pn_delivery(toProbe, pn_dtag(reinterpret_cast<const char*>(&tag), sizeof tag));
    }
    void Send(const std::string& bytes) {
        Start();
        pn_link_send(toProbe, bytes.data(), bytes.size());
        pn_link_advance(toProbe);
    }
};

// The probe's links and the peer, joined by two connection drivers.
class Wire {
  public:
    Wire(AmqpLinks& links, Peer& peer, const AmqpEndpoint& endpoint) : links_(links), peer_(peer) {
        AmqpConnectionSetup::Parts parts;
        built_ = setup_.Build(endpoint, parts).ok();
        links_.Attach(parts.connection, parts.sender, parts.receiver);
        pn_connection_driver_init(&probe_, parts.connection, parts.transport);
        pn_connection_driver_init(&broker_, nullptr, nullptr);
        pn_transport_set_server(broker_.transport);
        pn_sasl_allowed_mechs(pn_sasl(broker_.transport), "ANONYMOUS");
    }
    ~Wire() {
        pn_connection_driver_destroy(&probe_);
        pn_connection_driver_destroy(&broker_);
        links_.Reset();
    }
    bool Built() const { return built_; }

    // Until nothing moves: events to both ends, bytes both ways.
    void Pump() {
        for (int round = 0; round < 10000; ++round) {
            bool busy = false;
            while (pn_event_t* e = pn_connection_driver_next_event(&probe_)) {
                links_.Handle(e);
                busy = true;
            }
            while (pn_event_t* e = pn_connection_driver_next_event(&broker_)) {
                peer_.Handle(e);
                busy = true;
            }
            busy = Move(probe_, broker_) || busy;
            busy = Move(broker_, probe_) || busy;
            if (!busy)
                return;
        }
        ADD_FAILURE() << "the two ends never came to rest";
    }

  private:
    static bool Move(pn_connection_driver_t& from, pn_connection_driver_t& to) {
        const pn_bytes_t out = pn_connection_driver_write_buffer(&from);
        if (out.size == 0)
            return false;
        const pn_rwbytes_t in = pn_connection_driver_read_buffer(&to);
        const size_t n = std::min(out.size, in.size);
        if (n == 0)
            return false;
        std::memcpy(in.start, out.start, n);
        pn_connection_driver_read_done(&to, n);
        pn_connection_driver_write_done(&from, n);
        return true;
    }

    AmqpLinks& links_;
    Peer& peer_;
    AmqpConnectionSetup setup_;
    bool built_ = false;
    pn_connection_driver_t probe_{};
    pn_connection_driver_t broker_{};
};

AmqpEndpoint Endpoint() {
    AmqpEndpoint e;
    e.host = "broker.example";
    e.port = "5672";
    e.openHostname = "vhost-a";
    e.senderAddress = "/queue/put";
    e.receiverAddress = "/queue/get";
    return e;
}

// The symbols a terminus offers as its capabilities, blank-separated.
std::string Capabilities(pn_terminus_t* terminus) {
    pn_data_t* d = pn_terminus_capabilities(terminus);
    std::string out;
    pn_data_rewind(d);
    if (!pn_data_next(d) || pn_data_type(d) != PN_ARRAY)
        return out;
    pn_data_enter(d);
    while (pn_data_next(d)) {
        const pn_bytes_t s = pn_data_get_symbol(d);
        out += (out.empty() ? "" : " ") + std::string(s.start, s.size);
    }
    return out;
}

std::string Message(AmqpMessageCodec& codec, const std::string& id, const std::string& body) {
    std::string encoded;
    EXPECT_TRUE(codec.Encode(id, body, false, 0, encoded).ok());
    return encoded;
}

// What IBM MQ needs and RabbitMQ does not check: queue capabilities on both
// addresses, the virtual host in the open frame, unsettled sends and a
// receiver that settles first.
TEST(AmqpLinks, TheLinksAskForQueuesNameTheVirtualHostAndCarryARoundTrip) {
    AmqpMessageCodec codec;
    AmqpLinks links(codec);
    Peer peer;
    peer.echo = true;
    Wire wire(links, peer, Endpoint());
    ASSERT_TRUE(wire.Built());
    wire.Pump();

    ASSERT_TRUE(links.Attached());
    EXPECT_TRUE(links.Open());
    EXPECT_EQ(links.Stage(), AmqpStage::Transfer);
    EXPECT_EQ(peer.hostname, "vhost-a");
    EXPECT_EQ(peer.container.rfind("kavelin-", 0), 0u) << peer.container;
    ASSERT_TRUE(peer.fromProbe && peer.toProbe);
    EXPECT_STREQ(pn_terminus_get_address(pn_link_remote_target(peer.fromProbe)), "/queue/put");
    EXPECT_STREQ(pn_terminus_get_address(pn_link_remote_source(peer.toProbe)), "/queue/get");
    EXPECT_EQ(Capabilities(pn_link_remote_target(peer.fromProbe)), "queue");
    EXPECT_EQ(Capabilities(pn_link_remote_source(peer.toProbe)), "queue");
    EXPECT_EQ(pn_link_remote_snd_settle_mode(peer.fromProbe), PN_SND_UNSETTLED);
    EXPECT_EQ(pn_link_remote_rcv_settle_mode(peer.toProbe), PN_RCV_FIRST);
    EXPECT_EQ(pn_link_credit(peer.toProbe), AmqpLinks::kCredit);

    // The message comes back before its outcome; both are kept.
    const std::string sent = Message(codec, "kavelin-7", "round trip");
    links.Offer(sent, "kavelin-7");
    links.OnWake();  // what the worker does on the wake
    wire.Pump();
    ASSERT_EQ(peer.received.size(), 1u);
    EXPECT_EQ(peer.received[0], sent);
    EXPECT_TRUE(links.OutcomeKnown());
    EXPECT_TRUE(links.Outcome().ok()) << links.Outcome().fault;
    std::string body;
    ASSERT_TRUE(links.TakeArrived(body));
    EXPECT_EQ(body, "round trip");
    EXPECT_EQ(links.TakeDropped(), 0);
    EXPECT_EQ(peer.acceptedByProbe, 1);
}

// A broker's unusual deliveries: one with no bytes, more other messages than
// the credit, one aborted half-way, and the awaited one in many parts.
TEST(AmqpLinks, EmptyOnesAreDroppedCreditIsGrantedAgainAndPartsOfAnAbortedOneForgotten) {
    AmqpMessageCodec codec;
    AmqpLinks links(codec);
    Peer peer;
    Wire wire(links, peer, Endpoint());
    ASSERT_TRUE(wire.Built());
    wire.Pump();
    ASSERT_TRUE(links.Open());
    links.Await("kavelin-9");

    peer.Send(std::string());
    wire.Pump();

    constexpr int kOthers = 3 * AmqpLinks::kCredit;
    int sent = 0;
    for (int round = 0; round < 10 * kOthers && sent < kOthers; ++round) {
        if (pn_link_credit(peer.toProbe) > 0)
            peer.Send(Message(codec, "other-" + std::to_string(sent++), "not for the probe"));
        wire.Pump();
    }
    ASSERT_EQ(sent, kOthers) << "the probe stopped granting credit";

    // Half of the awaited message, then given up: what came of it must not
    // stay in front of the next delivery.
    const std::string awaited = Message(codec, "kavelin-9", std::string(3 << 20, 'm') + "end");
    pn_delivery_t* aborted = peer.Start();
    pn_link_send(peer.toProbe, awaited.data(), awaited.size() / 2);
    wire.Pump();
    pn_delivery_abort(aborted);
    wire.Pump();

    peer.Start();
    const size_t part = awaited.size() / 5 + 1;
    for (size_t at = 0; at < awaited.size(); at += part) {
        pn_link_send(peer.toProbe, awaited.data() + at, std::min(part, awaited.size() - at));
        wire.Pump();
    }
    pn_link_advance(peer.toProbe);
    wire.Pump();

    std::string body;
    ASSERT_TRUE(links.TakeArrived(body));
    EXPECT_EQ(body.size(), (3u << 20) + 3);
    EXPECT_EQ(body.substr(body.size() - 3), "end");
    EXPECT_EQ(links.TakeDropped(), kOthers + 1) << "the others and the empty one";
    EXPECT_EQ(peer.acceptedByProbe, kOthers + 2);
    EXPECT_GE(pn_link_credit(peer.toProbe), AmqpLinks::kCredit / 2);
    EXPECT_TRUE(links.Open());
}

}  // namespace
