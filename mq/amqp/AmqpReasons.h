#pragma once

#include <cstdint>
#include <string_view>

// Where an AMQP session was when a peer or the transport reported an error.
enum class AmqpStage {
    Connect,   // TCP, TLS, SASL and the open frame
    Attach,    // a link to the sender or receiver address
    Transfer,  // an open connection, during a put or a get
};

// The MQ reason code that an AMQP error condition (amqp:not-found,
// proton:io, ...) with its description stands for, so that the program
// reports it like an MQI failure.
int32_t AmqpConditionReason(std::string_view condition, std::string_view description,
                            AmqpStage stage);

// The reason code of a sent message's outcome that is not "accepted":
// rejected (with its condition, possibly empty), released or modified.
int32_t AmqpOutcomeReason(std::string_view condition);
