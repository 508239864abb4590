/*
 * Sizes, builds and recognises ICMP echo messages in plain byte buffers. EchoMessageLength gives
 * the length that BuildEchoRequest fills, and IsEchoReplyTo later compares the reply with the same
 * identifier and timestamp. Header fields are copied with memcpy, so a message may start at any
 * address.
 */
#include "pinglib/echo_packet.h"

#include <string.h>

#define ECHO_DATA_BYTE 69

int32_t EchoMessageLength(int32_t requestedSize) {
    /* 32 less the 20-byte IP header is exactly the 12-byte echo header, so smaller sizes, negative
       ones included, give 12; 51200 gives 51180. */
    if (requestedSize < 32) {
        return ECHO_HEADER_LENGTH;
    }
    if (requestedSize > ECHO_BUFFER_SIZE) {
        requestedSize = ECHO_BUFFER_SIZE;
    }
    return requestedSize - IP_HEADER_LENGTH;
}

uint16_t InternetChecksum(const uint8_t* data, size_t length) {
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 1 < length; i += 2) {
        uint16_t word;
        memcpy(&word, data + i, sizeof word);
        sum += word;
    }
    if (i < length) {
        sum += data[i];
    }
    /* The first fold can itself carry: 0xFFFFFFFF becomes 0x1FFFE, and the second fold brings the
       low half to 0xFFFF. */
    sum = (sum >> 16) + (sum & 0xffffu);
    sum += sum >> 16;
    return (uint16_t)~sum;
}

static void StoreU16(uint8_t* at, uint16_t value) {
    memcpy(at, &value, sizeof value);
}

static uint16_t LoadU16(const uint8_t* at) {
    uint16_t value;
    memcpy(&value, at, sizeof value);
    return value;
}

static uint32_t LoadU32(const uint8_t* at) {
    uint32_t value;
    memcpy(&value, at, sizeof value);
    return value;
}

void BuildEchoRequest(uint8_t* message, int32_t length, uint16_t identifier, uint32_t timestamp) {
    memset(message, 0, ECHO_HEADER_LENGTH);
    message[0] = ICMP_TYPE_ECHO_REQUEST;
    message[1] = 0;
    StoreU16(message + 4, identifier);
    StoreU16(message + 6, 0);
    memcpy(message + 8, &timestamp, sizeof timestamp);
    memset(message + ECHO_HEADER_LENGTH, ECHO_DATA_BYTE, (size_t)(length - ECHO_HEADER_LENGTH));
    /* Must come last: the sum covers the whole message, with its own field still zero from the
       memset. */
    StoreU16(message + 2, InternetChecksum(message, (size_t)length));
}

bool IsEchoReplyTo(const uint8_t* message, size_t length, uint16_t identifier, uint32_t timestamp) {
    /* The echoed timestamp tells this call's reply from a late one to an earlier call that
     * happened to use the same identifier. */
    return length >= ECHO_HEADER_LENGTH && message[0] == ICMP_TYPE_ECHO_REPLY &&
           LoadU16(message + 4) == identifier && LoadU16(message + 6) == 0 &&
           LoadU32(message + 8) == timestamp;
}
