/*
 * Converts between an id with a byte body and an encoded AMQP message. Both directions work
 * through the one Proton message held by the object, so a call overwrites what the last one left,
 * and an instance must not be used from two threads at once. Results are copied into the caller's
 * strings.
 */
#include "mq/amqp/AmqpMessageCodec.h"

#include <proton/message.h>

#include "mq/MQI.h"

namespace {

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

}  // namespace

AmqpMessageCodec::AmqpMessageCodec() : message_(pn_message()) {}

AmqpMessageCodec::~AmqpMessageCodec() {
    if (message_)
        pn_message_free(message_);
}

AmqpResult AmqpMessageCodec::Encode(const std::string& id, const std::string& body, bool durable,
                                    uint32_t ttlMs, std::string& encoded) {
    // Needed because the ttl is set only when above zero; without clearing, the last message's
    // would carry over.
    pn_message_clear(message_);
    pn_atom_t messageId{};
    messageId.type = PN_STRING;
    messageId.u.as_bytes = pn_bytes(id.size(), id.data());
    pn_message_set_id(message_, messageId);
    pn_message_set_durable(message_, durable);
    if (ttlMs > 0)
        pn_message_set_ttl(message_, ttlMs);
    pn_message_set_inferred(message_, true);  // a binary body goes as a data section
    pn_data_put_binary(pn_message_body(message_), pn_bytes(body.size(), body.data()));
    // A first guess with room for the headers: a body of 1000 bytes and an id of 24 start at 1280,
    // and an overflow doubles that to 2560.
    encoded.assign(body.size() + id.size() + 256, '\0');
    for (;;) {
        // Encoding overwrites size with the length used, so it is set from the buffer's full size
        // in each round.
        size_t size = encoded.size();
        const int rc = pn_message_encode(message_, encoded.data(), &size);
        if (rc == 0) {
            encoded.resize(size);
            return AmqpResult{};
        }
        if (rc != PN_OVERFLOW) {
            const char* why = pn_error_text(pn_message_error(message_));
            encoded.clear();
            return AmqpResult{mqc::MQRC_ENVIRONMENT_ERROR,
                              "The message could not be encoded: " + std::string(why ? why : "")};
        }
        encoded.resize(encoded.size() * 2);
    }
}

bool AmqpMessageCodec::Match(const std::string& encoded, const std::string& id, std::string& body) {
    // A delivery of no bytes is no message, and Proton's decoder asserts on
    // empty input.
    if (encoded.empty() || pn_message_decode(message_, encoded.data(), encoded.size()) != 0)
        return false;
    const pn_atom_t got = pn_message_get_id(message_);
    // The id may come back as string, binary or symbol; numeric and UUID ids match nothing.
    const bool textual = got.type == PN_STRING || got.type == PN_BINARY || got.type == PN_SYMBOL;
    if (!textual || std::string(got.u.as_bytes.start, got.u.as_bytes.size) != id)
        return false;
    pn_data_t* content = pn_message_body(message_);
    // Rewinding puts the cursor before the first value. An empty body, or one that is neither
    // binary nor string, is no match even when the id fits.
    pn_data_rewind(content);
    return pn_data_next(content) && BytesOf(content, body);
}
