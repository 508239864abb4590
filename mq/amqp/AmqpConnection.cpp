#include "mq/amqp/AmqpConnection.h"

#include <atomic>
#include <cstdio>
#include <proton/condition.h>
#include <proton/connection.h>
#include <proton/delivery.h>
#include <proton/disposition.h>
#include <proton/event.h>
#include <proton/link.h>
#include <proton/message.h>
#include <proton/proactor.h>
#include <proton/sasl.h>
#include <proton/session.h>
#include <proton/ssl.h>
#include <proton/terminus.h>
#include <proton/transport.h>
#include <random>
#include <unistd.h>

#include "mq/MQI.h"

namespace {

std::string Text(const char* s) {
    return s ? std::string(s) : std::string();
}

std::string Seconds(AmqpConnection::Clock::duration d) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    return std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100) + " s";
}

// The bytes of a message-id or body value that Proton decoded.
bool BytesOf(pn_data_t* data, std::string& out) {
    switch (pn_data_type(data)) {
        case PN_BINARY: {
            const pn_bytes_t b = pn_data_get_binary(data);
            out.assign(b.start, b.size);
            return true;
        }
        case PN_STRING: {
            const pn_bytes_t b = pn_data_get_string(data);
            out.assign(b.start, b.size);
            return true;
        }
        default:
            return false;
    }
}

// Names this end of the connection to the broker (it shows in its logs).
std::string ContainerId() {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    char id[64];
    std::snprintf(id, sizeof id, "kavelin-%ld-%u-%08x", static_cast<long>(::getpid()),
                  counter.fetch_add(1), random());
    return id;
}

// Brokers that serve queues and topics under one kind of address (IBM MQ's
// AMQP channels take an address without it for a topic) learn from this
// capability that the address names a queue.
void AskForAQueue(pn_terminus_t* terminus) {
    pn_data_t* capabilities = pn_terminus_capabilities(terminus);
    pn_data_put_array(capabilities, false, PN_SYMBOL);
    pn_data_enter(capabilities);
    pn_data_put_symbol(capabilities, pn_bytes(5, "queue"));
    pn_data_exit(capabilities);
}

}  // namespace

AmqpConnection::AmqpConnection() = default;

AmqpConnection::~AmqpConnection() {
    Close();
    if (outgoing_)
        pn_message_free(outgoing_);
    if (decoded_)
        pn_message_free(decoded_);
}

void AmqpConnection::Run() {
    for (;;) {
        pn_event_batch_t* batch = pn_proactor_wait(proactor_);
        bool interrupted = false;
        {
            std::lock_guard lock(mutex_);
            while (pn_event_t* event = pn_event_batch_next(batch)) {
                interrupted = interrupted || pn_event_type(event) == PN_PROACTOR_INTERRUPT;
                Handle(event);
            }
        }
        // The waiting call learns of an arrival before the batch's output
        // (the acceptance of what arrived) is written.
        changed_.notify_all();
        pn_proactor_done(proactor_, batch);
        if (interrupted)
            return;
    }
}

// Ends the thread and frees the proactor, and with it any connection, without
// a word to the broker.
void AmqpConnection::Stop() {
    if (thread_.joinable()) {
        pn_proactor_interrupt(proactor_);
        thread_.join();
    }
    if (proactor_)
        pn_proactor_free(proactor_);
    proactor_ = nullptr;
    if (sslDomain_)
        pn_ssl_domain_free(sslDomain_);
    sslDomain_ = nullptr;

    std::lock_guard lock(mutex_);
    connection_ = nullptr;
    sender_ = nullptr;
    receiver_ = nullptr;
    lastSent_ = nullptr;
    stage_ = AmqpStage::Connect;
    senderAttached_ = false;
    receiverAttached_ = false;
    closeRequested_ = false;
    transportClosed_ = true;
    failure_ = Result{};
    encoded_.clear();
    sendPending_ = false;
    outcomeKnown_ = false;
    outcome_ = Result{};
    awaitedId_.clear();
    arrived_ = false;
    arrivedBody_.clear();
    incoming_.clear();
}

