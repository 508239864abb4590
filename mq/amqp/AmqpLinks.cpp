/*
 * Turns Proton events into the state that the blocking calls wait on. An offered message is held
 * until a wake or a flow event finds credit for it, then leaves as one delivery whose disposition
 * becomes the outcome. Incoming deliveries are gathered piece by piece, decoded and compared with
 * the awaited id. The stage moves from Connect through Attach to Transfer, and the first failure
 * recorded ends the usable life of the connection until Reset. Event handling and the calls share
 * this state, so both need the worker's lock.
 */
#include "mq/amqp/AmqpLinks.h"

#include <proton/condition.h>
#include <proton/connection.h>
#include <proton/delivery.h>
#include <proton/disposition.h>
#include <proton/event.h>
#include <proton/link.h>
#include <proton/proactor.h>
#include <proton/session.h>
#include <proton/terminus.h>
#include <proton/transport.h>

#include "mq/MQI.h"
#include "mq/amqp/AmqpMessageCodec.h"

namespace {

std::string Text(const char* s) {
    return s ? std::string(s) : std::string();
}

}  // namespace

AmqpLinks::AmqpLinks(AmqpMessageCodec& decoder) : decoder_(decoder) {}

void AmqpLinks::Attach(pn_connection_t* connection, pn_link_t* sender, pn_link_t* receiver) {
    connection_ = connection;
    sender_ = sender;
    receiver_ = receiver;
    transportClosed_ = false;
    // Granted before connecting, so a message can be delivered as soon as the link is attached.
    pn_link_flow(receiver_, kCredit);
}

// The delivery tag counter stays as well, so tags keep rising across connections.
void AmqpLinks::Reset() {
    connection_ = nullptr;
    sender_ = nullptr;
    receiver_ = nullptr;
    lastSent_ = nullptr;
    stage_ = AmqpStage::Connect;
    senderAttached_ = false;
    receiverAttached_ = false;
    closeRequested_ = false;
    transportClosed_ = true;
    failure_ = AmqpResult{};
    encoded_.clear();
    sendPending_ = false;
    outcomeKnown_ = false;
    outcome_ = AmqpResult{};
    awaitedId_.clear();
    arrived_ = false;
    arrivedBody_.clear();
    incoming_.clear();
}

void AmqpLinks::Wake() {
    // Once the transport has closed, the proactor frees the connection, so it must not be touched
    // any more.
    if (connection_ && !transportClosed_)
        pn_connection_wake(connection_);
}

bool AmqpLinks::Open() const {
    return connection_ && !transportClosed_ && !closeRequested_ && failure_.ok() &&
           stage_ == AmqpStage::Transfer;
}

AmqpResult AmqpLinks::WhyNotOpen() const {
    return failure_.ok() ? AmqpResult{mqc::MQRC_CONNECTION_BROKEN, "Not connected to the broker"}
                         : failure_;
}

void AmqpLinks::FailWith(int32_t reason, const std::string& fault) {
    // One break can show up as several events, such as a detach with a reason followed by the
    // transport closing; keeping the first saves the cause. The events that a requested close
    // brings about are no failures.
    if (failure_.ok() && !closeRequested_)
        failure_ = AmqpResult{reason, fault};
}

void AmqpLinks::Fail(pn_condition_t* condition, const char* otherwise) {
    if (condition && pn_condition_is_set(condition)) {
        const std::string name = Text(pn_condition_get_name(condition));
        const std::string description = Text(pn_condition_get_description(condition));
        // A condition named "amqp:not-found" with the description "no queue" gives
        // "amqp:not-found: no queue".
        FailWith(AmqpConditionReason(name, description, stage_),
                 description.empty() ? name : name + ": " + description);
    } else {
        FailWith(AmqpConditionReason("", "", stage_), otherwise);
    }
}

void AmqpLinks::Offer(std::string encoded, const std::string& id) {
    encoded_ = std::move(encoded);
    // The id is awaited before the message leaves, so a copy that returns ahead of the broker's
    // outcome is still recognised.
    awaitedId_ = id;
    arrived_ = false;
    arrivedBody_.clear();
    outcomeKnown_ = false;
    outcome_ = AmqpResult{};
    sendPending_ = true;
    Wake();  // the thread sends it as soon as there is credit
}

bool AmqpLinks::Withdraw() {
    // TrySend clears the flag under the same lock, so a message is either withdrawn here or sent,
    // not both.
    if (!sendPending_)
        return false;
    sendPending_ = false;
    encoded_.clear();
    return true;
}

void AmqpLinks::Await(const std::string& id) {
    // Offer has usually set the same id already; clearing here would lose a message that came back
    // in the meantime.
    if (id == awaitedId_)
        return;
    awaitedId_ = id;
    arrived_ = false;
    arrivedBody_.clear();
}

bool AmqpLinks::TakeArrived(std::string& body) {
    if (!arrived_)
        return false;
    body.swap(arrivedBody_);
    arrivedBody_.clear();
    arrived_ = false;
    // An empty id matches nothing, so a second message with the same id is dropped unless it is
    // awaited anew.
    awaitedId_.clear();
    return true;
}

