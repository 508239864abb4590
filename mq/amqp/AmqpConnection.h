#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "mq/amqp/AmqpReasons.h"

struct pn_proactor_t;
struct pn_connection_t;
struct pn_session_t;
struct pn_link_t;
struct pn_delivery_t;
struct pn_event_t;
struct pn_message_t;
struct pn_condition_t;
struct pn_ssl_domain_t;

// One AMQP 1.0 connection to a broker with a sender link and a receiver
// link. A thread of its own runs Proton's proactor for the connection's whole
// life (so heartbeats and the broker's words are answered also between two
// calls); the calls hand it their work and wait, up to a deadline, for what
// they need. Failures come back as MQ reason codes with a text.
class AmqpConnection {
  public:
    using Clock = std::chrono::steady_clock;

    struct Endpoint {
        bool tls = false;
        std::string host;
        std::string port;
        std::string openHostname;  // the open frame's host name (virtual host)
        std::string user;          // empty: SASL ANONYMOUS
        std::string password;
        std::string senderAddress;
        std::string receiverAddress;
    };

    struct Result {
        int32_t reason = 0;
        std::string fault;  // what the broker or the transport said; may be empty
        bool ok() const { return reason == 0; }
    };

    // Receive credit the receiver link keeps granted.
    static constexpr int kCredit = 10;

    AmqpConnection();
    ~AmqpConnection();
    AmqpConnection(const AmqpConnection&) = delete;
    AmqpConnection& operator=(const AmqpConnection&) = delete;

    // Connects and attaches both links, the receiver with its credit, so that
    // a message sent next can come back without another round trip.
    Result Open(const Endpoint& endpoint, Clock::time_point deadline);
    // Open, and neither lost nor closed by the broker (as far as is known).
    bool IsOpen() const;
    // Why the connection is no longer open (reason 0 while it is).
    Result Failure() const;
    // Sends one message and waits for the broker's outcome; the receiver keeps
    // taking messages meanwhile, so the message may have come back already.
    Result Send(const std::string& id, const std::string& body, bool durable, uint32_t ttlMs,
                Clock::time_point deadline);
    // Waits for the message with this id; every other message that arrives is
    // accepted and dropped (see TakeDropped). 2033 when none came in time.
    Result Receive(const std::string& id, std::string& body, Clock::time_point deadline);
    // Messages dropped since the last call.
    int TakeDropped();
    // Closes the connection, waiting at most a second for the broker.
    void Close();

  private:
    void Run();
    void Stop();
    void Wake();
    bool OpenLocked() const;
    void Handle(pn_event_t* event);
    void OnIncoming(pn_delivery_t* delivery);
    void OnOutcome(pn_delivery_t* delivery);
    void TrySend();
    void Fail(pn_condition_t* condition, const char* otherwise);
    void FailWith(int32_t reason, const std::string& fault);

    pn_proactor_t* proactor_ = nullptr;
    pn_ssl_domain_t* sslDomain_ = nullptr;
    pn_message_t* outgoing_ = nullptr;  // used by the calls only
    std::thread thread_;

    // Everything below is shared with the thread and guarded by mutex_;
    // changed_ is signalled after every batch of events.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    pn_message_t* decoded_ = nullptr;
    pn_connection_t* connection_ = nullptr;  // owned by the proactor once connecting
    pn_link_t* sender_ = nullptr;
    pn_link_t* receiver_ = nullptr;
    pn_delivery_t* lastSent_ = nullptr;

    AmqpStage stage_ = AmqpStage::Connect;
    bool senderAttached_ = false;
    bool receiverAttached_ = false;
    bool closeRequested_ = false;
    bool transportClosed_ = true;
    Result failure_;

    std::string encoded_;  // the message waiting for credit
    bool sendPending_ = false;
    uint64_t deliveryTag_ = 0;
    bool outcomeKnown_ = false;
    Result outcome_;

    std::string awaitedId_;
    bool arrived_ = false;
    std::string arrivedBody_;
    std::string incoming_;  // the bytes of a message still arriving in parts
    int dropped_ = 0;
};
