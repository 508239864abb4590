#pragma once

#include <cstdint>
#include <string>

#include "mq/amqp/AmqpResult.h"

struct pn_message_t;

// The bytes of a probe message and back: a string message-id, the body as
// one data section, durability and time to live going out; coming in, the
// body of the message with a given id from whatever a producer sent. One
// Proton message is kept for reuse, so an instance serves one thread.
class AmqpMessageCodec {
  public:
    AmqpMessageCodec();
    ~AmqpMessageCodec();
    AmqpMessageCodec(const AmqpMessageCodec&) = delete;
    AmqpMessageCodec& operator=(const AmqpMessageCodec&) = delete;

    // False when Proton could not make its message.
    bool Ready() const { return message_ != nullptr; }
    // ttlMs 0: the message never expires.
    AmqpResult Encode(const std::string& id, const std::string& body, bool durable, uint32_t ttlMs,
                      std::string& encoded);
    // True when the bytes are a message whose id (a string, binary or symbol)
    // is id and whose body is one binary or string value; body then holds it.
    bool Match(const std::string& encoded, const std::string& id, std::string& body);

  private:
    pn_message_t* message_ = nullptr;
};