void AmqpConnection::Wake() {
    if (connection_ && !transportClosed_)
        pn_connection_wake(connection_);
}

bool AmqpConnection::OpenLocked() const {
    return connection_ && !transportClosed_ && !closeRequested_ && failure_.ok() &&
           stage_ == AmqpStage::Transfer;
}

bool AmqpConnection::IsOpen() const {
    std::lock_guard lock(mutex_);
    return OpenLocked();
}

AmqpConnection::Result AmqpConnection::Failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

AmqpConnection::Result AmqpConnection::Open(const Endpoint& e, Clock::time_point deadline) {
    Stop();
    const Clock::time_point start = Clock::now();
    proactor_ = pn_proactor();
    if (!outgoing_)
        outgoing_ = pn_message();
    if (!decoded_)
        decoded_ = pn_message();
    if (!proactor_ || !outgoing_ || !decoded_) {
        Stop();
        return Result{mqc::MQRC_ENVIRONMENT_ERROR, "Qpid Proton could not be set up"};
    }

    pn_transport_t* transport = pn_transport();
    pn_sasl_t* sasl = pn_sasl(transport);
    if (e.user.empty()) {
        pn_sasl_allowed_mechs(sasl, "ANONYMOUS");
    } else {
        pn_sasl_allowed_mechs(sasl, "PLAIN");
        // The URL's scheme chose an unencrypted link; PLAIN is what the
        // broker checks its users with there.
        pn_sasl_set_allow_insecure_mechs(sasl, !e.tls);
    }
    if (e.tls) {
        // A client domain trusts the system's CA store and checks the host
        // name against the certificate.
        sslDomain_ = pn_ssl_domain(PN_SSL_MODE_CLIENT);
        pn_ssl_t* ssl = sslDomain_ ? pn_ssl(transport) : nullptr;
        if (!ssl || pn_ssl_init(ssl, sslDomain_, nullptr) != 0 ||
            pn_ssl_set_peer_hostname(ssl, e.host.c_str()) != 0) {
            pn_transport_free(transport);
            Stop();
            return Result{mqc::MQRC_ENVIRONMENT_ERROR, "TLS could not be set up (OpenSSL)"};
        }
    }

    pn_connection_t* connection = pn_connection();
    pn_connection_set_container(connection, ContainerId().c_str());
    pn_connection_set_hostname(connection, e.openHostname.c_str());
    if (!e.user.empty()) {
        pn_connection_set_user(connection, e.user.c_str());
        pn_connection_set_password(connection, e.password.c_str());
    }
    pn_connection_open(connection);
    pn_session_t* session = pn_session(connection);
    pn_session_open(session);
    pn_link_t* sender = pn_sender(session, "kavelin-put");
    pn_terminus_set_address(pn_link_target(sender), e.senderAddress.c_str());
    AskForAQueue(pn_link_target(sender));
    pn_link_set_snd_settle_mode(sender, PN_SND_UNSETTLED);
    pn_link_open(sender);
    pn_link_t* receiver = pn_receiver(session, "kavelin-get");
    pn_terminus_set_address(pn_link_source(receiver), e.receiverAddress.c_str());
    AskForAQueue(pn_link_source(receiver));
    pn_link_set_rcv_settle_mode(receiver, PN_RCV_FIRST);
    pn_link_open(receiver);
    pn_link_flow(receiver, kCredit);

    std::unique_lock lock(mutex_);
    connection_ = connection;
    sender_ = sender;
    receiver_ = receiver;
    transportClosed_ = false;
    // Everything above goes out in one go once the transport is up.
    char address[PN_MAX_ADDR];
    pn_proactor_addr(address, sizeof address, e.host.c_str(), e.port.c_str());
    pn_proactor_connect2(proactor_, connection, transport, address);
    thread_ = std::thread(&AmqpConnection::Run, this);

    changed_.wait_until(lock, deadline, [this] {
        return !failure_.ok() || (senderAttached_ && receiverAttached_);
    });
    if (failure_.ok() && senderAttached_ && receiverAttached_)
        return Result{};
    Result result = failure_;
    if (result.ok()) {
        result.reason = mqc::MQRC_Q_MGR_NOT_AVAILABLE;
        result.fault = stage_ == AmqpStage::Connect
                           ? "No connection to the broker within " + Seconds(Clock::now() - start)
                           : "The broker attached no link to the addresses within " +
                                 Seconds(Clock::now() - start);
    }
    lock.unlock();
    Stop();
    return result;
}

