#pragma once

#include <cstdint>
#include <string>

#include "mq/amqp/AmqpReasons.h"
#include "mq/amqp/AmqpResult.h"

class AmqpMessageCodec;
struct pn_condition_t;
struct pn_connection_t;
struct pn_delivery_t;
struct pn_event_t;
struct pn_link_t;

// What the connection's events make of its two links: the stage it got to,
// why it ended, the message waiting for credit and its outcome, and the
// messages coming back, of which the awaited one is kept and every other one
// accepted and counted. Nothing here locks: Handle runs on the worker thread
// with the worker's lock held, and the calls use the rest under that lock.
class AmqpLinks {
  public:
    // Receive credit the receiver link keeps granted.
    static constexpr int kCredit = 10;

    explicit AmqpLinks(AmqpMessageCodec& decoder);

    // Takes on a connection's links before it is made, and grants the
    // receiver its credit.
    void Attach(pn_connection_t* connection, pn_link_t* sender, pn_link_t* receiver);
    // Forgets the connection (once the proactor freed it), all but the count
    // of dropped messages.
    void Reset();

    void Handle(pn_event_t* event);
    // A wake from a call: closes when asked to, or sends what waits.
    void OnWake();

    bool Attached() const { return senderAttached_ && receiverAttached_; }
    AmqpStage Stage() const { return stage_; }
    // Open, and neither lost nor closed by the broker (as far as is known).
    bool Open() const;
    const AmqpResult& Failure() const { return failure_; }
    // The failure, or that there is no connection.
    AmqpResult WhyNotOpen() const;
    // The first failure is the one kept; none after a close was asked for.
    void FailWith(int32_t reason, const std::string& fault);

    // A message to send as soon as there is credit; the receiver awaits id.
    void Offer(std::string encoded, const std::string& id);
    bool OutcomeKnown() const { return outcomeKnown_; }
    const AmqpResult& Outcome() const { return outcome_; }
    // True when the offered message still waited for credit; it is not sent.
    bool Withdraw();

    // Awaits the message with this id; what came for it before is kept.
    void Await(const std::string& id);
    bool Arrived() const { return arrived_; }
    // Takes the awaited message's body, if it came; the id is no longer awaited.
    bool TakeArrived(std::string& body);
    // Messages dropped since the last call.
    int TakeDropped();

    // False when there is no connection to close.
    bool RequestClose();
    bool TransportClosed() const { return transportClosed_; }

  private:
    void Wake();
    void TrySend();
    void OnIncoming(pn_delivery_t* delivery);
    void OnOutcome(pn_delivery_t* delivery);
    void Fail(pn_condition_t* condition, const char* otherwise);

    AmqpMessageCodec& decoder_;
    pn_connection_t* connection_ = nullptr;  // owned by the proactor once connecting
    pn_link_t* sender_ = nullptr;
    pn_link_t* receiver_ = nullptr;
    pn_delivery_t* lastSent_ = nullptr;

    AmqpStage stage_ = AmqpStage::Connect;
    bool senderAttached_ = false;
    bool receiverAttached_ = false;
    bool closeRequested_ = false;
    bool transportClosed_ = true;
    AmqpResult failure_;

    std::string encoded_;  // the message waiting for credit
    bool sendPending_ = false;
    uint64_t deliveryTag_ = 0;
    bool outcomeKnown_ = false;
    AmqpResult outcome_;

    std::string awaitedId_;
    bool arrived_ = false;
    std::string arrivedBody_;
    std::string incoming_;  // the bytes of a message still arriving in parts
    int dropped_ = 0;
};
