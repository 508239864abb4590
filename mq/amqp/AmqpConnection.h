#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "mq/amqp/AmqpConnectionSetup.h"
#include "mq/amqp/AmqpLinks.h"
#include "mq/amqp/AmqpMessageCodec.h"
#include "mq/amqp/AmqpResult.h"
#include "mq/amqp/ProtonWorker.h"

// One AMQP 1.0 connection to a broker with a sender link and a receiver
// link. The worker thread runs Proton's proactor for the connection's whole
// life; the calls hand it their work and wait, up to a deadline, for what
// they need. Failures come back as MQ reason codes with a text.
class AmqpConnection {
  public:
    using Clock = ProtonWorker::Clock;
    using Endpoint = AmqpEndpoint;
    using Result = AmqpResult;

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
    void Stop();

    AmqpMessageCodec encoder_;  // used by the calls only
    AmqpMessageCodec decoder_;  // used by the worker thread only
    AmqpLinks links_;           // guarded by the worker's lock
    AmqpConnectionSetup setup_;
    ProtonWorker worker_;
};