AmqpConnection::Result AmqpConnection::Send(const std::string& id, const std::string& body,
                                            bool durable, uint32_t ttlMs,
                                            Clock::time_point deadline) {
    const Clock::time_point start = Clock::now();
    pn_message_clear(outgoing_);
    pn_atom_t messageId{};
    messageId.type = PN_STRING;
    messageId.u.as_bytes = pn_bytes(id.size(), id.data());
    pn_message_set_id(outgoing_, messageId);
    pn_message_set_durable(outgoing_, durable);
    if (ttlMs > 0)
        pn_message_set_ttl(outgoing_, ttlMs);
    pn_message_set_inferred(outgoing_, true);  // a binary body goes as a data section
    pn_data_put_binary(pn_message_body(outgoing_), pn_bytes(body.size(), body.data()));
    std::string encoded(body.size() + id.size() + 256, '\0');
    for (;;) {
        size_t size = encoded.size();
        const int rc = pn_message_encode(outgoing_, encoded.data(), &size);
        if (rc == 0) {
            encoded.resize(size);
            break;
        }
        if (rc != PN_OVERFLOW)
            return Result{mqc::MQRC_ENVIRONMENT_ERROR,
                          "The message could not be encoded: " +
                              Text(pn_error_text(pn_message_error(outgoing_)))};
        encoded.resize(encoded.size() * 2);
    }

    std::unique_lock lock(mutex_);
    if (!OpenLocked())
        return failure_.ok() ? Result{mqc::MQRC_CONNECTION_BROKEN, "Not connected to the broker"}
                             : failure_;
    encoded_ = std::move(encoded);
    awaitedId_ = id;
    arrived_ = false;
    arrivedBody_.clear();
    outcomeKnown_ = false;
    outcome_ = Result{};
    sendPending_ = true;
    Wake();  // the thread sends it as soon as there is credit
    changed_.wait_until(lock, deadline, [this] { return !failure_.ok() || outcomeKnown_; });
    if (outcomeKnown_)
        return outcome_;
    if (!failure_.ok())
        return failure_;
    if (sendPending_) {
        sendPending_ = false;
        encoded_.clear();
        return Result{mqc::MQRC_PUT_INHIBITED,
                      "The broker gave no credit to send within " + Seconds(Clock::now() - start)};
    }
    // Sent, and never answered: the connection is taken as lost.
    FailWith(mqc::MQRC_CONNECTION_BROKEN, "No answer from the broker to the sent message within " +
                                              Seconds(Clock::now() - start));
    return failure_;
}

AmqpConnection::Result AmqpConnection::Receive(const std::string& id, std::string& body,
                                               Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    if (id != awaitedId_) {
        awaitedId_ = id;
        arrived_ = false;
        arrivedBody_.clear();
    }
    if (!arrived_) {
        if (!OpenLocked())
            return failure_.ok()
                       ? Result{mqc::MQRC_CONNECTION_BROKEN, "Not connected to the broker"}
                       : failure_;
        changed_.wait_until(lock, deadline, [this] { return !failure_.ok() || arrived_; });
    }
    if (arrived_) {
        body.swap(arrivedBody_);
        arrivedBody_.clear();
        arrived_ = false;
        awaitedId_.clear();
        return Result{};
    }
    if (!failure_.ok())
        return failure_;
    return Result{mqc::MQRC_NO_MSG_AVAILABLE, std::string()};
}

int AmqpConnection::TakeDropped() {
    std::lock_guard lock(mutex_);
    const int n = dropped_;
    dropped_ = 0;
    return n;
}

