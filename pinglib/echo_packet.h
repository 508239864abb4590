#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

/* Request and reply buffers are this large; the requested size is clamped to it. */
#define ECHO_BUFFER_SIZE 51200
/* type, code, checksum, identifier, sequence and the 32-bit timestamp */
#define ECHO_HEADER_LENGTH 12
#define ECHO_MIN_HEADER_LENGTH 8
#define IP_HEADER_LENGTH 20
#define ICMP_TYPE_ECHO_REPLY 0
#define ICMP_TYPE_ECHO_REQUEST 8

/* Length of the ICMP message for a requested size that counts the 20-byte IP header. */
int32_t EchoMessageLength(int32_t requestedSize);

/* RFC 1071 over the bytes as they lie in memory; the result is stored the same way. */
uint16_t InternetChecksum(const uint8_t* data, size_t length);

/* Fills message[0..length) (length >= ECHO_HEADER_LENGTH) with an echo request. */
void BuildEchoRequest(uint8_t* message, int32_t length, uint16_t identifier, uint32_t timestamp);

/* True when message is the echo reply to the request built with identifier and timestamp. */
bool IsEchoReplyTo(const uint8_t* message, size_t length, uint16_t identifier, uint32_t timestamp);