int AmqpLinks::TakeDropped() {
    const int n = dropped_;
    dropped_ = 0;
    return n;
}

bool AmqpLinks::RequestClose() {
    if (!connection_ || transportClosed_)
        return false;
    closeRequested_ = true;
    Wake();
    return true;
}

void AmqpLinks::OnWake() {
    // A close takes precedence over a message still waiting to be sent.
    if (closeRequested_ && connection_)
        pn_connection_close(connection_);
    else
        TrySend();
}

void AmqpLinks::Handle(pn_event_t* event) {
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
            // The links may be answered in either order; the second one completes the step to
            // Transfer, and Open stays false until then.
            if (Attached() && stage_ == AmqpStage::Attach)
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
                // Closes this end too, which completes the detach handshake.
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
            // An orderly end comes through here as well; FailWith ignores it if a cause is already
            // kept or the close was requested.
            Fail(pn_transport_condition(pn_event_transport(event)),
                 "The connection to the broker was closed");
            // The proactor frees the connection with this batch.
            transportClosed_ = true;
            // Cleared so that a later wake, send or close finds no freed object.
            connection_ = nullptr;
            sender_ = nullptr;
            receiver_ = nullptr;
            lastSent_ = nullptr;
            break;
        case PN_CONNECTION_WAKE:
            OnWake();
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

void AmqpLinks::TrySend() {
    // Called for wakes and flow events alike, so it must do nothing when no message waits or the
    // link is not attached.
    if (!sendPending_ || !sender_ || !senderAttached_)
        return;
    // Zero means the broker set no limit. The check precedes the credit test so that an oversized
    // message fails without waiting for credit, and it counts the encoded bytes, not just the
    // body.
    const uint64_t limit = pn_link_remote_max_message_size(sender_);
    if (limit > 0 && encoded_.size() > limit) {
        sendPending_ = false;
        outcomeKnown_ = true;
        outcome_ = AmqpResult{mqc::MQRC_MSG_TOO_BIG_FOR_Q,
                              "The message of " + std::to_string(encoded_.size()) +
                                  " bytes exceeds the broker's limit of " + std::to_string(limit) +
                                  " bytes for the sender address"};
        encoded_.clear();
        return;
    }
    // The message stays pending, and the next flow event for the sender tries again.
    if (pn_link_credit(sender_) <= 0)
        return;
    // Tags must differ among a link's unsettled deliveries; the counter's eight bytes serve as the
    // tag.
    ++deliveryTag_;
    pn_delivery_t* delivery = pn_delivery(
        sender_, pn_dtag(reinterpret_cast<const char*>(&deliveryTag_), sizeof deliveryTag_));
    pn_link_send(sender_, encoded_.data(), encoded_.size());
    pn_link_advance(sender_);
    lastSent_ = delivery;
    sendPending_ = false;
    encoded_.clear();
}

void AmqpLinks::OnOutcome(pn_delivery_t* delivery) {
    const uint64_t state = pn_delivery_remote_state(delivery);
    if (state == 0 && !pn_delivery_settled(delivery))
        return;  // no outcome yet
    // Only the latest message sent decides the outcome; other deliveries are just settled.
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
            outcome_ = AmqpResult{AmqpOutcomeReason(name), fault};
        } else if (state == PN_RELEASED || state == PN_MODIFIED) {
            outcome_ =
                AmqpResult{AmqpOutcomeReason(""), "The broker released the message unprocessed"};
        } else {
            outcome_ = AmqpResult{};  // accepted, or settled by the broker without an outcome
        }
    }
    pn_delivery_settle(delivery);
}

void AmqpLinks::OnIncoming(pn_delivery_t* delivery) {
    // The sender gave up midway, so the parts gathered so far belong to no message.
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
        // Trims to what was really read: with 100 bytes held and 50 pending, an error leaves 100.
        incoming_.resize(had + static_cast<size_t>(got > 0 ? got : 0));
    }
    // The parts stay in incoming_ until the last one; deliveries on one link do not interleave, so
    // a single buffer is enough.
    if (pn_delivery_partial(delivery))
        return;
    // Moves on to the next delivery, using up one credit.
    pn_link_advance(receiver_);

    std::string body;
    // Decoding is skipped when no id is awaited or its message is already here, so a duplicate
    // cannot overwrite the kept body.
    const bool matched =
        !awaitedId_.empty() && !arrived_ && decoder_.Match(incoming_, awaitedId_, body);
    incoming_.clear();
    if (matched) {
        arrivedBody_.swap(body);
        arrived_ = true;
    } else {
        ++dropped_;
    }
    // Unwanted messages are accepted as well; otherwise the broker could deliver them again.
    pn_delivery_update(delivery, PN_ACCEPTED);
    pn_delivery_settle(delivery);
    const int credit = pn_link_credit(receiver_);
    // Topped up in batches: from 10, five messages leave 5 and nothing is granted; the sixth
    // leaves 4, and 6 more bring it back to 10.
    if (credit < kCredit / 2)
        pn_link_flow(receiver_, kCredit - credit);
}