void AmqpConnection::Close() {
    {
        std::unique_lock lock(mutex_);
        if (connection_ && !transportClosed_ && thread_.joinable()) {
            closeRequested_ = true;
            Wake();
            changed_.wait_until(lock, Clock::now() + std::chrono::seconds(1),
                                [this] { return transportClosed_; });
        }
    }
    Stop();
}

void AmqpConnection::FailWith(int32_t reason, const std::string& fault) {
    if (failure_.ok() && !closeRequested_)
        failure_ = Result{reason, fault};
}

void AmqpConnection::Fail(pn_condition_t* condition, const char* otherwise) {
    if (condition && pn_condition_is_set(condition)) {
        const std::string name = Text(pn_condition_get_name(condition));
        const std::string description = Text(pn_condition_get_description(condition));
        FailWith(AmqpConditionReason(name, description, stage_),
                 description.empty() ? name : name + ": " + description);
    } else {
        FailWith(AmqpConditionReason("", "", stage_), otherwise);
    }
}

void AmqpConnection::Handle(pn_event_t* event) {
    switch (pn_event_type(event)) {
        case PN_CONNECTION_REMOTE_OPEN:
            if (stage_ == AmqpStage::Connect)
                stage_ = AmqpStage::Attach;
            break;
        case PN_LINK_REMOTE_OPEN: {
            // A broker that refuses an address answers the attach with no
            // terminus and then detaches with the reason.
            pn_link_t* link = pn_event_link(event);
            if (link == sender_ &&
                pn_terminus_get_type(pn_link_remote_target(link)) != PN_UNSPECIFIED)
                senderAttached_ = true;
            if (link == receiver_ &&
                pn_terminus_get_type(pn_link_remote_source(link)) != PN_UNSPECIFIED)
                receiverAttached_ = true;
            if (senderAttached_ && receiverAttached_ && stage_ == AmqpStage::Attach)
                stage_ = AmqpStage::Transfer;
            break;
        }
        case PN_LINK_FLOW:
            if (pn_event_link(event) == sender_)
                TrySend();
            break;
        case PN_LINK_REMOTE_DETACH:
        case PN_LINK_REMOTE_CLOSE: {
            pn_link_t* link = pn_event_link(event);
            if (link == sender_ || link == receiver_) {
                Fail(pn_link_remote_condition(link),
                     link == sender_ ? "The broker detached the link to the sender address"
                                     : "The broker detached the link to the receiver address");
                pn_link_close(link);
            }
            break;
        }
        case PN_SESSION_REMOTE_CLOSE:
            Fail(pn_session_remote_condition(pn_event_session(event)),
                 "The broker ended the session");
            pn_session_close(pn_event_session(event));
            break;
        case PN_CONNECTION_REMOTE_CLOSE:
            Fail(pn_connection_remote_condition(pn_event_connection(event)),
                 "The broker closed the connection");
            pn_connection_close(pn_event_connection(event));
            break;
        case PN_TRANSPORT_ERROR:
            Fail(pn_transport_condition(pn_event_transport(event)),
                 "The connection to the broker failed");
            break;
        case PN_TRANSPORT_CLOSED:
            Fail(pn_transport_condition(pn_event_transport(event)),
                 "The connection to the broker was closed");
            // The proactor frees the connection with this batch.
            transportClosed_ = true;
            connection_ = nullptr;
            sender_ = nullptr;
            receiver_ = nullptr;
            lastSent_ = nullptr;
            break;
        case PN_CONNECTION_WAKE:
            if (closeRequested_ && connection_)
                pn_connection_close(connection_);
            else
                TrySend();
            break;
        case PN_DELIVERY: {
            pn_delivery_t* delivery = pn_event_delivery(event);
            pn_link_t* link = pn_delivery_link(delivery);
            if (link == receiver_)
                OnIncoming(delivery);
            else if (link == sender_)
                OnOutcome(delivery);
            break;
        }
        default:
            break;
    }
}

