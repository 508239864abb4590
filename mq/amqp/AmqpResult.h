#pragma once

#include <cstdint>
#include <string>

// How an AMQP step ended: an MQ reason code (0 when it went well) and what the
// broker or the transport said, which may be empty.
struct AmqpResult {
    int32_t reason = 0;
    std::string fault;
    bool ok() const { return reason == 0; }
};
