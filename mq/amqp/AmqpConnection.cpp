/*
 * Blocking calls laid over an event-driven AMQP connection. Open, Send and Receive leave their
 * work in the shared link state and wait until events handled on the worker thread change that
 * state or the deadline passes. Open has to succeed before a message can be sent, and Send makes
 * its id the awaited one, so a following Receive with the same id may find its message already
 * there. An outcome or message that has come in is returned ahead of a later connection failure.
 */
#include "mq/amqp/AmqpConnection.h"

#include "mq/MQI.h"

namespace {

// Cuts to tenths instead of rounding: 1290 ms gives "1.2 s".
std::string Seconds(AmqpConnection::Clock::duration d) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    return std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100) + " s";
}

}  // namespace

AmqpConnection::AmqpConnection()
    : links_(decoder_), worker_([this](pn_event_t* event) { links_.Handle(event); }) {}

AmqpConnection::~AmqpConnection() {
    Close();
}

void AmqpConnection::Stop() {
    // The worker goes first because the TLS domain may be freed only once the transport using it
    // is gone. The link state is reset last, which also clears the stored failure.
    worker_.Stop();
    setup_.Release();
    const auto lock = worker_.Lock();
    links_.Reset();
}

bool AmqpConnection::IsOpen() const {
    const auto lock = worker_.Lock();
    return links_.Open();
}

AmqpConnection::Result AmqpConnection::Failure() const {
    const auto lock = worker_.Lock();
    return links_.Failure();
}

AmqpConnection::Result AmqpConnection::Open(const Endpoint& e, Clock::time_point deadline) {
    Stop();
    const Clock::time_point start = Clock::now();
    if (!worker_.Create() || !encoder_.Ready() || !decoder_.Ready()) {
        Stop();
        return Result{mqc::MQRC_ENVIRONMENT_ERROR, "Qpid Proton could not be set up"};
    }
    AmqpConnectionSetup::Parts parts;
    const Result built = setup_.Build(e, parts);
    if (!built.ok()) {
        Stop();
        return built;
    }

    auto lock = worker_.Lock();
    // The links are registered before connecting, and under the lock, so the first event already
    // finds the pointers it is compared with.
    links_.Attach(parts.connection, parts.sender, parts.receiver);
    worker_.Connect(parts.connection, parts.transport, e.host, e.port);
    worker_.WaitUntil(lock, deadline,
                      [this] { return !links_.Failure().ok() || links_.Attached(); });
    if (links_.Failure().ok() && links_.Attached())
        return Result{};
    // Copied now, since Stop resets the links and with them the failure.
    Result result = links_.Failure();
    if (result.ok()) {
        result.reason = mqc::MQRC_Q_MGR_NOT_AVAILABLE;
        result.fault = links_.Stage() == AmqpStage::Connect
                           ? "No connection to the broker within " + Seconds(Clock::now() - start)
                           : "The broker attached no link to the addresses within " +
                                 Seconds(Clock::now() - start);
    }
    // Stop takes this lock itself.
    lock.unlock();
    Stop();
    return result;
}

AmqpConnection::Result AmqpConnection::Send(const std::string& id, const std::string& body,
                                            bool durable, uint32_t ttlMs,
                                            Clock::time_point deadline) {
    const Clock::time_point start = Clock::now();
    std::string encoded;
    const Result made = encoder_.Encode(id, body, durable, ttlMs, encoded);
    if (!made.ok())
        return made;

    auto lock = worker_.Lock();
    if (!links_.Open())
        return links_.WhyNotOpen();
    links_.Offer(std::move(encoded), id);
    worker_.WaitUntil(lock, deadline,
                      [this] { return !links_.Failure().ok() || links_.OutcomeKnown(); });
    // Checked before the failure: a message the broker has answered keeps that answer even if the
    // connection broke right after.
    if (links_.OutcomeKnown())
        return links_.Outcome();
    if (!links_.Failure().ok())
        return links_.Failure();
    // Still waiting for credit, so nothing went out and the connection stays usable.
    if (links_.Withdraw())
        return Result{mqc::MQRC_PUT_INHIBITED,
                      "The broker gave no credit to send within " + Seconds(Clock::now() - start)};
    // Sent, and never answered: the connection is taken as lost.
    links_.FailWith(
        mqc::MQRC_CONNECTION_BROKEN,
        "No answer from the broker to the sent message within " + Seconds(Clock::now() - start));
    return links_.Failure();
}

AmqpConnection::Result AmqpConnection::Receive(const std::string& id, std::string& body,
                                               Clock::time_point deadline) {
    auto lock = worker_.Lock();
    links_.Await(id);
    // A message that arrived during Send is handed out even when the connection has been lost
    // since.
    if (!links_.Arrived()) {
        if (!links_.Open())
            return links_.WhyNotOpen();
        worker_.WaitUntil(lock, deadline,
                          [this] { return !links_.Failure().ok() || links_.Arrived(); });
    }
    if (links_.TakeArrived(body))
        return Result{};
    if (!links_.Failure().ok())
        return links_.Failure();
    return Result{mqc::MQRC_NO_MSG_AVAILABLE, std::string()};
}

int AmqpConnection::TakeDropped() {
    const auto lock = worker_.Lock();
    return links_.TakeDropped();
}

void AmqpConnection::Close() {
    {
        auto lock = worker_.Lock();
        // The wait ends early once the transport closes; Stop runs either way.
        if (worker_.Running() && links_.RequestClose())
            worker_.WaitUntil(lock, Clock::now() + std::chrono::seconds(1),
                              [this] { return links_.TransportClosed(); });
    }
    Stop();
}