void AmqpConnection::TrySend() {
    if (!sendPending_ || !sender_ || !senderAttached_)
        return;
    const uint64_t limit = pn_link_remote_max_message_size(sender_);
    if (limit > 0 && encoded_.size() > limit) {
        sendPending_ = false;
        outcomeKnown_ = true;
        outcome_ = Result{mqc::MQRC_MSG_TOO_BIG_FOR_Q,
                          "The message of " + std::to_string(encoded_.size()) +
                              " bytes exceeds the broker's limit of " + std::to_string(limit) +
                              " bytes for the sender address"};
        encoded_.clear();
        return;
    }
    if (pn_link_credit(sender_) <= 0)
        return;
    ++deliveryTag_;
    pn_delivery_t* delivery = pn_delivery(
        sender_, pn_dtag(reinterpret_cast<const char*>(&deliveryTag_), sizeof deliveryTag_));
    pn_link_send(sender_, encoded_.data(), encoded_.size());
    pn_link_advance(sender_);
    lastSent_ = delivery;
    sendPending_ = false;
    encoded_.clear();
}

void AmqpConnection::OnOutcome(pn_delivery_t* delivery) {
    const uint64_t state = pn_delivery_remote_state(delivery);
    if (state == 0 && !pn_delivery_settled(delivery))
        return;  // no outcome yet
    if (delivery == lastSent_) {
        outcomeKnown_ = true;
        lastSent_ = nullptr;
        if (state == PN_REJECTED) {
            pn_condition_t* c = pn_disposition_condition(pn_delivery_remote(delivery));
            const std::string name =
                c && pn_condition_is_set(c) ? Text(pn_condition_get_name(c)) : "";
            const std::string description =
                c && pn_condition_is_set(c) ? Text(pn_condition_get_description(c)) : "";
            std::string fault = "The broker rejected the message";
            if (!name.empty())
                fault += ": " + name + (description.empty() ? "" : ": " + description);
            outcome_ = Result{AmqpOutcomeReason(name), fault};
        } else if (state == PN_RELEASED || state == PN_MODIFIED) {
            outcome_ = Result{AmqpOutcomeReason(""), "The broker released the message unprocessed"};
        } else {
            outcome_ = Result{};  // accepted, or settled by the broker without an outcome
        }
    }
    pn_delivery_settle(delivery);
}

void AmqpConnection::OnIncoming(pn_delivery_t* delivery) {
    if (pn_delivery_aborted(delivery)) {
        incoming_.clear();
        pn_delivery_settle(delivery);
        return;
    }
    if (!pn_delivery_readable(delivery))
        return;
    // Parts of a large message are taken as they come, so the session window
    // never fills up with them.
    const size_t pending = pn_delivery_pending(delivery);
    if (pending > 0) {
        const size_t had = incoming_.size();
        incoming_.resize(had + pending);
        const ssize_t got = pn_link_recv(receiver_, incoming_.data() + had, pending);
        incoming_.resize(had + static_cast<size_t>(got > 0 ? got : 0));
    }
    if (pn_delivery_partial(delivery))
        return;
    pn_link_advance(receiver_);

    bool matched = false;
    std::string body;
    if (pn_message_decode(decoded_, incoming_.data(), incoming_.size()) == 0) {
        const pn_atom_t id = pn_message_get_id(decoded_);
        const bool textual = id.type == PN_STRING || id.type == PN_BINARY || id.type == PN_SYMBOL;
        if (!awaitedId_.empty() && !arrived_ && textual &&
            std::string(id.u.as_bytes.start, id.u.as_bytes.size) == awaitedId_) {
            pn_data_t* content = pn_message_body(decoded_);
            pn_data_rewind(content);
            matched = pn_data_next(content) && BytesOf(content, body);
        }
    }
    incoming_.clear();
    if (matched) {
        arrivedBody_.swap(body);
        arrived_ = true;
    } else {
        ++dropped_;
    }
    pn_delivery_update(delivery, PN_ACCEPTED);
    pn_delivery_settle(delivery);
    const int credit = pn_link_credit(receiver_);
    if (credit < kCredit / 2)
        pn_link_flow(receiver_, kCredit - credit);
}
