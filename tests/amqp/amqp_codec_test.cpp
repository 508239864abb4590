// The probe's messages as bytes, without a broker: what goes out, and which of
// the messages another producer may leave on the receiver queue come back.
#include <cstring>
#include <gtest/gtest.h>
#include <proton/message.h>
#include <string>

#include "mq/amqp/AmqpMessageCodec.h"

namespace {

// Encodes a message made with Proton itself, as another client would.
std::string EncodedBy(pn_message_t* m) {
    std::string out(1024, '\0');
    for (;;) {
        size_t size = out.size();
        const int rc = pn_message_encode(m, out.data(), &size);
        if (rc == 0) {
            out.resize(size);
            return out;
        }
        EXPECT_EQ(rc, PN_OVERFLOW);
        out.resize(out.size() * 2);
    }
}

TEST(AmqpMessageCodec, WhatGoesOutHasAStringIdADataSectionAndTheAskedDurabilityAndLife) {
    // Bytes a text codec would cut short or change.
    const std::string body = std::string("a\0b\xff\r\n", 6) + std::string(200000, 'x');
    const struct {
        bool durable;
        uint32_t ttlMs;
    } cases[] = {{true, 0}, {false, 1500}, {true, 4294967295u}};
    AmqpMessageCodec codec;
    ASSERT_TRUE(codec.Ready());
    for (const auto& c : cases) {
        std::string encoded;
        ASSERT_TRUE(codec.Encode("kavelin-1", body, c.durable, c.ttlMs, encoded).ok());

        pn_message_t* m = pn_message();
        ASSERT_EQ(pn_message_decode(m, encoded.data(), encoded.size()), 0);
        const pn_atom_t id = pn_message_get_id(m);
        EXPECT_EQ(id.type, PN_STRING);
        EXPECT_EQ(std::string(id.u.as_bytes.start, id.u.as_bytes.size), "kavelin-1");
        EXPECT_EQ(pn_message_is_durable(m), c.durable);
        EXPECT_EQ(pn_message_get_ttl(m), c.ttlMs);
        EXPECT_TRUE(pn_message_is_inferred(m)) << "a data section, not an amqp-value";
        pn_data_t* content = pn_message_body(m);
        pn_data_rewind(content);
        ASSERT_TRUE(pn_data_next(content));
        ASSERT_EQ(pn_data_type(content), PN_BINARY);
        const pn_bytes_t sent = pn_data_get_binary(content);
        EXPECT_EQ(std::string(sent.start, sent.size), body);
        pn_message_free(m);

        std::string back;
        EXPECT_TRUE(codec.Match(encoded, "kavelin-1", back));
        EXPECT_EQ(back, body);
        EXPECT_FALSE(codec.Match(encoded, "kavelin-2", back));
    }
}

TEST(AmqpMessageCodec, OnlyTheAwaitedIdWithABodyOfBytesOrTextIsTakenBack) {
    enum class Body { Data, Text, Number, None };
    const struct {
        const char* what;
        pn_type_t idType;
        const char* id;
        Body body;
        bool taken;
    } cases[] = {
        {"string id, data section", PN_STRING, "k-1", Body::Data, true},
        {"binary id, text value", PN_BINARY, "k-1", Body::Text, true},
        {"another id", PN_STRING, "k-2", Body::Data, false},
        {"an id that only starts alike", PN_STRING, "k-10", Body::Data, false},
        {"numeric id", PN_ULONG, nullptr, Body::Data, false},
        {"a number as the body", PN_STRING, "k-1", Body::Number, false},
        {"no body", PN_STRING, "k-1", Body::None, false},
    };
    AmqpMessageCodec codec;
    for (const auto& c : cases) {
        pn_message_t* m = pn_message();
        pn_atom_t id{};
        id.type = c.idType;
        if (c.id)
            id.u.as_bytes = pn_bytes(std::strlen(c.id), c.id);
        else
            id.u.as_ulong = 1;
        pn_message_set_id(m, id);
        pn_data_t* content = pn_message_body(m);
        switch (c.body) {
            case Body::Data:
                pn_message_set_inferred(m, true);
                pn_data_put_binary(content, pn_bytes(7, "payload"));
                break;
            case Body::Text:
                pn_data_put_string(content, pn_bytes(7, "payload"));
                break;
            case Body::Number:
                pn_data_put_int(content, 7);
                break;
            case Body::None:
                break;
        }
        const std::string encoded = EncodedBy(m);
        pn_message_free(m);
        std::string body = "before";
        EXPECT_EQ(codec.Match(encoded, "k-1", body), c.taken) << c.what;
        EXPECT_EQ(body, c.taken ? "payload" : "before") << c.what;
    }
    std::string body;
    for (const std::string& bytes :
         {std::string(), std::string("not AMQP at all"), std::string("\x00\x53\x73\xd0", 4)})
        EXPECT_FALSE(codec.Match(bytes, "k-1", body)) << bytes;
}

}  // namespace
